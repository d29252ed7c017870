#pragma once

// What the user's own mail server found out about a message's sender, as it
// records it in Authentication-Results fields (RFC 8601). Most junk forges
// its sender; a notice to a forged sender lands on an innocent third party,
// so a sender the server could not vouch for is held without one.
//
// Only a field the trusted server wrote counts: its authserv-id must be the
// trusted one, and it must stand above every Received field that another
// server added (anything below those the sender could have written
// himself).

#include <QList>
#include <QString>

namespace qm {

class Engine;
class MailMessage;
class TAccount;

struct AuthResult {
    QString method;     // lower case: "dmarc", "spf", "dkim", ...
    QString result;     // lower case: "pass", "fail", "none", ...
    QString headerFrom; // the "header.from" property, lower case; may be empty
};

struct AuthResults {
    QString authservId;
    QList<AuthResult> results;
};

// One field's value read: its authserv-id and each method's result;
// comments and quoted strings understood. Empty authservId when the value
// is not such a field.
AuthResults ParseAuthenticationResults(const QString& value);

// The authserv-id trusted for `account`: its "Trusted authentication
// server" setting, else its receiving server's host name; lower case.
QString TrustedAuthServer(const TAccount& account);

// The results of the fields `message` holds from `trustedId` (see above).
QList<AuthResult> TrustedAuthResults(const MailMessage& message, const QString& trustedId);

enum class SenderCheck {
    Unknown, // no trusted result: the gate goes on as it always did
    Passed,  // something the server checked passed, nothing failed hard
    Failed,  // dmarc=fail for the From domain, or SPF and DKIM both failed
};

// Judges the trusted results for the From address of `message`. SPF counts
// as failed on fail or softfail; DKIM on any result but pass when nothing
// passed (no signature at all is "none").
SenderCheck CheckSender(const MailMessage& message, const QList<AuthResult>& results);

// The results as one line for the user: "dmarc=fail spf=softfail
// dkim=none"; empty when there are none.
QString AuthResultsText(const QList<AuthResult>& results);

// For held mail received by the account named `accountName`: what its
// trusted server found, "<server>: dmarc=fail spf=softfail"; empty when the
// server said nothing or the account is gone.
QString HeldSenderFindings(const Engine& engine, const QString& accountName,
                           const MailMessage& message);

} // namespace qm
