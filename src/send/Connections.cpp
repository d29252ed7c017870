/*
 * Opens outgoing mail connections for profile accounts, found by index or by account name, and
 * guards against overlapping transmissions. ConnectSmtp and ConnectHttpMail share the same flow:
 * resolve the account, build the login, prompt for a password when none is remembered, set a
 * certificate question that runs on the main thread, then block in runBlocking while the client
 * opens or logs in. Every failure is reported through engine.prompts before false is returned.
 * SendingGuard and isSending share one process-wide set of engine addresses; only the guard that
 * adds an engine removes it again.
 */
#include "Connections.h"

#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "core/ServerTypes.h"
#include "lang/FormatText.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/SmtpClient.h"
#include "platform/Error.h"
#include "platform/Worker.h"

#include <QSet>
#include <QUrl>

namespace qm {

namespace {

// Indices passed to engine.texts.mb() and sb() to fetch the user-facing texts.
enum Text {
    sbConnecting = 0,
    mbEnterPassword = 1,
    mbPasswordRequired = 31,
    mbSmtpConnectError = 32,
    mbProceed = 59,
};

// The password to use: `stored` when there is one, else what the user types
// in the password dialog, which names the login and the server. Empty (and
// told) when none was given.
QString passwordOrPrompt(Engine& engine, const QString& stored, const QString& caption,
                         const QString& userName, const QString& server) {
    QString password = stored;
    if (password.isEmpty()) {
        // The generic prompt is used when either the login or the server is unknown, because the
        // specific text needs both.
        const QString label = userName.isEmpty() || server.isEmpty()
                                  ? engine.texts.mb(mbEnterPassword)
                                  : engine.texts.passwordFor(userName, server);
        const std::optional<QString> typed =
            engine.prompts.input(InputRequest{caption, label, true, QString()});
        // A cancelled dialog yields no value, which counts as an empty password.
        password = typed.value_or(QString());
    }
    // Reached with an empty password only if nothing was stored and nothing was typed. A stored
    // password skips both the dialog and this error.
    if (password.isEmpty()) {
        engine.prompts.error(engine.texts.mb(mbPasswordRequired));
    }
    return password;
}

// The connection error, with the account and what went wrong.
void tellConnectFailure(Engine& engine, const TAccount& account, const Error& failure) {
    engine.prompts.error(engine.texts.mb(mbSmtpConnectError) + QLatin1String("\n\n") +
                         account.Account + QLatin1String(": ") + failure.message());
}

// Returns null for an index outside the account list, so callers report the connect error instead
// of indexing past the end.
const TAccount* accountAt(const Engine& engine, int accountIndex) {
    if (accountIndex < 0 || accountIndex >= engine.profile.Accounts.size()) {
        return nullptr;
    }
    return &engine.profile.Accounts[accountIndex];
}

} // namespace

SmtpConnectionSettings smtpSettingsFor(Engine& engine, const TAccount& account) {
    SmtpConnectionSettings result;
    MailSettings& s = result.settings;
    s.host = account.SMTPServer;
    s.port = account.SMTPPort;
    s.tls = account.SMTPUseTLS ? TlsMode::Automatic : TlsMode::None;
    s.secureAuthentication = account.SMTPUseSPA;
    // Only the password the login uses is read: a keyring may have to be
    // unlocked for it.
    const bool ownLogin =
        account.SMTPLogin && !account.SMTPUsePOP3 && !account.SMTPUserName.trimmed().isEmpty();
    result.useEhlo = account.SMTPLogin;
    s.userName = ownLogin ? account.SMTPUserName.trimmed() : account.UserName.trimmed();
    // Without SMTPLogin a user name is still filled in, but the password stays empty and nothing
    // is read from the keyring.
    if (account.SMTPLogin) { // no login, no password
        s.password = rememberedPassword(engine, account,
                                        ownLogin ? PasswordKind::Sending : PasswordKind::Receiving);
    }
    return result;
}

bool ConnectSmtp(Engine& engine, int accountIndex, SmtpClient& smtp) {
    // A reused client is closed first so each call starts a fresh session for the new account.
    if (smtp.isOpen()) {
        try {
            runBlocking([&smtp]() { smtp.close(); });
        } catch (const Error&) {
            // A session that cannot say goodbye is gone all the same.
        }
    }
    const TAccount* account = accountAt(engine, accountIndex);
    if (!account) {
        engine.prompts.error(engine.texts.mb(mbSmtpConnectError));
        return false;
    }
    SmtpConnectionSettings c = smtpSettingsFor(engine, *account);
    // Asked for only when the server will be logged in to.
    if (c.useEhlo && !c.settings.userName.isEmpty()) {
        c.settings.password = passwordOrPrompt(engine, c.settings.password,
                                               account->Account + QLatin1String(" (SMTP)"),
                                               c.settings.userName, c.settings.host);
        if (c.settings.password.isEmpty()) {
            return false;
        }
    }
    // The certificate question is set before open so the TLS handshake can already use it.
    c.settings.certificate =
        certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(mbProceed));
    try {
        runBlocking([&smtp, &c]() { smtp.open(c.settings, c.useEhlo); });
    } catch (const Error& failure) {
        tellConnectFailure(engine, *account, failure);
        // Closes whatever part of the session the failed open left behind. Its own error is
        // ignored because the connect failure has already been reported.
        try {
            runBlocking([&smtp]() { smtp.close(); });
        } catch (const Error&) {
        }
        return false;
    }
    return true;
}

bool ConnectHttpMail(Engine& engine, int accountIndex, HttpMailClient& http) {
    const TAccount* account = accountAt(engine, accountIndex);
    if (!account) {
        engine.prompts.error(engine.texts.mb(mbSmtpConnectError));
        return false;
    }
    // The status is shown before the password prompt.
    engine.view->setStatusText(0, formatText(engine.texts.sb(sbConnecting), {account->Account}));
    const QString url = account->Server;
    const QString user = account->UserName.trimmed();
    const QString password =
        passwordOrPrompt(engine, rememberedPassword(engine, *account, PasswordKind::Receiving),
                         account->Account + QLatin1String(" (HTTP)"), user, QUrl(url).host());
    if (password.isEmpty()) {
        return false;
    }
    http.setCertificateHandler(
        certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(mbProceed)));
    try {
        runBlocking([&]() { http.login(url, user, password); });
    } catch (const Error& failure) {
        tellConnectFailure(engine, *account, failure);
        return false;
    }
    return true;
}

ConnectionKind connectionKindFor(const TAccount& account) {
    switch (receivingProtocolFor(account)) {
    case ReceivingProtocol::Pop3:
        return ckSmtpPop3;
    case ReceivingProtocol::Imap4:
        return ckSmtpImap4;
    case ReceivingProtocol::HttpMail:
        return ckHttpMail;
    // ReceivingProtocol::None falls out of the switch to ckNone.
    case ReceivingProtocol::None:
        break;
    }
    return ckNone;
}

ConnectionKind ConnectForSending(Engine& engine, const QString& name, SmtpClient& smtp,
                                 HttpMailClient& http) {
    ConnectionKind result = ckNone;
    // Every matching account is tried. A later failure does not reset `result`, so it holds the
    // kind of the last success. A second SMTP match closes the first session in ConnectSmtp.
    for (qsizetype i = 0; i < engine.profile.Accounts.size(); ++i) {
        if (engine.profile.Accounts[i].Account != name) {
            continue;
        }
        const ConnectionKind kind = connectionKindFor(engine.profile.Accounts[i]);
        const int index = static_cast<int>(i);
        // For ckNone neither connect function is called, and `result` is left as it was.
        if (isSmtp(kind) ? ConnectSmtp(engine, index, smtp)
                         : kind == ckHttpMail && ConnectHttpMail(engine, index, http)) {
            result = kind;
        }
    }
    engine.view->setStatusText(0, formatText(engine.texts.sb(sbConnecting), {name}));
    return result;
}

namespace {
QSet<const Engine*>& sendingEngines() {
    // Created on first use and shared by every guard, with engines keyed by their address.
    static QSet<const Engine*> engines;
    return engines;
}
} // namespace

SendingGuard::SendingGuard(const Engine& engine) : m_engine(engine) {
    // Only the first guard for an engine claims it. A second guard leaves m_acquired false, so its
    // destructor cannot end the first guard's claim.
    if (!sendingEngines().contains(&engine)) {
        sendingEngines().insert(&engine);
        m_acquired = true;
    }
}

SendingGuard::~SendingGuard() {
    if (m_acquired) {
        sendingEngines().remove(&m_engine);
    }
}

bool SendingGuard::isSending(const Engine& engine) {
    return sendingEngines().contains(&engine);
}

void closeQuietly(SmtpClient& smtp) {
    if (!smtp.isOpen()) {
        return;
    }
    try {
        runBlocking([&smtp]() { smtp.close(); });
    } catch (const Error&) {
    }
}

} // namespace qm
