#include "RepairFiles.h"

#include "platform/AtomicFile.h"
#include "platform/SyncFolder.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "store/MailFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::boxmend {

std::function<void(RepairStep)> repairStepHook;

namespace {

void step(RepairStep s) {
    if (repairStepHook) {
        repairStepHook(s);
    }
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}

QString partOf(const QString& path) {
    return path + QStringLiteral(".part");
}

void renameOrFail(const QString& from, const QString& to) {
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0) {
        const int err = errno;
        throw Error(QStringLiteral("Cannot rename file \"%1\" to \"%2\". %3")
                        .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                             systemErrorText(err)));
    }
}

// A copy for a file system without hard links: on disk before it is used.
void copyForBackup(const QString& from, const QString& to) {
    if (!QFile::copy(from, to)) {
        failFileOperation("Cannot create file", to, errno ? errno : EIO);
    }
    const int fd = ::open(encoded(to).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!synced) {
        QFile::remove(to);
        failFileOperation("Cannot create file", to, err);
    }
}

// `backup` becomes another name of `file` as it is now. The old file is
// never written again once the new one takes its place (files are replaced
// by renames), so the link keeps its content at no cost in space or time.
void backUp(const QString& file, const QString& backup) {
    struct stat now {
    }, kept{};
    if (::stat(encoded(file).constData(), &now) != 0) {
        return; // an older backup is worth more than none
    }
    // Already another name of the file: made by a repair that was cut short
    // (a rename onto it would leave the new name behind).
    if (::stat(encoded(backup).constData(), &kept) == 0 && kept.st_dev == now.st_dev &&
        kept.st_ino == now.st_ino) {
        return;
    }
    const QString part = partOf(backup);
    ::unlink(encoded(part).constData());
    if (::link(encoded(file).constData(), encoded(part).constData()) != 0) {
        copyForBackup(file, part);
    }
    if (::rename(encoded(part).constData(), encoded(backup).constData()) != 0) {
        const int err = errno;
        ::unlink(encoded(part).constData());
        failFileOperation("Cannot create file", backup, err);
    }
}

} // namespace

RepairFiles RepairFiles::of(const QString& folder, const QString& mailboxName) {
    const QString base = folder + mailboxName;
    RepairFiles f;
    f.index = base + QLatin1String(kIndexExtension);
    f.mailFile = base + QLatin1String(kMailFileExtension);
    f.newMailFile = base + QStringLiteral(".xyz");
    f.indexBackup = f.index + QStringLiteral(".bak");
    f.mailBackup = f.mailFile + QStringLiteral(".bak");
    f.handOver = CompactionFiles::of(folder, mailboxName);
    return f;
}

void recoverInterruptedRepair(const RepairFiles& f) {
    RecoverCompaction(f.handOver);
    for (const QString& leftover : {f.newMailFile, partOf(f.indexBackup), partOf(f.mailBackup)}) {
        ::unlink(encoded(leftover).constData());
    }
}

void replaceMailbox(const RepairFiles& f, const TtwMailBox& index) {
    const CompactionFiles& h = f.handOver;
    try {
        backUp(f.index, f.indexBackup);
        backUp(f.mailFile, f.mailBackup);
        syncFolderOf(f.index);
        step(RepairStep::BackupsMade);

        renameOrFail(f.newMailFile, h.newMailFile);
        step(RepairStep::NewMailFileMoved);

        stream::SaveToFile(index, h.newIndex);
        // It takes the place of the index, and so its permissions.
        ::chmod(encoded(h.newIndex).constData(), modeForReplacing(f.index));
    } catch (...) {
        // Not done: the old files stay in use.
        for (const QString& unfinished :
             {f.newMailFile, h.newMailFile, h.newIndex, AtomicFile::partPath(h.newIndex)}) {
            ::unlink(encoded(unfinished).constData());
        }
        throw;
    }
    step(RepairStep::NewIndexWritten);

    RecoverCompaction(h);
    if (exists(h.newIndex)) {
        // Finished by the next load, but the user must hear of it now.
        throw Error(
            QStringLiteral("Cannot rename file \"%1\" to \"%2\".")
                .arg(QDir::toNativeSeparators(h.newIndex), QDir::toNativeSeparators(f.index)));
    }
    step(RepairStep::Replaced);
}

void replaceIndex(const RepairFiles& f, const TtwMailBox& index) {
    backUp(f.index, f.indexBackup);
    syncFolderOf(f.index);
    step(RepairStep::BackupsMade);
    stream::SaveToFile(index, f.index);
    step(RepairStep::Replaced);
}

} // namespace qm::boxmend
