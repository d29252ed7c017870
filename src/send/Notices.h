#pragma once

// Sending the verification notices: every held sender who has not had one
// yet is sent the notice, through the account that received his mail.

#include <QString>

namespace qm {

class Engine;
class HttpMailClient;
class SmtpClient;

// True when `address` may be sent a notice: upper-cased it matches
// "^[A-Z0-9._%-]+@[A-Z0-9.-]+\.[A-Z]{2,4}$".
bool IsValidForNotice(const QString& address);

// For each pending entry in list order whose notice has not gone out and
// whose address is valid for one: opens the outgoing connection of its
// account (`A1`, once for a run of entries of the same account), sends the
// notice (NoticeFor) and marks the entry notified (`B1` true, `S1` empty).
// An account whose connection cannot be opened keeps its entries as they
// are for the next cycle, and the run goes on with the other accounts. A
// failed send ends the run; that entry and the rest wait for the next
// cycle. Does nothing when `smtp` is already open (a send is under way)
// or another run for `engine` has not ended.
// Saves nothing. Returns the number of notices sent.
int SendVerificationNotices(Engine& engine, SmtpClient& smtp, HttpMailClient& http);

// The same with clients of its own.
int SendVerificationNotices(Engine& engine);

} // namespace qm
