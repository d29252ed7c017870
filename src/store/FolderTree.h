#pragma once

#include "MailboxIndex.h"

namespace qm {

// Stores in every folder whether it was visible when last saved: all its
// ancestors expanded. Folders are in pre-order; a folder's parent is the
// nearest earlier folder one level up.
void updateFolderVisibility(stream::Collection<TMailTreeItem>& folders);

// Where a new sub-folder named `name` goes under the folder at `parent`:
// among the direct children in name order (trimmed, lower case), after the
// descendants of every child it follows.
qsizetype subFolderPosition(const stream::Collection<TMailTreeItem>& folders, qsizetype parent,
                            const QString& name);

} // namespace qm
