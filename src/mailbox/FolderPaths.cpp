/*
 * Turns the flat folder list into the shown paths of the folder pickers. folderParents gives each
 * folder's parent position, ancestorsOf walks those links up to the top, and pathOf joins the
 * ancestors' names in front of the folder's own name. FolderPathList works out the parents once
 * and reuses them for every entry; FolderDisplayPath works them out again for its one folder.
 * FolderPathIndex finds an entry by key with a linear scan.
 */
#include "FolderPaths.h"

#include "store/FolderTree.h"

#include <vector>

namespace qm {

namespace {

const QString kSeparator = QStringLiteral("\\");
const QString kCutMark = QStringLiteral("...\\");
constexpr qsizetype kCutLength = 3;

// The ancestors of `position`, top-level first.
std::vector<qsizetype> ancestorsOf(const std::vector<qsizetype>& parents, qsizetype position) {
    std::vector<qsizetype> chain;
    // The walk ends at the first parent below zero, the mark of a top-level folder.
    for (qsizetype p = parents[static_cast<size_t>(position)]; p >= 0;
         p = parents[static_cast<size_t>(p)]) {
        // Inserting at the front turns the upward walk into top-level-first order.
        chain.insert(chain.begin(), p);
    }
    return chain;
}

QString pathOf(const stream::Collection<TMailTreeItem>& folders,
               const std::vector<qsizetype>& parents, qsizetype position) {
    const std::vector<qsizetype> ancestors = ancestorsOf(parents, position);
    QString path;
    // An ancestor's depth is its place in the chain: the top-level folder
    // (the mailbox itself) is never named in a deeper folder's path.
    for (size_t depth = 1; depth < ancestors.size() && depth <= 3; ++depth) {
        const QString& name = folders[ancestors[depth]].Text;
        path += depth < 3 ? name + kSeparator : name.left(kCutLength) + kCutMark;
    }
    return path + folders[position].Text;
}

} // namespace

QString FolderDisplayPath(const stream::Collection<TMailTreeItem>& folders, qsizetype position) {
    if (position < 0 || position >= folders.size()) {
        return {};
    }
    return pathOf(folders, folderParents(folders), position);
}

QList<FolderPathEntry> FolderPathList(const TtwMailBox& mailbox) {
    const auto& folders = mailbox.TreeItems;
    const std::vector<qsizetype> parents = folderParents(folders);
    QList<FolderPathEntry> list;
    list.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i) {
        list.append({pathOf(folders, parents, i), folders[i].Status});
    }
    return list;
}

// On a key held by more than one entry, the first wins.
qsizetype FolderPathIndex(const QList<FolderPathEntry>& list, const QString& status) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].status == status) {
            return i;
        }
    }
    return -1;
}

} // namespace qm
