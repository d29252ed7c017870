// The message view window over a real mailbox, following the main
// window's message, and its painted header panel.

#include "mailbox/MessageListModel.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "ui/HtmlPreview.h"
#include "ui/MessageListView.h"
#include "ui/PreviewText.h"
#include "ui/TfmMain.h"
#include "ui/TfmView.h"
#include "ui/TtwMailPanel.h"

#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/StartedMainWindow.h"
#include "support/StoredMessage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <memory>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// Builds a plain-text message source with CRLF line ends. `extra` is spliced in as raw header
// lines between To and Subject, so each extra header must end with its own CRLF, as the Cc and
// Reply-To pair below does.
QByteArray mail(const QByteArray& subject, const QByteArray& date, const QByteArray& extra,
                const QByteArray& body) {
    return "From: \"Cy Young\" <cy@example.org>\r\nTo: pat@home.example\r\n" + extra +
           "Subject: " + subject + "\r\nDate: " + date +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body +
           "\r\n";
}

// seed writes the profile and messages to the temp folder through a throwaway Engine; start then
// opens a second Engine on the same folder and starts the main window, so each test sees only what
// seeding saved. seed must run before start.
struct ViewWindow : ::testing::Test {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<TfmMain> main;

    // The profile is loaded, edited and saved before the mailbox loads. MarkRead off keeps the
    // preview from marking messages read, and ConfirmDelete off lets deletes go through without a
    // prompt. Seeding uses its own prompts so nothing lands in the fixture's prompt log.
    void seed(const QList<QByteArray>& sources, bool html = false) {
        ScriptedPrompts quiet;
        Engine e(qm::test::profileFoldersIn(dir.path()), quiet);
        e.loadProfile();
        e.profile.MarkRead = false;
        e.profile.ConfirmDelete = false;
        e.profile.MsgViewHTML = html;
        e.saveProfile();
        e.LoadMailbox();
        for (const QByteArray& source : sources) {
            qm::test::storeMessage(e, keys::Inbox, source);
        }
        // Without saving the index, the engine built by start would find no stored messages.
        e.SaveIndex();
    }
    void start() {
        engine = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        main = qm::test::startMainWindow(*engine);
    }
    // main stays null when a test never called start, so there is nothing to close.
    void TearDown() override {
        if (main) {
            main->close();
        }
    }
    // Dereferences the main window, so start must have run first.
    TfmView& view() { return *main->viewWindow(); }
};

} // namespace

// Opened by a double click, the window shows the main window's message in
// its four views, marks it read whatever the preview's rule, follows Next,
// and goes when the last message is deleted from it.
TEST_F(ViewWindow, FollowsTheMainWindowsMessage) {
    // The second message carries Cc and Reply-To, so the header panel gets four address items for
    // it and only two (From, To) for the first.
    const QList<QByteArray> sources = {
        mail("Older", "Mon, 7 Dec 2026 09:00:00 +0000", "", "First text."),
        mail("Newer", "Tue, 8 Dec 2026 09:00:00 +0000",
             "Cc: Ann <ann@example.org>\r\nReply-To: cy.work@example.org\r\n", "Second text.")};
    seed(sources);
    start();
    ASSERT_EQ(main->rowCount(), 2);
    MessageListView& list = *main->messageList();
    // The list shows the newest message first, so row 0 is "Newer". The single click makes it the
    // main window's message before the double click opens the view window on it.
    const QRect row0 = list.visualRect(list.model()->index(0, MessageListModel::gcSubject));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row0.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row0.center());
    ASSERT_TRUE(view().isVisible());

    EXPECT_TRUE(view().textView()->toPlainText().contains(QStringLiteral("Second text.")));
    // From, Reply-To, To, CC in that order.
    const QList<TAddrItem>& items = view().panel()->items();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].AddrType, TtwAddrType::atFrom);
    EXPECT_EQ(items[1].AddrType, TtwAddrType::atReplyTo);
    EXPECT_EQ(items[2].AddrType, TtwAddrType::atTo);
    EXPECT_EQ(items[3].AddrType, TtwAddrType::atCC);
    // MailItems keeps storage order: index 1 is "Newer", opened in the view window; index 0 is
    // "Older", not yet shown.
    EXPECT_TRUE(engine->mailbox.MailItems[1].F1) << "read in its window, whatever MarkRead says";
    EXPECT_FALSE(engine->mailbox.MailItems[0].F1);
    // Status panel 1 gives the position in the list (row 0 of 2); panel 7 gives the read state.
    EXPECT_EQ(view().statusText(1), QStringLiteral("Message 1 of 2"));
    EXPECT_EQ(view().statusText(7), QStringLiteral("Read"));

    // Switching tabs refills the one text view: Headers shows header lines without the body, Raw
    // shows the stored source.
    view().tabs()->setCurrentIndex(TfmView::Headers);
    EXPECT_TRUE(view().textView()->toPlainText().startsWith(QStringLiteral("From: ")));
    EXPECT_FALSE(view().textView()->toPlainText().contains(QStringLiteral("Second text.")));
    view().tabs()->setCurrentIndex(TfmView::Raw);
    // The text view holds LF line ends, so CRLF in the source is turned into LF before comparing.
    QString raw = QString::fromUtf8(sources[1]);
    raw.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // As stored: the whole source (the mail file's blank lines after it
    // belong to the entry).
    EXPECT_TRUE(view().textView()->toPlainText().startsWith(raw))
        << view().textView()->toPlainText().toStdString();

    // Next moves to list row 1, "Older", which has only From and To, hence two items and "Message
    // 2 of 2".
    view().nextAction()->trigger();
    EXPECT_EQ(view().panel()->items().size(), 2);
    EXPECT_TRUE(view().textView()->toPlainText().contains(QStringLiteral("First text.")));
    EXPECT_EQ(view().statusText(1), QStringLiteral("Message 2 of 2"));

    // The first delete removes "Older" and the window stays because "Newer" remains; the second
    // empties the mailbox, so the window hides.
    view().deleteAction()->trigger();
    ASSERT_TRUE(view().isVisible());
    view().deleteAction()->trigger();
    EXPECT_EQ(main->rowCount(), 0);
    EXPECT_FALSE(view().isVisible()) << "nothing left to show";
}

// Back in the view window after choosing another message in the main
// window, it shows that one, and its commands act on it; when the main
// window's preview is cleared the view window goes.
TEST_F(ViewWindow, ShowsTheMessageItsCommandsActOnAndGoesWithThePreview) {
    // Newest first in the list: row 0 is "Newest", row 2 is "Older".
    seed({mail("Older", "Mon, 7 Dec 2026 09:00:00 +0000", "", "First text."),
          mail("Newer", "Tue, 8 Dec 2026 09:00:00 +0000", "", "Second text."),
          mail("Newest", "Wed, 9 Dec 2026 09:00:00 +0000", "", "Third text.")});
    start();
    MessageListView& list = *main->messageList();
    // Point on a row's subject cell for mouse clicks.
    const auto rowCenter = [&list](int row) {
        return list.visualRect(list.model()->index(row, MessageListModel::gcSubject)).center();
    };
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCenter(0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCenter(0));
    ASSERT_TRUE(view().isVisible());
    ASSERT_TRUE(view().textView()->toPlainText().contains(QStringLiteral("Third text.")));

    // Window activation is asynchronous, so qWaitFor polls until each window really is active
    // before the click or the check depends on it.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return main->isActiveWindow(); }));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCenter(2));
    view().activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view().isActiveWindow(); }));
    EXPECT_TRUE(view().textView()->toPlainText().contains(QStringLiteral("First text.")));
    // The delete acts on the message now shown, "Older", not "Newest" that the window first opened
    // on; the loop checks that "Older" is the one gone.
    view().deleteAction()->trigger();
    ASSERT_EQ(main->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_NE(list.model()->index(row, MessageListModel::gcSubject).data().toString(),
                  QStringLiteral("Older"));
    }

    // Clearing the main window's preview also hides the view window.
    main->ClearPreview();
    EXPECT_FALSE(view().isVisible());
}

// An HTML message shown as HTML in the main window opens on the HTML tab
// of the view window, in its own safe web view.
TEST_F(ViewWindow, HtmlMessageOpensOnItsHtmlTab) {
    // html=true sets MsgViewHTML, so the main window shows this text/html message as HTML and the
    // view window opens on its Html tab.
    seed({"From: a@example.org\r\nTo: pat@home.example\r\nSubject: Styled\r\n"
          "Date: Mon, 7 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
          "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Hello <b>there</b></p>\r\n"},
         true);
    start();
    main->openMessage();
    ASSERT_TRUE(view().isVisible());
    EXPECT_EQ(view().tabs()->currentIndex(), int(TfmView::Html));
    ASSERT_NE(view().htmlView(), nullptr);
    // loadFinished may already have fired before the spy was attached, so either a recorded signal
    // or one arriving within 10 s passes.
    QSignalSpy loaded(view().htmlView(), &HtmlPreview::loadFinished);
    EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    // The plain-text tab shows the HTML as text without tags: "<p>Hello <b>there</b></p>" reads
    // "Hello there".
    view().tabs()->setCurrentIndex(TfmView::PlainText);
    EXPECT_TRUE(view().textView()->toPlainText().contains(QStringLiteral("Hello there")));
}

// Forty addresses in CC: one line with "..." until the toggle opens the
// list, then every address has its place; the flip button gives the
// one-line form.
TEST(MailPanel, LongListsCollapseExpandAndFlip) {
    // The panel is shown so layout runs; processEvents lets it finish before item rects are read.
    TtwMailPanel panel;
    panel.resize(640, 100);
    panel.show();
    panel.setSubjectText(QStringLiteral("A subject"));
    TAddrItem from;
    from.AddrType = TtwAddrType::atFrom;
    from.Text = QStringLiteral("Cy Young <cy@example.org>");
    panel.addItem(from);
    for (int i = 0; i < 40; ++i) {
        TAddrItem cc;
        cc.AddrType = TtwAddrType::atCC;
        cc.Text = QStringLiteral("Person %1 <person%1@example.org>").arg(i);
        panel.addItem(cc);
    }
    QApplication::processEvents();
    // Counts items that have been given a place (non-empty rect); with one From and 40 CC items
    // the full count is 41.
    auto drawn = [&] {
        int n = 0;
        for (const TAddrItem& item : panel.items()) {
            n += item.rect.isEmpty() ? 0 : 1;
        }
        return n;
    };
    const int collapsedHeight = panel.height();
    EXPECT_LT(drawn(), 41);
    const QRect toggle = panel.toggleOf(TtwAddrType::atCC);
    ASSERT_FALSE(toggle.isEmpty());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, toggle.center());
    EXPECT_FALSE(panel.isCollapsed(TtwAddrType::atCC));
    EXPECT_EQ(drawn(), 41);
    // Opening the CC list must add more than three text lines of height.
    EXPECT_GT(panel.height(), collapsedHeight + 3 * panel.fontMetrics().height());

    // The flip button emits flipped once and switches to the short form, which is lower than the
    // collapsed full form and places only the From item.
    QSignalSpy flipped(&panel, &TtwMailPanel::flipped);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.flipButton().center());
    ASSERT_EQ(flipped.count(), 1);
    EXPECT_FALSE(panel.isFull());
    EXPECT_LT(panel.height(), collapsedHeight);
    EXPECT_EQ(drawn(), 1) << "the short form shows the sender only";

    // Display texts by format.
    TAddrItem item;
    // dfShort gives the name before the angle brackets, dfAddress the address inside them; a bare
    // address with no brackets comes back unchanged under dfAddress.
    item.Text = QStringLiteral("Ann Lee <ann@example.org>");
    item.Format = TtwDisplayFormat::dfShort;
    EXPECT_EQ(item.DisplayText(), QStringLiteral("Ann Lee"));
    item.Format = TtwDisplayFormat::dfAddress;
    EXPECT_EQ(item.DisplayText(), QStringLiteral("ann@example.org"));
    item.Text = QStringLiteral("bare@example.org");
    EXPECT_EQ(item.DisplayText(), QStringLiteral("bare@example.org"));
}
