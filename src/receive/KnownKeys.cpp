#include "KnownKeys.h"

#include "store/MailboxIndex.h"

namespace qm {

KnownKeys::KnownKeys(const TtwMailBox& mailbox, const QString& account, const QString& generation) {
    for (const TMailMessageItem& record : mailbox.MailItems) {
        // Mail written here (label -1) carries its own Message-ID, which is
        // no server key: a message one sent oneself must still arrive.
        if (record.F13 == -1) {
            continue;
        }
        if (record.F6 == account && (record.F20.isEmpty() || record.F20 == generation)) {
            m_keys.insert(record.F2);
        }
    }
}

} // namespace qm
