#pragma once

// Opening an account's outgoing connection: the SMTP session for POP3,
// IMAP4 and GMail accounts, the HTTPMail login for HTTP and HotMail
// accounts. Each reports its own failure to the user and answers whether
// it succeeded.

#include "mailkit/MailSettings.h"

namespace qm {

class Engine;
class HttpMailClient;
class SmtpClient;
class TAccount;

// The SMTP settings of `account` before any password prompt: host, port,
// TLS (automatic when `SMTPUseTLS`), secure authentication, and the login.
// The login is the receiving user name and password unless `SMTPLogin` is
// set, `SMTPUsePOP3` is not and `SMTPUserName` is filled in. `useEhlo` is
// `SMTPLogin`.
struct SmtpConnectionSettings {
    MailSettings settings;
    bool useEhlo = false;
};
SmtpConnectionSettings smtpSettingsFor(const TAccount& account);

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

} // namespace qm
