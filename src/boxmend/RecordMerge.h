#pragma once

// Carrying the folder and read state of the old records over to the
// rebuilt ones, matched by identity (`F2`).

#include "store/MailboxIndex.h"

#include <QHash>

#include <vector>

namespace qm::boxmend {

// Where the old index had each identity: folder key and read state.
class OldPlacements {
public:
    explicit OldPlacements(const TtwMailBox& oldIndex);

    struct Placement {
        QString folder;
        bool read = false;
    };
    // The placement of the first old record with identity `id`, passing over
    // records that only wait to be purged or forwarded while another record
    // keeps the message; a message only purged records referred to stays
    // purged. Nothing for an empty identity (every message without a
    // Message-ID would land in one folder) or one the old index lacks.
    const Placement* find(const QString& id) const;

private:
    QHash<QString, Placement> m_byId;
};

struct MergeCounts {
    qint64 keptFolder = 0; // placed as the old index had them, purged ones apart
    qint64 purged = 0;     // back as "_msPurge" records
    qint64 toInbox = 0;    // unknown to the old index: unread in the inbox
};

// Gives `record` its old placement, if any, and counts where it went.
void place(TMailMessageItem& record, const OldPlacements& old, MergeCounts& counts);

// Replaces every record of `index` by `records`, in order; the folders and
// every other property of the index stay.
void replaceRecords(TtwMailBox& index, std::vector<TMailMessageItem>&& records);

} // namespace qm::boxmend
