#pragma once

// The verification loop for held senders: the notice a pending sender is
// sent, the reply that proves he exists, and the release of his held mail.
//
// Every sender gets his own code, derived from the profile's secret `Code`
// and his address, so a code seen in one notice approves nobody else.

#include <QString>
#include <QStringList>

namespace qm {

class Engine;
class MailMessage;
class TAccount;
class TPermItem;

// The web address put in for "<!WEBSITE!>".
inline constexpr char kProductWebSite[] = "https://www.quillmar.org/";

// The code for `address`: the first 16 hexadecimal digits, upper case, of
// HMAC-SHA256 keyed with `profileCode` (UTF-8) over the address trimmed and
// with A..Z lower-cased (UTF-8).
QString VerificationCode(const QString& profileCode, const QString& address);

// The longest text of a stranger's that a notice repeats.
inline constexpr int kNoticeTextMax = 60;

// What a notice repeats of a stranger's text (his subject): without control
// and format characters, web addresses and e-mail addresses, blanks
// collapsed, at most kNoticeTextMax characters. A notice goes to an address
// the stranger chose, so it must carry nothing of his worth sending.
QString NoticeSafeText(const QString& text);

// True when `address` may be sent a notice: a real address
// (isValidAddress) at a domain name of two labels at least, whatever its
// top-level domain.
bool IsValidForNotice(const QString& address);

// What ReleaseHeldMail releases: one sender's address, or a whole domain.
enum class ReleaseBy { Address, Domain };

// Moves every junk record whose sender's address (ExtractAddress of `F7`)
// is `text` (ReleaseBy::Address, as AddressEntryMatches compares) or lies
// in the domain `text` (ReleaseBy::Domain, DomainEntryMatches) to the
// inbox as unread, and drops every pending entry whose address matches
// the same way. A blank text matches nothing. Returns the number of
// records moved. Saves nothing.
int ReleaseHeldMail(Engine& engine, const QString& text, ReleaseBy by = ReleaseBy::Address);

// True when `message` is a verification reply: the permission list is in
// use and its subject carries, in any case, the code of its own sender's
// address. The sender is then added as an accepted address (saved) and his
// held mail released; the caller does not store the message. Ignores
// `JunkActivate` and `JunkSuspend`. A profile without a code has sent no
// notice, so nothing is a reply. Neither is a message from one of the
// user's own addresses (IsOwnAddress: that is where a forged sender's
// notice would come back) nor automatic mail (IsAutomaticMail: a vacation
// reply quoting the subject).
bool IsVerificationReply(Engine& engine, const MailMessage& message);

// The notice for one pending sender, ready to be put into a message.
struct VerificationNotice {
    QString from;     // "Name <Address>" of the sending account
    QString replyTo;  // "Name <ReplyTo>", or `from` when the account has none
    QStringList to;   // the pending address, cut at "," and ";" outside quotes
    QString subject;  // held subject, " <", the sender's code, ">"
    QStringList body; // the notice text with its placeholders filled in
    QString charset;  // from the profile's `CharSet`: "iso-8859-1" for "Western (ISO-8859-1)"
};

// Builds the notice for `pending`, sent from `account`. The notice text's
// "<!SUBJECT!>", "<!DAYS!>", "<!FROMADDR!>", "<!VERIFICATION!>" and
// "<!WEBSITE!>" (any case) are replaced in one pass, so text put in (such
// as a held subject) is never read as a placeholder. Makes the profile's
// code first when there is none yet; it reaches the file with the next
// save of the permission list.
VerificationNotice NoticeFor(Engine& engine, const TPermItem& pending, const TAccount& account);

} // namespace qm
