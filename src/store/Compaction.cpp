#include "Compaction.h"

#include "MailFile.h"
#include "platform/AtomicFile.h"
#include "platform/SyncFolder.h"
#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

std::function<void(int)> compactionStepHook;

namespace {

void step(int n) {
    if (compactionStepHook) {
        compactionStepHook(n);
    }
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

bool renameFile(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Copies `length` bytes from `in` at `from` to the end of `out`, in the
// kernel where it can.
bool copyRange(int in, qint64 from, int out, qint64 length, QByteArray& buffer) {
    static bool kernelCopy = true;
    loff_t inPos = from;
    while (length > 0 && kernelCopy) {
        const ssize_t n = ::copy_file_range(
            in, &inPos, out, nullptr, static_cast<size_t>(std::min<qint64>(length, 1 << 30)), 0);
        if (n > 0) {
            length -= n;
            continue;
        }
        if (n == 0) {
            errno = EIO; // the source ended early
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            kernelCopy = false;
            break;
        }
        return false;
    }
    if (buffer.isEmpty()) {
        buffer.resize(1 << 20);
    }
    while (length > 0) {
        const ssize_t r = ::pread(
            in, buffer.data(), static_cast<size_t>(std::min<qint64>(length, buffer.size())), inPos);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            if (r == 0) {
                errno = EIO;
            }
            return false;
        }
        const char* p = buffer.constData();
        ssize_t left = r;
        while (left > 0) {
            const ssize_t w = ::write(out, p, static_cast<size_t>(left));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                if (w == 0) {
                    errno = ENOSPC;
                }
                return false;
            }
            p += w;
            left -= w;
        }
        inPos += r;
        length -= r;
    }
    return true;
}

// Writes the new mail file: every record that is not purged gets its own
// copy of its entry, in record order; `F19` receives the copy's offset.
// Neighbouring entries that stay neighbours are copied together, a slice at
// a time so `control` hears the progress and can stop the copy. False when
// it was stopped: the new file is gone and nothing else changed.
bool writeNewMailFile(TtwMailBox& index, const CompactionFiles& files, WorkControl* control) {
    Fd in(::open(QFile::encodeName(files.mailFile).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        if (errno == ENOENT && index.MailItems.isEmpty()) {
            // nothing to copy from, nothing to copy
        } else if (errno == ENOENT) {
            bool any = false;
            for (const TMailMessageItem& r : index.MailItems) {
                any = any || (r.F0 != keys::Purge && r.F10 > 0);
            }
            if (any) {
                failFileOperation("Cannot open file", files.mailFile, errno);
            }
        } else {
            failFileOperation("Cannot open file", files.mailFile, errno);
        }
    }
    struct stat st = {};
    const qint64 inSize = in.get() >= 0 && ::fstat(in.get(), &st) == 0 ? st.st_size : 0;

    Fd out(::open(QFile::encodeName(files.newMailFile).constData(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
    if (out.get() < 0) {
        failFileOperation("Cannot create file", files.newMailFile, errno);
    }
    // The new mail file takes the old one's place, and its permissions.
    ::fchmod(out.get(), modeForReplacing(files.mailFile));
    qint64 toCopy = 0;
    for (const TMailMessageItem& r : index.MailItems) {
        if (r.F0 != keys::Purge && r.F10 > 0 && r.F10 <= inSize) {
            toCopy += r.F10;
        }
    }
    constexpr qint64 kSlice = 64 << 20;
    QByteArray buffer;
    qint64 written = 0;
    qint64 copied = 0;
    bool stopped = false;
    qint64 runFrom = -1; // a run of source bytes not copied yet
    qint64 runLength = 0;
    auto flushRun = [&] {
        while (runLength > 0 && !stopped) {
            if (control && control->cancelled) {
                stopped = true;
                break;
            }
            const qint64 n = std::min(runLength, kSlice);
            if (!copyRange(in.get(), runFrom, out.get(), n, buffer)) {
                const int err = errno;
                ::unlink(QFile::encodeName(files.newMailFile).constData());
                failFileOperation("Cannot write file", files.newMailFile, err);
            }
            runFrom += n;
            runLength -= n;
            copied += n;
            if (control) {
                // The copy is nearly all of the time; the index follows.
                control->report(toCopy > 0 ? int(copied * 95 / toCopy) : 95);
            }
        }
        runFrom = -1;
        runLength = 0;
    };
    for (TMailMessageItem& r : index.MailItems) {
        if (r.F0 == keys::Purge) {
            continue;
        }
        if (r.F15 < 0 || r.F10 < 0 || r.F15 > inSize || r.F10 > inSize - r.F15) {
            ::unlink(QFile::encodeName(files.newMailFile).constData());
            throw Error(QStringLiteral("Stream read error"));
        }
        if (runLength > 0 && runFrom + runLength != r.F15) {
            flushRun();
        }
        if (stopped) {
            break;
        }
        if (runLength == 0) {
            runFrom = r.F15;
        }
        r.F19 = written;
        runLength += r.F10;
        written += r.F10;
    }
    flushRun();
    if (stopped) {
        ::unlink(QFile::encodeName(files.newMailFile).constData());
        return false;
    }
    if (::fsync(out.get()) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(files.newMailFile).constData());
        failFileOperation("Cannot write file", files.newMailFile, err);
    }
    return true;
}

// The purged records taken out of the index, with their positions, so the
// index can be put back as it was.
struct Removed {
    std::vector<std::pair<qsizetype, TMailMessageItem>> records;
    std::vector<qint64> oldOffsets; // `F15` of the kept records before
};

Removed dropPurged(TtwMailBox& index, qint64& purgedBytes) {
    Removed removed;
    std::vector<TMailMessageItem> kept;
    auto& items = index.MailItems.items();
    kept.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].F0 == keys::Purge) {
            // Loaded lengths are bounded, but many of them must still not wrap.
            purgedBytes = items[i].F10 > std::numeric_limits<qint64>::max() - purgedBytes
                              ? std::numeric_limits<qint64>::max()
                              : purgedBytes + std::max<qint64>(items[i].F10, 0);
            removed.records.emplace_back(static_cast<qsizetype>(i), std::move(items[i]));
        } else {
            kept.push_back(std::move(items[i]));
        }
    }
    items.swap(kept);
    removed.oldOffsets.reserve(items.size());
    for (TMailMessageItem& r : items) {
        removed.oldOffsets.push_back(r.F15);
        r.F15 = r.F19;
    }
    return removed;
}

void restore(TtwMailBox& index, Removed& removed) {
    auto& items = index.MailItems.items();
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].F15 = removed.oldOffsets[i];
    }
    std::vector<TMailMessageItem> all;
    all.reserve(items.size() + removed.records.size());
    size_t k = 0;
    size_t next = 0;
    for (qsizetype i = 0; i < static_cast<qsizetype>(items.size() + removed.records.size()); ++i) {
        if (next < removed.records.size() && removed.records[next].first == i) {
            all.push_back(std::move(removed.records[next++].second));
        } else {
            all.push_back(std::move(items[k++]));
        }
    }
    items.swap(all);
    index.rebuildIdLookup();
}

} // namespace

CompactionFiles CompactionFiles::of(const QString& profileFolder, const QString& mailboxName) {
    const QString base = profileFolder + mailboxName;
    return CompactionFiles{base + QLatin1String(kMailFileExtension),
                           base + QLatin1String(kIndexExtension), base + QStringLiteral(".tmp"),
                           base + QStringLiteral(".cpt"), base + QStringLiteral(".123")};
}

void RecoverCompaction(const CompactionFiles& f) {
    if (exists(f.newIndex)) {
        // The new index was complete: finish what the compaction began.
        if (exists(f.newMailFile)) {
            if (exists(f.mailFile)) {
                renameFile(f.mailFile, f.oldMailFile);
            }
            renameFile(f.newMailFile, f.mailFile);
        }
        if (exists(f.mailFile)) {
            renameFile(f.newIndex, f.index);
            QFile::remove(f.oldMailFile);
        }
        syncFolderOf(f.index);
        return;
    }
    // No complete new index: the old index and its mail file stand.
    QFile::remove(f.newMailFile);
    if (exists(f.oldMailFile)) {
        if (exists(f.mailFile)) {
            QFile::remove(f.oldMailFile); // set aside after a finished compaction
        } else {
            renameFile(f.oldMailFile, f.mailFile); // a failed swap: put it back
        }
    }
    QFile::remove(AtomicFile::partPath(f.newIndex));
    syncFolderOf(f.index);
}

CompactionResult CompactMailboxFiles(TtwMailBox& index, const CompactionFiles& f,
                                     WorkControl* control) {
    CompactionResult result;
    for (TMailMessageItem& r : index.MailItems) {
        if (!r.F0.contains(QLatin1String("_ms"))) {
            r.F0 = keys::Purge;
        }
    }
    RecoverCompaction(f);

    step(0);
    if (!writeNewMailFile(index, f, control)) {
        result.cancelled = true;
        return result;
    }
    step(1);

    Removed removed = dropPurged(index, result.purgedBytes);
    try {
        SaveToFile(index, f.newIndex);
        // It takes the place of the index, and so its permissions.
        ::chmod(QFile::encodeName(f.newIndex).constData(), modeForReplacing(f.index));
    } catch (...) {
        QFile::remove(f.newMailFile);
        restore(index, removed);
        throw;
    }
    step(2);

    if (exists(f.mailFile) && !renameFile(f.mailFile, f.oldMailFile)) {
        QFile::remove(f.newIndex);
        QFile::remove(f.newMailFile);
        restore(index, removed);
        result.error = 2;
        return result;
    }
    step(3);
    if (!renameFile(f.newMailFile, f.mailFile)) {
        renameFile(f.oldMailFile, f.mailFile);
        QFile::remove(f.newIndex);
        QFile::remove(f.newMailFile);
        restore(index, removed);
        result.error = 3;
        return result;
    }
    step(4);
    if (!renameFile(f.newIndex, f.index)) {
        // The new mail file stands; its index must follow, one way or another.
        SaveToFile(index, f.index);
        QFile::remove(f.newIndex);
    }
    syncFolderOf(f.index);
    step(5);
    QFile::remove(f.oldMailFile);
    index.rebuildIdLookup();
    if (control) {
        control->report(100);
    }
    return result;
}

} // namespace qm
