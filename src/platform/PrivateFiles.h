#pragma once

// The profile, the mailbox and the temp folder hold the user's mail, contacts
// and (scrambled) account passwords: nobody else on the machine may read
// them. New files are made for the user alone; a file that replaces another
// keeps the permissions the user gave the old one.

#include <QIODevice>
#include <QString>

class QFile;
class QSaveFile;

namespace qm {

inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateFolderMode = 0700;

// The permission bits for a file written in place of `path`: those of the
// file there now, or kPrivateFileMode when there is none.
unsigned modeForReplacing(const QString& path);

// Opens `file` for writing; a file made by this is the user's alone
// (kPrivateFileMode) whatever the umask, an existing one keeps its mode.
bool openPrivate(QFile& file,
                 QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate);
// The same for a file written whole and then put in place.
bool openPrivate(QSaveFile& file);

// Makes the folder `path` and every missing folder above it, each with mode
// kPrivateFolderMode; folders that exist keep their permissions. True when
// the folder exists afterwards.
bool makePrivateFolder(const QString& path);

} // namespace qm
