#pragma once

// The send cycle: the messages waiting in the outbox, and the copies the
// filters queued for forwarding, go out through their accounts.

namespace qm {

class Engine;

// The note a message refused for good carries in the Outbox, before the
// server's answer.
inline constexpr char kNotSentNote[] = "Not sent: ";

// Walks the "_msOutbox" and "_msForward" records in index order, connects
// to each record's account (once for a run of records of the same
// account), transmits the stored message and then files the record to
// "_msSent" (when it keeps a copy) or "_msPurge", read. A forward copy goes
// to its forward address only. The index is saved after every record that
// moved, so nothing is sent twice after a restart. A message the server
// refuses for good (or whose recipients are not addresses) stays queued
// with the server's answer as its note, and the cycle goes on; the
// refusals are told once at the end, naming each message, its recipients
// and the answer. Any other failure ends the cycle: that record and the
// rest stay queued. While the engine runs `Unattended` nothing is asked:
// what would be told goes to `RetrievalNotes`. Does nothing while the
// mailbox is busy or another transmission is under way.
void SendOutbox(Engine& engine);

} // namespace qm
