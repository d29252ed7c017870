/*
 * Gathers the mail held in the Junk folder, grouped by sender, and carries out the screener's
 * commands on it: accept an address or a domain, block, not now, and undo. HeldSenders makes one
 * pass over the index to group records by their lowercased sender address. It then gives each
 * group a reason, checking in turn for a blacklist entry, a pending entry, and finally what the
 * stored header of the newest message shows. Every command goes through runCommand: it is refused
 * while the mailbox is busy, and otherwise a ChangeRecorder snapshots the permission list and the
 * held records, the change runs, and the differences are saved, shown and returned for
 * UndoScreenerChange.
 */
#include "Screener.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "permissions/Address.h"
#include "permissions/Classifier.h"
#include "permissions/SenderAuthentication.h"
#include "permissions/Verification.h"
#include "platform/Error.h"
#include "store/MailFile.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qm {

namespace {

#include "FreeMailDomains.inc"

// The grouping key, also used to match pending entries and the addresses given to putAway, so all
// three must normalise the same way (trim, then lowercase).
QString senderKey(const TMailMessageItem& record) {
    return ExtractAddress(record.F7).trimmed().toLower();
}

// The display name of a From text as the index keeps it ("Name <addr>").
QString senderName(const QString& from) {
    const qsizetype open = from.lastIndexOf(QLatin1Char('<'));
    return open > 0 ? from.left(open).trimmed() : QString();
}

// The header of the record's entry, for the senders whose reason only the
// header tells. Nothing when it cannot be read.
std::optional<MailMessage> readHeader(QFile& file, const TMailMessageItem& r) {
    // F15 is the entry's offset and F10 its length. The range test is written as a subtraction so
    // that a huge F10 cannot overflow, and the read is capped at 256 KiB.
    constexpr qint64 kMaxHeader = 256 * 1024;
    if (r.F15 < 0 || r.F10 <= 0 || r.F10 > file.size() - r.F15 || !file.seek(r.F15)) {
        return std::nullopt;
    }
    QByteArray entry = file.read(std::min(r.F10, kMaxHeader));
    const qsizetype firstLine = entry.indexOf('\n');
    if (firstLine < 0) {
        return std::nullopt;
    }
    entry.remove(0, firstLine + 1); // the entry's own first line
    // The header ends at the first blank line, whether CRLF or bare LF, whichever comes first. For
    // "A: b\n\nbody", bare is 4 and truncate(5) leaves "A: b\n", which keeps the last header
    // line's newline. With no blank line, all that was read is kept.
    qsizetype end = entry.indexOf("\n\r\n");
    const qsizetype bare = entry.indexOf("\n\n");
    if (end < 0 || (bare >= 0 && bare < end)) {
        end = bare;
    }
    if (end >= 0) {
        entry.truncate(end + 1);
    }
    return MailMessage::forFiling(entry);
}

const TAccount* accountNamed(const Engine& engine, const QString& name) {
    for (const TAccount& account : engine.profile.Accounts) {
        if (account.Account == name) {
            return &account;
        }
    }
    return nullptr;
}

// Why a sender with neither a pending nor a blacklist entry is held: what
// the gate decided on his newest message.
void judgeFromHeader(const Engine& engine, const MailMessage& message, const QString& accountName,
                     HeldSender& s) {
    // Tests run in order and the first match decides: own address (the held key or the header's
    // From), then automatic mail, then a failed check by the account's trusted server. Only the
    // last of these also fills `findings`.
    const auto from = splitNameAndAddress(message.From());
    if (IsOwnAddress(engine, s.address) || (from && IsOwnAddress(engine, from->address))) {
        s.reason = HeldReason::OwnAddress;
    } else if (IsAutomaticMail(message)) {
        s.reason = HeldReason::Automatic;
    } else if (const TAccount* account = accountNamed(engine, accountName)) {
        const QList<AuthResult> results = TrustedAuthResults(message, TrustedAuthServer(*account));
        if (CheckSender(message, results) == SenderCheck::Failed) {
            s.reason = HeldReason::AuthFailed;
            s.findings = AuthResultsText(results);
        }
    }
    // A sender still without a specific reason is put down to the junk rules when the profile does
    // not screen by permissions.
    if (s.reason == HeldReason::UnknownSender && !engine.profile.JunkUsePerm) {
        s.reason = HeldReason::JunkRules;
    }
}

// Returns -1 when automatic deletion is off. Otherwise it returns the whole days left, rounded up
// and never below 0. Example: oldest 100.25, 30 days, now 125.0 gives ceil(5.25) = 6.
int daysLeft(const TtwProfile& p, double oldestStored, double now) {
    if (!p.JunkDeleteAfter || p.JunkDeleteDays < 1) {
        return -1;
    }
    return std::max(0, int(std::ceil(oldestStored + p.JunkDeleteDays - now)));
}

} // namespace

// `byAddress` maps a sender key to its index in `senders`, so each sender is appended once, in the
// order first met. Because of the >= comparison, a tie in stored time makes the later record the
// newest.
QList<HeldSender> HeldSenders(Engine& engine, double now) {
    QList<HeldSender> senders;
    QHash<QString, qsizetype> byAddress;
    const auto& records = engine.mailbox.MailItems;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const TMailMessageItem& r = records[i];
        if (r.F0 != keys::Junk) {
            continue;
        }
        const QString address = senderKey(r);
        auto it = byAddress.constFind(address);
        if (it == byAddress.cend()) {
            it = byAddress.insert(address, senders.size());
            HeldSender s;
            s.address = address;
            s.oldestStored = r.F12;
            senders.append(std::move(s));
        }
        HeldSender& s = senders[*it];
        s.records.append(i);
        s.oldestStored = std::min(s.oldestStored, r.F12);
        if (s.newest < 0 || r.F12 >= s.newestStored) {
            s.newest = i;
            s.newestStored = r.F12;
        }
    }

    // Pending entries are keyed like senderKey; if two entries share an address, the later one
    // replaces the earlier. Blacklist entries are kept in list order, so the first matching
    // pattern becomes `entry`.
    QHash<QString, const TPermItem*> pending;
    QList<const TPermItem*> blacklist;
    for (const TPermItem& item : engine.permissions.Items) {
        if (item.T1 == ptPending) {
            pending.insert(item.D1.trimmed().toLower(), &item);
        } else if (item.T1 == ptBlacklist) {
            blacklist.append(&item);
        }
    }
    // The mail file is opened at most once, and only when some sender needs his header read. If
    // the open fails, that sender and every later one keep the reason they already had.
    QFile file(engine.mailFilePath());
    bool opened = false;
    for (HeldSender& s : senders) {
        const TMailMessageItem& newest = records[s.newest];
        s.name = senderName(newest.F7);
        s.newestSubject = newest.F9;
        s.daysLeft = daysLeft(engine.profile, s.oldestStored, now);
        const auto listed = std::find_if(blacklist.cbegin(), blacklist.cend(), [&](auto* item) {
            return AddressEntryMatches(item->D1, s.address);
        });
        if (listed != blacklist.cend()) {
            s.reason = HeldReason::Blocked;
            s.entry = (*listed)->D1;
            continue;
        }
        if (const TPermItem* item = pending.value(s.address)) {
            s.reason = HeldReason::UnknownSender;
            if (item->B1) {
                s.notice = NoticeState::Sent;
                // The time recorded in NoticesSent wins; the entry's N1 is used when there is
                // none.
                s.noticeDate = engine.NoticesSent.value(s.address, item->N1);
            } else if (engine.profile.JunkSendNotice && IsValidForNotice(s.address)) {
                s.notice = NoticeState::Waiting;
            }
            continue;
        }
        if (!opened) {
            opened = true;
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
        }
        if (file.isOpen()) {
            if (const auto header = readHeader(file, newest)) {
                judgeFromHeader(engine, *header, newest.F6, s);
            }
        }
    }
    // Newest held message first; senders with equal times keep the order they were first met in.
    std::stable_sort(senders.begin(), senders.end(), [](const HeldSender& a, const HeldSender& b) {
        return a.newestStored > b.newestStored;
    });
    return senders;
}

namespace {

// Each sender with held mail, and when his oldest held message was stored:
// one pass over the index, nothing read.
QHash<QString, double> oldestHeldBySender(const Engine& engine) {
    // Maps each sender key to the smallest F12 among his Junk records.
    QHash<QString, double> oldest;
    for (const TMailMessageItem& r : engine.mailbox.MailItems) {
        if (r.F0 == keys::Junk) {
            const auto it = oldest.constFind(senderKey(r));
            if (it == oldest.cend() || r.F12 < *it) {
                oldest.insert(senderKey(r), r.F12);
            }
        }
    }
    return oldest;
}

} // namespace

// The number of distinct senders with held mail, not the number of held messages.
int WaitingSenderCount(const Engine& engine) {
    return int(oldestHeldBySender(engine).size());
}

// Counts senders whose daysLeft lies between 0 and `days`. With automatic deletion off every value
// is -1, so the result is 0.
int SendersExpiringWithin(const Engine& engine, int days, double now) {
    int expiring = 0;
    for (const double stored : oldestHeldBySender(engine)) {
        const int left = daysLeft(engine.profile, stored, now);
        expiring += (left >= 0 && left <= days) ? 1 : 0;
    }
    return expiring;
}

void NoteScreenerNews(Engine& engine, double now) {
    // A sender released later in the same check (his reply to a notice)
    // waits no longer.
    const QHash<QString, double> waiting = oldestHeldBySender(engine);
    // Drops senders whose held mail is all gone by now, such as those released during the same
    // check.
    engine.NewHeldSenders.removeIf([&waiting](const QString& s) { return !waiting.contains(s); });
    TtwProfile& p = engine.profile;
    // The summary is refreshed at most once per calendar day (by Julian day number). On any other
    // call ExpiringHeldSenders keeps its earlier count.
    const qint32 today = qint32(fromDateTimeValue(now).date().toJulianDay());
    if (p.ScreenerSummary && p.ScreenerSummaryDay != today) {
        p.ScreenerSummaryDay = today;
        engine.ExpiringHeldSenders = SendersExpiringWithin(engine, 2, now);
    }
    engine.ScreenerNewsOwed = !engine.NewHeldSenders.isEmpty() || engine.ExpiringHeldSenders > 0;
}

bool IsFreeMailDomain(const QString& domain) {
    // The embedded list is parsed once, on first use: each line is trimmed and lowercased, and
    // blank lines and '#' lines are skipped.
    static const QSet<QString> domains = [] {
        QSet<QString> set;
        for (const QByteArray& raw : QByteArray(kFreeMailDomains).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed().toLower();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
                set.insert(line);
            }
        }
        return set;
    }();
    return domains.contains(domain.trimmed().toLower());
}

QStringList DomainsToAccept(const QStringList& addresses) {
    QStringList out;
    for (const QString& address : addresses) {
        if (!IsValidForNotice(address)) {
            continue; // a real domain on the Internet only
        }
        // The domain is the text after the last '@', lowercased. Free-mail domains are skipped,
        // and each remaining domain appears once, in the order first met.
        const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower();
        if (!IsFreeMailDomain(domain) && !out.contains(domain)) {
            out << domain;
        }
    }
    return out;
}

std::optional<PreviewContent> HeldPreview(Engine& engine, qsizetype record,
                                          bool htmlViewAvailable) {
    if (record < 0 || record >= engine.mailbox.MailItems.size()) {
        return std::nullopt;
    }
    // A copy of the record is taken, so the code below does not hold a reference into MailItems.
    const TMailMessageItem r = engine.mailbox.MailItems[record];
    MailMessage message;
    try {
        // A read or parse Error is shown through the prompts and yields no preview.
        message = MailMessage::fromLines(ReadMessage(engine.mailFilePath(), r.F15, r.F10));
    } catch (const Error& e) {
        engine.prompts.error(e.message());
        return std::nullopt;
    }
    // Held mail never reaches the network: its sender would learn that it
    // was looked at.
    PreviewContent content = BuildPreview(message, engine.profile, htmlViewAvailable, false);
    // Nor is loading offered: accepting the sender is the way to his
    // pictures.
    content.remoteHeld = false;
    // The findings come from the server trusted by the account named in F6.
    content.senderCheck = HeldSenderFindings(engine, r.F6, message);
    return content;
}

namespace {

// Notes the lists and the held mail before a command and tells afterwards
// what it changed; then saves and shows the result.
class ChangeRecorder {
public:
    explicit ChangeRecorder(Engine& engine) : m_e(engine) {
        // Before the change: the whole permission list, plus each held record's position and read
        // flag.
        m_change.listBefore = m_e.permissions.Items.items();
        const auto& records = m_e.mailbox.MailItems;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (records[i].F0 == keys::Junk) {
                m_held.append({i, records[i].F1});
            }
        }
    }

    ScreenerChange finish() {
        m_change.listAfter = m_e.permissions.Items.items();
        for (const auto& [i, wasRead] : std::as_const(m_held)) {
            const TMailMessageItem& r = m_e.mailbox.MailItems[i];
            // A held record that has left Junk becomes a move. Its offset (F15) and F2 are stored
            // so that Undo can tell the record at that position is still the same one.
            if (r.F0 != keys::Junk) {
                m_change.moves.append({i, r.F15, r.F2, keys::Junk, wasRead, r.F0, r.F1});
            }
        }
        publish(m_e);
        return m_change;
    }

    // The release recounts the tree itself, so the counts are taken anew
    // rather than moved record by record.
    static void publish(Engine& e) {
        // Order matters: the tree and, if one of the three folders the commands touch is shown,
        // the grid are refreshed first; then the lists and index are saved, and the status and
        // tray updated last.
        e.view->refreshFolderTree();
        if (e.CurrentFolder == keys::Junk || e.CurrentFolder == keys::Inbox ||
            e.CurrentFolder == keys::Trash) {
            e.view->FillGrid(e.CurrentFolder);
        }
        e.SavePermissions();
        e.SaveIndex();
        e.view->UpdateStatus();
        e.view->UpdateTray();
    }

private:
    Engine& m_e;
    ScreenerChange m_change;
    QList<std::pair<qsizetype, bool>> m_held; // held records and their read state
};

// Everything an entry holds, as one text: two entries are the same entry
// when these are equal.
QString permissionKey(const TPermItem& item) {
    // The fields are joined with the unit separator so that different field splits cannot produce
    // the same text. N1 is written with 17 significant digits so that distinct doubles give
    // distinct keys.
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6")
        .arg(int(item.T1))
        .arg(item.D1)
        .arg(item.N1, 0, 'g', 17)
        .arg(item.B1)
        .arg(item.A1)
        .arg(item.S1);
}

bool refusedWhileBusy(Engine& engine) {
    if (engine.MailboxBusy) {
        engine.prompts.beep();
        return true;
    }
    return false;
}

// Moves the held mail of `addresses` to the trash and drops their pending
// entries; for Block and Not now.
void putAway(Engine& engine, const QStringList& addresses) {
    // Every given address's held mail goes to the trash, marked read when the profile's DeleteRead
    // is set, and its pending entries are removed.
    QSet<QString> wanted;
    for (const QString& a : addresses) {
        wanted.insert(a.trimmed().toLower());
    }
    auto& records = engine.mailbox.MailItems;
    for (qsizetype i = 0; i < records.size(); ++i) {
        TMailMessageItem& r = records[i];
        if (r.F0 == keys::Junk && wanted.contains(senderKey(r))) {
            r.F0 = keys::Trash;
            if (engine.profile.DeleteRead) {
                r.F1 = true;
            }
        }
    }
    std::erase_if(engine.permissions.Items.items(), [&](const TPermItem& item) {
        return item.T1 == ptPending && wanted.contains(item.D1.trimmed().toLower());
    });
}

// A command: refused while the mailbox is busy; otherwise `change` runs
// and what it did is saved, shown and kept for Undo.
ScreenerChange runCommand(Engine& engine, const std::function<void()>& change) {
    // A busy mailbox gives an empty change, leaving nothing to undo.
    if (refusedWhileBusy(engine)) {
        return {};
    }
    ChangeRecorder recorder(engine);
    change();
    return recorder.finish();
}

} // namespace

ScreenerChange ScreenerAccept(Engine& engine, const QStringList& addresses) {
    return runCommand(engine, [&] {
        for (const QString& address : addresses) {
            // Mail is released both when the address is newly accepted and when it was already
            // accepted.
            if (engine.AcceptAddress(address, false) || IsAcceptedSender(engine, address)) {
                ReleaseHeldMail(engine, address, ReleaseBy::Address);
            }
        }
    });
}

ScreenerChange ScreenerAcceptDomains(Engine& engine, const QStringList& domains) {
    return runCommand(engine, [&] {
        for (const QString& domain : domains) {
            const QString d = domain.trimmed().toLower();
            // A domain needs a dot and must not be free mail: "example.org" passes, "localhost"
            // does not.
            if (d.contains(QLatin1Char('.')) && !IsFreeMailDomain(d)) {
                engine.AddPermission(ptDomain, d, false);
                ReleaseHeldMail(engine, d, ReleaseBy::Domain);
            }
        }
    });
}

ScreenerChange ScreenerBlock(Engine& engine, const QStringList& addresses) {
    return runCommand(engine, [&] {
        for (const QString& address : addresses) {
            // Only a real address: a forged sender "<@gmail.com>" must not
            // make the user blacklist everyone at a domain.
            if (isValidAddress(address.trimmed())) {
                engine.AddPermission(ptBlacklist, address, false);
            }
        }
        // Every given address is put away, including those too malformed to blacklist.
        putAway(engine, addresses);
    });
}

ScreenerChange ScreenerNotNow(Engine& engine, const QStringList& addresses) {
    return runCommand(engine, [&] { putAway(engine, addresses); });
}

int UndoScreenerChange(Engine& engine, const ScreenerChange& change) {
    if (refusedWhileBusy(engine)) {
        return 0;
    }
    // The list as it was, with what was added since (a check held a new
    // sender) after it; what was taken out since stays out.
    auto& items = engine.permissions.Items.items();
    // Example: before {A,B}, after {A,C}, now {A,C,D}. A is kept because it is still present; B
    // returns because the change removed it; C is dropped because the change added it; D, added
    // since, is appended. The result is {A,B,D}.
    QSet<QString> now;
    QSet<QString> after;
    for (const TPermItem& item : items) {
        now.insert(permissionKey(item));
    }
    for (const TPermItem& item : change.listAfter) {
        after.insert(permissionKey(item));
    }
    std::vector<TPermItem> restoredList;
    restoredList.reserve(change.listBefore.size() + items.size());
    QSet<QString> taken;
    for (const TPermItem& item : change.listBefore) {
        const QString key = permissionKey(item);
        if (!after.contains(key) || now.contains(key)) {
            restoredList.push_back(item);
            taken.insert(key);
        }
    }
    for (const TPermItem& item : items) {
        const QString key = permissionKey(item);
        if (!after.contains(key) && !taken.contains(key)) {
            restoredList.push_back(item);
        }
    }
    items = std::move(restoredList);
    int restored = 0;
    auto& records = engine.mailbox.MailItems;
    for (const ScreenerChange::Move& m : change.moves) {
        if (m.position < 0 || m.position >= records.size()) {
            continue;
        }
        TMailMessageItem& r = records[m.position];
        // A move is undone only while the record at that position still has the same offset and F2
        // and still sits in the folder it was moved to. Read state is restored as well, and the
        // count of such records is returned.
        if (r.F15 == m.offset && r.F2 == m.id && r.F0 == m.toKey) {
            r.F0 = m.fromKey;
            r.F1 = m.fromRead;
            ++restored;
        }
    }
    // Publishes even when nothing was restored, since the permission list was rebuilt either way.
    ChangeRecorder::publish(engine);
    return restored;
}

} // namespace qm
