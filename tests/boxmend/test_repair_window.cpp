// The repair window: what it shows on opening, and a repair clicked through.

#include "RepairBox.h"

#include "boxmend/TfmRepair.h"

#include "mailkit/MailKit.h"
#include "platform/AppLock.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace qm;
using namespace qm::boxmend;
using namespace qm::test;

namespace {

// Each test builds a TfmRepair over its own mailbox folder. ScriptedPrompts records every message
// the window would show, so the tests can check them.
class RepairWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initializeMailKit(); }

    // Only "a" is recorded in the index, as Saved; "b" and "c" exist only in the mailbox file.
    // That makes three messages, which is the count the repair reports.
    void fill() {
        box.record(QStringLiteral("<a@x>"), keys::Saved, true,
                   box.append(QStringLiteral("<a@x>"), QStringLiteral("a")));
        box.append(QStringLiteral("<b@x>"), QStringLiteral("b"));
        box.append(QStringLiteral("<c@x>"), QStringLiteral("c"));
        box.save();
    }

    // Shows the window and waits until it has looked at the mailbox.
    void open(TfmRepair& w) {
        // Before show() the status holds the blank placeholder with two spaces. The lambda waits,
        // up to qWaitFor's default timeout, for the text to change after the window is shown.
        EXPECT_EQ(w.lStatus->text(), QStringLiteral("Mailbox Name :  "));
        w.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return w.lStatus->text() != QStringLiteral("Mailbox Name :  "); }));
    }

    PrivateRuntime runtime;
    RepairBox box;
    ScriptedPrompts prompts;
};

TEST_F(RepairWindow, RepairMailboxRebuildsTheRecordsAndCancelBecomesClose) {
    fill();
    TfmRepair w(box.folder(), prompts);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Repair Quillmar Mailbox"));
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(w.lInfo->text().endsWith(QStringLiteral("AND CLOSE QUILLMAR.")));
    open(w);
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Mailbox Name : MAILBOX"));
    EXPECT_EQ(w.btnRepair->text(), QStringLiteral("Repair Mailbox"));
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(w.btnRepair->isEnabled());

    QTest::mouseClick(w.btnRepair, Qt::LeftButton);
    // The click returns only after the repair has finished, so the result can be checked straight
    // away without waiting.
    EXPECT_FALSE(w.isRepairing());
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Repairing message : 3"));
    EXPECT_FALSE(w.btnRepair->isEnabled());
    EXPECT_EQ(w.btnCancel->text(), QStringLiteral("Close"));
    EXPECT_TRUE(w.btnCancel->isEnabled());
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(box.subjectsAsLoaded(), QStringList({"a", "b", "c"}));
    // The message that was recorded as Saved keeps that key after the records are rebuilt.
    EXPECT_EQ(box.loadIndex().MailItems[0].F0, keys::Saved);

    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

// Cancel before any repair closes the window, and the unchanged snapshot shows that looking at the
// mailbox wrote nothing.
TEST_F(RepairWindow, CancelLeavesTheMailboxAlone) {
    fill();
    const auto before = box.snapshot();
    TfmRepair w(box.folder(), prompts);
    open(w);
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(box.snapshot(), before);
}

TEST_F(RepairWindow, NoIndexNoRepair) {
    // The message is appended but box.save() is never called, so no index is written and the
    // window reports that it cannot find the mailbox.
    box.append(QStringLiteral("<a@x>"), QStringLiteral("a"));
    TfmRepair w(box.folder(), prompts);
    open(w);
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Cannot find mailbox"));
    EXPECT_FALSE(w.btnRepair->isEnabled());
    EXPECT_TRUE(w.btnCancel->isEnabled());
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(RepairWindow, RunningMailProgramIsToldToCloseFirst) {
    fill();
    // Holding the application lock stands for a running mail program. The window still reads the
    // mailbox name, then reports the error.
    AppLock running(QString::fromLatin1(kAppMutexName), kAppMutexMode);
    ASSERT_TRUE(running.acquire());
    TfmRepair w(box.folder(), prompts);
    open(w);
    EXPECT_EQ(w.lStatus->text(), QStringLiteral("Mailbox Name : MAILBOX"));
    // The error prompt can come after the status change that open() waits for, so it needs its own
    // wait. Exactly one error line and one beep are expected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.log.isEmpty(); }));
    EXPECT_EQ(prompts.log, QStringList({"error: Please close Quillmar before running."}));
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_FALSE(w.btnRepair->isEnabled());
}

} // namespace
