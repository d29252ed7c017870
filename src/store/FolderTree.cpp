#include "FolderTree.h"

#include <vector>

namespace qm {

std::vector<qsizetype> folderParents(const stream::Collection<TMailTreeItem>& folders) {
    const qsizetype count = folders.size();
    std::vector<qsizetype> parent(static_cast<size_t>(count), -1);
    std::vector<qint32> depth(static_cast<size_t>(count), 0);
    for (qsizetype i = 1; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        const qint32 b = folders[i].Level;
        const qint32 a = folders[i - 1].Level;
        if (b > a) {
            parent[at] = i - 1;
        } else {
            qsizetype j = i - 1;
            if (b < a) {
                // The nodes between an ancestor of node i-1 and node i-1 all
                // lie below that ancestor, so the nearest earlier node no
                // deeper than b is node i-1 or one of its ancestors: climbing
                // the parents finds it without scanning back. A level below
                // that of the first folder ends at the top.
                while (depth[static_cast<size_t>(j)] > b && parent[static_cast<size_t>(j)] >= 0) {
                    j = parent[static_cast<size_t>(j)];
                }
            }
            parent[at] = parent[static_cast<size_t>(j)];
        }
        depth[at] = parent[at] < 0 ? 0 : depth[static_cast<size_t>(parent[at])] + 1;
    }
    return parent;
}

void updateFolderVisibility(stream::Collection<TMailTreeItem>& folders) {
    const std::vector<qsizetype> parent = folderParents(folders);
    // A parent comes before its children, so its own visibility is settled
    // by the time they are reached.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const qsizetype p = parent[static_cast<size_t>(i)];
        folders[i].IsVisible = p < 0 || (folders[p].IsVisible && folders[p].Expanded);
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
