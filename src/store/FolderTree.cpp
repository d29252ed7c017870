#include "FolderTree.h"

#include <vector>

namespace qm {

void updateFolderVisibility(stream::Collection<TMailTreeItem>& folders) {
    // shown[k]: the folder last seen at level k is visible and expanded, so
    // its children are visible.
    std::vector<bool> openAt;
    for (TMailTreeItem& f : folders) {
        const qsizetype level = std::max<qint32>(f.Level, 0);
        const bool visible = level == 0 || (static_cast<qsizetype>(openAt.size()) >= level &&
                                            openAt[static_cast<size_t>(level - 1)]);
        f.IsVisible = visible;
        openAt.resize(static_cast<size_t>(level + 1));
        openAt[static_cast<size_t>(level)] = visible && f.Expanded;
    }
}

qsizetype subFolderPosition(const stream::Collection<TMailTreeItem>& folders, qsizetype parent,
                            const QString& name) {
    const qint32 childLevel = folders[parent].Level + 1;
    const QString key = name.trimmed().toLower();
    qsizetype n = parent + 1;
    for (; n < folders.size(); ++n) {
        const TMailTreeItem& f = folders[n];
        if (f.Level > childLevel) {
            continue;
        }
        if (f.Level == childLevel) {
            if (key.compare(f.Text.trimmed().toLower()) <= 0) {
                break;
            }
            continue;
        }
        break;
    }
    return n;
}

} // namespace qm
