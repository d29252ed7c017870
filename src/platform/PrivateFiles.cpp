#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace qm {

unsigned modeForReplacing(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 0777;
    }
    return kPrivateFileMode;
}

namespace {
constexpr QFileDevice::Permissions kPrivatePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool openPrivate(QFile& file, QIODevice::OpenMode mode) {
    // Made with its mode, never for a moment readable by others.
    return file.open(mode, kPrivatePermissions);
}

bool openPrivate(QSaveFile& file) {
    const bool made = !QFileInfo::exists(file.fileName());
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The new file is made from a temporary one of the user's alone; it
    // gets the mode it will keep before anything is written to it.
    return !made || file.setPermissions(kPrivatePermissions);
}

bool makePrivateFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir()) {
        return true;
    }
    // The missing folders, from the top down.
    QStringList missing;
    QString at = absolute;
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at) {
            break;
        }
        at = up;
    }
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), kPrivateFolderMode) != 0 &&
            errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(absolute).isDir();
}

} // namespace qm
