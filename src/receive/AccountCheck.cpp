#include "AccountCheck.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/Imap4Client.h"
#include "mailkit/Pop3Client.h"
#include "platform/Error.h"
#include "platform/Worker.h"

#include <atomic>
#include <memory>

namespace qm {

namespace {

enum Text {
    mbConfigured = 36,
    mbProceed = 37,
};

constexpr int kTestTimeoutSeconds = 15;

bool g_running = false;

// The user's Yes to a certificate holds for the rest of this test only; the
// kit's own memory of accepted certificates is kept as it is.
CertificateHandler askOncePerTest(Engine& engine) {
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    CertificateHandler ask =
        certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(mbProceed));
    return [accepted, ask](const CertificateQuestion& question) {
        if (*accepted) {
            return true;
        }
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
        web.setCertificateHandler(settings.certificate);
        web.setTimeoutSeconds(settings.timeoutSeconds);
        web.login(settings.host, settings.userName, settings.password);
        break;
    }
    case ReceivingProtocol::None:
        break;
    }
}

} // namespace

bool accountTestRunning() {
    return g_running;
}

AccountCheckResult TestAccountLogin(Engine& engine, const ReceivingLogin& login) {
    if (g_running) {
        return AccountCheckResult::NotTried;
    }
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
    settings.certificate = askOncePerTest(engine);
    try {
        runBlocking([protocol, &settings]() { logIn(protocol, settings); });
    } catch (const Error& e) {
        engine.prompts.error(e.message());
        return AccountCheckResult::Failed;
    }
    engine.prompts.information(engine.texts.mb(mbConfigured));
    return AccountCheckResult::Configured;
}

} // namespace qm
