#pragma once

// Held mail does not stay forever: junk older than the profile's
// `JunkDeleteDays` leaves the junk folder, and senders who never verified
// are forgotten.

namespace qm {

class Engine;

// At `now` (a date-time value): moves every junk record stored (`F12`) more
// than `JunkDeleteDays` days before to "_msPurge" when `JunkDeletePerm` is
// set, else to "_msTrash" (read when `DeleteRead` is set); then removes the
// pending entries created more than `JunkDeleteDays` days before, but never
// younger than 6 days. With `JunkDeleteDays` below 1 nothing expires. Saves
// nothing.
void ExpireJunk(Engine& engine, double now);

} // namespace qm
