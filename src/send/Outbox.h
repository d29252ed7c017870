#pragma once

// The send cycle: the messages waiting in the outbox, and the copies the
// filters queued for forwarding, go out through their accounts.

namespace qm {

class Engine;

// Walks the "_msOutbox" and "_msForward" records in index order, connects
// to each record's account (once for a run of records of the same
// account), transmits the stored message and then files the record to
// "_msSent" (when it keeps a copy) or "_msPurge", read. A forward copy goes
// to its forward address only. The index is saved after every record that
// moved, so nothing is sent twice after a restart. The first failure ends
// the cycle: that record and the rest stay queued. Does nothing while the
// mailbox is busy or another transmission is under way.
void SendOutbox(Engine& engine);

} // namespace qm
