/*
 * Writes a file through a partial copy beside it. open() creates the copy, write() gathers bytes
 * in a 256 KiB buffer that flushBuffer() drains, and commit() syncs, closes and renames the copy
 * over the target, then syncs the folder. Any failure goes through fail(), which discards the copy
 * before throwing. Calls must come as open, write, commit; the destructor discards anything
 * unfinished.
 */
#include "AtomicFile.h"
#include "SyncFolder.h"

#include "Error.h"
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

QString systemErrorText(int errnum) {
    return QString::fromLocal8Bit(std::strerror(errnum));
}

void failFileOperation(const char* what, const QString& path, int errnum) {
    throw Error(QStringLiteral("%1 \"%2\". %3")
                    .arg(QString::fromLatin1(what), QDir::toNativeSeparators(path),
                         systemErrorText(errnum)));
}

namespace {
constexpr qsizetype kBufferSize = 256 * 1024;

} // namespace

// Syncing the folder makes a rename done in it durable; a folder that cannot be opened is skipped
// without error.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncFolderOf(const QString& path) {
    syncFolder(QFileInfo(path).absolutePath());
}

AtomicFile::AtomicFile(QString path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::open() {
    m_partName = QFile::encodeName(partPath(m_path));
    m_fd =
        ::open(m_partName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
    if (m_fd < 0) {
        // Copied first, since building the message may change errno.
        const int err = errno;
        throw Error(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(m_path), systemErrorText(err)));
    }
    // A file the user made more (or less) private stays so; a copy left by
    // a crash loses whatever bits it had. fchmod is not cut by the umask.
    ::fchmod(m_fd, modeForReplacing(m_path));
    m_buffer.reserve(kBufferSize);
}

void AtomicFile::write(const char* data, qsizetype size) {
    // Example: with 200 KiB buffered, a 100 KiB write first flushes those 200 KiB, then is
    // buffered on its own.
    if (m_buffer.size() + size > kBufferSize) {
        flushBuffer();
    }
    // A chunk as large as the buffer or larger is written out at once rather than held.
    if (size >= kBufferSize) {
        m_buffer.append(data, size);
        flushBuffer();
        return;
    }
    m_buffer.append(data, size);
}

void AtomicFile::flushBuffer() {
    const char* p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        // A write that moves nothing is taken as a full disk, so the loop cannot spin forever.
        if (n == 0) {
            fail(ENOSPC);
        }
        p += n;
        left -= n;
    }
    m_buffer.clear();
}

void AtomicFile::commit() {
    flushBuffer();
    if (::fsync(m_fd) != 0) {
        fail(errno);
    }
    if (::close(m_fd) != 0) {
        // Cleared before fail() so that discard() does not close the descriptor a second time.
        m_fd = -1;
        fail(errno);
    }
    m_fd = -1;
    const QByteArray target = QFile::encodeName(m_path);
    if (::rename(m_partName.constData(), target.constData()) != 0) {
        // m_partName is still set here, so fail() removes the partial copy and the old file stays
        // as it was.
        fail(errno);
    }
    // Cleared so the destructor unlinks nothing: that name now belongs to the target.
    m_partName.clear();
    syncFolderOf(m_path);
}

void AtomicFile::fail(int errnum) {
    discard();
    throw Error(QStringLiteral("Cannot write file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(m_path), systemErrorText(errnum)));
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_partName.isEmpty()) {
        ::unlink(m_partName.constData());
        m_partName.clear();
    }
    m_buffer.clear();
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    AtomicFile file(path);
    file.open();
    file.write(bytes);
    file.commit();
}

} // namespace qm
