/*
 * Turns each message the repair finds into two things: the bytes written for it to the new mail
 * file, and a fresh index record pointing at those bytes. rebuiltEntry makes the entry.
 * rebuiltRecord fills an unread inbox record from the parsed message and its location, and uses
 * guessAccount to pick an account from the To text.
 */
#include "RebuiltMessage.h"

#include "MailFileScanner.h"

#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/Profile.h"

namespace qm::boxmend {

QByteArray rebuiltEntry(const QString& from, const FoundMessage& message, double storedAt) {
    QByteArray entry = separatorLine(from, storedAt);
    // The extra 4 bytes cover the two line ends appended below when the message's last line is not
    // empty.
    entry.reserve(entry.size() + message.text.size() + 4);
    // Lines a mail file of old kept bare are stored quoted from now on.
    entry += quoteBareSeparatorLines(message.text);
    if (!message.lastLineEmpty) {
        entry += "\r\n\r\n";
    }
    return entry;
}

QString guessAccount(const TtwProfile& profile, const QString& to) {
    if (profile.Accounts.isEmpty()) {
        return QStringLiteral("Default");
    }
    QString account = profile.Accounts[0].Account;
    const qsizetype at = to.indexOf(QLatin1Char('@'));
    if (at < 0) {
        return account;
    }
    const qsizetype comma = to.indexOf(QLatin1Char(','));
    const QString domain = comma < 0 ? to.mid(at + 1) : to.mid(at + 1, comma - at - 1);
    // An empty part is in every server name; it says nothing about any.
    if (domain.isEmpty()) {
        return account;
    }
    // No break: when several servers contain the domain, the last such account wins.
    for (const TAccount& a : profile.Accounts) {
        if (a.Server.toLower().contains(domain)) {
            account = a.Account;
        }
    }
    return account;
}

TMailMessageItem rebuiltRecord(const MailMessage& message, const TtwProfile& profile,
                               EntryLocation at) {
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F1 = false;
    r.F2 = message.MessageID();
    // High priority becomes 2; every other priority becomes -1.
    r.F3 = message.Priority() == MailPriority::High ? 2 : -1;
    r.F4 = message.hasAttachments();
    r.F5 = false;
    r.F8 = commaText(message.ToList());
    // This must come after F8 is set, because guessAccount reads the To text from it.
    r.F6 = guessAccount(profile, r.F8);
    r.F7 = message.From().remove(QLatin1Char('"'));
    r.F9 = message.Subject();
    r.F10 = at.length;
    const QDateTime sent = message.Date();
    // A missing or unreadable Date header gives 0 rather than an invalid date.
    r.F11 = sent.isValid() ? toDateTimeValue(sent.toLocalTime()) : 0;
    r.F12 = r.F11;
    r.F13 = 0;
    r.F15 = at.offset;
    return r;
}

} // namespace qm::boxmend
