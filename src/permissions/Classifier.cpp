#include "Classifier.h"

#include "Address.h"
#include "TextTests.h"

#include "SenderAuthentication.h"
#include "Verification.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"

#include <QRegularExpression>

namespace qm {

using perm::hasNullReturnPath;
using perm::isDeliveryReport;
using perm::directTextBodies;
using perm::lowerAscii;
using perm::occursIn;
using perm::trimControls;

namespace {

bool engineOff(const TtwProfile& p, double now) {
    return !p.JunkActivate || now < p.JunkSuspend;
}

// A notice sent to an address none of the accounts owns (a forged sender
// used our address). Several recipients never equal one account address.
bool isPhantom(const Engine& engine, const MailMessage& message) {
    const QString to = lowerAscii(trimControls(message.ToList().join(QLatin1String("\r\n"))));
    for (const TAccount& account : engine.profile.Accounts) {
        if (lowerAscii(trimControls(account.ReplyTo)) == to ||
            lowerAscii(trimControls(account.Address)) == to) {
            return false;
        }
    }
    return true;
}

// A notice whose bodies name no accepted address and no contact.
bool namesNoKnownSender(const Engine& engine, const QStringList& lowerBodies) {
    for (const QString& body : lowerBodies) {
        for (const TPermItem& item : engine.permissions.Items) {
            if (item.T1 == ptAddress && occursIn(item.D1, body)) {
                return false;
            }
        }
        for (const TAddress& contact : engine.contacts.Addresses) {
            for (const QString* email : {&contact.E6, &contact.E7}) {
                if (email->contains(QLatin1Char('@')) && occursIn(*email, body)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Only entries that were sent a notice, and could be, count: an entry
// made from a From of "." or one letter would otherwise occur in every
// bounce and have them all discarded.
bool bouncesPendingNotice(const Engine& engine, const QStringList& lowerBodies) {
    for (const QString& body : lowerBodies) {
        for (const TPermItem& item : engine.permissions.Items) {
            if (item.T1 == ptPending && item.B1 && IsValidForNotice(item.D1) &&
                occursIn(item.D1, body)) {
                return true;
            }
        }
    }
    return false;
}

bool hasKeyword(const Engine& engine, const QString& lowerText) {
    for (const TPermItem& item : engine.permissions.Items) {
        if (item.T1 == ptKeyword && occursIn(item.D1, lowerText)) {
            return true;
        }
    }
    return false;
}

// The local part of a bare address, lower-cased.
QString localPart(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return lowerAscii(at < 0 ? address : address.left(at)).trimmed();
}

bool isRobotName(const QString& local) {
    static const char* const kNames[] = {"mailer-daemon", "postmaster",   "noreply",  "no-reply",
                                         "donotreply",    "do-not-reply", "listserv", "majordomo"};
    for (const char* name : kNames) {
        if (local == QLatin1String(name)) {
            return true;
        }
    }
    return local.startsWith(QLatin1String("owner-")) || local.endsWith(QLatin1String("-request"));
}

// The first word of a field's value, lower-cased ("auto-replied" of
// "auto-replied; owner=...").
QString firstWord(const QString& value) {
    QString v = lowerAscii(value).trimmed();
    const qsizetype end = v.indexOf(QRegularExpression(QStringLiteral("[\\s;(]")));
    return end < 0 ? v : v.left(end);
}

} // namespace

bool IsOwnAddress(const Engine& engine, const QString& address) {
    const QString a = trimControls(address);
    if (a.isEmpty()) {
        return false;
    }
    for (const TAccount& account : engine.profile.Accounts) {
        for (const QString* own : {&account.Address, &account.ReplyTo}) {
            const QString o = trimControls(*own);
            if (!o.isEmpty() && o.compare(a, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool IsAutomaticMail(const MailMessage& message) {
    if (message.hasHeader("Auto-Submitted")) {
        const QString kind = firstWord(message.header("Auto-Submitted"));
        if (kind != QLatin1String("no")) {
            return true;
        }
    }
    const QString precedence = firstWord(message.header("Precedence"));
    if (precedence == QLatin1String("bulk") || precedence == QLatin1String("junk") ||
        precedence == QLatin1String("list")) {
        return true;
    }
    if (message.hasHeader("List-Id") || message.hasHeader("List-Unsubscribe")) {
        return true;
    }
    if (hasNullReturnPath(message)) {
        return true;
    }
    for (const QString& text : {message.From(), message.header("Sender")}) {
        if (text.isEmpty()) {
            continue;
        }
        if (isRobotName(localPart(ExtractAddress(text)))) {
            return true;
        }
        if (const auto sender = splitNameAndAddress(text)) {
            if (isRobotName(localPart(sender->address))) {
                return true;
            }
        }
    }
    return false;
}

QString JunkFolderKey(const Engine& engine) {
    if (!engine.profile.JunkDeleteImm) {
        return keys::Junk;
    }
    return engine.profile.JunkDeletePerm ? keys::Purge : keys::Trash;
}

bool IsDiscardedFailureNotice(const Engine& engine, const MailMessage& message) {
    const TtwProfile& p = engine.profile;
    if (!p.JunkUsePerm || !p.JunkDeleteFailures) {
        return false;
    }
    if (!isDeliveryReport(message)) {
        return false;
    }
    if (p.JunkDeletePhantom && isPhantom(engine, message)) {
        return true;
    }
    QStringList lowerBodies;
    if (p.JunkDeleteUnknown || p.JunkDeletePending) {
        for (const QString& body : directTextBodies(message)) {
            lowerBodies << lowerAscii(body);
        }
    }
    if (p.JunkDeleteUnknown && namesNoKnownSender(engine, lowerBodies)) {
        return true;
    }
    return p.JunkDeletePending && bouncesPendingNotice(engine, lowerBodies);
}

bool IsBlacklisted(const Engine& engine, const QString& address) {
    for (const TPermItem& item : engine.permissions.Items) {
        if (item.T1 == ptBlacklist && AddressEntryMatches(item.D1, address)) {
            return true;
        }
    }
    return false;
}

bool RepliesToSentMail(Engine& engine, const MailMessage& message) {
    const QStringList named =
        MessageIdsIn(message.header("In-Reply-To")) + MessageIdsIn(message.header("References"));
    if (named.isEmpty()) {
        return false;
    }
    const SentIds& sent = engine.sentIds();
    for (const QString& id : named) {
        if (sent.contains(id)) {
            return true;
        }
    }
    return false;
}

QString ClassifyMessage(Engine& engine, const MailMessage& message, int accountIndex, double now) {
    const TtwProfile& p = engine.profile;
    if (engineOff(p, now)) {
        return keys::Inbox;
    }
    const QString from = message.From();
    const QString f = lowerAscii(from);
    if (isDeliveryReport(message)) {
        return keys::Inbox;
    }
    if (!p.JunkUsePerm) {
        return p.JunkUseJunkRules && MatchesJunkRules(engine, message, now) ? keys::Junk
                                                                            : keys::Inbox;
    }
    const QString junk = JunkFolderKey(engine);

    // One of the user's own addresses: his own mail only under his own
    // name; the address under another name is forged and gets no notice.
    const auto sender = splitNameAndAddress(from);
    if (sender) {
        for (const TAccount& account : p.Accounts) {
            if (!account.Address.isEmpty() &&
                account.Address.compare(sender->address, Qt::CaseInsensitive) == 0) {
                return account.Name == sender->name ? keys::Inbox : junk;
            }
        }
    }

    const QString a = ExtractAddress(f);
    // Accepted kinds come first, so an accepted sender who is also
    // blacklisted still reaches the inbox.
    if (IsAcceptedSender(engine, a)) {
        return keys::Inbox;
    }
    // An answer to the user's own mail is never held: he asked for it. Its
    // sender is accepted as a reply to the notice would accept him, unless
    // the user has blacklisted the address.
    if (RepliesToSentMail(engine, message) && !IsBlacklisted(engine, a) && IsValidForNotice(a)) {
        engine.AddPermission(ptAddress, a, true);
        ReleaseHeldMail(engine, a);
        return keys::Inbox;
    }
    if (hasKeyword(engine, lowerAscii(message.Subject()))) {
        return keys::Inbox;
    }
    for (const QString& body : directTextBodies(message)) {
        if (hasKeyword(engine, lowerAscii(body))) {
            return keys::Inbox;
        }
    }
    if (p.JunkUseJunkRules && !MatchesJunkRules(engine, message, now)) {
        return keys::Inbox;
    }
    if (junk != keys::Junk) {
        return junk; // deleted at once: nobody is asked to verify
    }
    // Nobody is asked to verify an address of the user's own (a forger
    // would have the program answer itself) or a machine (RFC 3834).
    if (IsOwnAddress(engine, a) || (sender && IsOwnAddress(engine, sender->address)) ||
        IsAutomaticMail(message)) {
        return junk;
    }
    // Nor a sender the user's own server could not vouch for: the address
    // is most likely forged, and its owner never wrote.
    if (accountIndex >= 0 && accountIndex < p.Accounts.size() &&
        CheckSender(message,
                    TrustedAuthResults(message, TrustedAuthServer(p.Accounts[accountIndex]))) ==
            SenderCheck::Failed) {
        return junk;
    }
    // Blacklisted, already pending or listed under another kind: no entry.
    for (const TPermItem& item : engine.permissions.Items) {
        if (item.D1 == a) {
            return junk;
        }
    }
    TPermItem pending;
    pending.D1 = a;
    pending.T1 = ptPending;
    pending.N1 = now;
    pending.B1 = false;
    pending.A1 = accountIndex;
    pending.S1 = message.Subject();
    engine.permissions.Items.append(std::move(pending));
    return junk;
}

bool MatchesJunkRules(const Engine& engine, const MailMessage& message, double now) {
    const TtwProfile& p = engine.profile;
    if (engineOff(p, now)) {
        return false;
    }
    const QString subject = message.Subject();
    if (p.JunkBlankSubject && subject.isEmpty()) {
        return true;
    }
    // The foreign-character count runs on from the subject across all
    // bodies; six in all make junk.
    qsizetype foreign = 0;
    const auto tooForeign = [&](const QString& text) {
        if (!p.JunkForeign) {
            return false;
        }
        for (const QChar c : p.JunkCharacters) {
            foreign += text.count(c, Qt::CaseSensitive);
            if (foreign > 5) {
                return true;
            }
        }
        return false;
    };
    if (tooForeign(subject)) {
        return true;
    }
    const auto containsAny = [](const QString& t, std::initializer_list<const char*> needles) {
        for (const char* n : needles) {
            if (t.contains(QLatin1String(n), Qt::CaseSensitive)) {
                return true;
            }
        }
        return false;
    };
    bool allBodiesShort = true;
    for (const QString& t : directTextBodies(message)) {
        if (t.size() > 10) {
            allBodiesShort = false;
        }
        if (p.JunkRedText && containsAny(t, {"ff0000", "FF0000", "0000ff", "0000FF"})) {
            return true;
        }
        if (p.JunkImages && containsAny(t, {"img", "IMG", "map", "MAP"})) {
            return true;
        }
        if (p.JunkHttpLinks && containsAny(t, {"<a", "<A", "http:", "HTTP:", "www.", "WWW."})) {
            return true;
        }
        if (tooForeign(t)) {
            return true;
        }
    }
    return p.JunkBlankBody && allBodiesShort;
}

bool IsAcceptedSender(const Engine& engine, const QString& address) {
    for (const TPermItem& item : engine.permissions.Items) {
        if ((item.T1 == ptAddress && AddressEntryMatches(item.D1, address)) ||
            (item.T1 == ptDomain && DomainEntryMatches(item.D1, address))) {
            return true;
        }
    }
    return false;
}

bool MayLoadRemoteContent(const Engine& engine, const QString& folderKey,
                          const MailMessage& message) {
    if (folderKey == keys::Junk || folderKey == keys::Private) {
        return false;
    }
    const QString address = ExtractAddress(lowerAscii(message.From()));
    return !address.isEmpty() && IsAcceptedSender(engine, address);
}

} // namespace qm
