// The main window over a real mailbox: the list, the preview, the commands
// on messages, the tree, the status and tray texts, search and printing,
// driven with real clicks and keys under a real event loop.

#include "mailbox/MessageListModel.h"
#include "permissions/Classifier.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "store/PasswordDigest.h"
#include "ui/FolderTreeView.h"
#include "ui/MessageListView.h"
#include "ui/PreviewPane.h"
#include "ui/PreviewText.h"
#include "ui/RemoteContentBar.h"
#include "ui/TfmCompose.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"
#include "ui/TfmNote.h"
#include "ui/TfmScreener.h"
#include "ui/TfmSettings.h"
#include "ui/TrayIcon.h"
#include "ui/WidgetPrompts.h"

#include "support/CountingHttpServer.h"
#include "support/ModalAnswer.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/StoredMessage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

QByteArray mail(const char* from, const char* subject, const char* date, const char* body) {
    return QByteArray("From: ") + from + "\r\nTo: pat@home.example\r\nSubject: " + subject +
           "\r\nDate: " + date +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
           "charset=utf-8\r\n\r\n" +
           body + "\r\n";
}

// Each test gets its own temporary folder; engine and window are rebuilt by start(), while
// `prompts` lives as long as the fixture, so queued answers and its log span restarts.
struct MailWindow : ::testing::Test {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;
    // Declared after `engine`, so it is destroyed first and the window never outlives the engine
    // it was built on.
    std::unique_ptr<TfmMain> main;

    // Stores messages in the mailbox before the program starts.
    void seed(const QList<std::pair<QString, QByteArray>>& messages) {
        // A separate engine with its own quiet prompts stores the messages and is gone before
        // start() builds the engine under test.
        ScriptedPrompts quiet;
        Engine e(qm::test::profileFoldersIn(dir.path()), quiet);
        e.loadProfile();
        e.LoadMailbox();
        for (const auto& [key, source] : messages) {
            qm::test::storeMessage(e, key, source);
        }
        // SaveIndex writes the index before this engine goes away, which is how the engine built
        // by start() finds the stored messages.
        e.SaveIndex();
    }
    // Changes profile.dat on disk by load, change and save; every test here calls it before
    // start(), so the engine reads the changed file.
    void profile(const std::function<void(TtwProfile&)>& change) {
        const QString path = dir.file(QStringLiteral("profile/default/profile.dat"));
        TtwProfile p;
        loadProfileFile(p, path);
        change(p);
        saveProfileFile(p, path);
    }
    // An account to write from, so that the compose window opens.
    void addAccount() {
        profile([](TtwProfile& p) {
            TAccount& account = p.Accounts.append();
            account.Account = QStringLiteral("Home");
            account.Name = QStringLiteral("Pat");
            account.Address = QStringLiteral("pat@home.example");
        });
    }
    // The old window is destroyed before a new engine replaces the one it uses; the wait of up to
    // 10 s lets the window finish its second start-up stage before a test acts on it.
    void start() {
        main.reset();
        engine = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        main = std::make_unique<TfmMain>(*engine);
        ASSERT_FALSE(main->startupFailed());
        QSignalSpy secondStage(main.get(), &TfmMain::secondStageDone);
        ASSERT_TRUE(secondStage.wait(10000));
    }
    // Closing first writes the window's state, as the layout test reads profile.dat right after
    // close(); start() then reloads everything from disk.
    void restart() {
        main->close();
        start();
    }
    MessageListView& list() { return *main->messageList(); }
    int rows() { return list().model()->rowCount(); }
    QString subjectOfRow(int row) {
        return list().model()->index(row, MessageListModel::gcSubject).data().toString();
    }
    QString shownSubject() {
        // Empty when no message is shown.
        return main->shownMessage() ? main->shownMessage()->message.Subject() : QString();
    }
    // Clicks the centre of the row's Subject cell in viewport coordinates; Ctrl as a modifier adds
    // the row to the selection.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        const QRect r = list().visualRect(list().model()->index(row, MessageListModel::gcSubject));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, r.center());
    }
    // Opens the folder `key` by a click in the folder tree.
    void clickFolder(const QString& key) {
        FolderTreeView* tree = main->folderTree();
        // Folders are found by the key under Qt::UserRole + 1, exactly and recursively since
        // folders nest, and at most one hit is asked for.
        const QModelIndexList found =
            tree->model()->match(tree->model()->index(0, 0), Qt::UserRole + 1, key, 1,
                                 Qt::MatchExactly | Qt::MatchRecursive);
        // A failed ASSERT ends only this helper; callers that must stop wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(found.size(), 1);
        // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on
        // it.
        tree->scrollTo(found[0]);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualRect(found[0]).center());
    }
    // Records are indexed in seeding order: with kThree, Beta is 0, Alpha 1, Gamma 2 and the Junk
    // message Offer 3.
    const TMailMessageItem& record(qsizetype i) { return engine->mailbox.MailItems[i]; }
};

// Subject order (Alpha, Beta, Gamma) differs from date order (Beta, Alpha, Gamma), so a sort by
// subject and one by date give different top rows.
const QList<std::pair<QString, QByteArray>> kThree = {
    {keys::Inbox, mail("Ann <ann@example.org>", "Beta", "Mon, 7 Dec 2026 09:00:00 +0000", "b")},
    {keys::Inbox, mail("Bob <bob@example.org>", "Alpha", "Tue, 8 Dec 2026 09:00:00 +0000", "a")},
    {keys::Inbox, mail("Cy <cy@example.org>", "Gamma", "Wed, 9 Dec 2026 09:00:00 +0000", "c")},
    {keys::Junk, mail("Eve <eve@evil.example>", "Offer", "Wed, 9 Dec 2026 10:00:00 +0000", "x")},
};

TEST_F(MailWindow, ListPreviewAndSortingByMouseAndKeys) {
    seed(kThree);
    start();
    ASSERT_EQ(rows(), 3);
    // Newest first (the profile's date sort, descending), and it is shown.
    EXPECT_EQ(subjectOfRow(0), QStringLiteral("Gamma"));
    // The top row is shown without a click.
    EXPECT_EQ(shownSubject(), QStringLiteral("Gamma"));
    EXPECT_EQ(main->preview()->header()->sender(), QStringLiteral("Cy"));
    EXPECT_TRUE(main->preview()->textView()->toPlainText().contains(QLatin1Char('c')));

    // In date-descending order row 2 is Beta, the oldest; Up then moves to row 1, Alpha.
    clickRow(2);
    EXPECT_EQ(shownSubject(), QStringLiteral("Beta"));
    QTest::keyClick(list().viewport(), Qt::Key_Up);
    EXPECT_EQ(shownSubject(), QStringLiteral("Alpha"));

    // A click on the Subject header sorts ascending and shows the new top row.
    QHeaderView* header = list().header();
    // The header's viewport x of the Subject section: its left edge plus half its width.
    const int x = header->sectionViewportPosition(MessageListModel::gcSubject) +
                  header->sectionSize(MessageListModel::gcSubject) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(subjectOfRow(0), QStringLiteral("Alpha"));
    EXPECT_EQ(shownSubject(), QStringLiteral("Alpha"));
    // The model's own sort state is checked too, not only the order of the rows.
    EXPECT_EQ(list().messages()->sortColumn(), int(MessageListModel::gcSubject));
    EXPECT_EQ(list().messages()->sortKind(), MessageListModel::Ascending);

    // The folder tree: the junk folder, by a click.
    ASSERT_NO_FATAL_FAILURE(clickFolder(keys::Junk));
    EXPECT_EQ(engine->CurrentFolder, keys::Junk);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(shownSubject(), QStringLiteral("Offer"));
    // Switching folder also updates the window title.
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Quillmar - ")));
}

// With MarkRead off, showing a row leaves its read state alone, so only the Mark Read command
// changes it.
TEST_F(MailWindow, ReadStateFlagsLabelsAndNotesSurviveARestart) {
    seed(kThree);
    profile([](TtwProfile& p) { p.MarkRead = false; });
    start();
    clickRow(0);                      // Gamma, record 2
    clickRow(1, Qt::ControlModifier); // and Alpha, record 1
    // Each command acts on both selected rows, Gamma and Alpha.
    main->a.mmMarkRead->trigger();
    main->a.mmFlag->trigger();
    main->a.mmLabels[2]->trigger();
    // The handler is registered before the trigger because the note dialog runs modally and blocks
    // until answered.
    qm::test::answerNextModal<TfmNote>([](TfmNote* note) {
        note->editor()->setPlainText(QStringLiteral("Call Cy back \u263A"));
        QTest::keyClick(note->editor(), Qt::Key_Return); // Enter confirms
    });
    main->a.mmNoteEdit->trigger(); // the focused row: Alpha
    // A restart reloads the records from disk, so the checks below read what was saved, not what
    // was in memory.
    restart();
    // Records 2 and 1 were selected and record 0 was not.
    EXPECT_TRUE(record(2).F1);
    EXPECT_TRUE(record(1).F1);
    EXPECT_FALSE(record(0).F1);
    EXPECT_TRUE(record(2).F5);
    EXPECT_EQ(record(1).F13, 3);
    EXPECT_EQ(record(1).F14, QStringLiteral("Call Cy back \u263A"));
    EXPECT_TRUE(record(2).F14.isEmpty());
}

// Short, spaced layout strings must be read and written back complete and without spaces.
TEST_F(MailWindow, LayoutStringsRoundTripThroughTheProfile) {
    seed(kThree);
    profile([](TtwProfile& p) {
        p.GridShow = QStringLiteral(" 1, 1 ,0"); // fewer entries, spaces; Attachment hidden
        p.GridSizes = QStringLiteral("24,11,15,16,90");
        p.GridOrder = QStringLiteral("0,1,2,3,5,4"); // From before Account
        p.GridSortCol = 7;
        p.GridSortKind = 0;
    });
    start();
    EXPECT_TRUE(list().header()->isSectionHidden(MessageListModel::gcAttachment));
    EXPECT_FALSE(list().header()->isSectionHidden(MessageListModel::gcPriority));
    // The swapped pair "5,4" in GridOrder puts From at visual position 4.
    EXPECT_EQ(list().header()->visualIndex(MessageListModel::gcFrom), 4);
    // The sort column and kind from the profile apply at start: Alpha on top, where the default
    // date sort puts Gamma there.
    EXPECT_EQ(subjectOfRow(0), QStringLiteral("Alpha"));
    // Closing writes the layout back to profile.dat, read below.
    main->close();
    TtwProfile saved;
    loadProfileFile(saved, dir.file(QStringLiteral("profile/default/profile.dat")));
    // The three given entries are kept and the list is filled out to twelve columns; GridOrder and
    // GridSizes are filled out the same way after their given entries.
    EXPECT_EQ(saved.GridShow, QStringLiteral("1,1,0,1,1,1,0,1,1,1,0,1"));
    EXPECT_EQ(saved.GridOrder, QStringLiteral("0,1,2,3,5,4,6,7,8,9,10,11"));
    EXPECT_EQ(saved.GridSizes, QStringLiteral("24,11,15,16,90,57,100,88,50,68,40,41"));
    EXPECT_FALSE(saved.GridSizes.contains(QLatin1Char(' ')));
    EXPECT_EQ(saved.GridSortCol, 7);
    EXPECT_EQ(saved.GridSortKind, 0);
}

TEST_F(MailWindow, DroppingThreeRowsOnTrashAsksAndMovesThem) {
    seed(kThree);
    // ConfirmDelete is on, so the drop must ask; the single true queued below answers it.
    profile([](TtwProfile& p) { p.ConfirmDelete = true; });
    start();
    list().selectAllRows();
    ASSERT_EQ(list().selectedRecords().size(), 3);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The payload is built by hand: a qint32 count followed by that many qint64 record indexes,
    // here records 0, 1 and 2.
    out << qint32(3) << qint64(0) << qint64(1) << qint64(2);
    QMimeData data;
    data.setData(QString::fromLatin1(kRecordsMimeType), bytes);
    FolderTreeView* tree = main->folderTree();
    const QModelIndexList trash =
        tree->model()->match(tree->model()->index(0, 0), Qt::UserRole + 1, keys::Trash, 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(trash.size(), 1);
    tree->scrollTo(trash[0]);
    const QPoint at = tree->visualRect(trash[0]).center();
    prompts.confirmations.push_back(true);
    // Enter, move and drop are sent in the order a real drag delivers them, all at the centre of
    // the Trash item.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &drop);
    ASSERT_FALSE(prompts.log.isEmpty());
    // The last logged prompt shows the drop asked before moving.
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("confirm: ")));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record(i).F0, keys::Trash);
    }
    // All three rows left the shown folder, so the list is empty.
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(engine->CurrentFolder, keys::Inbox); // the tree went back to the inbox
}

TEST_F(MailWindow, PrivateViewWantsThePassword) {
    seed(
        {{keys::Private, mail("me@home.example", "Diary", "Mon, 7 Dec 2026 09:00:00 +0000", "d")}});
    // The profile holds a digest of "sesame", so opening the private view asks for the password.
    profile([](TtwProfile& p) { p.Password = PasswordDigest(QStringLiteral("sesame")); });
    start();
    // The answer is queued before Ctrl+P, which reads it from `prompts`.
    prompts.inputs.push_back(QStringLiteral("wrong"));
    QTest::keyClick(&list(), Qt::Key_P, Qt::ControlModifier);
    // A wrong password leaves the current folder unchanged and reports an error.
    EXPECT_EQ(engine->CurrentFolder, keys::Inbox);
    EXPECT_EQ(prompts.log.last(), QStringLiteral("error: Password is not valid."));
    prompts.inputs.push_back(QStringLiteral("sesame"));
    QTest::keyClick(&list(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(engine->CurrentFolder, keys::Private);
    EXPECT_EQ(shownSubject(), QStringLiteral("Diary"));
}

TEST_F(MailWindow, PrivateViewWithoutPrivateMailSaysSo) {
    seed(kThree);
    start();
    // Without a password no question is asked: the log holds exactly one information entry.
    QTest::keyClick(&list(), Qt::Key_P, Qt::ControlModifier); // no password: no question
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("information: You have no private messages.")});
    EXPECT_EQ(rows(), 0);
}

TEST_F(MailWindow, StatusAndTrayTexts) {
    seed(kThree);
    // With MarkRead off, the three inbox messages stay unread through start-up.
    profile([](TtwProfile& p) { p.MarkRead = false; });
    start();
    main->UpdateStatus();
    // The first number follows the unread messages (3, then 0 after Mark All Read), the second the
    // messages in the folder; Total also counts the Junk message.
    EXPECT_EQ(main->statusText(4), QStringLiteral("Current: 3, 3"));
    EXPECT_EQ(main->statusText(5), QStringLiteral("Total: 4, 4"));
    EXPECT_EQ(main->statusText(0), QString()); // nothing reported yet
    // The new-mail count is set directly, as a mail check would leave it; UpdateStatus and
    // UpdateTray must run before the texts change.
    engine->NewInboxCount = 2;
    main->UpdateStatus();
    main->UpdateTray();
    EXPECT_EQ(main->statusText(0), QStringLiteral("You have 2 new messages"));
    EXPECT_EQ(main->tray()->hint(),
              QStringLiteral("You have 2 new messages and\n3 unread message(s) in your Inbox."));
    main->a.mmMarkAllRead->trigger();
    // Mark All Read also turns the new-mail text back to "No new messages".
    EXPECT_EQ(main->statusText(0), QStringLiteral("No new messages"));
    EXPECT_EQ(main->statusText(4), QStringLiteral("Current: 0, 3"));
}

// The Screener by keys alone: its entry counts the senders waiting; A, D,
// B and Delete act on the selected senders; Ctrl+Z undoes the last of them.
TEST_F(MailWindow, ScreenerDecidesAboutSendersByKeysAndUndoes) {
    // Zed's two Junk messages and Gil's one join Eve's, so three senders wait: Eve (record 3), Zed
    // (records 4 and 5) and Gil (record 6).
    QList<std::pair<QString, QByteArray>> messages = kThree;
    messages << std::pair{keys::Junk, mail("Zed <zed@work.example>", "Quote",
                                           "Thu, 10 Dec 2026 09:00:00 +0000", "z")}
             << std::pair{keys::Junk, mail("Zed <zed@work.example>", "Quote 2",
                                           "Fri, 11 Dec 2026 09:00:00 +0000", "z")}
             << std::pair{keys::Junk, mail("Gil <gil@gmail.com>", "Hi",
                                           "Fri, 11 Dec 2026 10:00:00 +0000", "g")};
    seed(messages);
    start();
    QToolButton* entry = main->screenerEntry();
    // The entry's text is updated after start-up, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([entry] {
        return entry->text() == QStringLiteral("Screener (3)");
    })) << entry->text().toStdString();
    EXPECT_TRUE(entry->font().bold());

    entry->setFocus();
    // Space activates the focused tool button, opening the Screener without the mouse.
    QTest::keyClick(entry, Qt::Key_Space);
    TfmScreener* screener = main->screenerWindow();
    ASSERT_TRUE(screener && screener->isVisible());
    screener->activateWindow();
    // Keys go to the active window, so the test waits until the Screener has it.
    ASSERT_TRUE(QTest::qWaitFor([screener] { return screener->isActiveWindow(); }));
    QTreeView* senders = screener->list();
    senders->setFocus();
    ASSERT_EQ(senders->model()->rowCount(), 3);
    // Finds the row whose first column contains `address`, or -1 when none does.
    const auto rowOf = [&](const QString& address) {
        for (int row = 0; row < senders->model()->rowCount(); ++row) {
            if (senders->model()->index(row, 0).data().toString().contains(address)) {
                return row;
            }
        }
        return -1;
    };
    const auto select = [&](const QString& address) {
        const QModelIndex index = senders->model()->index(rowOf(address), 0);
        senders->setCurrentIndex(index);
    };
    const auto folderOf = [&](int i) { return record(i).F0; };
    // Keys as the desktop sends them, to the window with the focus.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (!screener->isActiveWindow()) {
            screener->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([screener] { return screener->isActiveWindow(); }));
        }
        senders->setFocus();
        QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
    };

    // A free-mail domain is never offered whole.
    select(QStringLiteral("gil@gmail.com"));
    EXPECT_EQ(screener->selectedAddresses(), QStringList{QStringLiteral("gil@gmail.com")});
    EXPECT_FALSE(screener->acceptDomainAction()->isEnabled());
    // The second column counts Gil's held messages: one.
    EXPECT_EQ(senders->model()->index(rowOf(QStringLiteral("gil@")), 1).data().toString(),
              QStringLiteral("1"));

    select(QStringLiteral("zed@work.example"));
    ASSERT_TRUE(screener->acceptDomainAction()->isEnabled());
    prompts.confirmations.push_back(true);
    // D accepts Zed's whole domain after the confirmation queued above; the question names
    // work.example, and both of Zed's messages go to the Inbox.
    press(Qt::Key_D);
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_TRUE(prompts.log.last().contains(QStringLiteral("work.example")))
        << prompts.log.last().toStdString();
    EXPECT_EQ(folderOf(4), keys::Inbox);
    EXPECT_EQ(folderOf(5), keys::Inbox);
    EXPECT_EQ(senders->model()->rowCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([entry] {
        return entry->text() == QStringLiteral("Screener (2)");
    })) << entry->text().toStdString();

    // Ctrl+Z puts both messages back in Junk and Zed back in the list; Undo is then disabled, so
    // it undoes only one step.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(folderOf(4), keys::Junk);
    EXPECT_EQ(folderOf(5), keys::Junk);
    EXPECT_EQ(senders->model()->rowCount(), 3);
    EXPECT_FALSE(screener->undoAction()->isEnabled()); // once

    // Two senders at once: Eve and Gil are put away for now.
    senders->clearSelection();
    select(QStringLiteral("eve@evil.example"));
    senders->selectionModel()->select(senders->model()->index(rowOf(QStringLiteral("gil@")), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Delete acts on both selected senders: Eve's record 3 and Gil's record 6 go to the Trash,
    // leaving only Zed.
    press(Qt::Key_Delete);
    EXPECT_EQ(folderOf(3), keys::Trash);
    EXPECT_EQ(folderOf(6), keys::Trash);
    ASSERT_EQ(senders->model()->rowCount(), 1);

    senders->setCurrentIndex(senders->model()->index(0, 0));
    // B blocks Zed and moves his message to the Trash; the Ctrl+Z below reverses both.
    press(Qt::Key_B);
    EXPECT_EQ(folderOf(4), keys::Trash);
    EXPECT_TRUE(IsBlacklisted(*engine, QStringLiteral("zed@work.example")));
    EXPECT_EQ(senders->model()->rowCount(), 0);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(IsBlacklisted(*engine, QStringLiteral("zed@work.example")));
    EXPECT_EQ(folderOf(4), keys::Junk);

    // The sender undone is the one selected again.
    EXPECT_EQ(screener->selectedAddresses(), QStringList{QStringLiteral("zed@work.example")});
    // A accepts Zed as a single address and moves his other message to the Inbox.
    press(Qt::Key_A);
    EXPECT_TRUE(IsAcceptedSender(*engine, QStringLiteral("zed@work.example")));
    EXPECT_EQ(folderOf(5), keys::Inbox);
}

// After a check that held new senders the status bar and the balloon say
// so, and a click on the balloon opens the Screener.
TEST_F(MailWindow, TheTrayTellsOfNewSendersAndItsBalloonOpensTheScreener) {
    seed(kThree);
    start();
    // The engine fields are set directly, as a check holding one new sender would leave them.
    engine->NewInboxCount = 0;
    engine->NewHeldSenders = {QStringLiteral("eve@evil.example")};
    engine->ScreenerNewsOwed = true;
    main->UpdateStatus();
    main->UpdateTray();
    const QString told =
        QStringLiteral("No new messages \u2014 1 new sender waiting in the Screener");
    EXPECT_EQ(main->statusText(0), told);
    EXPECT_TRUE(main->tray()->lastBalloon().startsWith(told));
    // UpdateTray clears the flag, so the balloon is not shown again on the next update.
    EXPECT_FALSE(engine->ScreenerNewsOwed); // told once

    // Emitting the signal runs the same slot a click on the balloon would.
    Q_EMIT main->tray()->balloonClicked();
    ASSERT_TRUE(main->screenerWindow() && main->screenerWindow()->isVisible());
    EXPECT_EQ(main->screenerWindow()->list()->model()->rowCount(), 1);
    // Opening the Screener drops the new-sender note from the status text.
    EXPECT_EQ(main->statusText(0), QStringLiteral("No new messages"));
}

// The sender's name above the preview is a link that writes to him; "Send
// New Message To..." and "Copy Address" give the same clean recipient, the
// name with a comma quoted.
TEST_F(MailWindow, TheSenderLinkWritesToACleanRecipient) {
    // The display name contains a comma, so the recipient must keep its quotes; unquoted, the
    // comma would split it into two addresses.
    seed({{keys::Inbox, mail("\"Doe, John\" <john@example.org>", "Figures",
                             "Mon, 7 Dec 2026 09:00:00 +0000", "x")}});
    // Needed so the link can open a compose window.
    addAccount();
    start();
    const QString recipient = QStringLiteral("\"Doe, John\" <john@example.org>");
    auto* link = main->preview()->header()->findChild<QLabel*>(QStringLiteral("plFrom"));
    ASSERT_TRUE(link);
    ASSERT_FALSE(link->text().isEmpty());
    // A click on the link's text, where the name is drawn.
    QTest::mouseClick(link, Qt::LeftButton, {},
                      QPoint(link->contentsRect().left() + 6, link->contentsRect().center().y()));
    // The compose window opens asynchronously after the click, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return main->composeWindow() && main->composeWindow()->isVisible(); }));
    EXPECT_EQ(main->composeWindow()->toField()->text(), recipient);
    // Cleared so the window closes without asking about an unsaved message.
    main->composeWindow()->composer().state.ComposeModified = false;
    main->composeWindow()->close();

    // The pop-up command must give the same quoted recipient on the clipboard.
    main->a.puCopyAddress->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), recipient);
}

// "Minimize on startup" without "Show tray icon always": the program is
// still there to come back to, minimised to the tray or to the task bar.
TEST_F(MailWindow, StartingMinimisedLeavesAWayBack) {
    seed(kThree);
    profile([](TtwProfile& p) {
        p.TrayStartMin = true;
        p.TrayAlways = false;
    });
    start();
    // Either way there is a way back: a tray icon where a system tray exists, otherwise a
    // minimised but visible window.
    if (TrayIcon::available()) {
        EXPECT_TRUE(main->tray()->isShown());
        EXPECT_FALSE(main->isVisible());
    } else {
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(main->isMinimized());
    }
}

// The folder pop-up offers what the folder it opened on can do.
TEST_F(MailWindow, FolderPopupOffersWhatTheFolderCanDo) {
    seed(kThree);
    start();
    // The expected state of each folder pop-up command, one row per folder.
    struct Case {
        QString key;
        bool compact, deleteContents, emptyTrash, deleteFolder;
    };
    for (const Case& c : {Case{keys::Mailbox, true, false, false, false},
                          Case{keys::Trash, false, false, true, false},
                          Case{keys::Inbox, false, true, false, false}}) {
        SCOPED_TRACE(c.key.toStdString());
        // SCOPED_TRACE names the folder in any failure from here on in the loop.
        clickFolder(c.key);
        // Emitting aboutToShow runs the menu's update of its items without opening the menu.
        Q_EMIT main->mailBoxPopup->aboutToShow();
        EXPECT_EQ(main->a.puCompact->isVisible(), c.compact);
        EXPECT_EQ(main->a.puDeleteContents->isVisible(), c.deleteContents);
        EXPECT_EQ(main->a.puEmptyTrash->isVisible(), c.emptyTrash);
        // All three folders are special, so Delete Folder stays disabled for each.
        EXPECT_EQ(main->a.puDeleteFolder->isEnabled(), c.deleteFolder) << "a special folder";
        EXPECT_TRUE(main->a.puRenameFolder->isVisible());
    }
}

// Commands on a message are offered only while a row has the focus, keys
// included; Edit Message only where messages are edited.
TEST_F(MailWindow, MessageCommandsFollowTheFocusedRow) {
    seed(kThree);
    start();
    ASSERT_GT(rows(), 0);
    for (QAction* command : {main->a.mmReply, main->a.mmReplyAll, main->a.mmForward,
                             main->a.mmRedirect, main->a.mmOpenMessage}) {
        EXPECT_TRUE(command->isEnabled()) << command->objectName().toStdString();
    }
    // Edit Message is hidden in the Inbox.
    EXPECT_FALSE(main->a.mmEditMessage->isVisible());

    // The Saved folder is empty, so no row has the focus.
    clickFolder(keys::Saved); // empty
    ASSERT_EQ(rows(), 0);
    for (QAction* command : {main->a.mmReply, main->a.mmReplyAll, main->a.mmForward,
                             main->a.mmRedirect, main->a.mmOpenMessage, main->a.puReplyAll}) {
        EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    }
    // The key shortcut is blocked too: no compose window opens.
    QTest::keyClick(&list(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(main->composeWindow() && main->composeWindow()->isVisible());

    // Edit Message is shown in the Draft folder only, and hidden again on return to the Inbox.
    clickFolder(keys::Draft);
    EXPECT_TRUE(main->a.mmEditMessage->isVisible());
    clickFolder(keys::Inbox);
    EXPECT_FALSE(main->a.mmEditMessage->isVisible());
    EXPECT_TRUE(main->a.mmReply->isEnabled());
}

// Tools > Options of the compose window opens the settings where its
// editor's font and colour are chosen.
TEST_F(MailWindow, ComposeOptionsOpenTheAppearancePage) {
    seed(kThree);
    addAccount();
    start();
    ASSERT_TRUE(main->compose(cmNew));
    auto* options = main->composeWindow()->findChild<QAction*>(QStringLiteral("mmOptions"));
    ASSERT_TRUE(options);
    // Starts at -1 so a settings dialog that never opens fails the check.
    int page = -1;
    qm::test::answerNextModal<TfmSettings>([&page](TfmSettings* settings) {
        page = settings->tabs->currentIndex();
        // Reject closes the dialog without saving anything.
        settings->reject();
    });
    options->trigger();
    EXPECT_EQ(page, int(TfmSettings::Appearance));
    main->composeWindow()->composer().state.ComposeModified = false;
    main->composeWindow()->close();
}

// A second start comes to the message being written, not only to the main
// window.
TEST_F(MailWindow, SecondStartBringsTheComposeWindowForward) {
    seed(kThree);
    addAccount();
    start();
    ASSERT_TRUE(main->compose(cmNew));
    TfmCompose* compose = main->composeWindow();
    // The compose window is minimised and the main window active; bringToFront must restore the
    // compose window and activate it.
    compose->showMinimized();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return main->isActiveWindow(); }));
    main->bringToFront();
    EXPECT_FALSE(compose->isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([compose] { return compose->isActiveWindow(); }));
    compose->composer().state.ComposeModified = false;
    compose->close();
}

TEST_F(MailWindow, SearchShowsWhatItFoundAndReportsTheCount) {
    seed(kThree);
    // SearchShow makes the search bar visible at start.
    profile([](TtwProfile& p) { p.SearchShow = true; });
    start();
    QLineEdit* editor = main->searchEditor();
    ASSERT_TRUE(editor->isVisible());
    // "alpha|gamma" finds Alpha and Gamma despite the case, so the text is searched as a
    // case-insensitive pattern with alternatives.
    QTest::keyClicks(editor, QStringLiteral("alpha|gamma"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(engine->CurrentFolder, keys::Inbox);
    EXPECT_EQ(prompts.log.last(), QStringLiteral("information: 2 message(s) found."));
    // With all folders searched, "offer" finds the Junk message.
    main->searchAllFolders()->setChecked(true);
    editor->setText(QStringLiteral("offer"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(rows(), 1);
    // An unbalanced parenthesis is reported as an error, and MailboxBusy is false afterwards.
    editor->setText(QStringLiteral("(unclosed"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("error: ")));
    EXPECT_FALSE(engine->MailboxBusy);
}

// The keyboard alone: Ctrl+F reaches the search bar from the list, the
// Delete key sends the shown message to the Trash.
TEST_F(MailWindow, KeyboardReachesSearchAndDelete) {
    seed(kThree);
    profile([](TtwProfile& p) { p.ConfirmDelete = false; });
    start();
    // The window must be active so the keys below reach the focus widget.
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    list().setFocus();
    ASSERT_EQ(shownSubject(), QStringLiteral("Gamma"));

    // Ctrl+F goes to whatever has the focus, here the list, as a real key would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(main->searchEditor()->isVisible());
    EXPECT_TRUE(main->searchEditor()->hasFocus());
    // In the search field Delete edits the text and deletes no mail.
    QTest::keyClicks(main->searchEditor(), QStringLiteral("ab"));
    QTest::keyClick(main->searchEditor(), Qt::Key_Home);
    QTest::keyClick(main->searchEditor(), Qt::Key_Delete);
    EXPECT_EQ(main->searchEditor()->text(), QStringLiteral("b"));
    EXPECT_EQ(rows(), 3);

    list().setFocus();
    // Delete on the list moves the shown Gamma (record 2) to the Trash and shows the next row,
    // Alpha.
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(record(2).F0, keys::Trash);
    EXPECT_EQ(shownSubject(), QStringLiteral("Alpha")) << "the next row is shown";
}

// Remote content loads only for an accepted sender's mail outside Junk: a
// stranger's picture and that of any message in Junk never reach the
// server (the preview refused them and offers them on its bar), until the
// user loads them once.
TEST_F(MailWindow, RemoteContentLoadsOnlyForAcceptedSendersOutsideJunk) {
    // The server records each path requested, and each message's picture has its own path, so
    // server.paths tells which pictures were fetched.
    qm::test::CountingServer server;
    const auto html = [&](const char* from, const char* subject, const char* date,
                          const char* picture) {
        return QByteArray("From: ") + from + "\r\nTo: pat@home.example\r\nSubject: " + subject +
               "\r\nDate: " + date +
               "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
               "<p>Hello</p><img src='" +
               server.url(QString::fromLatin1(picture)).toLatin1() + "'>\r\n";
    };
    // Ann is an accepted sender, Zed unknown, and Eve's message lies in Junk.
    seed({{keys::Inbox,
           html("Ann <ann@example.org>", "Known", "Mon, 7 Dec 2026 09:00:00 +0000", "/known.png")},
          {keys::Inbox, html("Zed <zed@stranger.example>", "Stranger",
                             "Tue, 8 Dec 2026 09:00:00 +0000", "/stranger.png")},
          {keys::Junk,
           html("Eve <eve@example.org>", "Held", "Wed, 9 Dec 2026 09:00:00 +0000", "/junk.png")}});
    {
        // Permissions are stored by a separate engine that is destroyed before start() reads them.
        ScriptedPrompts quiet;
        Engine e(qm::test::profileFoldersIn(dir.path()), quiet);
        e.LoadPermissions();
        e.AddPermission(ptAddress, QStringLiteral("ann@example.org"), false);
        e.AddPermission(ptAddress, QStringLiteral("eve@example.org"), true);
    }
    // Images are not blocked as a whole, so only the sender and folder decide whether a picture
    // loads; MarkRead off keeps read states fixed.
    profile([](TtwProfile& p) {
        p.MsgViewHTML = true;
        p.MsgBlockImages = false;
        p.MsgBlockScripts = true;
        p.MarkRead = false;
    });
    start();
    RemoteContentBar* bar = main->preview()->remoteBar();
    // Only the two Inbox messages are listed.
    ASSERT_EQ(rows(), 2);

    // Newest first: the stranger's message; its picture is refused.
    EXPECT_EQ(shownSubject(), QStringLiteral("Stranger"));
    // Loading is asynchronous, hence waits of up to 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 20000));
    clickRow(1);
    EXPECT_EQ(shownSubject(), QStringLiteral("Known"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.paths.contains(QStringLiteral("/known.png")); },
                                20000));
    EXPECT_FALSE(bar->isVisible());

    // In Junk even an accepted sender's picture stays on the server, until
    // the user loads it once.
    ASSERT_NO_FATAL_FAILURE(clickFolder(keys::Junk));
    EXPECT_EQ(shownSubject(), QStringLiteral("Held"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 20000));
    // Exactly Ann's picture was fetched; the Junk one was not requested.
    EXPECT_EQ(server.paths, QStringList{QStringLiteral("/known.png")});
    // Load Once fetches the Junk picture and hides the bar, while Zed's picture is still
    // unrequested.
    QTest::mouseClick(bar->loadOnceButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.paths.contains(QStringLiteral("/junk.png")); }, 20000));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(server.paths.contains(QStringLiteral("/stranger.png")));

    // "Always for this sender" asks, accepts the stranger and shows his
    // picture; from then on his mail loads it without the bar.
    ASSERT_NO_FATAL_FAILURE(clickFolder(keys::Inbox));
    clickRow(0);
    ASSERT_EQ(shownSubject(), QStringLiteral("Stranger"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 20000));
    // Exactly one true answer is queued, and the log is cleared so its first entry is this
    // button's question.
    prompts.confirmations = {true};
    prompts.log.clear();
    QTest::mouseClick(bar->alwaysButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.paths.contains(QStringLiteral("/stranger.png")); }, 20000));
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_EQ(prompts.log[0], QStringLiteral("confirm: Accept mail from zed@stranger.example and "
                                             "always load the remote content of its messages?"));
    // Reloaded from disk to show the acceptance was stored.
    engine->LoadPermissions();
    bool accepted = false;
    for (const TPermItem& item : engine->permissions.Items) {
        accepted = accepted || (item.T1 == ptAddress && item.D1 == QLatin1String("zed@stranger.example"));
    }
    EXPECT_TRUE(accepted);
}

// What a tool tip shows of `tip`: rich text as the engine renders it.
QString shownToolTip(const QString& tip) {
    // Qt shows a tool tip as rich text when mightBeRichText says so; plain text is returned as it
    // is.
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    // Rendering through a document gives the text a user sees, with tags taken as markup.
    document.setHtml(tip);
    return document.toPlainText();
}

// A subject, a sender or a server's words are text: markup in them is
// shown as written, in the header panel, its tool tips, the status bar and
// the program's message boxes.
TEST_F(MailWindow, MessageDataIsShownAsTextNeverAsMarkup) {
    // Tags and a local image path: rendered as rich text they would give big type and a picture
    // instead of this text.
    const QString hostile =
        QStringLiteral("<font size=7>Big</font><img src=/usr/share/pixmaps/x.png>");
    seed({{keys::Inbox, mail("Boss <boss@example.org>",
                             "<font size=7>Big</font><img src=/usr/share/pixmaps/x.png>",
                             "Mon, 7 Dec 2026 09:00:00 +0000", "text")}});
    start();
    ASSERT_EQ(shownSubject(), hostile);
    auto* subject = main->preview()->header()->findChild<QLabel*>(QStringLiteral("plSubject"));
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->textFormat(), Qt::PlainText);
    // The rendered tool tip equals the raw text, so the tags were escaped; passed as markup they
    // would be dropped in rendering.
    EXPECT_EQ(shownToolTip(subject->toolTip()), hostile);
    // Every label of the status bar must be plain text.
    for (QLabel* panel : main->statusBar()->findChildren<QLabel*>()) {
        EXPECT_EQ(panel->textFormat(), Qt::PlainText) << panel->objectName().toStdString();
    }

    TfmInput input;
    // These prompts show real message boxes; the handler registered below reads the box's format
    // and text and closes it.
    WidgetPrompts boxes(input);
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    qm::test::answerNextModal<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        text = box->text();
        box->accept();
    });
    boxes.error(hostile);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(text, hostile);
}

// "Selection" in the print dialog prints the text selected in the preview:
// one page of a message that fills several.
TEST_F(MailWindow, PrintsTheSelectionOnly) {
    QByteArray body;
    // 300 lines make a message of several pages.
    for (int i = 0; i < 300; ++i) {
        body += "Line " + QByteArray::number(i) + " of a long letter.\r\n";
    }
    seed({{keys::Inbox, mail("Ann <ann@example.org>", "Long", "Mon, 7 Dec 2026 09:00:00 +0000",
                             body.constData())}});
    start();
    // Prints to a PDF with the given range and counts the page objects in the file.
    const auto pages = [this](bool selection) {
        const QString pdf =
            dir.file(selection ? QStringLiteral("part.pdf") : QStringLiteral("all.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
        main->printShownAsText(&printer);
        // Page objects stand uncompressed in the file.
        return qm::test::readAll(pdf).count("/Type /Page\n");
    };
    PreviewText* text = main->preview()->textView();
    // find returns a cursor selecting the found text; made the preview's cursor it is the
    // selection to print, short enough for one page.
    QTextCursor cursor = text->document()->find(QStringLiteral("Line 2 of"));
    ASSERT_FALSE(cursor.isNull());
    text->setTextCursor(cursor);
    EXPECT_EQ(pages(true), 1);
    EXPECT_GT(pages(false), 1);
}

TEST_F(MailWindow, PrintsTheShownMessageToPdf) {
    seed(kThree);
    start();
    const QString pdf = dir.file(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    main->printShownAsText(&printer);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with "%PDF-"; the size check rules out an empty document.
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_GT(file.size(), 1000);
}

} // namespace
