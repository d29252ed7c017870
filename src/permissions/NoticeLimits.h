#pragma once

// The numbers that keep the verification loop from being turned into a
// flood of notices: forged senders cost whoever they name at most one
// notice in a while, and no single check sends more than a batch.

#include "store/Profile.h"

#include <algorithm>

namespace qm {

// A held sender is waited for at least this many days, however short the
// junk period.
inline constexpr int kMinPendingDays = 6;

// At most this many notices go out in one check; the others wait, not yet
// notified, for the next check.
inline constexpr int kMaxNoticesPerCycle = 50;

// How long a pending entry lives, in days: the junk period, and never less
// than kMinPendingDays. Within this time an address is sent no second
// notice.
inline int PendingPeriodDays(const TtwProfile& profile) {
    return std::max<int>(profile.JunkDeleteDays, kMinPendingDays);
}

} // namespace qm
