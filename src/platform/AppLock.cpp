#include "AppLock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// The temp folder is shared by all users, so a folder found there is used only
// when it is a real folder (not a link) owned by this user; other users lose
// any access they were given.
QString privateTempFolder() {
    const QString path = QDir::tempPath() + QStringLiteral("/quillmar-%1").arg(::getuid());
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};
    }
    if ((st.st_mode & 077) != 0 && ::chmod(encoded.constData(), 0700) != 0) {
        return {};
    }
    return path;
}

int openLockFile(const QString& name, int flags) {
    const QString path = AppLock::lockFilePath(name);
    if (path.isEmpty()) {
        return -1;
    }
    // Close-on-exec: a program started by the holder must not inherit the
    // descriptor, or the lock would live on in it after the holder ends.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int lockNow(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

QString userRuntimeFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? privateTempFolder() : runtime;
}

QString AppLock::lockFilePath(const QString& name) {
    const QString folder = userRuntimeFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

AppLock::AppLock(QString name, LockMode mode) : m_name(std::move(name)), m_mode(mode) {}

AppLock::~AppLock() {
    // The file stays: removing it would let a later process lock a new file
    // while a racing one still locks the old, unlinked one.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool AppLock::acquire() {
    if (m_fd >= 0) {
        return true;
    }
    const int fd = openLockFile(m_name, O_RDWR | O_CREAT);
    if (fd < 0) {
        return false;
    }
    if (lockNow(fd, m_mode == LockMode::Shared ? LOCK_SH : LOCK_EX) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool AppLock::isHeld(const QString& name) {
    // Without a lock file nobody has ever held the lock in this session.
    const int fd = openLockFile(name, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    // Only an exclusive request is refused by shared holders as well.
    const bool held = lockNow(fd, LOCK_EX) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the lock if the probe got it
    return held;
}

} // namespace qm
