// Whole-file writes: the old file stays until the new one is complete.

#include "platform/AtomicFile.h"

#include "platform/Error.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::TempFolder;

TEST(AtomicFile, ReplacesTheFileOnlyAtCommit) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("f.dat"));
    qm::test::writeAll(path, "old");
    {
        AtomicFile f(path);
        f.open();
        f.write(QByteArray(600000, 'n')); // larger than the write buffer
        // Checked before commit: even after more than a write buffer's worth has gone out, the
        // target still reads "old".
        EXPECT_EQ(qm::test::readAll(path), QByteArray("old"));
        f.commit();
    }
    EXPECT_EQ(qm::test::readAll(path), QByteArray(600000, 'n'));
    // After commit nothing is left at partPath, so no second copy of the data remains beside the
    // target.
    EXPECT_FALSE(QFile::exists(AtomicFile::partPath(path)));
}

TEST(AtomicFile, AbandonedWriteLeavesNothingBehind) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("f.dat"));
    qm::test::writeAll(path, "old");
    {
        AtomicFile f(path);
        f.open();
        // The scope ends without commit, so destruction must keep "old" in place and remove the
        // partial copy.
        f.write("partial", 7);
    }
    EXPECT_EQ(qm::test::readAll(path), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(AtomicFile::partPath(path)));
}

TEST(AtomicFile, StaleCopyFromACrashIsOverwritten) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("f.dat"));
    // A file already at partPath, such as a crash between open and commit would leave, must not
    // stop a new write or survive it.
    qm::test::writeAll(AtomicFile::partPath(path), "left by a crash");
    writeFileAtomically(path, "fresh");
    EXPECT_EQ(qm::test::readAll(path), QByteArray("fresh"));
    EXPECT_FALSE(QFile::exists(AtomicFile::partPath(path)));
}

TEST(AtomicFile, FolderThatDoesNotExistIsReported) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("missing/f.dat"));
    try {
        writeFileAtomically(path, "x");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message quotes the target path, not partPath, followed by the system's error text.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
    }
}
