#pragma once

#include <QString>

namespace qm {

// Makes the renames and new files in `folder` survive a crash (fsync of the
// folder); failures are ignored, as there is nothing left to undo then.
void syncFolder(const QString& folder);

// The same for the folder that holds `path`.
void syncFolderOf(const QString& path);

} // namespace qm
