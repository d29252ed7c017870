// The main window and the input dialog under a real event loop.

#include "receive/CheckMail.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {
// Both the program and data folders point at the temp directory with a trailing slash, so the
// lang/ and profile/ files that each test writes there are the ones the engine reads.
Folders foldersIn(const TempFolder& dir) {
    Folders f;
    f.program = f.data = dir.path() + QLatin1Char('/');
    return f;
}
} // namespace

TEST(MainWindow, ShowsTheProfilesBoundsMenusAndStatusPanels) {
    TempFolder dir;
    QDir().mkpath(dir.file(QStringLiteral("profile/default")));
    TtwProfile saved;
    saved.MainLeft = 40;
    saved.MainTop = 50;
    saved.MainWidth = 640;
    saved.MainHeight = 480;
    saveProfileFile(saved, dir.file(QStringLiteral("profile/default/profile.dat")));

    // ScriptedPrompts records each prompt in log, which lets a test assert that nothing was asked
    // or shown.
    ScriptedPrompts prompts;
    Engine engine(foldersIn(dir), prompts);
    TfmMain main(engine);
    ASSERT_FALSE(main.startupFailed());
    QSignalSpy secondStage(&main, &TfmMain::secondStageDone);
    // A real event loop runs for up to 5000 ms until the second start-up stage signals. Only after
    // that are StartupDone and the shown window checked.
    ASSERT_TRUE(secondStage.wait(5000));
    EXPECT_TRUE(engine.StartupDone);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Quillmar"));
    EXPECT_EQ(main.geometry(), QRect(40, 50, 640, 480));
    EXPECT_EQ(main.mmFile->title(), QStringLiteral("File"));
    EXPECT_EQ(main.a.mmExit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(main.a.mmExit->shortcut(), QKeySequence(QStringLiteral("Alt+X")));
    // The status bar holds one QLabel per panel, so the label count must equal kStatusPanels.
    EXPECT_EQ(main.statusBar()->findChildren<QLabel*>().size(), TfmMain::kStatusPanels);
    main.setStatusText(0, QStringLiteral("No new messages"));
    EXPECT_EQ(main.statusText(0), QStringLiteral("No new messages"));

    // Exit closes the window, which saves the profile with the window's bounds.
    main.setGeometry(60, 70, 700, 500);
    // trigger() runs the Exit handler synchronously. The window is closed and the profile is
    // written before the next lines reload it from disk.
    main.a.mmExit->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(engine.ShuttingDown);
    TtwProfile back;
    loadProfileFile(back, dir.file(QStringLiteral("profile/default/profile.dat")));
    EXPECT_EQ(back.MainLeft, 60);
    EXPECT_EQ(back.MainTop, 70);
    EXPECT_EQ(back.MainWidth, 700);
    EXPECT_EQ(back.MainHeight, 500);
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST(MainWindow, LanguageFileGivesTheMenuItsAccessLetter) {
    TempFolder dir;
    QDir().mkpath(dir.file(QStringLiteral("lang")));
    // Here the section and key are written in capitals, while the later test uses lower case. The
    // language lookup must find both spellings.
    qm::test::writeAll(dir.file(QStringLiteral("lang/English.lng")),
                       "[MAIN]\nMM1=&Datei\nmm9=Beenden\n");
    ScriptedPrompts prompts;
    Engine engine(foldersIn(dir), prompts);
    TfmMain main(engine);
    // The title keeps the ampersand as given in the language file, which sets the menu's access
    // letter.
    EXPECT_EQ(main.mmFile->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(main.a.mmExit->text(), QStringLiteral("Beenden"));
    main.close();
}

TEST(MainWindow, DamagedProfileFailsStartupWithoutShowingTheWindow) {
    TempFolder dir;
    QDir().mkpath(dir.file(QStringLiteral("profile/default")));
    // The file's content is not a valid profile stream, so loading it during construction fails.
    qm::test::writeAll(dir.file(QStringLiteral("profile/default/profile.dat")),
                       "TPF1 not a profile");
    ScriptedPrompts prompts;
    Engine engine(foldersIn(dir), prompts);
    TfmMain main(engine);
    EXPECT_TRUE(main.startupFailed());
    EXPECT_FALSE(main.isVisible());
    // Exactly one prompt is shown, and it is an error carrying the stream-format message.
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("error: Invalid stream format")});
}

TEST(MainWindow, CheckMailSuspendAndInactivateCommands) {
    TempFolder dir;
    QDir().mkpath(dir.file(QStringLiteral("profile/default")));
    QDir().mkpath(dir.file(QStringLiteral("lang")));
    qm::test::writeAll(dir.file(QStringLiteral("lang/English.lng")),
                       "[main]\nmm6=&Abholen\nmm42=Pause\nmm43=Eine Minute\nmm55=Aus\n");
    TtwProfile saved;
    // JunkActivate false makes the Inactivate item start checked. CheckStartup on with CheckEvery
    // off means the check timer should fire once and then stop.
    saved.JunkActivate = false;
    saved.CheckStartup = true;
    saved.CheckEvery = false;
    saveProfileFile(saved, dir.file(QStringLiteral("profile/default/profile.dat")));

    ScriptedPrompts prompts;
    Engine engine(foldersIn(dir), prompts);
    TfmMain main(engine);
    QSignalSpy secondStage(&main, &TfmMain::secondStageDone);
    ASSERT_TRUE(secondStage.wait(5000));

    EXPECT_EQ(main.a.mmCheckMail->text(), QStringLiteral("&Abholen"));
    EXPECT_EQ(main.a.mmCheckMail->shortcut(), QKeySequence(QStringLiteral("Alt+C")));
    // The language file has no key for Send Mail, so its default English text and shortcut remain.
    EXPECT_EQ(main.a.mmSendMail->text(), QStringLiteral("Send Mail"));
    EXPECT_EQ(main.a.mmSendMail->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
    // With a check after sending, the check's result is what stays.
    engine.profile.CheckAfterSending = false;
    // No mail is queued, so sending alone leaves the "No messages to send" status.
    main.a.mmSendMail->trigger();
    EXPECT_EQ(main.statusText(0), QStringLiteral("No messages to send"));
    engine.profile.CheckAfterSending = true;
    // With CheckAfterSending on, the check runs after the send and overwrites panel 0 with its own
    // result.
    main.a.mmSendMail->trigger();
    EXPECT_EQ(main.statusText(0), QStringLiteral("No new messages"));
    EXPECT_EQ(main.mmSuspendFor->title(), QStringLiteral("Pause"));
    // There are eleven suspend durations. Index 0 is one minute, 3 is five minutes and 10 is two
    // hours.
    ASSERT_EQ(main.a.mmSuspendItems.size(), 11);
    EXPECT_EQ(main.a.mmSuspendItems[0]->text(), QStringLiteral("Eine Minute"));
    EXPECT_EQ(main.a.mmSuspendItems[10]->text(), QStringLiteral("2 Hours"));
    EXPECT_EQ(main.a.mmSuspendClear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(main.a.mmInactivate->text(), QStringLiteral("Aus"));

    // The start-up check: the timer waits 2 seconds, then its tick checks
    // because the profile asks for a check at start.
    EXPECT_TRUE(main.checkTimer().isActive());
    EXPECT_EQ(main.checkTimer().interval(), 2000);
    // Calling tick() directly runs the timer's handler without waiting the 2000 ms.
    main.checkTimer().tick();
    EXPECT_EQ(main.statusText(0), QStringLiteral("No new messages"));
    EXPECT_FALSE(main.checkTimer().isActive()) << "CheckEvery is off";
    // Panel 0 is blanked first, so the next assertion proves the manual Check Mail command wrote
    // it.
    main.setStatusText(0, QString());
    main.a.mmCheckMail->trigger();
    EXPECT_EQ(main.statusText(0), QStringLiteral("No new messages"));

    // Inactivate: the mark follows the profile and the command toggles it.
    EXPECT_TRUE(main.a.mmInactivate->isChecked());
    // The mark is the inverse of JunkActivate. Each trigger flips the profile flag and the check
    // mark together.
    main.a.mmInactivate->trigger();
    EXPECT_TRUE(engine.profile.JunkActivate);
    EXPECT_FALSE(main.a.mmInactivate->isChecked());
    main.a.mmInactivate->trigger();
    EXPECT_FALSE(engine.profile.JunkActivate);
    EXPECT_TRUE(main.a.mmInactivate->isChecked());

    // Suspend: one radio item at a time; Clear ends it; a suspension that
    // ran out shows no check when the menu opens.
    const double before = nowValue();
    main.a.mmSuspendItems[3]->trigger(); // 5 minutes
    EXPECT_TRUE(isSuspended(engine));
    EXPECT_NEAR(engine.profile.JunkSuspend - before, 5.0 / (24 * 60), 1.0 / 86400);
    // The items behave as a radio group: choosing two hours unchecks five minutes.
    main.a.mmSuspendItems[10]->trigger(); // 2 hours
    EXPECT_FALSE(main.a.mmSuspendItems[3]->isChecked());
    EXPECT_TRUE(main.a.mmSuspendItems[10]->isChecked());
    main.a.mmSuspendClear->trigger();
    EXPECT_EQ(engine.profile.JunkSuspend, 0.0);
    EXPECT_FALSE(main.a.mmSuspendItems[10]->isChecked());
    main.a.mmSuspendItems[0]->trigger();
    // Emitting aboutToShow runs the menu's refresh without opening the menu on screen.
    Q_EMIT main.mmSuspendFor->aboutToShow();
    EXPECT_TRUE(main.a.mmSuspendItems[0]->isChecked()) << "still running";
    // Moving the end one day into the past makes the suspension already expired, so the next
    // refresh drops the check.
    engine.profile.JunkSuspend = before - 1.0;
    Q_EMIT main.mmSuspendFor->aboutToShow();
    EXPECT_FALSE(main.a.mmSuspendItems[0]->isChecked());

    // The download bar takes status panel 1 while mail arrives.
    main.setProgress(3, 10);
    // progress() returns (position, maximum). Setting (0, 0) returns it to the idle state.
    EXPECT_EQ(main.progress(), std::make_pair(3, 10));
    main.setProgress(0, 0);
    EXPECT_EQ(main.progress(), std::make_pair(0, 0));
    main.close();
    // On failure, every logged prompt is printed to show what was raised.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
}

// One input dialog scenario. An expected value of nullopt means the dialog was cancelled.
struct InputCase {
    const char* what;
    bool masked;
    bool pressEnter; // else Escape
    std::optional<QString> expected;
};

TEST(InputDialog, EnterIsOkAndEscapeIsCancel) {
    const QList<InputCase> cases = {
        {"masked, Enter", true, true, QStringLiteral("typed text")},
        {"plain, Enter", false, true, QStringLiteral("typed text")},
        {"Escape", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh dialog, so typed text and echo mode cannot carry over from the
        // previous case.
        TfmInput dialog;
        QLineEdit::EchoMode seenMode = QLineEdit::Normal;
        QString seenStart;
        // A zero-delay single shot is queued and only runs once execute() enters its modal loop.
        // So it sees the dialog's starting state, types into it, and the final key ends the loop.
        QTimer::singleShot(0, &dialog, [&] {
            seenMode = dialog.eInput->echoMode();
            seenStart = dialog.eInput->text();
            QTest::keyClicks(dialog.eInput, QStringLiteral("typed text"));
            QTest::keyClick(dialog.eInput, c.pressEnter ? Qt::Key_Return : Qt::Key_Escape);
        });
        const auto result = dialog.execute(QStringLiteral("Password"),
                                           QStringLiteral("Please enter your password"), c.masked);
        EXPECT_EQ(result, c.expected) << c.what;
        // The echo mode seen while the dialog was open must match the masked flag: Password when
        // masked, Normal otherwise.
        EXPECT_EQ(seenMode, c.masked ? QLineEdit::Password : QLineEdit::Normal) << c.what;
        EXPECT_TRUE(seenStart.isEmpty());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Password"));
        EXPECT_EQ(dialog.lInput->text(), QStringLiteral("Please enter your password"));
        // After execute() returns, the field is empty even when Enter accepted the text.
        EXPECT_TRUE(dialog.eInput->text().isEmpty()) << "nothing typed stays in the dialog";
    }
}
