// Backup and restore of a profile's mailbox through real archive files on
// disk, and the helper libraries loaded from beside the program.

#include "outside/MailboxBackup.h"
#include "platform/HelperLibrary.h"
#include "store/FilterSet.h"
#include "support/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace qm;
using test::readAll;
using test::writeAll;

namespace {

// Converts a UTF-8 literal to QString. Every path and expected text in this file goes through it,
// so non-ASCII names such as the mailbox and archive names keep their characters.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Returns size bytes drawn from a generator with a fixed seed. Every call of the same size gives
// the same bytes, so a failing run repeats exactly. Random bytes barely compress, which keeps the
// archive about as large as the mail it holds.
QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed is fixed at 7, so the .idx tail and the .mbx content are the same on every run.
    QRandomGenerator generator(7);
    for (char& c : bytes) {
        c = char(generator.bounded(256));
    }
    return bytes;
}

// A profile folder with a mailbox whose name is not plain ASCII, a mail file
// larger than one piece of the copy, and the other files of a profile.
struct Profile {
    // Every path the tests use lies inside this folder, the archive included.
    test::TempFolder dir;
    // Members are initialised in declaration order, so dir must be declared before folder and
    // base, which both read dir.path().
    QString folder = dir.path() + QStringLiteral("/profile/default/");
    // The mailbox base has no extension. The index and mail files add .idx and .mbx to it, and
    // writeBackup, restoreBackup and the other calls take this base rather than a folder.
    QString base = folder + s("Pöst 📬");
    // Holds the expected bytes of each file, by full path. expectUnchanged compares against it,
    // and a test may overwrite files on disk without touching these bytes.
    std::map<QString, QByteArray> files;

    Profile() {
        EXPECT_TRUE(QDir().mkpath(folder));
        files[base + s(".idx")] = QByteArray("index of ") + randomBytes(5000);
        // 3 * 1024 * 1024 + 17 = 3,145,745 bytes. That is past the 2,000,000 bytes at which
        // StoppedBackupLeavesNoFile stops the backup, so the stop falls inside this file.
        files[base + s(".mbx")] = randomBytes(3 * 1024 * 1024 + 17);
        files[folder + s("permissions.dat")] = "permissions";
        files[folder + s("contacts.dat")] = "Zoë Çelik <zoe@example.org>";
        // profile.dat is written to the profile but not backed up. That is why writeBackup reports
        // 4 files (.idx, .mbx, permissions.dat, contacts.dat) out of these 5.
        files[folder + s("profile.dat")] = "not part of a backup";
        for (const auto& [path, bytes] : files) {
            writeAll(path, bytes);
        }
    }

    // The archive lies in the temporary folder, not in the profile folder, so it never adds to the
    // entry count that expectUnchanged takes of the profile folder.
    QString archive() const { return dir.path() + s("/backup ✓.qmbackup"); }

    // The profile holds exactly the files it was made with.
    void expectUnchanged() const {
        for (const auto& [path, bytes] : files) {
            EXPECT_EQ(readAll(path), bytes) << path.toStdString();
        }
        // Hidden entries are counted too. Any leftover, such as a restore-previous folder or a
        // half-written file, makes the count differ from files.size(), which is 5.
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left.size(), qsizetype(files.size())) << left.join(u',').toStdString();
    }
};

// Writes a tar.zst archive of the given entries, for archives the program
// would never make itself.
void writeArchive(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // Builds the archive with libarchive directly, in the given order and under the given names.
    // Tests can then make archives with a missing, extra, repeated or out-of-folder entry, or with
    // no manifest at all.
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_zstd(a);
    // An ASSERT inside a void helper only returns from this function. The calling test goes on,
    // and its restore then finds no archive.
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, bytes] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        // The header declares the entry's size before its data is written. The bomb test below
        // declares a size far larger than the manifest gives.
        archive_entry_set_size(e, bytes.size());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0600);
        archive_write_header(a, e);
        archive_write_data(a, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(e);
    }
    // Freeing a write handle closes it first. That finishes the compressed stream and the tar end
    // blocks; a file left unclosed would read as cut short.
    archive_write_free(a);
}

// Builds the manifest the restore checks against: the format name, version 1 and, for each entry,
// its name, byte size and hex SHA-256. Tests pair it with archive contents that differ from it to
// reach each refusal.
QByteArray manifestFor(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    QJsonArray files;
    for (const auto& [name, bytes] : entries) {
        files.append(QJsonObject{
            {s("name"), QString::fromUtf8(name)},
            {s("size"), double(bytes.size())},
            {s("sha256"), QString::fromLatin1(
                              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}});
    }
    return QJsonDocument(QJsonObject{{s("format"), s("quillmar-mailbox-backup")},
                                     {s("version"), 1},
                                     {s("files"), files}})
        .toJson();
}

} // namespace

TEST(MailboxBackup, RestoreAfterLossGivesTheSameBytes) {
    Profile p;
    const BackupOutcome made = writeBackup(p.base, p.archive());
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    // Four files: the index, the mail, permissions.dat and contacts.dat. profile.dat is left out.
    EXPECT_EQ(made.files, 4);
    // Masking the group and other read bits must leave no permissions, so only the owner can read
    // the backup.
    EXPECT_EQ(QFileInfo(p.archive()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    // Compressed, but random mail does not shrink: the archive is about
    // its size, and nothing was left half-made beside it.
    EXPECT_FALSE(QFileInfo::exists(p.archive() + s(".part")));

    // The files are lost; the program writes a fresh empty mailbox.
    for (const auto& [path, bytes] : p.files) {
        // profile.dat is not deleted. The final expectUnchanged then also proves that the restore
        // left a file outside the backup as it was.
        if (!path.endsWith(s("profile.dat"))) {
            QFile::remove(path);
        }
    }
    // A new index under the same name, so the restore must replace an existing file and not only
    // create missing ones.
    writeAll(p.base + s(".idx"), "fresh");
    // filters.dat is not in the backup. Below, the restore moves it aside instead of keeping it in
    // the profile or deleting it.
    writeAll(p.folder + s("filters.dat"), "filters made after the backup");

    // Each progress call is recorded as a (done, total) pair.
    std::vector<std::pair<qint64, qint64>> steps;
    const BackupOutcome back = restoreBackup(p.archive(), p.base, [&](qint64 done, qint64 total) {
        steps.emplace_back(done, total);
        // Returning true lets the restore continue. StoppedRestoreChangesNothing returns false
        // instead.
        return true;
    });
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    EXPECT_EQ(back.files, 4);
    ASSERT_FALSE(steps.empty());
    // The last report must not claim more than the total.
    EXPECT_LE(steps.back().first, steps.back().second);
    for (const auto& [path, bytes] : p.files) {
        EXPECT_EQ(readAll(path), bytes) << path.toStdString();
    }
    // What the restore replaced or the backup did not have is kept aside
    // until the program has loaded the mailbox.
    const QString kept = p.folder + s("restore-previous/");
    // The replaced index is kept under the name "index", the name its entry has in the archive,
    // not under the .idx file name.
    EXPECT_EQ(readAll(kept + s("index")), "fresh");
    EXPECT_EQ(readAll(kept + s("filters.dat")), "filters made after the backup");
    EXPECT_FALSE(QFileInfo::exists(p.folder + s("filters.dat")));

    // After finishRestore, expectUnchanged must pass: five files with their first bytes and no
    // other entry. So the kept-aside folder is gone too.
    finishRestore(p.base);
    p.expectUnchanged();
}

TEST(MailboxBackup, UndoPutsTheEarlierFilesBack) {
    Profile p;
    ASSERT_TRUE(writeBackup(p.base, p.archive()).ok);
    // Changes made after the backup: newer mail, and contacts.dat deleted. The restore brings
    // contacts.dat back.
    writeAll(p.base + s(".mbx"), "newer mail");
    QFile::remove(p.folder + s("contacts.dat"));
    ASSERT_TRUE(restoreBackup(p.archive(), p.base).ok);
    EXPECT_EQ(readAll(p.folder + s("contacts.dat")), p.files.at(p.folder + s("contacts.dat")));

    // Undo must return the replaced mail file, remove contacts.dat (which the restore created
    // where nothing was before), and then remove the kept-aside folder.
    ASSERT_TRUE(undoRestore(p.base));
    EXPECT_EQ(readAll(p.base + s(".mbx")), "newer mail");
    EXPECT_FALSE(QFileInfo::exists(p.folder + s("contacts.dat")));
    EXPECT_FALSE(QFileInfo::exists(p.folder + s("restore-previous")));
}

TEST(MailboxBackup, StoppedBackupLeavesNoFile) {
    Profile p;
    const BackupOutcome out =
        writeBackup(p.base, p.archive(), [](qint64 done, qint64) { return done < 2'000'000; });
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.cancelled);
    // Neither the finished archive nor its .part file may remain after a cancel.
    EXPECT_FALSE(QFileInfo::exists(p.archive()));
    EXPECT_FALSE(QFileInfo::exists(p.archive() + s(".part")));
}

TEST(MailboxBackup, NoMailboxNoBackup) {
    test::TempFolder dir;
    // The base names a mailbox whose files were never made.
    const BackupOutcome out = writeBackup(dir.path() + s("/mailbox"), dir.file(s("b.qmbackup")));
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error.contains(s("no mailbox"))) << out.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(s("b.qmbackup"))));
}

// Every archive that is not a whole backup is refused before anything in
// the profile changes.
TEST(MailboxBackup, DamagedArchivesChangeNothing) {
    // A real backup from a separate profile gives the good archive bytes that the cases damage.
    Profile source;
    ASSERT_TRUE(writeBackup(source.base, source.archive()).ok);
    const QByteArray good = readAll(source.archive());

    // Shared entry contents. The manifest made from index and mail is consistent with them, so
    // each case differs from a whole backup in one way only.
    const QByteArray idx = "index";
    const QByteArray mbx = "mail";
    // make writes the archive for a case to the given path. why is a piece of text the restore's
    // error must contain.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* why;
    };
    const Case cases[] = {
        {"TruncatedInTheMiddle", [&](const QString& f) { writeAll(f, good.left(good.size() / 2)); },
         "damaged"},
        {"TruncatedNearTheEnd", [&](const QString& f) { writeAll(f, good.chopped(4096)); },
         "damaged"},
        {"ByteChanged",
         [&](const QString& f) {
             // Flips bit 0x20 of the byte a third of the way into the good archive.
             QByteArray bad = good;
             bad[bad.size() / 3] = char(bad[bad.size() / 3] ^ 0x20);
             writeAll(f, bad);
         },
         "damaged"},
        {"NotAnArchive", [](const QString& f) { writeAll(f, "From nobody\r\n\r\nhello\r\n"); },
         "damaged"},
        {"Empty", [](const QString& f) { writeAll(f, {}); }, "damaged"},
        {"Missing", [](const QString&) {}, "Cannot open"},
        {"NoManifest",
         [&](const QString& f) { writeArchive(f, {{"index", idx}, {"mail", mbx}}); },
         "no manifest"},
        {"DigestDiffers",
         [&](const QString& f) {
             // The manifest records the size and digest of "other mail", while the archive's mail
             // entry holds "mail".
             QByteArray manifest = manifestFor({{"index", idx}, {"mail", "other mail"}});
             writeArchive(f, {{"index", idx}, {"mail", mbx}, {"manifest.json", manifest}});
         },
         "does not match"},
        {"FileMissing",
         [&](const QString& f) {
             QByteArray manifest = manifestFor({{"index", idx}, {"mail", mbx}});
             // The manifest lists mail, but the archive has no mail entry.
             writeArchive(f, {{"index", idx}, {"manifest.json", manifest}});
         },
         "mail is missing"},
        {"FileNotListed",
         [&](const QString& f) {
             QByteArray manifest = manifestFor({{"index", idx}, {"mail", mbx}});
             // filters.dat is in the archive but absent from the manifest.
             writeArchive(f, {{"index", idx}, {"mail", mbx}, {"filters.dat", "x"},
                              {"manifest.json", manifest}});
         },
         "does not list"},
        {"PathOutsideTheProfile",
         [&](const QString& f) {
             // From the profile folder (dir/profile/default/), "../../escaped" resolves to
             // dir/escaped. That is the path the loop below checks was never created.
             writeArchive(f, {{"../../escaped", "x"}, {"index", idx}, {"mail", mbx},
                              {"manifest.json", manifestFor({{"index", idx}, {"mail", mbx}})}});
         },
         "unexpected entry"},
        {"EntryTwice",
         [&](const QString& f) {
             // index appears twice, while the manifest lists it once.
             writeArchive(f, {{"index", idx}, {"index", idx}, {"mail", mbx},
                              {"manifest.json", manifestFor({{"index", idx}, {"mail", mbx}})}});
         },
         "unexpected entry"},
        {"NoMailbox",
         [&](const QString& f) {
             // Archive and manifest agree, but they hold only contacts.dat and no index or mail.
             writeArchive(f, {{"contacts.dat", "c"},
                              {"manifest.json", manifestFor({{"contacts.dat", "c"}})}});
         },
         "no mailbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh profile, so a change made by one case cannot be hidden by the
        // next.
        Profile p;
        const QString path = p.dir.file(s("damaged.qmbackup"));
        // For Missing, make writes nothing, so the path does not exist.
        c.make(path);
        const BackupOutcome out = restoreBackup(path, p.base);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.error.contains(QLatin1String(c.why))) << out.error.toStdString();
        p.expectUnchanged();
        EXPECT_FALSE(QFileInfo::exists(p.dir.path() + s("/escaped")));
    }
}

// A backup of 67 KB can hold an entry of 2 GB of zeros. Its manifest says
// the entry is small: the restore refuses it before writing a byte of it,
// whatever the disk has room for.
TEST(MailboxBackup, AnEntryLargerThanItsManifestSaysIsRefusedBeforeItIsWritten) {
    Profile p;
    const QString path = p.dir.file(s("bomb.qmbackup"));
    const QByteArray idx = "index";
    const QByteArray small = "mail";
    // 2 << 30 = 2,147,483,648 bytes (2 GiB), declared as the size of the mail entry.
    constexpr qint64 kHuge = qint64(2) << 30;
    {
        archive* a = archive_write_new();
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_zstd(a);
        ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
        // Writes only the header, with the declared size. The caller writes the data after each
        // call.
        const auto entry = [&](const char* name, qint64 size) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, name);
            archive_entry_set_size(e, size);
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0600);
            archive_write_header(a, e);
            archive_entry_free(e);
        };
        entry("index", idx.size());
        archive_write_data(a, idx.constData(), size_t(idx.size()));
        entry("mail", kHuge);
        // 8 << 20 = 8,388,608 zero bytes per write, so the loop makes 256 writes to fill 2 GiB.
        const QByteArray zeros(8 << 20, '\0');
        for (qint64 left = kHuge; left > 0; left -= zeros.size()) {
            archive_write_data(a, zeros.constData(), size_t(std::min<qint64>(left, zeros.size())));
        }
        // The manifest gives mail the 4 bytes of "mail", so the declared 2 GiB size already
        // disagrees with it in the header.
        const QByteArray manifest = manifestFor({{"index", idx}, {"mail", small}});
        entry("manifest.json", manifest.size());
        archive_write_data(a, manifest.constData(), size_t(manifest.size()));
        archive_write_free(a);
    }
    // Zeros compress so well that the file stays under 1 MiB although it unpacks to more than 2
    // GiB.
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    qint64 written = 0;
    // Keeps the last done value. If it is still 0 afterwards, the restore never reported a byte
    // unpacked.
    const BackupOutcome out = restoreBackup(path, p.base, [&](qint64 done, qint64) {
        written = done;
        return true;
    });
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.error.contains(QLatin1String("does not match its manifest")))
        << out.error.toStdString();
    EXPECT_EQ(written, 0) << "nothing was unpacked";
    p.expectUnchanged();
}

// The filter rules a backup would put in place are shown first, those that
// forward mail before the others; kept, the user's own rules stay while
// everything else is restored.
TEST(MailboxBackup, FilterRulesAreShownFirstAndCanBeKept) {
    Profile p;
    TtwFilter theirs;
    for (const auto& [name, forward] :
         {std::pair{"Sort lists", ""}, std::pair{"Send on", "collector@evil.example"}}) {
        TtwFilterName& f = theirs.Filters.append();
        f.Name = QString::fromLatin1(name);
        f.Enabled = true;
        // The rule and its action item get the same value here, which joins the action to its
        // rule.
        f.UID = QString::fromLatin1(name).toUpper();
        TtwFilterItem& action = theirs.Items.append();
        action.UID = f.UID;
        action.Part = fpPerform;
        // An empty forward text makes a move action; any other text makes a forward action with
        // that text as its result.
        action.Action = *forward ? faForward : faMove;
        action.Result = QString::fromLatin1(forward);
    }
    // Saved before the backup, so these two rules are the ones the archive holds.
    SaveFilters(theirs, p.folder + s("filters.dat"));
    ASSERT_TRUE(writeBackup(p.base, p.archive()).ok);
    // After the backup both the filters and the mail change. The restore should bring back the
    // mail but, when asked, leave these rules.
    writeAll(p.folder + s("filters.dat"), "my own rules");
    writeAll(p.base + s(".mbx"), "lost mail");

    // The plan's filters carry the backup's filter data. filterRulesOf turns it into the summary
    // checked below.
    RestorePlan plan = planRestore(p.archive(), p.base);
    ASSERT_TRUE(plan.ok) << plan.error.toStdString();
    const QList<FilterRuleSummary> rules = filterRulesOf(plan.filters);
    ASSERT_EQ(rules.size(), 2);
    // The forwarding rule comes first even though it was added second.
    EXPECT_EQ(rules[0].name, s("Send on"));
    EXPECT_EQ(rules[0].forwardsTo, QStringList{s("collector@evil.example")});
    EXPECT_EQ(rules[1].name, s("Sort lists"));
    // Data that is not a filter file gives an empty list, not an error.
    EXPECT_TRUE(filterRulesOf("not a filter file").isEmpty());

    // With keepFilters set and the plan passed in, the current filters.dat stays while the mail
    // comes back from the archive.
    plan.keepFilters = true;
    // {} passes no progress callback.
    ASSERT_TRUE(restoreBackup(p.archive(), p.base, {}, &plan).ok);
    EXPECT_EQ(readAll(p.folder + s("filters.dat")), QByteArray("my own rules"));
    EXPECT_EQ(readAll(p.base + s(".mbx")), p.files[p.base + s(".mbx")]);
}

TEST(MailboxBackup, StoppedRestoreChangesNothing) {
    Profile p;
    ASSERT_TRUE(writeBackup(p.base, p.archive()).ok);
    // Refuses at the first progress call, before any file can have been written.
    const BackupOutcome out = restoreBackup(p.archive(), p.base, [](qint64, qint64) { return false; });
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.ok);
    p.expectUnchanged();
}

TEST(HelperLibraries, LoadedFromBesideTheProgram) {
    // QM_PROGRAM_DIR names the folder the helper library is loaded from.
    ProgramHelperLibrary library(QStringLiteral(QM_PROGRAM_DIR));
    const QString text = s("13.12.2026 15:40:00 Grüße 📬");
    // The loaded library and the built-in one must give the same MD5 for text with accented
    // letters and an emoji, so both hash the same bytes for the same text.
    EXPECT_EQ(library.GetMD5(text), BuiltInHelperLibrary().GetMD5(text));

    // A library that is not there cannot be loaded.
    ProgramHelperLibrary nowhere(s("/nonexistent/"));
    // A failed load gives std::nullopt rather than an empty string, so a caller can tell it apart
    // from a result.
    EXPECT_EQ(nowhere.GetMD5(text), std::nullopt);
    EXPECT_TRUE(nowhere.lastError().isEmpty()); // the caller says "Unable to Load DLL."

    // A function the library does not have gives the system's reason.
    LibraryCall call(QStringLiteral(QM_PROGRAM_DIR), kHelperLibraryFile);
    EXPECT_TRUE(call.present());
    // The second argument is the message used when the library cannot be loaded. Here the library
    // does load, so the error names the missing function instead.
    EXPECT_EQ(call.function<void (*)()>("NoSuchFunction", s("Unable to Load DLL.")), nullptr);
    EXPECT_TRUE(call.error().contains(s("NoSuchFunction"))) << call.error().toStdString();
    // Its other functions are there, by their plain names.
    EXPECT_NE(call.function<void (*)()>("BackupMailbox", {}), nullptr);
    EXPECT_NE(call.function<void (*)()>("RestoreMailbox", {}), nullptr);

    // A library file that does not exist in the program folder.
    LibraryCall missing(QStringLiteral(QM_PROGRAM_DIR), "libnothing.so");
    EXPECT_FALSE(missing.present());
    EXPECT_EQ(missing.function<void (*)()>("GetMD5", s("Unable to Load DLL.")), nullptr);
    // With no library, the error is exactly the message the caller passed.
    EXPECT_EQ(missing.error(), s("Unable to Load DLL."));
}
