// The boxmend program itself, run from a program folder of its own: the dry
// run, and repairs killed at random moments.

#include "RepairBox.h"

#include "mailkit/MailKit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

using namespace qm;
using namespace qm::test;

namespace {

// Each test gets its own runtime folder and mailbox folder, and a copy of the boxmend binary
// placed inside the mailbox folder, because the program finds the mailbox from where it runs.
class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeMailKit(); }

    // If the copy fails, the ASSERT ends SetUp and gtest then skips the test body. The child runs
    // with the test's private runtime folder as XDG_RUNTIME_DIR and with Qt's minimal platform, so
    // it leaves no runtime files in the user's folder.
    void SetUp() override {
        // The program finds the mailbox below its own folder.
        program = box.dir.file(QStringLiteral("boxmend"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(BOXMEND_PATH), program));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        // The dry run needs no display at all.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

    // The option is the only argument. A failed ASSERT here returns only from this helper, not
    // from the calling test, so a process that never starts shows up as a failure at the caller's
    // later wait.
    void start(QProcess& p, const QString& option) {
        p.setProcessEnvironment(env);
        p.start(program, {option});
        ASSERT_TRUE(p.waitForStarted(30000));
    }

    // Messages 0..n-1; the index knows the even ones, in "Saved", read.
    void fill(int n) {
        // For n = 5, "known" holds messages 0, 2 and 4, and "all" holds 0 to 4. The second body
        // part is i % 7 * 100 bytes of 'y': message 3 gets 300 bytes and message 7 gets none, so
        // message sizes vary.
        for (int i = 0; i < n; ++i) {
            const QString subject = QStringLiteral("message %1").arg(i);
            const EntryLocation at =
                box.append(QStringLiteral("<m%1@x>").arg(i), subject,
                           {"Some text of an ordinary message.", QByteArray(i % 7 * 100, 'y')});
            if (i % 2 == 0) {
                box.record(QStringLiteral("<m%1@x>").arg(i), keys::Saved, true, at);
                known << subject;
            }
            all << subject;
        }
        // The index is written once, after every message and record is in place.
        box.save();
    }

    PrivateRuntime runtime;
    RepairBox box;
    QString program;
    QProcessEnvironment env;
    QStringList known;
    QStringList all;
};

TEST_F(Program, DryRunTellsWhereMessagesWouldGoAndChangesNothing) {
    fill(5);
    // After fill(5), marking m1 for purging gives the expected counts: 0, 2 and 4 keep their
    // folder, m1 stays deleted, and only m3 goes to the Inbox.
    box.record(QStringLiteral("<m1@x>"), keys::Purge);
    box.save();
    const auto before = box.snapshot();
    QProcess p;
    start(p, QStringLiteral("--dry-run"));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // The output ends with a newline, so splitting it leaves an empty last element.
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')),
              QStringList({"Mailbox Name : MAILBOX", "Messages found: 5", "Keep their folder: 3",
                           "Stay deleted (purged at the next compaction): 1",
                           "Go to the Inbox, unread: 1", "Dry run: no file was changed.", ""}));
    // Equal snapshots plus a folder holding exactly the two files show that the dry run wrote
    // nothing, not even a temporary file.
    EXPECT_EQ(box.snapshot(), before);
    EXPECT_EQ(QDir(box.folder()).entryList(QDir::Files),
              QStringList({"mailbox.idx", "mailbox.mbx"}));
}

TEST_F(Program, DryRunWithoutAMailboxSaysSo) {
    QProcess p;
    start(p, QStringLiteral("--dry-run"));
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(), "Cannot find mailbox\n");
}

// The kill lands anywhere: before the program read a byte, in the middle of
// the copy, between the renames, after the end.
TEST_F(Program, KilledAtRandomMomentsTheMailboxLoadsWithEveryMessage) {
    // 1500 messages make the run long enough that random kills can land while it is working and
    // not only before or after it.
    fill(1500);
    const auto original = box.snapshot();
    // restore deletes every file in the folder, including any half-written file left by a killed
    // run, and rewrites each snapshot entry so that every round starts from the same bytes.
    auto restore = [&] {
        for (const QString& name : QDir(box.folder()).entryList(QDir::Files)) {
            QFile::remove(box.folder() + name);
        }
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            writeAll(it.key(), it.value());
        }
    };

    // How long a whole run takes, for the range of the kills.
    QElapsedTimer timer;
    timer.start();
    {
        QProcess p;
        start(p, QStringLiteral("--repair-now"));
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        EXPECT_EQ(p.readAllStandardOutput(), "Mailbox Name : MAILBOX\nRepairing message : 1500\n");
    }
    // One full uninterrupted run sets the range for the kill delays. Adding 1 keeps the bound
    // passed to bounded() at least 1, so delays run from 0 to the measured time.
    const int wholeRun = int(timer.elapsed()) + 1;
    EXPECT_EQ(box.subjectsAsLoaded(), all);

    // The seed goes into the trace and the final printout so that a failing sequence of delays can
    // be replayed.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator rng(seed);
    int asItWas = 0;
    int repaired = 0;
    int duringTheCopy = 0;
    for (int round = 0; round < 10; ++round) {
        restore();
        QProcess p;
        start(p, QStringLiteral("--repair-now"));
        const int delay = int(rng.bounded(quint32(wholeRun)));
        // waitForFinished returns false only when the program is still running after the delay. In
        // that case it is killed and reaped before the files are inspected.
        if (!p.waitForFinished(delay)) {
            p.kill();
            ASSERT_TRUE(p.waitForFinished(30000));
        }
        // A new mail file still present after the kill means the kill landed while that file was
        // being written.
        duringTheCopy += QFile::exists(box.files().newMailFile) ? 1 : 0;
        const QStringList loaded = box.subjectsAsLoaded();
        // Only two outcomes pass: every message loads, or the mailbox loads just the indexed
        // messages and every file is byte-for-byte as restored. Any mixture fails.
        if (loaded == all) {
            ++repaired;
        } else {
            ++asItWas;
            EXPECT_EQ(loaded, known) << "round " << round << ", killed after " << delay << " ms";
            EXPECT_EQ(box.snapshot(), original);
        }
    }
    // The tally is printed for information only; the round-by-round checks above are what decide
    // pass or fail.
    std::printf("kills leaving the mailbox as it was: %d (%d of them while the new mail file "
                "was written), repaired: %d (seed %u)\n",
                asItWas, duringTheCopy, repaired, seed);
}

} // namespace
