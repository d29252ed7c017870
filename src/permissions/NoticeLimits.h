#pragma once

// The numbers that keep the verification loop from being turned into a
// flood of notices: forged senders cost whoever they name at most one
// notice in a while, and no single check sends more than a batch.

#include "store/Profile.h"

#include <QString>

#include <algorithm>

namespace qm {

// A held sender is waited for at least this many days, however short the
// junk period.
inline constexpr int kMinPendingDays = 6;

// At most this many notices go out in one check; the others wait, not yet
// notified, for the next check.
inline constexpr int kMaxNoticesPerCycle = 50;

// At most this many notices go to one recipient domain in one check, and
// this many in a day across all accounts: a stranger who forges many
// senders at one victim's domain, or very many senders anywhere, cannot
// make the program a source of mail to them.
inline constexpr int kMaxNoticesPerDomainPerCycle = 10;
inline constexpr int kMaxNoticesPerDay = 200;

// The mailbox a notice really reaches, as the once-per-period rule counts
// it: lower case, and at Google's mail service (which ignores dots and a
// "+tag" in the local part, and takes googlemail.com for gmail.com) the one
// mailbox behind every spelling.
inline QString NoticeMailbox(const QString& address) {
    const QString a = address.trimmed().toLower();
    const qsizetype at = a.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        return a;
    }
    QString local = a.left(at);
    const QString domain = a.mid(at + 1);
    if (domain != QLatin1String("gmail.com") && domain != QLatin1String("googlemail.com")) {
        return a;
    }
    if (const qsizetype plus = local.indexOf(QLatin1Char('+')); plus >= 0) {
        local.truncate(plus);
    }
    local.remove(QLatin1Char('.'));
    return local + QLatin1String("@gmail.com");
}

// How long a pending entry lives, in days: the junk period, and never less
// than kMinPendingDays. Within this time an address is sent no second
// notice.
inline int PendingPeriodDays(const TtwProfile& profile) {
    return std::max<int>(profile.JunkDeleteDays, kMinPendingDays);
}

} // namespace qm
