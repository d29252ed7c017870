/*
 * Runs the account dialog's test. It builds mail settings from the dialog's login, then opens and
 * closes one session by the matching protocol on a worker while the main thread waits with events
 * dispatched. On success it describes how the connection was protected. The flag g_running turns
 * away a second test that starts during that wait. Certificate questions go through a handler that
 * remembers one Yes for the rest of the test, and all results reach the user through
 * engine.prompts.
 */
#include "AccountCheck.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/Imap4Client.h"
#include "mailkit/Pop3Client.h"
#include "mailkit/StartTlsProbe.h"
#include "platform/Error.h"
#include "platform/Worker.h"

#include <atomic>
#include <memory>

namespace qm {

namespace {

// These are indices into the engine's message texts, read with engine.texts.mb.
enum Text {
    mbConfigured = 36,
    mbProceed = 37,
};

constexpr int kTestTimeoutSeconds = 15;

// TestAccountLogin checks this on entry and hands it to its BusyGuard, so a Test click that
// arrives while a test waits is answered NotTried.
bool g_running = false;

// The user's Yes to a certificate holds for the rest of this test only; the
// kit's own memory of accepted certificates is kept as it is.
CertificateHandler askOncePerTest(Engine& engine) {
    // The flag is held through a shared pointer so that every copy of the handler sees the same
    // answer. It is atomic because the question may be raised from the worker.
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    CertificateHandler ask =
        certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(mbProceed));
    return [accepted, ask](const CertificateQuestion& question) {
        if (*accepted) {
            return true;
        }
        // A No is not remembered: the next unverified certificate in the same test is asked about
        // again, and the refusal fails the connection.
        if (!ask(question)) {
            return false;
        }
        *accepted = true;
        return true;
    };
}

// Opens and closes one session; throws the kit's error.
void logIn(ReceivingProtocol protocol, const MailSettings& settings) {
    switch (protocol) {
    case ReceivingProtocol::Pop3: {
        Pop3Client pop;
        pop.open(settings);
        pop.close();
        break;
    }
    case ReceivingProtocol::Imap4: {
        Imap4Client imap;
        imap.open(settings);
        imap.close();
        break;
    }
    case ReceivingProtocol::HttpMail: {
        // The login reads the service's folder list.
        HttpMailClient web;
        // The HTTPMail client takes the host and credentials directly, so the certificate handler
        // and timeout from settings are passed on by hand.
        web.setCertificateHandler(settings.certificate);
        web.setTimeoutSeconds(settings.timeoutSeconds);
        web.login(settings.host, settings.userName, settings.password);
        break;
    }
    case ReceivingProtocol::None:
        break;
    }
}

// The protection the login had, in words: encrypted by the settings (TLS
// asked for is TLS or no login at all), else whether the server offers
// encryption, asked without logging in.
QString protectionOf(ReceivingProtocol protocol, const MailSettings& settings,
                     const ConnectionTexts& texts) {
    // For HTTPMail the host's scheme decides, compared case-insensitively after trimming, so a
    // host beginning "HTTPS:" counts as TLS.
    if (protocol == ReceivingProtocol::HttpMail) {
        return settings.host.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
                   ? texts.tls
                   : texts.plain;
    }
    const bool pop3 = protocol == ReceivingProtocol::Pop3;
    if (settings.tls != TlsMode::None) {
        // With TLS asked for, port 995 for POP3 or 993 for IMAP4 is reported as TLS and any other
        // port as STARTTLS; for example, IMAP4 on port 143 gives startTls.
        return settings.port == (pop3 ? 995 : 993) ? texts.tls : texts.startTls;
    }
    // This runs only for an account without TLS. A separate probe asks the server without logging
    // in, and no answer (nullopt) is reported as not offered.
    const std::optional<bool> offered = runBlocking([&] {
        return offersStartTls(pop3 ? PlainProtocol::Pop3 : PlainProtocol::Imap4, settings.host,
                              settings.port, settings.timeoutSeconds);
    });
    return offered.value_or(false) ? texts.plainOffered : texts.plain;
}

QString text(const LanguageFile& language, const char* key, const char* english) {
    return language.text(QStringLiteral("account setup"), QString::fromLatin1(key),
                         QString::fromUtf8(english));
}

} // namespace

ConnectionTexts connectionTexts(const LanguageFile& language) {
    ConnectionTexts t;
    t.tls = text(language, "testTLS", "The connection is encrypted (TLS).");
    t.startTls = text(language, "testSTARTTLS", "The connection is encrypted (STARTTLS).");
    t.plainOffered = text(language, "testPlainOffered",
                          "The connection is not encrypted: the password and your mail travel "
                          "over the network unprotected. The server offers encryption: tick "
                          "\"Use TLS / SSL\".");
    t.plain = text(language, "testPlain",
                   "The connection is not encrypted: the password and your mail travel over "
                   "the network unprotected, and the server offers no encryption on this port.");
    t.warning = text(language, "notePlainConnection",
                     "Without TLS the password and your mail travel over the network "
                     "unencrypted: anyone on the way can read them.");
    return t;
}

bool accountTestRunning() {
    return g_running;
}

AccountCheckResult TestAccountLogin(Engine& engine, const ReceivingLogin& login,
                                    const ConnectionTexts& texts) {
    if (g_running) {
        return AccountCheckResult::NotTried;
    }
    // Every NotTried return comes before the BusyGuard, so these paths leave g_running as it was.
    if (serverTypeIndex(login.serverType) == stHotMail) {
        engine.prompts.information(AccountForm::noteText(AccountNote::HotMailRetired,
                                                         LanguageFile(engine.languageFilePath())));
        return AccountCheckResult::NotTried;
    }
    const ReceivingProtocol protocol = receivingProtocolFor(login.serverType, login.port);
    if (protocol == ReceivingProtocol::None) {
        return AccountCheckResult::NotTried;
    }
    BusyGuard running(g_running);

    MailSettings settings;
    settings.host = login.server.trimmed();
    settings.port = login.port;
    settings.tls = login.useTLS ? TlsMode::Automatic : TlsMode::None;
    settings.userName = login.userName;
    settings.password = login.password;
    settings.secureAuthentication = login.useSPA;
    settings.timeoutSeconds = kTestTimeoutSeconds;
    // A new handler is made for each test, so a Yes given in an earlier test does not carry over.
    settings.certificate = askOncePerTest(engine);
    QString protection;
    try {
        runBlocking([protocol, &settings]() { logIn(protocol, settings); });
        // This sits inside the try, so an Error from the STARTTLS probe also ends in the error box
        // and Failed, even though the login itself worked.
        protection = protectionOf(protocol, settings, texts);
    } catch (const Error& e) {
        engine.prompts.error(e.message());
        return AccountCheckResult::Failed;
    }
    engine.prompts.information(engine.texts.mb(mbConfigured) + QLatin1String("\n\n") + protection);
    return AccountCheckResult::Configured;
}

} // namespace qm
