#pragma once

// Opening an account's outgoing connection: the SMTP session for POP3,
// IMAP4 and GMail accounts, the HTTPMail login for HTTP and HotMail
// accounts. Each reports its own failure to the user and answers whether
// it succeeded.

#include "mailkit/MailSettings.h"

#include <QString>

namespace qm {

class Engine;
class HttpMailClient;
class SmtpClient;
class TAccount;

// The SMTP settings of `account` before any password prompt: host, port,
// TLS (automatic when `SMTPUseTLS`), secure authentication, and the login
// with its remembered password (from the keyring when it is kept there).
// The login is the receiving user name and password unless `SMTPLogin` is
// set, `SMTPUsePOP3` is not and `SMTPUserName` is filled in. `useEhlo` is
// `SMTPLogin`.
struct SmtpConnectionSettings {
    MailSettings settings;
    bool useEhlo = false;
};
SmtpConnectionSettings smtpSettingsFor(Engine& engine, const TAccount& account);

// Closes `smtp` when it is open, then connects and logs in for account
// `accountIndex`. Without a stored password the user is asked for one
// (used for this connection only). Failures are told: "Password is
// required to check messages." or "Error connecting to SMTP server."; the
// result is then false. A certificate that does not verify is put to the
// user.
bool ConnectSmtp(Engine& engine, int accountIndex, SmtpClient& smtp);

// Logs `http` in for account `accountIndex` at its service address,
// showing "Connecting to %s" first. Failures are told as for ConnectSmtp.
bool ConnectHttpMail(Engine& engine, int accountIndex, HttpMailClient& http);

// How an account's mail goes out, by the protocol it receives with
// (receivingProtocolFor): SMTP for POP3 (1) and IMAP4 (2) accounts, HTTPMail
// for HTTPMail accounts (3); 0 for an unknown server type, and for "not
// connected".
enum ConnectionKind { ckNone = 0, ckSmtpPop3 = 1, ckSmtpImap4 = 2, ckHttpMail = 3 };
ConnectionKind connectionKindFor(const TAccount& account);
inline bool isSmtp(ConnectionKind kind) {
    return kind == ckSmtpPop3 || kind == ckSmtpImap4;
}

// Connects for every account named `name` (exact comparison, in profile
// order) as its server type says; the kind of the last connection made,
// ckNone when none was. Shows "Connecting to %s" with the name afterwards.
ConnectionKind ConnectForSending(Engine& engine, const QString& name, SmtpClient& smtp,
                                 HttpMailClient& http);

// One transmission at a time for an engine: the send cycle, the
// verification notices and a return receipt each hold this while they
// send, and none starts while another holds it (events are dispatched
// while a message goes out, so a second one could start meanwhile).
class SendingGuard {
public:
    explicit SendingGuard(const Engine& engine);
    ~SendingGuard();
    SendingGuard(const SendingGuard&) = delete;
    SendingGuard& operator=(const SendingGuard&) = delete;
    // False when another transmission for the engine is under way.
    bool acquired() const { return m_acquired; }
    static bool isSending(const Engine& engine);

private:
    const Engine& m_engine;
    bool m_acquired = false;
};

// Closes `smtp` when it is open; a failure to say goodbye is of no interest.
void closeQuietly(SmtpClient& smtp);

} // namespace qm
