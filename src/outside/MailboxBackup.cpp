/*
 * Packs a profile's mailbox files into a zstd-compressed tar archive with a JSON manifest of their
 * sizes and SHA-256 digests, and restores such an archive over the profile. writeBackup streams
 * each existing member file through Writer, hashing it on the way, then appends the manifest last
 * and commits the atomic file. planRestore reads the archive once without writing anything: it
 * keeps only the manifest and filters.dat in memory, matches entry sizes against the manifest and
 * checks disk space. restoreBackup reads the archive again into a temporary folder inside the
 * profile folder, matches the digests, then renames the files into place and moves the replaced
 * ones into the kept folder. finishRestore deletes that folder, and undoRestore moves its files
 * back.
 */
#include "MailboxBackup.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/SyncFolder.h"
#include "store/FilterSet.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

namespace qm {
namespace {

// One mebibyte: the buffer size of every read and write loop, and the block size given to
// libarchive when it opens a file.
constexpr qint64 kChunk = 1 << 20;
constexpr char kManifestName[] = "manifest.json";
constexpr char kManifestFormat[] = "quillmar-mailbox-backup";
// readManifest refuses a manifest whose version is larger than this. A lower or missing version is
// accepted, because a missing one reads as 0.
constexpr int kManifestVersion = 1;
// Written into the kept folder after a restore, holding the archive names of the restored members,
// one per line.
constexpr char kRestoredList[] = "restored.txt";
// A manifest is a few hundred bytes; anything larger is not one.
constexpr qint64 kManifestLimit = 64 * 1024;

// The files of a backup under the names they have in the archive, which do
// not depend on what the profile calls its mailbox.
struct Member {
    // The entry's name in the archive, which is also its file name in the staging folder and in
    // the kept folder.
    const char* name;
    const char* suffix; // after the mailbox base, or after the profile folder
    // True: the path is the mailbox base plus the suffix. False: the path is the profile folder
    // plus the suffix.
    bool onBase;
};

// The order matters. writeBackup needs the first existing member to be on the base, which holds
// only when index or mail exists. Restore renames, and undoRestore restores, in this order.
constexpr Member kMembers[] = {
    {"index", ".idx", true},
    {"mail", ".mbx", true},
    {"permissions.dat", "permissions.dat", false},
    {"contacts.dat", "contacts.dat", false},
    {"filters.dat", "filters.dat", false},
};

// The folder holding the base, with a trailing slash, e.g. "/p/mbox" gives "/p/".
QString profileFolderOf(const QString& mailboxBase) {
    return QFileInfo(mailboxBase).absolutePath() + QLatin1Char('/');
}

// With base "/p/mbox", "index" maps to "/p/mbox.idx" and "contacts.dat" maps to "/p/contacts.dat".
QString memberPath(const Member& m, const QString& mailboxBase) {
    return m.onBase ? mailboxBase + QLatin1String(m.suffix)
                    : profileFolderOf(mailboxBase) + QLatin1String(m.suffix);
}

// Null for any name that is not one of the five members. This is how unknown archive entries and
// unknown manifest names are refused.
const Member* memberNamed(const QString& name) {
    for (const Member& m : kMembers) {
        if (name == QLatin1String(m.name)) {
            return &m;
        }
    }
    return nullptr;
}

// For base "/p/mbox" this gives "/p/restore-previous/", with the trailing slash, so member names
// can be appended directly.
QString keptFolder(const QString& mailboxBase) {
    return profileFolderOf(mailboxBase) + QLatin1String(kRestoreKeptFolder) + QLatin1Char('/');
}

// Plain POSIX rename, which replaces an existing destination in one step on the same file system.
// On failure errno stays set for the callers that report it.
bool renamePath(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

// Lets unique_ptr own a libarchive handle. archive_free also closes a handle that is still open.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_free(a); }
};

// ---------------------------------------------------------------------------
// Writing

struct WriteTarget {
    AtomicFile file;
    // The text of the Error a write threw. Writer::fail prefers it to libarchive's own message.
    QString error;
};

// libarchive calls this with each compressed block. An Error must not propagate through
// libarchive's C code, so it is caught here and its text kept, and -1 makes the libarchive call
// fail so that Writer::fail rethrows it.
la_ssize_t writeCallback(archive*, void* data, const void* buffer, size_t length) {
    auto* target = static_cast<WriteTarget*>(data);
    try {
        target->file.write(static_cast<const char*>(buffer), qsizetype(length));
        return la_ssize_t(length);
    } catch (const Error& e) {
        target->error = e.message();
        return -1;
    }
}

// Nothing to release here: the AtomicFile is committed by Writer::commit.
int closeCallback(archive*, void*) {
    return ARCHIVE_OK;
}

// Call order: open, then for each entry header followed by data totalling the size given to
// header, then commit.
class Writer {
public:
    Writer(const QString& archivePath) : m_target{AtomicFile(archivePath), {}} {}

    void open() {
        m_target.file.open();
        m_a.reset(archive_write_new());
        // pax_restricted tar with a zstd filter. A last-block size of 1 keeps libarchive from
        // padding the final block out to a full tar block.
        archive_write_set_format_pax_restricted(m_a.get());
        archive_write_add_filter_zstd(m_a.get());
        archive_write_set_bytes_in_last_block(m_a.get(), 1);
        // &m_target is the client data handed to both callbacks. It is a member, so it lives as
        // long as the archive handle.
        if (archive_write_open2(m_a.get(), &m_target, nullptr, writeCallback, closeCallback,
                                nullptr) != ARCHIVE_OK) {
            fail();
        }
    }

    // Each entry is a regular file with mode 0600 and a whole-second mtime. The size must equal
    // the total later passed to data().
    void header(const QString& name, qint64 size, const QDateTime& modified) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                             archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.toUtf8().constData());
        archive_entry_set_size(entry.get(), size);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_mtime(entry.get(), modified.toSecsSinceEpoch(), 0);
        if (archive_write_header(m_a.get(), entry.get()) != ARCHIVE_OK) {
            fail();
        }
    }

    void data(const char* bytes, qint64 size) {
        // archive_write_data returns the number of bytes it took, and any short count is treated
        // as failure.
        if (archive_write_data(m_a.get(), bytes, size_t(size)) != la_ssize_t(size)) {
            fail();
        }
    }

    void commit() {
        // Closing flushes the zstd stream and the tar trailer through writeCallback. Only after
        // that succeeds is the AtomicFile committed.
        if (archive_write_close(m_a.get()) != ARCHIVE_OK) {
            fail();
        }
        m_target.file.commit();
    }

private:
    [[noreturn]] void fail() {
        throw Error(m_target.error.isEmpty() ? archiveError(m_a.get()) : m_target.error);
    }

    WriteTarget m_target;
    // Declared after m_target, so it is destroyed first, while the write target its callbacks use
    // still exists.
    std::unique_ptr<archive, ArchiveDeleter> m_a;
};

// ---------------------------------------------------------------------------
// Reading

struct Staged {
    qint64 size = 0;
    QByteArray sha256;
    // When true, the restore's rename loop leaves the profile's own file of this name untouched.
    bool kept = false; // read and checked, but not restored (the user's filters stay)
};

// Room left on the disk beside the files a restore needs: the profile goes
// on being written after it.
constexpr qint64 kRestoreMargin = 16 * 1024 * 1024;
// A filter set is small; a "filters.dat" larger than this is not shown.
constexpr qint64 kFiltersShownLimit = 16 * 1024 * 1024;

// Accepts tar either compressed with zstd or uncompressed. Opening with QFile first yields an
// operating-system error text when the path cannot be read, and that case returns null with
// `error` set.
std::unique_ptr<archive, ArchiveDeleter> openArchive(const QString& archivePath, QString* error) {
    std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_zstd(a.get());
    archive_read_support_filter_none(a.get());
    QFile probe(archivePath);
    if (!probe.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open the backup file \"%1\". %2")
                     .arg(archivePath, probe.errorString());
        return nullptr;
    }
    probe.close();
    if (archive_read_open_filename(a.get(), QFile::encodeName(archivePath).constData(), kChunk) !=
        ARCHIVE_OK) {
        *error = QString(); // filled by the caller, which words it as damage
        return a;
    }
    return a;
}

// Every refusal caused by the archive's content goes through here, so the user is always told that
// nothing was changed.
QString damaged(const QString& why) {
    return QStringLiteral("The backup file is damaged or is not a mailbox backup (%1). "
                          "Nothing was changed.")
        .arg(why);
}

// What the manifest lists: each file's size and SHA-256 (hexadecimal).
struct ManifestFile {
    qint64 size = 0;
    // Hexadecimal text as written in the manifest. checkManifest compares it with toHex() of a
    // computed digest, which is lower case, matching what writeBackup writes.
    QByteArray sha256;
};

// Reads the manifest into `files`; an error text, or empty.
QString readManifest(const QByteArray& manifest, QHash<QString, ManifestFile>* files) {
    QJsonParseError parseError;
    // object() of a document that is not a JSON object is empty, so its missing "format" leads to
    // the same refusal as a parse error.
    const QJsonObject root = QJsonDocument::fromJson(manifest, &parseError).object();
    if (parseError.error != QJsonParseError::NoError ||
        root.value(QLatin1String("format")).toString() != QLatin1String(kManifestFormat)) {
        return damaged(QStringLiteral("its manifest cannot be read"));
    }
    if (root.value(QLatin1String("version")).toInt() > kManifestVersion) {
        return QStringLiteral("The backup file was made by a newer version of Quillmar. "
                              "Nothing was changed.");
    }
    for (const QJsonValue& value : root.value(QLatin1String("files")).toArray()) {
        const QJsonObject file = value.toObject();
        const QString name = file.value(QLatin1String("name")).toString();
        const double size = file.value(QLatin1String("size")).toDouble(-1);
        if (!memberNamed(name) || files->contains(name) || size < 0 || size > 9.0e15) {
            return damaged(QStringLiteral("its manifest names an unknown file"));
        }
        // The digest text is not checked here. A malformed one simply fails to match in
        // checkManifest when digests are compared.
        files->insert(name,
                      {qint64(size), file.value(QLatin1String("sha256")).toString().toLatin1()});
    }
    return {};
}

// Checks what the archive held against its manifest: every file listed is
// there with its size (and, with `digests`, its SHA-256), nothing else is,
// and there is a mailbox. An error text, or empty when they agree.
QString checkManifest(const QHash<QString, ManifestFile>& listed,
                      const QHash<QString, Staged>& held, bool digests) {
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const auto found = held.constFind(it.key());
        if (found == held.cend()) {
            return damaged(QStringLiteral("%1 is missing").arg(it.key()));
        }
        // A size mismatch is always refused. Digests are compared only when the caller hashed the
        // data, which restoreBackup does and planRestore does not.
        if (found->size != it->size || (digests && found->sha256.toHex() != it->sha256)) {
            return damaged(QStringLiteral("%1 does not match its manifest").arg(it.key()));
        }
    }
    // Every listed name was found in `held` above, so equal counts mean `held` has no extra name.
    if (listed.size() != held.size()) {
        return damaged(QStringLiteral("it holds files its manifest does not list"));
    }
    // A backup without both the index and the mail file is refused, even if its manifest and
    // entries agree.
    if (!listed.contains(QStringLiteral("index")) || !listed.contains(QStringLiteral("mail"))) {
        return damaged(QStringLiteral("it holds no mailbox"));
    }
    return {};
}

// The folder the replaced files go to, emptied of an earlier restore that
// never finished by giving that one another name.
QString uniqueKeptFolder(const QString& mailboxBase) {
    // Always returns the plain kept-folder path. Any existing folder at that path is first renamed
    // by appending the local time to the second.
    const QString folder = keptFolder(mailboxBase);
    if (QFileInfo::exists(folder)) {
        // An earlier restore never finished: its files stay, under another name.
        const QString older = profileFolderOf(mailboxBase) + QLatin1String(kRestoreKeptFolder) +
                              QLatin1Char('-') +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        // chopped(1) drops the trailing slash so that the folder itself is renamed.
        renamePath(folder.chopped(1), older);
    }
    return folder;
}

} // namespace

// Full paths in kMembers order. Members that are not regular files are left out.
QStringList backupSources(const QString& mailboxBase) {
    QStringList paths;
    for (const Member& m : kMembers) {
        const QString path = memberPath(m, mailboxBase);
        if (QFileInfo(path).isFile()) {
            paths << path;
        }
    }
    return paths;
}

BackupOutcome writeBackup(const QString& mailboxBase, const QString& archivePath,
                          const BackupProgress& progress) {
    BackupOutcome out;
    struct Source {
        const Member* member;
        QString path;
        qint64 size;
    };
    QList<Source> sources;
    qint64 total = 0;
    for (const Member& m : kMembers) {
        const QFileInfo info(memberPath(m, mailboxBase));
        if (info.isFile()) {
            // The size is captured now and written into the entry header. Later growth of the file
            // is not read, and shrinking makes the read loop fail.
            sources.append({&m, info.filePath(), info.size()});
            total += info.size();
        }
    }
    // The first existing source being on the base means index or mail exists, because those come
    // first in kMembers.
    if (sources.isEmpty() || !sources.front().member->onBase) {
        out.error = QStringLiteral("There is no mailbox to back up at \"%1\".").arg(mailboxBase);
        return out;
    }
    try {
        Writer writer(archivePath);
        writer.open();
        QJsonArray files;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        qint64 done = 0;
        for (const Source& source : sources) {
            QFile file(source.path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw Error(QStringLiteral("Cannot read file \"%1\". %2")
                                .arg(source.path, file.errorString()));
            }
            writer.header(QLatin1String(source.member->name), source.size,
                          QFileInfo(file).lastModified());
            QCryptographicHash sha(QCryptographicHash::Sha256);
            qint64 left = source.size;
            while (left > 0) {
                const qint64 n = file.read(buffer.data(), std::min(left, kChunk));
                // Zero or less means end of file before the recorded size, or a read error. Either
                // way the header's size can no longer be honoured.
                if (n <= 0) {
                    throw Error(QStringLiteral("The file \"%1\" changed while it was backed up.")
                                    .arg(source.path));
                }
                sha.addData(QByteArrayView(buffer.constData(), n));
                writer.data(buffer.constData(), n);
                left -= n;
                done += n;
                // `done` counts uncompressed bytes across all files, against the sum of their
                // sizes. Returning here leaves the Writer uncommitted and out.ok false.
                if (progress && !progress(done, total)) {
                    out.cancelled = true;
                    return out; // the writer drops its partial file
                }
            }
            // The size is stored as a double because JSON numbers are doubles. readManifest reads
            // it back and bounds it.
            files.append(QJsonObject{{QStringLiteral("name"), QLatin1String(source.member->name)},
                                     {QStringLiteral("size"), double(source.size)},
                                     {QStringLiteral("sha256"),
                                      QString::fromLatin1(sha.result().toHex())}});
            ++out.files;
        }
        // The manifest is built only after every file has been hashed, so it becomes the archive's
        // last entry.
        const QByteArray manifest =
            QJsonDocument(QJsonObject{
                              {QStringLiteral("format"), QLatin1String(kManifestFormat)},
                              {QStringLiteral("version"), kManifestVersion},
                              {QStringLiteral("created"),
                               QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                              {QStringLiteral("files"), files}})
                .toJson();
        writer.header(QLatin1String(kManifestName), manifest.size(), QDateTime::currentDateTime());
        writer.data(manifest.constData(), manifest.size());
        writer.commit();
        out.ok = true;
        out.bytes = done;
    } catch (const Error& e) {
        out.error = e.message();
        // On failure no count is reported, even if some files were already written.
        out.files = 0;
    }
    return out;
}

namespace {

// Entry: a valid header was read. End: the archive has no more entries. Failed: the archive is
// refused and the error has been set.
enum class NextMember { Entry, End, Failed };

// Reads the header of the next entry of a backup archive into `entry` and
// its name into `name`. Only plain files a backup writes, each once, may
// come; anything else fails with `error` set.
template <typename Seen>
NextMember nextMember(archive* a, archive_entry** entry, Seen seen, bool sawManifest, QString* name,
                      QString* error) {
    const int r = archive_read_next_header(a, entry);
    if (r == ARCHIVE_EOF) {
        return NextMember::End;
    }
    if (r != ARCHIVE_OK) {
        *error = damaged(archiveError(a));
        return NextMember::Failed;
    }
    *name = QString::fromUtf8(archive_entry_pathname(*entry));
    const bool isManifest = *name == QLatin1String(kManifestName);
    // Refused: anything but a regular file, a name that is neither a member nor the manifest, a
    // member seen before, or a second manifest.
    if (archive_entry_filetype(*entry) != AE_IFREG || (!isManifest && !memberNamed(*name)) ||
        seen(*name) || (isManifest && sawManifest)) {
        *error = damaged(QStringLiteral("unexpected entry \"%1\"").arg(*name));
        return NextMember::Failed;
    }
    return NextMember::Entry;
}

} // namespace

// The first pass over the archive. Only the manifest and filters.dat are held in memory, and the
// other entries are skipped. The result's sizes come from the manifest after they have been
// matched against each entry's header.
RestorePlan planRestore(const QString& archivePath, const QString& mailboxBase,
                        const BackupProgress& progress) {
    RestorePlan plan;
    QString openError;
    const std::unique_ptr<archive, ArchiveDeleter> a = openArchive(archivePath, &openError);
    if (!a) {
        plan.error = openError;
        return plan;
    }
    // The compressed file size. archive_filter_bytes(a, -1) counts raw bytes read from that file,
    // so progress compares like with like.
    const qint64 total = QFileInfo(archivePath).size();
    // Digests are left empty here because skipped entries are never hashed.
    QHash<QString, Staged> entries; // each file and the size its own entry gives
    QByteArray manifest;
    bool sawManifest = false;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    archive_entry* entry = nullptr;
    for (;;) {
        QString name;
        const NextMember next = nextMember(
            a.get(), &entry, [&](const QString& n) { return entries.contains(n); }, sawManifest,
            &name, &plan.error);
        if (next == NextMember::End) {
            break;
        }
        if (next == NextMember::Failed) {
            return plan;
        }
        const bool isManifest = name == QLatin1String(kManifestName);
        // An entry without a size in its header is refused, because every later check relies on
        // that size.
        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0) {
            plan.error = damaged(QStringLiteral("unexpected entry \"%1\"").arg(name));
            return plan;
        }
        const qint64 size = archive_entry_size(entry);
        const bool keep = isManifest || name == QLatin1String("filters.dat");
        // A manifest over 64 KiB or a filters.dat over 16 MiB is refused before any of its bytes
        // are read.
        if (keep && size > (isManifest ? kManifestLimit : kFiltersShownLimit)) {
            plan.error = damaged(QStringLiteral("%1 is too large").arg(name));
            return plan;
        }
        if (!keep) {
            entries.insert(name, {size, {}});
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK) {
                plan.error = damaged(archiveError(a.get()));
                return plan;
            }
        } else {
            QByteArray bytes;
            for (;;) {
                const la_ssize_t n =
                    archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
                if (n < 0) {
                    plan.error = damaged(archiveError(a.get()));
                    return plan;
                }
                if (n == 0) {
                    break;
                }
                // Stops as soon as the data read exceeds the header's size, so memory use stays
                // within the limits above.
                if (bytes.size() + n > size) {
                    plan.error = damaged(QStringLiteral("%1 is longer than it says").arg(name));
                    return plan;
                }
                bytes.append(buffer.constData(), n);
            }
            if (isManifest) {
                manifest = bytes;
                sawManifest = true;
            } else {
                entries.insert(name, {size, {}});
                // Kept so that filterRulesOf can show the backup's rules before the restore.
                plan.filters = bytes;
            }
        }
        // Called once per entry, after the entry has been read or skipped.
        if (progress && !progress(archive_filter_bytes(a.get(), -1), total)) {
            plan.cancelled = true;
            return plan;
        }
    }
    if (!sawManifest) {
        plan.error = damaged(QStringLiteral("it has no manifest"));
        return plan;
    }
    QHash<QString, ManifestFile> listed;
    QString why = readManifest(manifest, &listed);
    if (why.isEmpty()) {
        // Compares sizes only. Digests are checked in restoreBackup, which hashes every entry.
        why = checkManifest(listed, entries, false);
    }
    if (!why.isEmpty()) {
        plan.error = why;
        return plan;
    }
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        plan.sizes.insert(it.key(), it->size);
        plan.bytes += it->size;
    }
    // The files are unpacked beside the profile before they replace it.
    const QString folder = profileFolderOf(mailboxBase);
    const QStorageInfo disk(folder);
    // -1 when the disk cannot be queried, in which case the space check is skipped.
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : -1;
    // Example: 100 MiB of files plus the 16 MiB margin need 116 MB. With 110.7 MiB free, the
    // message says 116 MB are needed and 110 MB are free, because the need is rounded up and the
    // free space down.
    if (free >= 0 && free < plan.bytes + kRestoreMargin) {
        constexpr double kMB = 1024.0 * 1024.0;
        plan.error = QStringLiteral("There is not enough free space on the disk of \"%1\" to "
                                    "restore this backup: it needs %2 MB, and %3 MB are free. "
                                    "Nothing was changed.")
                         .arg(folder)
                         .arg(std::ceil((plan.bytes + kRestoreMargin) / kMB), 0, 'f', 0)
                         .arg(std::floor(free / kMB), 0, 'f', 0);
        return plan;
    }
    plan.ok = true;
    return plan;
}

// A filters.dat that fails to parse gives an empty list. A rule's forwardsTo collects the Result
// of each item with its UID that is a perform part with the forward action. Forwarding rules come
// first, and both groups keep the file's order.
QList<FilterRuleSummary> filterRulesOf(const QByteArray& filtersFile) {
    TtwFilter set;
    try {
        stream::readObject(set, filtersFile);
    } catch (const Error&) {
        return {};
    }
    QList<FilterRuleSummary> forwarding;
    QList<FilterRuleSummary> others;
    for (const TtwFilterName& f : set.Filters) {
        FilterRuleSummary rule{f.Name, f.Enabled, {}};
        for (const TtwFilterItem& item : set.Items) {
            if (item.UID == f.UID && item.Part == fpPerform && item.Action == faForward) {
                rule.forwardsTo << item.Result;
            }
        }
        (rule.forwardsTo.isEmpty() ? others : forwarding).append(rule);
    }
    return forwarding + others;
}

BackupOutcome restoreBackup(const QString& archivePath, const QString& mailboxBase,
                            const BackupProgress& progress, const RestorePlan* givenPlan) {
    BackupOutcome out;
    RestorePlan ownPlan;
    if (!givenPlan) {
        // Planned without progress reporting. A caller wanting progress for the planning pass
        // passes its own plan.
        ownPlan = planRestore(archivePath, mailboxBase);
        givenPlan = &ownPlan;
    }
    const RestorePlan& plan = *givenPlan;
    if (!plan.ok) {
        out.cancelled = plan.cancelled;
        out.error = plan.error;
        return out;
    }
    const QString folder = profileFolderOf(mailboxBase);
    // The files are unpacked next to their places, so each goes in by a
    // rename on the same file system.
    QTemporaryDir staging(folder + QStringLiteral(".restore-XXXXXX"));
    if (!staging.isValid()) {
        out.error = QStringLiteral("Cannot create a folder in \"%1\". %2")
                        .arg(folder, staging.errorString());
        return out;
    }
    const qint64 total = QFileInfo(archivePath).size();
    QString openError;
    // A second pass over the file. Every size and name check is repeated against the plan, and
    // digests are added.
    const std::unique_ptr<archive, ArchiveDeleter> a = openArchive(archivePath, &openError);
    if (!a) {
        out.error = openError;
        return out;
    }

    QHash<QString, Staged> staged;
    QByteArray manifest;
    bool sawManifest = false;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    archive_entry* entry = nullptr;
    for (;;) {
        QString name;
        const NextMember next = nextMember(
            a.get(), &entry, [&](const QString& n) { return staged.contains(n); }, sawManifest,
            &name, &out.error);
        if (next == NextMember::End) {
            break;
        }
        if (next == NextMember::Failed) {
            return out;
        }
        const bool isManifest = name == QLatin1String(kManifestName);
        // The user keeps his own filter rules: the backup's are read and
        // checked, not restored.
        const bool keptAside = plan.keepFilters && name == QLatin1String("filters.dat");
        // The planned size from the manifest, or -1 for a name the plan does not have, which is
        // refused.
        const qint64 allowed = isManifest ? kManifestLimit : plan.sizes.value(name, -1);
        if (allowed < 0) {
            out.error = damaged(QStringLiteral("unexpected entry \"%1\"").arg(name));
            return out;
        }
        QFile file;
        QCryptographicHash sha(QCryptographicHash::Sha256);
        // Only real members being restored are written to disk. The manifest and filters kept
        // aside stay in memory or are only hashed.
        if (!isManifest && !keptAside) {
            file.setFileName(staging.filePath(name));
            if (!openPrivate(file)) {
                out.error = QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(file.fileName(), file.errorString());
                return out;
            }
        }
        qint64 size = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), size_t(buffer.size()));
            if (n < 0) {
                out.error = damaged(archiveError(a.get()));
                return out;
            }
            if (n == 0) {
                break;
            }
            // Stopped the moment it grows past its planned size: not a byte
            // more reaches the disk.
            if (size + n > allowed) {
                out.error = damaged(
                    isManifest ? QStringLiteral("its manifest is too large")
                               : QStringLiteral("%1 is larger than its manifest says").arg(name));
                return out;
            }
            size += n;
            if (isManifest) {
                manifest.append(buffer.constData(), n);
                continue;
            }
            // Filters kept aside are still hashed, so checkManifest verifies them like any other
            // file.
            sha.addData(QByteArrayView(buffer.constData(), n));
            if (keptAside) {
                continue;
            }
            if (file.write(buffer.constData(), n) != n) {
                out.error = QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(file.fileName(), file.errorString());
                return out;
            }
            // Progress is reported per chunk written, in compressed bytes read.
            if (progress && !progress(archive_filter_bytes(a.get(), -1), total)) {
                out.cancelled = true;
                return out;
            }
        }
        if (isManifest) {
            sawManifest = true;
            continue;
        }
        if (keptAside) {
            staged.insert(name, {size, sha.result(), true});
            continue;
        }
        // Flushed and synced before any rename, so a file is on disk before it becomes the live
        // one.
        if (!file.flush() || ::fsync(file.handle()) != 0) {
            out.error = QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(file.fileName(), file.errorString());
            return out;
        }
        staged.insert(name, {size, sha.result()});
    }
    if (!sawManifest) {
        out.error = damaged(QStringLiteral("it has no manifest"));
        return out;
    }
    QHash<QString, ManifestFile> listed;
    QString why = readManifest(manifest, &listed);
    if (why.isEmpty()) {
        // With digests on: a single mismatched byte in any file stops the restore before the
        // profile is touched.
        why = checkManifest(listed, staged, true);
    }
    if (!why.isEmpty()) {
        out.error = why;
        return out;
    }

    // Everything checked: the files go into place. The ones they replace,
    // and those the backup does not have, are kept aside.
    const QString kept = uniqueKeptFolder(mailboxBase);
    // The kept folder receives the replaced files, so failing to create it stops the restore with
    // nothing moved.
    if (!makePrivateFolder(kept)) {
        out.error = QStringLiteral("Cannot create a folder in \"%1\".").arg(folder);
        return out;
    }
    QStringList restored;
    // Each pair is (from, to). undo walks the list backwards, e.g. target to aside then staged to
    // target is undone by moving target back to staging, then aside back to target.
    QList<std::pair<QString, QString>> done; // renames made, to undo on failure
    const auto undo = [&] {
        for (auto it = done.crbegin(); it != done.crend(); ++it) {
            renamePath(it->second, it->first);
        }
    };
    // A member the profile has but the backup lacks is still moved aside and not replaced.
    for (const Member& m : kMembers) {
        if (staged.value(QLatin1String(m.name)).kept) {
            continue; // the user's own filter rules stay in place
        }
        const QString target = memberPath(m, mailboxBase);
        const QString aside = kept + QLatin1String(m.name);
        if (QFileInfo::exists(target)) {
            if (!renamePath(target, aside)) {
                // errno is saved first because undo's own renames may change it.
                const int err = errno;
                undo();
                out.error = QStringLiteral("Cannot move file \"%1\". %2")
                                .arg(target, systemErrorText(err));
                return out;
            }
            done.append({target, aside});
        }
        if (staged.contains(QLatin1String(m.name))) {
            const QString from = staging.filePath(QLatin1String(m.name));
            if (!renamePath(from, target)) {
                const int err = errno;
                undo();
                out.error = QStringLiteral("Cannot move file \"%1\". %2")
                                .arg(target, systemErrorText(err));
                return out;
            }
            done.append({from, target});
            restored << QLatin1String(m.name);
            // Counts the uncompressed size of each file actually moved into place.
            out.bytes += staged.value(QLatin1String(m.name)).size;
        }
    }
    QFile list(kept + QLatin1String(kRestoredList));
    // The list is written on a best-effort basis. A failure to write it does not fail the restore.
    if (openPrivate(list)) {
        list.write(restored.join(QLatin1Char('\n')).toUtf8());
        list.close();
    }
    // Syncs the folder so that the renames themselves reach the disk.
    syncFolder(folder);
    out.ok = true;
    out.files = int(restored.size());
    return out;
}

void finishRestore(const QString& mailboxBase) {
    // Deletes the kept folder with everything in it, including restored.txt.
    QDir(keptFolder(mailboxBase)).removeRecursively();
}

// Returns false when there is no kept folder. Otherwise it tries every member, even after a
// failure.
bool undoRestore(const QString& mailboxBase) {
    const QString kept = keptFolder(mailboxBase);
    if (!QFileInfo(kept).isDir()) {
        return false;
    }
    bool whole = true;
    for (const Member& m : kMembers) {
        const QString target = memberPath(m, mailboxBase);
        const QString aside = kept + QLatin1String(m.name);
        if (QFileInfo::exists(aside)) {
            // `&& whole` comes second, so the rename is attempted even after an earlier failure.
            whole = renamePath(aside, target) && whole;
        } else if (QFileInfo::exists(target)) {
            // The backup brought a file the profile did not have; the backup
            // file still holds it.
            whole = QFile::remove(target) && whole;
        }
    }
    syncFolder(profileFolderOf(mailboxBase));
    // The kept folder is deleted only when every step succeeded, so a partial undo leaves what is
    // needed to try again.
    if (whole) {
        QDir(kept).removeRecursively();
    }
    return whole;
}

} // namespace qm
