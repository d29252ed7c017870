#pragma once

#include "MailboxIndex.h"

#include <vector>

namespace qm {

// The parent of every folder in the tree built from the flat list (-1 for a
// top-level node): a folder deeper than the one before it is that one's
// child; otherwise it is a sibling of the nearest earlier node (the one
// before it, or one of that node's ancestors) that is no deeper than its
// level.
std::vector<qsizetype> folderParents(const stream::Collection<TMailTreeItem>& folders);

// Stores in every folder whether it is visible: all its ancestors expanded.
void updateFolderVisibility(stream::Collection<TMailTreeItem>& folders);

// Where a new sub-folder named `name` goes under the folder at `parent`:
// among the direct children in name order (trimmed, lower case), after the
// descendants of every child it follows.
qsizetype subFolderPosition(const stream::Collection<TMailTreeItem>& folders, qsizetype parent,
                            const QString& name);

} // namespace qm
