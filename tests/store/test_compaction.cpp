// Compaction: the result byte for byte, and a mailbox that stays whole
// wherever a compaction is cut short.

#include "store/Compaction.h"
#include "store/MailFile.h"
#include "store/Profile.h"

#include "platform/Error.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using qm::test::inChild;
using qm::test::TempFolder;

namespace {

// Sets up one mailbox in a temporary folder. add appends a message body to the mail file and
// records its place in the in-memory index. save writes that index. expectWholeMailbox reloads the
// index from disk and checks each record against the bodies kept in messages.
struct Box {
    TempFolder dir;
    // Derives every file name the compaction uses (mail file, index, new mail file, new index, old
    // mail file) from the folder prefix and the base name "mailbox".
    CompactionFiles files =
        CompactionFiles::of(dir.path() + QLatin1Char('/'), QStringLiteral("mailbox"));
    TtwMailBox index;
    QMap<QString, QList<QByteArray>> messages; // by identity

    // Each record stores its key in F0, its identity in F2, the entry's offset in F15 and its
    // length in F10. The body lines embed the identity, so a record pointing at another message's
    // bytes fails the comparison.
    void add(const QString& id, const QString& key, int lines = 3) {
        QList<QByteArray> body;
        for (int i = 0; i < lines; ++i) {
            body << QStringLiteral("%1 line %2").arg(id).arg(i).toUtf8();
        }
        const EntryLocation at = AppendMessage(files.mailFile, id + QStringLiteral("@x"), body);
        TMailMessageItem r;
        r.F0 = key;
        r.F2 = id;
        r.F15 = at.offset;
        r.F10 = at.length;
        index.addMessage(r);
        messages[id] = body;
    }
    void save() { stream::SaveToFile(index, files.index); }

    // Loads the index from disk the way start-up does and checks that every
    // record reads its own message.
    void expectWholeMailbox(const QStringList& mustHave) const {
        // Runs recovery first, as start-up would, to settle any half-done compaction. Afterwards
        // no scratch file may be left.
        RecoverCompaction(files);
        for (const QString& scratch : {files.newMailFile, files.newIndex, files.oldMailFile}) {
            EXPECT_FALSE(QFile::exists(scratch)) << scratch.toStdString();
        }
        TtwMailBox loaded;
        // Emptied first, so every record checked comes from the file.
        loaded.MailItems.clear();
        stream::LoadFromFile(loaded, files.index);
        QStringList seen;
        for (const TMailMessageItem& r : loaded.MailItems) {
            // The last three lines returned are not part of the stored body, so they are cut off
            // before comparing. The ASSERT keeps resize from being given a negative size.
            QList<QByteArray> lines = ReadMessage(files.mailFile, r.F15, r.F10);
            ASSERT_GE(lines.size(), 3);
            lines.resize(lines.size() - 3);
            EXPECT_EQ(lines, messages.value(r.F2)) << r.F2.toStdString();
            seen << r.F2;
        }
        // Extra records are allowed here: a compaction that did not finish keeps the purged ones
        // as well.
        for (const QString& id : mustHave) {
            EXPECT_TRUE(seen.contains(id)) << id.toStdString();
        }
    }
};

} // namespace

// The middle entry, keyed Purge, is dropped. The new file is the first entry followed by the
// third, so with len1 = 40 and len2 = 41 the third entry moves from offset 81 to offset 40.
// purgedBytes counts only the dropped entry, and both F15 and F19 of the moved record take the new
// offset.
TEST(Compaction, PurgedMiddleEntryIsCutOutByteForByte) {
    Box b;
    b.add(QStringLiteral("one"), keys::Inbox);
    b.add(QStringLiteral("two"), keys::Purge);
    b.add(QStringLiteral("three"), keys::Sent);
    b.save();
    const QByteArray before = qm::test::readAll(b.files.mailFile);
    const qint64 len1 = b.index.MailItems[0].F10;
    const qint64 len2 = b.index.MailItems[1].F10;
    const qint64 len3 = b.index.MailItems[2].F10;

    const CompactionResult result = CompactMailboxFiles(b.index, b.files);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.purgedBytes, len2);
    EXPECT_EQ(qm::test::readAll(b.files.mailFile),
              before.left(len1) + before.mid(len1 + len2, len3));
    ASSERT_EQ(b.index.MailItems.size(), 2);
    EXPECT_EQ(b.index.MailItems[0].F15, 0);
    EXPECT_EQ(b.index.MailItems[1].F15, len1);
    EXPECT_EQ(b.index.MailItems[1].F19, len1);
    // The identity lookup must point at the record's new position.
    EXPECT_EQ(b.index.FindMessageById(QStringLiteral("three")), 1);
    b.expectWholeMailbox({QStringLiteral("one"), QStringLiteral("three")});
}

// A compaction stopped while the new mail file is written (Esc) leaves the
// files and the records as they were, and says where it was.
TEST(Compaction, StoppedCompactionChangesNothing) {
    // The cancel flag is set before the call, so the compaction stops while writing the new mail
    // file. It reports cancelled with error 0 and leaves both files and the in-memory records as
    // they were.
    Box b;
    b.add(QStringLiteral("one"), keys::Inbox);
    b.add(QStringLiteral("two"), keys::Purge);
    b.save();
    const QByteArray mail = qm::test::readAll(b.files.mailFile);
    const QByteArray index = qm::test::readAll(b.files.index);
    WorkControl control;
    control.cancelled = true;
    const CompactionResult result = CompactMailboxFiles(b.index, b.files, &control);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(b.index.MailItems.size(), 2);
    EXPECT_EQ(qm::test::readAll(b.files.mailFile), mail);
    EXPECT_EQ(qm::test::readAll(b.files.index), index);
    b.expectWholeMailbox({QStringLiteral("one")});
}

namespace {
// Returns only the permission bits, or 0 when stat fails, so a missing file never matches an
// expected mode.
unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}
} // namespace

// The profile keeps scrambled passwords and the mail file every message: new
// ones are the user's alone, and a save or a compaction never opens up a
// file the user had closed (nor closes one the user had opened).
TEST(Compaction, NewFilesArePrivateAndRewrittenOnesKeepTheirMode) {
    // With umask 022 a plain create would give 0644, so every 0600 and 0700 seen below must come
    // from modes the code sets itself.
    const mode_t umaskBefore = ::umask(022);
    Box b;
    const QString folder = b.dir.file(QStringLiteral("profile/default"));
    const QString index = IndexFilePath(folder + QLatin1Char('/'), QStringLiteral("mailbox"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(b.dir.file(QStringLiteral("profile"))), 0700u);

    const QString profile = folder + QStringLiteral("/profile.dat");
    saveProfileFile(TtwProfile(), profile);
    EXPECT_EQ(modeOf(profile), 0600u);
    stream::SaveToFile(b.index, index);
    EXPECT_EQ(modeOf(index), 0600u);
    // Saving over an existing file keeps its mode, whether it is the private 0600 or a wider 0640.
    for (const unsigned mode : {0600u, 0640u}) {
        ASSERT_EQ(::chmod(QFile::encodeName(profile).constData(), mode), 0);
        saveProfileFile(TtwProfile(), profile);
        EXPECT_EQ(modeOf(profile), mode);
    }

    b.add(QStringLiteral("one"), keys::Purge);
    b.add(QStringLiteral("two"), keys::Inbox);
    // The mail file, created by the first AppendMessage, is private.
    EXPECT_EQ(modeOf(b.files.mailFile), 0600u);
    b.save();
    ASSERT_EQ(::chmod(QFile::encodeName(b.files.mailFile).constData(), 0640), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(b.files.index).constData(), 0604), 0);
    // Compaction replaces both files with newly written ones, yet each must keep the mode set just
    // before.
    ASSERT_EQ(CompactMailboxFiles(b.index, b.files).error, 0);
    EXPECT_EQ(modeOf(b.files.mailFile), 0640u);
    EXPECT_EQ(modeOf(b.files.index), 0604u);
    ::umask(umaskBefore);
}

// Two records share one entry; one has no key and one has a key without the expected prefix. The
// two keyless-kind records are removed. The shared entry is written once for each record, so the
// new file is two entries long and the second record starts at len.
TEST(Compaction, SharedEntriesAreCopiedForEachRecordAndKeylessRecordsGo) {
    Box b;
    b.add(QStringLiteral("shared"), keys::Inbox);
    TMailMessageItem copy = b.index.MailItems[0];
    copy.F0 = keys::Saved;
    b.index.addMessage(copy);
    b.add(QStringLiteral("keyless"), QString());
    b.add(QStringLiteral("odd"), QStringLiteral("NoPrefix"));
    b.save();
    const qint64 len = b.index.MailItems[0].F10;
    const CompactionResult result = CompactMailboxFiles(b.index, b.files);
    EXPECT_EQ(result.error, 0);
    ASSERT_EQ(b.index.MailItems.size(), 2);
    EXPECT_EQ(b.index.MailItems[1].F15, len);
    EXPECT_EQ(QFileInfo(b.files.mailFile).size(), 2 * len);
    b.expectWholeMailbox({QStringLiteral("shared")});
}

// A directory with a child blocks the old mail file's name, so setting the mail file aside fails.
// The result is error 2: the files, the Purge record and every offset are unchanged, and no new
// file is left behind.
TEST(Compaction, MailFileThatCannotBeSetAsideIsError2AndChangesNothing) {
    Box b;
    b.add(QStringLiteral("one"), keys::Purge);
    b.add(QStringLiteral("two"), keys::Inbox);
    b.save();
    // A folder in the way of the old mail file's new name.
    ASSERT_TRUE(QDir().mkpath(b.files.oldMailFile + QStringLiteral("/blocker")));
    const QByteArray mail = qm::test::readAll(b.files.mailFile);
    const QByteArray idx = qm::test::readAll(b.files.index);
    const qint64 secondOffset = b.index.MailItems[1].F15;
    const CompactionResult result = CompactMailboxFiles(b.index, b.files);
    EXPECT_EQ(result.error, 2);
    EXPECT_EQ(qm::test::readAll(b.files.mailFile), mail);
    EXPECT_EQ(qm::test::readAll(b.files.index), idx);
    ASSERT_EQ(b.index.MailItems.size(), 2);
    EXPECT_EQ(b.index.MailItems[0].F0, keys::Purge);
    EXPECT_EQ(b.index.MailItems[1].F15, secondOffset);
    EXPECT_FALSE(QFile::exists(b.files.newMailFile));
    EXPECT_FALSE(QFile::exists(b.files.newIndex));
}

// The record claims 1000 bytes more than the file holds. Reading throws "Stream read error" before
// the mail file is touched, and no new mail file remains.
TEST(Compaction, RecordPointingPastTheEndStopsItWithNothingChanged) {
    Box b;
    b.add(QStringLiteral("one"), keys::Inbox);
    b.index.MailItems[0].F10 += 1000;
    b.save();
    const QByteArray mail = qm::test::readAll(b.files.mailFile);
    try {
        CompactMailboxFiles(b.index, b.files);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
    }
    EXPECT_EQ(qm::test::readAll(b.files.mailFile), mail);
    EXPECT_FALSE(QFile::exists(b.files.newMailFile));
}

// Killed after any step, the mailbox found at the next start holds every
// message that was not purged, each where its record says.
TEST(Compaction, KilledAfterAnyStepLeavesAWholeMailbox) {
    // For each step from 1 to 5, a child process runs the compaction and exits with 7 when the
    // hook reports that step. _exit ends the process at once without destructors or exit handlers,
    // so nothing tidies up, as after a kill. Every third message is purged, and bodies of 1 to 5
    // lines make the entries differ in length.
    for (int stopAt = 1; stopAt <= 5; ++stopAt) {
        Box b;
        for (int i = 0; i < 30; ++i) {
            b.add(QStringLiteral("m%1").arg(i), i % 3 == 1 ? keys::Purge : keys::Inbox, 1 + i % 5);
        }
        b.save();
        QStringList kept;
        for (int i = 0; i < 30; ++i) {
            if (i % 3 != 1) {
                kept << QStringLiteral("m%1").arg(i);
            }
        }
        const int status = inChild([&] {
            compactionStepHook = [stopAt](int step) {
                if (step == stopAt) {
                    _exit(7);
                }
            };
            CompactMailboxFiles(b.index, b.files);
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 7 proves the hook fired at this step. A 0 would mean the compaction finished
        // without ever reaching it.
        ASSERT_EQ(WEXITSTATUS(status), 7) << "step " << stopAt;
        SCOPED_TRACE(stopAt);
        // Only the messages that were not purged are required. Whether the purged ones remain
        // depends on how far the compaction got.
        b.expectWholeMailbox(kept);
    }
}

// A disk that fills up at any point of the compaction leaves the mailbox as
// it was.
TEST(Compaction, FullDiskAnywhereLeavesAWholeMailbox) {
    // Each child caps file size with RLIMIT_FSIZE. SIGXFSZ is ignored so that a write past the cap
    // fails with an error instead of killing the process, and an Error from the compaction exits
    // with 3. The cap starts at 0, where the first write fails, and grows by 401 bytes up to the
    // mail file's size.
    Box b;
    for (int i = 0; i < 20; ++i) {
        b.add(QStringLiteral("m%1").arg(i), i % 4 == 0 ? keys::Purge : keys::Inbox, 20);
    }
    b.save();
    QStringList all;
    for (int i = 0; i < 20; ++i) {
        all << QStringLiteral("m%1").arg(i);
    }
    const qint64 size = QFileInfo(b.files.mailFile).size();
    for (qint64 limit = 0; limit < size; limit += 401) {
        const int status = inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_FSIZE, &r);
            try {
                CompactMailboxFiles(b.index, b.files);
            } catch (const Error&) {
                _exit(3);
            }
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        SCOPED_TRACE(limit);
        ASSERT_NE(WEXITSTATUS(status), 4);
        // A failed compaction keeps every record, purged ones included; a
        // finished one keeps every record that was not purged.
        const bool finished = WEXITSTATUS(status) == 0;
        QStringList mustHave;
        for (int i = 0; i < 20; ++i) {
            if (!finished || i % 4 != 0) {
                mustHave << all[i];
            }
        }
        b.expectWholeMailbox(mustHave);
        if (finished) {
            break; // the limit let it finish; larger ones will too
        }
    }
}
