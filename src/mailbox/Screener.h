#pragma once

// The screener: the held mail of the junk folder grouped by sender, with
// why each sender is held, whether a notice went out and when his mail
// expires; and what the user decides about a sender (accept him or his
// domain, block him, or put his mail away for now), each decision undone
// exactly once asked. Built from the index alone, except for the few
// senders whose reason only the message header tells.

#include "MessagePreview.h"

#include "platform/DateTime.h"
#include "store/Permissions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm {

class Engine;

// Why a sender's mail is held.
enum class HeldReason {
    UnknownSender, // nobody accepted him yet
    Blocked,       // a blacklist entry names him (HeldSender::entry)
    AuthFailed,    // the account's trusted server could not vouch for him
    Automatic,     // mail of a machine: never sent a notice
    OwnAddress,    // one of the user's own addresses under another name
    JunkRules,     // the content tests found it junk (no permission list)
};

enum class NoticeState {
    Sent,    // the notice went out (HeldSender::noticeDate)
    Waiting, // it goes out with the next check
    None,    // none will go
};

struct HeldSender {
    QString address;          // bare, lower case; empty for a sender without one
    QString name;             // the display name of his newest held message
    QList<qsizetype> records; // his held records, in index order
    qsizetype newest = -1;    // the newest held record (stored last)
    QString newestSubject;
    double newestStored = 0;
    double oldestStored = 0;
    HeldReason reason = HeldReason::UnknownSender;
    QString entry;    // Blocked: the blacklist entry
    QString findings; // AuthFailed: what the server found ("dmarc=fail ...")
    NoticeState notice = NoticeState::None;
    double noticeDate = 0; // Sent: when, as far as known; 0 unknown
    int daysLeft = -1;     // whole days before his oldest held mail expires; -1 never
};

// Every sender with mail in the junk folder, the most recently held first.
// Only senders without a pending entry or blacklist entry have their
// newest message's header read.
QList<HeldSender> HeldSenders(Engine& engine, double now = nowValue());

// The number of senders with mail in the junk folder (one pass over the
// index, nothing read).
int WaitingSenderCount(const Engine& engine);

// The number of senders whose oldest held mail expires within `days` days
// of `now`; 0 when held mail never expires.
int SendersExpiringWithin(const Engine& engine, int days, double now = nowValue());

// The end of a check: the day's summary of expiring held mail is taken
// when the profile asks for one and today has none yet (ExpiringHeldSenders,
// the day noted in the profile); the tray is owed news (ScreenerNewsOwed)
// when the check held new senders still waiting or the summary found some.
void NoteScreenerNews(Engine& engine, double now = nowValue());

// True for the big free-mail domains (a list kept as data): a whole domain
// of strangers that is never offered for acceptance.
bool IsFreeMailDomain(const QString& domain);

// The domains of `addresses` that may be accepted as a whole: real domains,
// no free-mail domain, each once, lower case.
QStringList DomainsToAccept(const QStringList& addresses);

// The preview of the sender's newest held message: remote content blocked
// and not offered, the trusted server's findings in the sender's hint. Nothing, with the
// error told, when the entry cannot be read.
std::optional<PreviewContent> HeldPreview(Engine& engine, qsizetype record, bool htmlViewAvailable);

// What one screener command changed, so that it can be undone.
struct ScreenerChange {
    struct Move {
        qsizetype position = -1;
        qint64 offset = 0; // F15, F2 and the new state tell that the record is
        QString id;        // still the one moved
        QString fromKey;
        bool fromRead = false;
        QString toKey;
        bool toRead = false;
    };
    std::vector<TPermItem> listBefore;
    std::vector<TPermItem> listAfter;
    QList<Move> moves;
    bool isEmpty() const { return moves.isEmpty() && listBefore == listAfter; }
};

// Accept: every address goes on the accepted list, its held mail to the
// inbox (unread), its pending entry away.
ScreenerChange ScreenerAccept(Engine& engine, const QStringList& addresses);
// Accept domain: each domain (DomainsToAccept) goes on the accepted list
// and the held mail of every sender in it to the inbox.
ScreenerChange ScreenerAcceptDomains(Engine& engine, const QStringList& domains);
// Block: every address goes on the blacklist (a real address only, never
// a text that stands for a domain), its held mail to the trash, its
// pending entry away, so that no notice ever goes to it.
ScreenerChange ScreenerBlock(Engine& engine, const QStringList& addresses);
// Not now: the held mail goes to the trash and the pending entry away; the
// sender stays unknown.
ScreenerChange ScreenerNotNow(Engine& engine, const QStringList& addresses);

// Puts the lists and the mail back as they were before `change`. Entries
// added since stay; a record no longer where the change left it (moved on,
// compacted away) stays where it is. Returns the number of records put
// back. Saves the list and the index.
int UndoScreenerChange(Engine& engine, const ScreenerChange& change);

} // namespace qm
