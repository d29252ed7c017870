// The update wizard's window on real widgets: what it shows while a file
// transfers, Cancel with its question, and the shortened path.

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include "ui/TfmWizard.h"
#include "update/TtwPatchwell.h"
#include "update/UpdateWizard.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Members are destroyed in reverse order (window, then pw, then prompts, then folder), so the
// objects that the wizard and TtwPatchwell were built from still exist while those two are torn
// down. The temporary folder serves as both the program folder and the data folder.
struct Window {
    TempFolder folder;
    ScriptedPrompts prompts;
    std::unique_ptr<TtwPatchwell> pw;
    std::unique_ptr<TfmWizard> window;
    Window() {
        UpdateEnvironment env;
        env.programFolder = folder.path() + QStringLiteral("/");
        env.dataFolder = env.programFolder;
        pw = std::make_unique<TtwPatchwell>(env, prompts);
        // Stops the check timer so that it cannot fire while the window is being tested.
        pw->checkTimer().stop();
        pw->setMsgStrs(defaultUpdateMessages(QStringLiteral("Quillmar Updater")));
        window = std::make_unique<TfmWizard>(*pw);
    }
};

} // namespace

TEST(WizardWindow, ShowsTheTransferAndItsCaptions) {
    Window w;
    WizardView& view = *w.window;
    view.prepare(true, true, QStringLiteral("&Cancel"));
    view.showWizard();
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Quillmar Updater"));
    EXPECT_TRUE(w.window->windowFlags() & Qt::WindowStaysOnTopHint);
    view.setStatusLine(QStringLiteral("Downloading file 1 of 2"));
    view.setFileStatus(QStringLiteral("Elapsed: 0.01 min"));
    view.setProgress(50 * 1024, 100 * 1024);
    EXPECT_EQ(w.window->lblDownloadFile->text(), QStringLiteral("Downloading file 1 of 2"));
    EXPECT_EQ(w.window->lblFileStatus->text(), QStringLiteral("Elapsed: 0.01 min"));
    // Progress of 50 KiB out of 100 KiB is checked as value*2 == maximum-1, so the bar's maximum
    // is odd. For example, a maximum of 101 holds a value of 50.
    EXPECT_EQ(w.window->ProgressCurrentFile->value() * 2, w.window->ProgressCurrentFile->maximum() - 1);
    view.setProgress(0, 0); // size unknown
    // With a total of zero, the bar falls back to a maximum of 100.
    EXPECT_EQ(w.window->ProgressCurrentFile->maximum(), 100);
    view.prepare(false, false, QStringLiteral("&Cancel")); // silent mode
    EXPECT_FALSE(w.window->CancelBtn->isEnabled());
    view.hideWizard();
    EXPECT_FALSE(w.window->isVisible());
}

// Each row sets WarnOnCancel and queues the answers the scripted prompts will give. A warned
// Cancel asks exactly once whatever the answer, and an unwarned Cancel asks nothing.
TEST(WizardWindow, CancelAsksFirstWhenWarned) {
    struct Row {
        const char* name;
        bool warn;
        std::deque<bool> answers;
        int questions;
    };
    const Row rows[] = {
        {"warned, No", true, {false}, 1},
        {"warned, Yes", true, {true}, 1},
        {"not warned", false, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh Window for each row, so the prompt log and queued answers never carry over
        // between rows.
        Window w;
        w.pw->WarnOnCancel = r.warn;
        w.prompts.confirmations = r.answers;
        QTest::mouseClick(w.window->CancelBtn, Qt::LeftButton);
        EXPECT_EQ(w.prompts.log.size(), r.questions);
        if (r.questions) {
            EXPECT_EQ(w.prompts.log[0], QStringLiteral(
                                            "confirm: The update is not complete. Are you sure you want to cancel?"));
        }
    }
}

// pathEllipsis returns a path unchanged when it fits the width. Otherwise it shortens the path to
// within the width and keeps the last segment after "...". A single word with no separators still
// ends in "...".
TEST(WizardWindow, LongPathsLoseTheirMiddle) {
    // A fixed family and size give stable widths, but the results depend on the font that Qt
    // actually resolves on the machine.
    const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QString path = QStringLiteral("Source: http://updates.example.org/a/very/long/folder/quillmar");
    EXPECT_EQ(pathEllipsis(path, m, 10000), path);
    const QString shortened = pathEllipsis(path, m, m.horizontalAdvance(path) / 2);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".../quillmar")));
    EXPECT_LE(m.horizontalAdvance(shortened), m.horizontalAdvance(path) / 2);
    const QString word = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(pathEllipsis(word, m, m.horizontalAdvance(word) / 2).endsWith(QStringLiteral("...")));
}
