#pragma once

// Sending the verification notices: every held sender who has not had one
// yet is sent the notice, through the account that received his mail.

#include "permissions/Verification.h"
#include "platform/DateTime.h"

#include <QString>

namespace qm {

class Engine;
class HttpMailClient;
class SmtpClient;

// For each pending entry in list order whose notice has not gone out and
// whose address is valid for one: opens the outgoing connection of its
// account (`A1`, once for a run of entries of the same account), sends the
// notice (NoticeFor) and marks the entry notified (`B1` true, `S1` empty).
// An account whose connection cannot be opened keeps its entries as they
// are for the next cycle, and the run goes on with the other accounts. A
// failed send ends the run; that entry and the rest wait for the next
// cycle. No notice goes to one of the user's own addresses; an address
// that was sent one within its pending period (PendingPeriodDays) is
// marked notified without a second one, as the code it got still works;
// after kMaxNoticesPerCycle notices the rest wait for the next cycle. Each
// notice says it is an automatic reply (RFC 3834 "Auto-Submitted") and
// carries a Message-ID. Does nothing when `smtp` is already open (a send is under way)
// or another run for `engine` has not ended.
// Saves nothing. Returns the number of notices sent.
int SendVerificationNotices(Engine& engine, SmtpClient& smtp, HttpMailClient& http,
                            double now = nowValue());

// The same with clients of its own.
int SendVerificationNotices(Engine& engine);

} // namespace qm
