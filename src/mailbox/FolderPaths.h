#pragma once

// The mailbox's folders as the lists that pick one folder show them: every
// folder in tree order, each by a short path that names the folders above
// it. Entry i stands for folder i of the index.

#include "store/MailboxIndex.h"

#include <QList>
#include <QString>

namespace qm {

struct FolderPathEntry {
    QString path;   // what the list shows
    QString status; // the folder key
};

// The shown path of folder `position`: a top-level folder by its name; a
// deeper one by the names of its ancestors one and two levels below the top,
// each followed by "\", then the first three characters of its ancestor
// three levels below the top followed by "...\", then its own name. Deeper
// ancestors are left out. Names are the folders' `Text`, which holds the
// special folders' names in the current language. Empty for a position
// outside the tree.
QString FolderDisplayPath(const stream::Collection<TMailTreeItem>& folders, qsizetype position);

// Every folder of `mailbox`, in tree order.
QList<FolderPathEntry> FolderPathList(const TtwMailBox& mailbox);

// The entry of the folder whose key is `status`, -1 when none has it.
qsizetype FolderPathIndex(const QList<FolderPathEntry>& list, const QString& status);

} // namespace qm
