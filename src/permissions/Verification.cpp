/*
 * Runs the challenge round for held senders. VerificationCode derives each sender's code from the
 * profile secret. NoticeFor builds the notice with that code in its subject, filling in the notice
 * text through fillPlaceholders and cleaning the held subject with NoticeSafeText.
 * IsVerificationReply recognises an answer that carries the code and comes from an address that
 * was asked. It then adds that address as accepted and calls ReleaseHeldMail, which moves the
 * sender's matching records and drops his pending entries.
 */
#include "Verification.h"

#include "Address.h"
#include "Classifier.h"
#include "TextTests.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"

#include "mailkit/MessageBuilder.h"

#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace qm {

QString VerificationCode(const QString& profileCode, const QString& address) {
    const QByteArray digest =
        QMessageAuthenticationCode::hash(perm::lowerAscii(perm::trimControls(address)).toUtf8(),
                                         profileCode.toUtf8(), QCryptographicHash::Sha256);
    // The 16 hex digits keep 64 of the 256 bits.
    return QString::fromLatin1(digest.toHex().toUpper().left(16));
}

bool IsValidForNotice(const QString& address) {
    if (!isValidAddress(address)) {
        return false;
    }
    // Mail for the Internet: a domain name of two labels at least, not an
    // address literal or a name of the local network.
    const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1);
    return !domain.startsWith(QLatin1Char('[')) && domain.contains(QLatin1Char('.')) &&
           !domain.endsWith(QLatin1Char('.'));
}

int ReleaseHeldMail(Engine& engine, const QString& text, ReleaseBy by) {
    // A blank text returns 0 before any record or entry is touched.
    if (perm::trimControls(text).isEmpty()) {
        return 0;
    }
    // One matcher serves both passes below, so records and pending entries are chosen by the same
    // rule.
    const auto matches = [&](const QString& address) {
        return by == ReleaseBy::Address ? AddressEntryMatches(text, address)
                                        : DomainEntryMatches(text, address);
    };
    int released = 0;
    for (TMailMessageItem& record : engine.mailbox.MailItems) {
        if (record.F0 == keys::Junk && matches(ExtractAddress(record.F7))) {
            record.F0 = keys::Inbox;
            record.F1 = false;
            ++released;
        }
    }
    auto& items = engine.permissions.Items.items();
    // Pending entries are dropped even when no record moved.
    std::erase_if(items,
                  [&](const TPermItem& item) { return item.T1 == ptPending && matches(item.D1); });
    // The view is redrawn only after a move, and the grid only when it shows Junk or Inbox, the
    // two folders a move changes.
    if (released > 0) {
        if (engine.CurrentFolder == keys::Junk || engine.CurrentFolder == keys::Inbox) {
            engine.view->FillGrid(engine.CurrentFolder);
        }
        engine.view->refreshFolderTree();
    }
    return released;
}

bool IsVerificationReply(Engine& engine, const MailMessage& message) {
    // The cheapest checks come first: without the permission list or a code, no notice was ever
    // sent.
    if (!engine.profile.JunkUsePerm || engine.permissions.Code.isEmpty()) {
        return false;
    }
    const QString a = ExtractAddress(message.From());
    if (perm::trimControls(a).isEmpty() || IsOwnAddress(engine, a) || IsAutomaticMail(message)) {
        return false;
    }
    const QString code = VerificationCode(engine.permissions.Code, a);
    // The code may appear anywhere in the subject and in any case, so a "Re: ..." prefix or a
    // lower-cased code still counts.
    if (!message.Subject().contains(code, Qt::CaseInsensitive)) {
        return false;
    }
    // Only from the very address that was sent the notice (or was accepted
    // by an earlier reply): no other spelling of a mailbox was asked.
    const QString sender = perm::trimControls(a);
    bool asked = false;
    for (const TPermItem& item : engine.permissions.Items) {
        const bool same = perm::trimControls(item.D1).compare(sender, Qt::CaseInsensitive) == 0;
        // Addresses are compared after trimming and without regard to case. A pending entry counts
        // only when B1 is set; an accepted address always counts.
        asked = asked || (same && ((item.T1 == ptPending && item.B1) || item.T1 == ptAddress));
    }
    if (!asked) {
        return false;
    }
    // The sender is accepted first, then his held mail is released by the same address.
    engine.AddPermission(ptAddress, a, true);
    ReleaseHeldMail(engine, a);
    return true;
}

namespace {

struct Placeholder {
    QLatin1String name;
    QString value;
};

// Scans the line once from left to right, and replacement text is appended without being
// rescanned. At each "<" the first placeholder in list order that matches, in any case, wins: with
// DAYS 30, "Kept <!days!> days" gives "Kept 30 days".
QString fillPlaceholders(const QString& line, const std::vector<Placeholder>& placeholders) {
    QString out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        bool replaced = false;
        if (line[i] == QLatin1Char('<')) {
            for (const Placeholder& p : placeholders) {
                if (QStringView(line).mid(i).startsWith(p.name, Qt::CaseInsensitive)) {
                    out += p.value;
                    i += p.name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += line[i++];
        }
    }
    return out;
}

} // namespace

QString NoticeSafeText(const QString& text) {
    static const QRegularExpression url(
        QStringLiteral(R"((?:\b[a-z][a-z0-9+.-]*://|\bwww\.)\S*|\S+\.[a-z]{2,63}/\S*|)"
                       R"(\b[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,63}\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression address(QStringLiteral(R"(\S*@\S+)"));
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        // Control and format characters (line breaks, direction overrides)
        // become blanks: nothing may start a new header line or turn the
        // text around.
        const QChar::Category category = c.category();
        const bool control = category == QChar::Other_Control || category == QChar::Other_Format ||
                             category == QChar::Separator_Line ||
                             category == QChar::Separator_Paragraph;
        s += control ? QChar(QLatin1Char(' ')) : c;
    }
    s.replace(address, QString());
    s.replace(url, QString());
    // Collapses the blanks that the removals and the replaced control characters left.
    s = s.simplified();
    if (s.size() > kNoticeTextMax) {
        s.truncate(kNoticeTextMax);
        // Cutting at 60 UTF-16 units can split a surrogate pair, so a lone high half at the end is
        // dropped.
        if (s.back().isHighSurrogate()) {
            s.chop(1);
        }
        s = s.trimmed();
    }
    return s;
}

VerificationNotice NoticeFor(Engine& engine, const TPermItem& pending, const TAccount& account) {
    if (engine.permissions.Code.isEmpty()) {
        // The code is made before its first use, so this notice and later reply checks rely on the
        // same secret.
        engine.permissions.Code = MakeVerificationCode();
    }
    const QString code = VerificationCode(engine.permissions.Code, pending.D1);
    // The stranger's words go out to an address he chose: only a short,
    // harmless part of them.
    const QString subject = NoticeSafeText(pending.S1);
    const std::vector<Placeholder> placeholders = {
        {QLatin1String("<!SUBJECT!>"), subject},
        {QLatin1String("<!DAYS!>"), QString::number(engine.profile.JunkDeleteDays)},
        {QLatin1String("<!FROMADDR!>"), pending.D1}, // a checked address (IsValidForNotice)
        {QLatin1String("<!VERIFICATION!>"), code},
        {QLatin1String("<!WEBSITE!>"), QString::fromLatin1(kProductWebSite)},
    };
    VerificationNotice notice;
    for (const QString& line : engine.permissions.Notice) {
        notice.body << fillPlaceholders(line, placeholders);
    }
    // The account name and address are joined as they are, without quoting the name.
    notice.from = account.Name + QLatin1String(" <") + account.Address + QLatin1Char('>');
    notice.replyTo = account.ReplyTo.isEmpty()
                         ? notice.from
                         : account.Name + QLatin1String(" <") + account.ReplyTo + QLatin1Char('>');
    notice.to = splitAddressList(pending.D1);
    // The code goes into the subject because IsVerificationReply looks for it there, as in
    // "Invoice <code>".
    notice.subject = subject + QLatin1String(" <") + code + QLatin1Char('>');
    notice.charset = CharsetFromSetting(engine.profile.CharSet);
    return notice;
}

} // namespace qm
