/*
 * Ages held mail in memory only: junk records older than the junk period leave the junk folder,
 * then pending entries older than the pending period are erased.
 */
#include "Expiry.h"

#include "NoticeLimits.h"

#include "core/Engine.h"

namespace qm {

void ExpireJunk(Engine& engine, double now) {
    const TtwProfile& p = engine.profile;
    if (p.JunkDeleteDays < 1) {
        return;
    }
    double cutOff = now - p.JunkDeleteDays;
    for (TMailMessageItem& record : engine.mailbox.MailItems) {
        if (record.F0 != keys::Junk || !(record.F12 < cutOff)) {
            continue;
        }
        if (p.JunkDeletePerm) {
            record.F0 = keys::Purge;
        } else {
            record.F0 = keys::Trash;
            if (p.DeleteRead) {
                record.F1 = true;
            }
        }
    }
    // Pending entries outlive short junk periods. With JunkDeleteDays 2, junk older than now minus
    // 2 moves, but pending entries stay until now minus 6.
    if (p.JunkDeleteDays < kMinPendingDays) {
        cutOff = now - kMinPendingDays;
    }
    auto& items = engine.permissions.Items.items();
    std::erase_if(items, [cutOff](const TPermItem& item) {
        return item.T1 == ptPending && item.N1 < cutOff;
    });
}

} // namespace qm
