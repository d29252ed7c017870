// A repair cut short anywhere, by a kill or a full disk: the mailbox loads
// afterwards with every message, either as it was or as repaired, and a
// new repair finishes the work.

#include "RepairBox.h"

#include "boxmend/MailboxRepair.h"

#include "mailkit/MailKit.h"
#include "platform/Error.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::boxmend;
using namespace qm::test;

namespace {

constexpr int kMessages = 6;

// A mailbox whose index lost the records of half its messages.
struct DamagedBox {
    RepairBox box;
    QStringList known;
    QStringList all;
    QMap<QString, QByteArray> before;

    DamagedBox() {
        for (int i = 0; i < kMessages; ++i) {
            const QString subject = QStringLiteral("message %1").arg(i);
            const EntryLocation at = box.append(QStringLiteral("<m%1@x>").arg(i), subject,
                                                {QByteArray(200 * (i + 1), 'x')});
            if (i % 2 == 0) {
                box.record(QStringLiteral("<m%1@x>").arg(i), keys::Saved, true, at);
                known << subject;
            }
            all << subject;
        }
        box.save();
        before = box.snapshot();
    }

    void repair() {
        ScriptedPrompts prompts;
        MailboxRepair r(box.folder(), prompts);
        r.open();
        ASSERT_EQ(r.repair().outcome, RepairResult::Outcome::Done);
        EXPECT_TRUE(prompts.log.isEmpty());
    }

    // After the mailbox was loaded: nothing is left of the repair but the
    // backups, and the new mail file of a repair killed before it was handed
    // over (the mail program does not know that file; the next repair
    // removes it).
    void expectNoLeftovers(bool newMailFileMayStay = false) const {
        QStringList names = QDir(box.folder()).entryList(QDir::Files);
        names.removeOne(QStringLiteral("mailbox.idx.bak"));
        names.removeOne(QStringLiteral("mailbox.mbx.bak"));
        if (newMailFileMayStay) {
            names.removeOne(QStringLiteral("mailbox.xyz"));
        }
        EXPECT_EQ(names, QStringList({"mailbox.idx", "mailbox.mbx"}));
    }
};

struct KillCase {
    const char* name;
    RepairStep step;
    int occurrence;    // the how-manieth time the step is reached
    int renamesBefore; // of the hand-over's renames, done before the kill
    bool repaired;     // the mailbox loads as repaired (else as it was)
};

const KillCase kKills[] = {
    {"WhileTheFirstMessageIsCopied", RepairStep::MessageStored, 1, 0, false},
    {"WhileTheLastMessagesAreCopied", RepairStep::MessageStored, kMessages - 1, 0, false},
    {"AfterTheNewMailFileIsOnDisk", RepairStep::NewMailFileDone, 1, 0, false},
    {"AfterTheBackups", RepairStep::BackupsMade, 1, 0, false},
    {"AfterTheNewMailFileWasHandedOver", RepairStep::NewMailFileMoved, 1, 0, false},
    {"AfterTheNewIndexWasWritten", RepairStep::NewIndexWritten, 1, 0, true},
    {"AfterTheOldMailFileWasSetAside", RepairStep::NewIndexWritten, 1, 1, true},
    {"BetweenTheMailFileAndTheIndexRenames", RepairStep::NewIndexWritten, 1, 2, true},
    {"AfterTheNewFilesTookTheirPlace", RepairStep::Replaced, 1, 0, true},
};

class KilledRepair : public ::testing::TestWithParam<KillCase> {
protected:
    static void SetUpTestSuite() { initializeMailKit(); }
    PrivateRuntime runtime;
};

void renameFile(const QString& from, const QString& to) {
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

TEST_P(KilledRepair, MailboxLoadsWithEveryMessage) {
    const KillCase& c = GetParam();
    DamagedBox d;
    const RepairFiles files = d.box.files();
    const int status = inChild([&] {
        int seen = 0;
        repairStepHook = [&](RepairStep s) {
            if (s != c.step || ++seen != c.occurrence) {
                return;
            }
            // The hand-over's renames, in the order the load finishes them.
            if (c.renamesBefore >= 1) {
                renameFile(files.mailFile, files.handOver.oldMailFile);
            }
            if (c.renamesBefore >= 2) {
                renameFile(files.handOver.newMailFile, files.mailFile);
            }
            ::raise(SIGKILL);
        };
        ScriptedPrompts prompts;
        MailboxRepair r(d.box.folder(), prompts);
        r.open();
        r.repair();
        _exit(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step never came";

    EXPECT_EQ(d.box.subjectsAsLoaded(), c.repaired ? d.all : d.known);
    if (c.repaired) {
        EXPECT_EQ(readAll(files.mailBackup), d.before.value(files.mailFile));
        EXPECT_EQ(readAll(files.indexBackup), d.before.value(files.index));
    } else {
        EXPECT_EQ(d.box.snapshot(), d.before);
    }
    d.expectNoLeftovers(c.step < RepairStep::NewMailFileMoved);

    d.repair();
    EXPECT_EQ(d.box.subjectsAsLoaded(), d.all);
    d.expectNoLeftovers();
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledRepair, ::testing::ValuesIn(kKills),
                         [](const auto& row) { return std::string(row.param.name); });

// A disk that fills up anywhere in the repair: an error, and the mailbox as
// it was; or, with room enough, the repair done.
TEST(FullDiskRepair, LeavesTheMailboxAsItWasOrRepaired) {
    initializeMailKit();
    PrivateRuntime runtime;
    DamagedBox d;
    const qint64 size = d.before.value(d.box.files().mailFile).size();
    bool finished = false;
    for (qint64 limit = 0; !finished && limit < 4 * size; limit += 337) {
        SCOPED_TRACE(limit);
        const int status = inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &r);
            ScriptedPrompts prompts;
            MailboxRepair repair(d.box.folder(), prompts);
            repair.open();
            try {
                repair.repair();
            } catch (const Error&) {
                _exit(3);
            }
            _exit(prompts.log.isEmpty() ? 0 : 4);
        });
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 4);
        finished = WEXITSTATUS(status) == 0;
        EXPECT_EQ(d.box.subjectsAsLoaded(), finished ? d.all : d.known);
        if (!finished) {
            EXPECT_EQ(d.box.snapshot(), d.before);
        }
        d.expectNoLeftovers();
    }
    EXPECT_TRUE(finished);
}

} // namespace
