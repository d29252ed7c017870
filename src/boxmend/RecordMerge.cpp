#include "RecordMerge.h"

namespace qm::boxmend {

namespace {

// Records that do not say where the user keeps a message: a purged one is
// garbage the next compaction drops, a forward one a copy queued for the
// send cycle whose forward address (its note) is not carried over.
bool keepsNoMessage(const QString& folder) {
    return folder == keys::Purge || folder == keys::Forward;
}

} // namespace

OldPlacements::OldPlacements(const TtwMailBox& oldIndex) {
    m_byId.reserve(oldIndex.MailItems.size());
    for (const TMailMessageItem& r : oldIndex.MailItems) {
        if (r.F2.isEmpty()) {
            continue;
        }
        auto it = m_byId.find(r.F2);
        if (it == m_byId.end()) {
            m_byId.insert(r.F2, Placement{r.F0, r.F1});
        } else if (keepsNoMessage(it->folder) && !keepsNoMessage(r.F0)) {
            *it = Placement{r.F0, r.F1};
        } else if (it->folder == keys::Forward && r.F0 == keys::Purge) {
            *it = Placement{r.F0, r.F1};
        }
    }
    // A message that only a forward copy refers to has no folder of its own.
    for (auto it = m_byId.begin(); it != m_byId.end();) {
        it = it->folder == keys::Forward ? m_byId.erase(it) : std::next(it);
    }
}

const OldPlacements::Placement* OldPlacements::find(const QString& id) const {
    if (id.isEmpty()) {
        return nullptr;
    }
    auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &it.value();
}

void place(TMailMessageItem& record, const OldPlacements& old, MergeCounts& counts) {
    const OldPlacements::Placement* p = old.find(record.F2);
    if (!p) {
        ++counts.toInbox;
        return;
    }
    record.F0 = p->folder;
    record.F1 = p->read;
    if (p->folder == keys::Purge) {
        ++counts.purged;
    } else {
        ++counts.keptFolder;
    }
}

void replaceRecords(TtwMailBox& index, std::vector<TMailMessageItem>&& records) {
    index.MailItems.items() = std::move(records);
    index.rebuildIdLookup();
}

} // namespace qm::boxmend
