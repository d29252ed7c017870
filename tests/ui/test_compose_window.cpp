// The compose window on the real main window: writing and sending to the
// harness's SMTP server, drafts and templates kept and reopened, replies,
// forwards and redirects prefilled from a stored message, and closing.

#include "harness/TestServers.h"
#include "mailbox/MessageListModel.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/AddressBook.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "store/Profile.h"
#include "support/ModalAnswer.h"
#include "ui/AddressCompleter.h"
#include "ui/BookTree.h"
#include "ui/ComposeEditor.h"
#include "ui/ContactsPane.h"
#include "ui/MessageListView.h"
#include "ui/TfmAddContacts.h"
#include "ui/TfmCompose.h"
#include "ui/TfmMain.h"

#include "support/MailKitOnMainThread.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/StartedMainWindow.h"
#include "support/StoredMessage.h"
#include "support/StrictMessageCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// This login is registered on the test server once per suite and written into the seeded account.
// The password is stored scrambled, so sending must unscramble it to log in.
const QString kUser = QStringLiteral("pat-smtp");
const QString kPassword = QStringLiteral("Compose-Pass1");

// One set of servers is started for the whole suite. Each test gets its own folder, prompts,
// engine and window, and these are destroyed in reverse order: window, engine, prompts, folder.
struct ComposeWindow : ::testing::Test {
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startSmtp();
        servers->addSmtpUser(kUser, kPassword);
        qm::test::setUpMailKitOnMainThread(servers->smtpPort());
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }

    inline static TestServers* servers = nullptr;
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<TfmMain> main;
    // The server keeps what it received across tests, so each test looks only at the messages
    // after this count.
    qsizetype before = 0;

    void SetUp() override { before = servers->smtpReceived().size(); }

    // Every message the window sent is read by the strict parser too.
    void TearDown() override {
        QList<qm::test::CheckedMessage> sent;
        for (const auto& m : servers->smtpReceived().mid(before)) {
            sent << qm::test::CheckedMessage{m.data, m.smtpUtf8};
        }
        const QStringList faults = qm::test::strictMessageFaults(sent);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        // The modified flag is cleared so closing does not ask "Exit anyway?" with no scripted
        // answer queued. main is null when a test never started the window.
        if (main) {
            main->composeWindow()->composer().state.ComposeModified = false;
            main->close();
        }
    }

    // The profile with an account sending through the test server, and
    // messages stored before the program starts.
    void seed(const QList<std::pair<QString, QByteArray>>& messages, bool account = true,
              bool askForSentCopy = false) {
        // A separate engine with its own prompts writes the profile and messages, so its output
        // stays out of the test's log. It is destroyed when seed returns, before start() loads the
        // same folders.
        ScriptedPrompts quiet;
        Engine e(qm::test::profileFoldersIn(dir.path()), quiet);
        e.loadProfile();
        // Unless a test asks for them, sending neither asks about a Sent copy, adds addresses to
        // the junk list, checks mail afterwards, appends a signature nor checks spelling.
        e.profile.ConfirmSaveSent = askForSentCopy;
        e.profile.JunkAddSendTo = false;
        e.profile.CheckAfterSending = false;
        e.profile.CompSignature = false;
        e.profile.CompCheckSpelling = false;
        if (account) {
            TAccount& a = e.profile.Accounts.append();
            a.Account = QStringLiteral("Home");
            a.Name = QStringLiteral("Pat Doe");
            a.Address = QStringLiteral("pat@home.example");
            a.ServerType = QStringLiteral("POP3");
            a.SMTPServer = QStringLiteral("127.0.0.1");
            a.SMTPPort = servers->smtpPort();
            a.SMTPLogin = true;
            a.SMTPUserName = kUser;
            a.SMTPPassword = ScramblePassword(kPassword);
            a.Signature = QStringLiteral("-- Pat");
        }
        e.saveProfile();
        // The mailbox is loaded before storing, and the index is saved afterwards, so start()
        // finds the messages.
        e.LoadMailbox();
        for (const auto& [key, source] : messages) {
            qm::test::storeMessage(e, key, source, QStringLiteral("Home"));
        }
        e.SaveIndex();
    }
    // The engine under test uses the fixture's scripted prompts, so the tests can queue answers
    // and read its log.
    void start() {
        engine = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        main = qm::test::startMainWindow(*engine);
    }
    TfmCompose& compose() { return *main->composeWindow(); }
    // The click goes through the compose toolbar's button rather than the action, so the toolbar's
    // wiring is tested too.
    void click(QAction* action) {
        QToolBar* bar = compose().findChild<QToolBar*>(QStringLiteral("ToolBar"));
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    qsizetype recordIn(const QString& key) const {
        // The scan runs from the last record back, so the newest record whose F0 matches is found;
        // it returns -1 when there is none.
        for (qsizetype i = engine->mailbox.MailItems.size() - 1; i >= 0; --i) {
            if (engine->mailbox.MailItems[i].F0 == key) {
                return i;
            }
        }
        return -1;
    }
    MailMessage storedMessage(qsizetype record) const {
        const TMailMessageItem& r = engine->mailbox.MailItems[record];
        // The record's F15 and F10 locate its lines in the mail file, and those lines are parsed
        // into a message.
        return MailMessage::fromLines(ReadMessage(engine->mailFilePath(), r.F15, r.F10));
    }
    // Commands such as Edit Message act on the selected row, so the folder is opened and the row
    // whose subject column matches is selected. Without a match the test is failed but goes on.
    void showRecordOf(const QString& folder, const QString& subject) {
        main->folderChosen(folder);
        QAbstractItemModel* model = main->messageList()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, MessageListModel::gcSubject).data().toString() == subject) {
                main->messageList()->selectRow(row);
                return;
            }
        }
        ADD_FAILURE() << "no row " << subject.toStdString();
    }
};

// Every text part of a message, decoded.
QString textOf(const MailMessage& m) {
    QString all;
    // A lambda cannot name itself, so the recursion goes through a std::function. Each part's text
    // comes before its sub-parts', depth first, with nothing between them.
    std::function<void(const MailPart&)> walk = [&](const MailPart& part) {
        all += part.text;
        for (const MailPart& sub : part.subParts) {
            walk(sub);
        }
    };
    for (const MailPart& part : m.textParts()) {
        walk(part);
    }
    return all;
}

// Enter, move and drop are sent in the order a real drag produces them. sendEvent delivers them at
// once, so the attachments are in place when this returns, while data is still alive.
void dropFiles(QWidget* target, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}

// A plain text part to quote and a CSV attachment to forward. To lists the account's own address
// beside another one, so Reply To All can be checked to keep only the other.
const QByteArray kStored =
    "From: \"Cy Young\" <cy@example.org>\r\nTo: pat@home.example, ann@example.org\r\n"
    "Subject: Plans\r\nDate: Wed, 9 Dec 2026 09:00:00 +0000\r\nMessage-ID: <plans-1@example.org>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nShall we meet on Friday?\r\n"
    "--b\r\nContent-Type: text/csv; name=\"plan.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"plan.csv\"\r\n\r\na,b\r\n1,2\r\n--b--\r\n";

} // namespace

// Written with the keys, a file dropped on the text, an HTML body file, and
// Send: the server gets it from the account's address, and the window goes.
TEST_F(ComposeWindow, SendNowDeliversWhatWasWritten) {
    seed({});
    start();
    ASSERT_TRUE(main->compose(cmNew));
    ASSERT_TRUE(compose().isVisible());
    EXPECT_EQ(compose().fromField()->currentText(), QStringLiteral("Pat Doe <pat@home.example>"));
    EXPECT_FALSE(compose().isModified()) << "an untouched new message";
    QTest::keyClicks(compose().toField(), QStringLiteral("bob@example.org"));
    QTest::keyClicks(compose().subjectField(), QStringLiteral("Figures "));
    // A euro sign and a character outside the Basic Multilingual Plane are inserted directly; the
    // sent subject must decode to exactly the same text.
    compose().subjectField()->insert(QStringLiteral("\u20ac \U0001F600"));
    compose().body()->setFocus();
    QTest::keyClicks(compose().body(), QStringLiteral("Hello Bob,"));
    QTest::keyClick(compose().body(), Qt::Key_Return);
    QTest::keyClicks(compose().body(), QStringLiteral("the numbers are attached."));
    EXPECT_TRUE(compose().isModified());
    // Status field 0 shows the account the message is sent from.
    EXPECT_EQ(compose().statusText(0), QStringLiteral("Home"));

    const QString csv = dir.file(QStringLiteral("numbers.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x,y\n3,4\n");
    }
    // The drop goes to the viewport, which is the part of a text edit that receives drag events.
    dropFiles(compose().body()->viewport(), {csv});
    ASSERT_EQ(compose().attachments()->topLevelItemCount(), 1);
    EXPECT_EQ(compose().attachments()->topLevelItem(0)->text(0), QStringLiteral("numbers.csv"));
    EXPECT_FALSE(compose().body()->toPlainText().contains(QStringLiteral("numbers.csv")))
        << "a dropped file is attached, not pasted as its name";
    const QString html = dir.file(QStringLiteral("body.html"));
    {
        QFile f(html);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><p>Hello <b>Bob</b></p></body></html>");
    }
    // The HTML field takes a file path; the sent source must then carry a text/html part.
    compose().htmlField()->setText(html);

    click(compose().a.tbSend);
    // The test waits up to 10 s for the shared server's count to grow. On failure it prints the
    // prompts log to show what the program reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return servers->smtpReceived().size() > before; }, 10000))
        << prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(compose().isVisible());
    const auto mail = servers->smtpReceived().mid(before);
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0].mailFrom, QStringLiteral("pat@home.example"));
    EXPECT_EQ(mail[0].rcptTo, QStringList{QStringLiteral("bob@example.org")});
    const MailMessage sent = MailMessage::fromSource(mail[0].data);
    EXPECT_EQ(sent.Subject(), QStringLiteral("Figures \u20ac \U0001F600"));
    EXPECT_TRUE(sent.source().contains("numbers.csv"));
    EXPECT_TRUE(sent.source().contains("text/html"));
    EXPECT_TRUE(textOf(sent).contains(QStringLiteral("Hello Bob,\nthe numbers are attached.")))
        << textOf(sent).toStdString();
    EXPECT_GE(recordIn(keys::Sent), 0);
}

// Drafts and templates keep their placeholders and come back for editing;
// Send Later from the draft puts the expanded message in the Outbox.
TEST_F(ComposeWindow, DraftsAndTemplatesReopenWithTheirPlaceholders) {
    seed({});
    start();
    ASSERT_TRUE(main->compose(cmNew));
    compose().toField()->setText(QStringLiteral("Ann <ann@example.org>"));
    compose().subjectField()->setText(QStringLiteral("Hello"));
    // The placeholder is stored literally in the draft; only Send Later expands it.
    compose().body()->setMailText(QStringLiteral("Dear [!FIRSTNAME!],\r\nsee you."));
    click(compose().a.tbDraft);
    EXPECT_FALSE(compose().isVisible());
    const qsizetype draft = recordIn(keys::Draft);
    ASSERT_GE(draft, 0);
    EXPECT_TRUE(textOf(storedMessage(draft)).contains(
        QStringLiteral("[!FIRSTNAME!]")));

    showRecordOf(keys::Draft, QStringLiteral("Hello"));
    main->a.mmEditMessage->trigger();
    ASSERT_TRUE(compose().isVisible());
    // Edit Message on a selected draft reopens it in draft editing mode with its fields restored.
    EXPECT_EQ(compose().composer().state.ComposeMode, cmEditDraft);
    EXPECT_EQ(compose().toField()->text(), QStringLiteral("Ann <ann@example.org>"));
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Hello"));
    EXPECT_TRUE(compose().body()->toPlainText().contains(QStringLiteral("Dear [!FIRSTNAME!],")));

    compose().a.mmSendLater->trigger();
    EXPECT_FALSE(compose().isVisible());
    const qsizetype queued = recordIn(keys::Outbox);
    ASSERT_GE(queued, 0);
    const QString text = textOf(storedMessage(queued));
    EXPECT_FALSE(text.contains(QStringLiteral("[!"))) << text.toStdString();
    // The record index from before is read again, so the draft record is still there but its F0
    // now holds the purge key.
    EXPECT_EQ(engine->mailbox.MailItems[draft].F0, keys::Purge) << "the draft it came from goes";

    // A template through the menu, then reopened.
    ASSERT_TRUE(main->compose(cmNew));
    compose().toField()->setText(QStringLiteral("team@example.org"));
    compose().subjectField()->setText(QStringLiteral("Weekly"));
    // The body gets focus first, so the field chosen from the menu is inserted there.
    compose().body()->setFocus();
    compose().a.mmFields[0]->trigger(); // First Name
    compose().a.mmSaveTemplate->trigger();
    const qsizetype kept = recordIn(keys::Template);
    ASSERT_GE(kept, 0);
    showRecordOf(keys::Template, QStringLiteral("Weekly"));
    main->a.mmEditMessage->trigger();
    EXPECT_EQ(compose().composer().state.ComposeMode, cmEditTemplate);
    EXPECT_TRUE(compose().body()->toPlainText().contains(QStringLiteral("[!FIRSTNAME!]")));
}

// Reply, Reply To All, Forward and Redirect open filled from the shown
// message; a visible window keeps what it holds; closing a filled reply
// asks first.
TEST_F(ComposeWindow, RepliesForwardsAndRedirectsStartFromTheShownMessage) {
    seed({{keys::Inbox, kStored}});
    start();
    // At start-up the stored inbox message is already shown, and the reply commands work from it.
    ASSERT_TRUE(main->shownMessage());

    main->a.mmReply->trigger();
    ASSERT_TRUE(compose().isVisible());
    EXPECT_TRUE(compose().toField()->text().contains(QStringLiteral("cy@example.org")));
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Re: Plans"));
    const QString quoted = compose().body()->toPlainText();
    EXPECT_TRUE(quoted.contains(QStringLiteral("----- Original Message -----")));
    EXPECT_TRUE(quoted.contains(QStringLiteral("> Shall we meet on Friday?")));
    // A prefilled reply counts as modified even though nothing was typed, so closing it asks
    // first.
    EXPECT_TRUE(compose().isModified()) << "a filled reply would be lost by closing";

    // Reply again while it is open: the same text stays.
    compose().subjectField()->setText(QStringLiteral("Re: Plans (edited)"));
    // Forward while the window is open leaves its contents alone, so the edited subject is still
    // there.
    main->a.mmForward->trigger();
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Re: Plans (edited)"));

    // The scripted answers are used in order: No refuses the close and the window stays; the next
    // Yes lets it go.
    prompts.confirmations.push_back(false); // "Exit anyway?" No
    compose().close();
    EXPECT_TRUE(compose().isVisible());
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("confirm: Changes have not been saved. Exit anyway?"));
    prompts.confirmations.push_back(true);
    compose().close();
    EXPECT_FALSE(compose().isVisible());

    main->a.mmReplyAll->trigger();
    EXPECT_TRUE(compose().ccField()->text().contains(QStringLiteral("ann@example.org")));
    // Reply To All puts the other recipient in CC and leaves out the account's own address.
    EXPECT_FALSE(compose().ccField()->text().contains(QStringLiteral("pat@home.example")));
    prompts.confirmations.push_back(true);
    compose().close();

    main->a.mmForward->trigger();
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Fwd: Plans"));
    EXPECT_TRUE(compose().toField()->text().isEmpty());
    // Forward starts with an empty To, a "Fwd:" subject, and the original's attachment carried
    // over.
    ASSERT_EQ(compose().attachments()->topLevelItemCount(), 1);
    EXPECT_EQ(compose().attachments()->topLevelItem(0)->text(0), QStringLiteral("plan.csv"));
    prompts.confirmations.push_back(true);
    compose().close();

    main->a.mmRedirect->trigger();
    // Redirect sends as the original sender, with that sender as the only From choice and the
    // subject unchanged.
    ASSERT_EQ(compose().fromField()->count(), 1);
    EXPECT_TRUE(compose().fromField()->currentText().contains(QStringLiteral("cy@example.org")));
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Plans"));
    prompts.confirmations.push_back(true);
    compose().close();
}

// Without an account there is nothing to write from; with one, New asks
// before it throws away what was written, and the window's layout goes to
// the profile when it closes.
TEST_F(ComposeWindow, NoAccountNewMessageAndTheLayoutKept) {
    seed({}, false);
    start();
    // Without an account the window does not open and an error is reported. The main window is
    // then reset before start() replaces the engine, so no window outlives the engine it uses, and
    // a second seed adds the account to the saved profile.
    EXPECT_FALSE(main->compose(cmNew));
    EXPECT_EQ(prompts.log.last(), QStringLiteral("error: No email account available."));
    main->close();
    main.reset();

    seed({});
    start();
    ASSERT_TRUE(main->compose(cmNew));
    compose().subjectField()->setText(QStringLiteral("Draft text"));
    // New on a modified message asks first: No keeps the subject, Yes clears it.
    prompts.confirmations.push_back(false);
    click(compose().a.tbNew);
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Draft text"));
    prompts.confirmations.push_back(true);
    click(compose().a.tbNew);
    EXPECT_TRUE(compose().subjectField()->text().isEmpty());

    // Showing BCC is part of the layout. Closing writes it to the engine's profile and to the
    // profile file, which is read back fresh here.
    compose().a.mmBCC->trigger();
    EXPECT_TRUE(compose().bccField()->isVisibleTo(&compose()));
    compose().close();
    EXPECT_TRUE(engine->profile.CompBCC);
    TtwProfile saved;
    loadProfileFile(saved, dir.file(QStringLiteral("profile/default/profile.dat")));
    EXPECT_TRUE(saved.CompBCC);
}

// A mailto link handed over by a later start fills a new message: blind
// copies stay blind, files named by the link are not attached.
TEST_F(ComposeWindow, MailtoLinkFillsANewMessage) {
    seed({});
    start();
    // The switch is accepted in upper case, and the next test uses lower case. Percent-encoded
    // UTF-8 decodes to "Café", and %0D%0A becomes one line break. The attach parameter is ignored,
    // so no attachment appears and BCC stays out of CC.
    main->processCommandLine(QStringLiteral(
        "-COMPOSE mailto:ann@example.org?subject=Caf%C3%A9%20at%20noon&bcc=boss@example.org"
        "&attach=/etc/passwd&body=Line%20one%0D%0ALine%20two"));
    // The window is awaited instead of checked at once, since the request reaches it later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return compose().isVisible(); }, 5000));
    EXPECT_EQ(compose().toField()->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Caf\u00e9 at noon"));
    EXPECT_TRUE(compose().ccField()->text().isEmpty());
    EXPECT_EQ(compose().bccField()->text(), QStringLiteral("boss@example.org"));
    EXPECT_EQ(compose().body()->toPlainText(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(compose().attachments()->topLevelItemCount(), 0);

    // Without "-compose" nothing opens.
    compose().composer().state.ComposeModified = false;
    compose().close();
    // After start-up a command line is read at once; a request for a
    // message would reach the window through the event queue.
    QSignalSpy requests(&main->startup(), &Startup::composeRequested);
    // A bare mailto link without the switch emits no compose request, and after pending events run
    // the window is still closed.
    main->processCommandLine(QStringLiteral("mailto:eve@example.org"));
    EXPECT_TRUE(requests.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(compose().isVisible());

    // Tell A Friend starts a message with its subject and recommendation.
    main->a.trayTellAFriend->trigger();
    ASSERT_TRUE(compose().isVisible());
    EXPECT_TRUE(compose().toField()->text().isEmpty());
    EXPECT_EQ(compose().subjectField()->text(), QStringLiteral("Quillmar Email Software"));
    EXPECT_TRUE(compose().body()->toPlainText().startsWith(QStringLiteral("I use Quillmar")));
    compose().composer().state.ComposeModified = false;
    compose().close();
}

// A message started by a mailto link goes out with one click on Send, with
// the profile as it comes (asking whether to keep a copy in Sent): it
// leaves the Outbox and the window closes.
TEST_F(ComposeWindow, MailtoMessageGoesOutWithSend) {
    // The third argument keeps the Sent question on, so Send asks it and the queued Yes answers
    // it.
    seed({}, true, true);
    start();
    main->processCommandLine(
        QStringLiteral("-compose mailto:ann@example.org?cc=cy@example.org&bcc=boss@example.org"
                       "&subject=Lunch&body=See%20you%20at%20noon"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return compose().isVisible(); }, 5000));
    prompts.confirmations.push_back(true); // keep a copy in Sent
    click(compose().a.tbSend);
    ASSERT_TRUE(QTest::qWaitFor([&] { return servers->smtpReceived().size() > before; }, 10000))
        << prompts.log.join(QLatin1Char('\n')).toStdString();
    const auto mail = servers->smtpReceived().mid(before);
    ASSERT_EQ(mail.size(), 1);
    // The envelope lists To, then CC, then BCC, so the blind copy is delivered even though it is
    // not in a header.
    EXPECT_EQ(mail[0].rcptTo,
              QStringList({QStringLiteral("ann@example.org"), QStringLiteral("cy@example.org"),
                           QStringLiteral("boss@example.org")}));
    EXPECT_FALSE(compose().isVisible());
    EXPECT_EQ(recordIn(keys::Outbox), -1) << "nothing left waiting";
    EXPECT_GE(recordIn(keys::Sent), 0);
}

// The body underlines a misspelt word beside its own highlighting, and a
// save that checks the spelling first goes on whatever the dialog's end.
TEST_F(ComposeWindow, SpellingInTheBodyAndBeforeSaving) {
    seed({});
    start();
    ASSERT_TRUE(main->compose(cmNew));
    ASSERT_NE(compose().spellChecker(), nullptr);
    compose().toField()->setText(QStringLiteral("bob@example.org"));
    compose().subjectField()->setText(QStringLiteral("Spelling"));
    compose().body()->setMailText(
        QStringLiteral("This sentense is wrong.\r\n> a quotd line stays green"));
    // Returns the layout format covering the column in that block, or a default format. Block 0
    // column 6 falls inside "sentense" (columns 5 to 12), column 1 inside "This", and block 1
    // column 4 inside "quotd".
    auto formatAt = [&](int block, int column) {
        const QTextBlock b = compose().body()->document()->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            if (column >= r.start && column < r.start + r.length) {
                return r.format;
            }
        }
        return QTextCharFormat();
    };
    // The underline is polled for up to 5 s, so the check passes once the highlighting has run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return formatAt(0, 6).underlineStyle() == QTextCharFormat::SpellCheckUnderline;
        },
        5000))
        << "\"sentense\" is underlined";
    EXPECT_NE(formatAt(0, 1).underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    EXPECT_NE(formatAt(1, 4).underlineStyle(), QTextCharFormat::SpellCheckUnderline)
        << "quoted lines are not checked";
    // The quoted line still carries a foreground color from the body's own highlighting, so the
    // spelling underline did not replace it.
    EXPECT_TRUE(formatAt(1, 4).foreground().color().isValid());

    // Send Later with the check on: the dialog comes, is cancelled, and the
    // message is stored all the same.
    engine->profile.CompCheckSpelling = true;
    bool dialogSeen = false;
    // The handler notes whether the next dialog is the spell check window and rejects it. Send
    // Later must still store the message in the Outbox.
    qm::test::answerNextModal<QDialog>([&](QDialog* dialog) {
        dialogSeen = dialog->objectName() == QStringLiteral("fmSpellCheck");
        dialog->reject();
    });
    compose().a.mmSendLater->trigger();
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(compose().isVisible());
    EXPECT_GE(recordIn(keys::Outbox), 0);
}

// The address book reaches the window: the contacts pane sends to a
// contact, the fields complete from the book, the picker adds to CC.
TEST_F(ComposeWindow, AddressBookFillsTheRecipients) {
    seed({});
    {
        ScriptedPrompts quiet;
        Engine e(qm::test::profileFoldersIn(dir.path()), quiet);
        e.loadProfile();
        TAddress& ann = e.contacts.Addresses.append();
        ann.E2 = QStringLiteral("Ann");
        ann.E4 = QStringLiteral("Ann Lee");
        ann.E6 = QStringLiteral("ann@example.org");
        e.SaveContacts();
    }
    start();
    ASSERT_TRUE(main->contactsPane()->isVisibleTo(main.get()));
    ASSERT_EQ(main->contactsPane()->grid()->model()->rowCount(), 1)
        << prompts.log.join(QLatin1Char('\n')).toStdString();
    main->contactsPane()->grid()->setCurrentItem(main->contactsPane()->grid()->topLevelItem(0));
    // The spy shows the request went out through the pane's signal, and the window opening proves
    // the main window is connected to it.
    QSignalSpy asked(main->contactsPane(), &ContactsPane::sendMessageTo);
    main->contactsPane()->sendToCurrent();
    ASSERT_EQ(asked.count(), 1);
    ASSERT_TRUE(compose().isVisible()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(compose().toField()->text().contains(QStringLiteral("Ann Lee")));
    // The To field carries a completer child, so typing completes from the book.
    EXPECT_NE(compose().toField()->findChild<AddressCompleter*>(), nullptr);

    // The picker selects every contact, adds them to CC with its button and is accepted, so the
    // name ends up in the CC field.
    qm::test::answerNextModal<TfmAddContacts>([&](TfmAddContacts* picker) {
        picker->grid()->selectAll();
        QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("btnAddCC")),
                          Qt::LeftButton);
        picker->accept();
    });
    compose().a.mmAddressBook->trigger();
    EXPECT_TRUE(compose().ccField()->text().contains(QStringLiteral("Ann Lee")));
    compose().composer().state.ComposeModified = false;
}

// The toolbar's signature, priority and receipt go into the stored message.
TEST_F(ComposeWindow, SignaturePriorityAndReceiptFromTheToolbar) {
    seed({});
    start();
    ASSERT_TRUE(main->compose(cmNew));
    compose().toField()->setText(QStringLiteral("bob@example.org"));
    compose().subjectField()->setText(QStringLiteral("Urgent"));
    compose().body()->setMailText(QStringLiteral("Please call me."));
    // The cursor is moved to the end, so the signature is added after the text on a line of its
    // own.
    QTextCursor end = compose().body()->textCursor();
    end.movePosition(QTextCursor::End);
    compose().body()->setTextCursor(end);
    click(compose().a.tbSign);
    EXPECT_TRUE(compose().body()->toPlainText().contains(QStringLiteral("\n-- Pat")));
    // The popup's priority item also checks the menu's item, so the two menus agree.
    compose().a.puPriorityHigh->trigger();
    EXPECT_TRUE(compose().a.mmPriorityHigh->isChecked()) << "both menus show the priority";
    click(compose().a.tbReceipt);
    EXPECT_TRUE(compose().a.mmReturnReceipt->isChecked());
    compose().a.mmSendLater->trigger();
    const qsizetype queued = recordIn(keys::Outbox);
    ASSERT_GE(queued, 0);
    const MailMessage stored = storedMessage(queued);
    EXPECT_EQ(stored.Priority(), MailPriority::High);
    EXPECT_FALSE(stored.ReadReceiptTo().isEmpty());
    EXPECT_TRUE(textOf(stored).contains(QStringLiteral("-- Pat")));
    // The index record is checked as well as the stored headers.
    EXPECT_EQ(engine->mailbox.MailItems[queued].F3, 2);
}
