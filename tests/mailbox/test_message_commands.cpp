// Read state, flags, labels and notes of messages, and the status and tray
// texts that follow them.
#include "mailbox/MessageCommands.h"

#include "core/Engine.h"
#include "core/StatusTexts.h"
#include "send/RecordingView.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::RecordingView;

namespace {

// Four records: 0 and 1 in Inbox, 2 in Junk and 3 in Purge. The recording view lists each repaint
// call made on it.
struct Commands : ::testing::Test {
    qm::test::TempFolder dir;
    qm::test::ScriptedPrompts prompts;
    RecordingView view;
    std::unique_ptr<Engine> e;

    void SetUp() override {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
        e->LoadMailbox();
        for (const QString& key : {keys::Inbox, keys::Inbox, keys::Junk, keys::Purge}) {
            TMailMessageItem r;
            r.F0 = key;
            e->mailbox.addMessage(r);
        }
        e->CurrentFolder = keys::Inbox;
    }
    // The records as the index file holds them.
    QList<TMailMessageItem> onDisk() const {
        TtwMailBox saved;
        LoadFromFile(saved, e->indexPath());
        return {saved.MailItems.items().begin(), saved.MailItems.items().end()};
    }
};

TEST_F(Commands, MarkingReadSavesResetsTheCountAndRepaints) {
    e->NewInboxCount = 3;
    // Index 99 is out of range and ignored. Index 2 is the Junk message and is still marked.
    // Marking read also resets the new-mail count to 0.
    ASSERT_TRUE(MessageCommands(*e).MarkRead({0, 2, 99}, true));
    EXPECT_TRUE(e->mailbox.MailItems[0].F1);
    EXPECT_FALSE(e->mailbox.MailItems[1].F1);
    EXPECT_TRUE(e->mailbox.MailItems[2].F1);
    EXPECT_EQ(e->NewInboxCount, 0);
    for (const char* call : {"refreshFolderTree", "UpdateStatus", "UpdateTray"}) {
        EXPECT_TRUE(view.calls.contains(QString::fromLatin1(call))) << call;
    }
    EXPECT_TRUE(onDisk()[2].F1);

    // While the mailbox is busy, the command is refused and record 0 stays read.
    e->MailboxBusy = true;
    EXPECT_FALSE(MessageCommands(*e).MarkRead({0}, false));
    EXPECT_TRUE(e->mailbox.MailItems[0].F1);
}

TEST_F(Commands, FlagsLabelsAndNotesReachTheIndex) {
    MessageCommands c(*e);
    // Record 0 is toggled once and ends flagged; record 1 is toggled twice and ends unflagged.
    c.ToggleFlag({0, 1});
    c.ToggleFlag({1});
    c.SetLabel({0, 2}, 4);
    // Label 7 does not exist, so record 0 keeps label 4.
    c.SetLabel({0}, 7); // no such label: nothing
    // Leading spaces are trimmed, the inner ones stay, and the long tail is cut to kMaxNoteLength
    // characters.
    c.SetNote(1, QStringLiteral("  call back \u263A  ") + QString(300, QLatin1Char('x')));
    const QList<TMailMessageItem> saved = onDisk();
    EXPECT_TRUE(saved[0].F5);
    EXPECT_FALSE(saved[1].F5);
    EXPECT_EQ(saved[0].F13, 4);
    EXPECT_EQ(saved[2].F13, 4);
    EXPECT_EQ(saved[1].F14.size(), MessageCommands::kMaxNoteLength);
    EXPECT_TRUE(saved[1].F14.startsWith(QStringLiteral("call back \u263A  xxx")));
}

TEST_F(Commands, LabelButtonCyclesThroughTheSixLabels) {
    // Labels 0 to 5 step up by one and 6 wraps to 0; values outside 0 to 6 give -1.
    const std::pair<int, int> steps[] = {{0, 1}, {1, 2}, {5, 6}, {6, 0}, {-1, -1}, {7, -1}};
    for (const auto& [current, next] : steps) {
        EXPECT_EQ(MessageCommands::NextLabel(current), next) << current;
    }
}

TEST_F(Commands, StatusAndTrayTexts) {
    // With one of the two Inbox records read, the current text is unread then total: 1, 2. The
    // three unpurged records, two of them unread, give 2, 3.
    e->mailbox.MailItems[1].F1 = true;
    EXPECT_EQ(CurrentCountsText(*e), QStringLiteral("Current: 1, 2"));
    EXPECT_EQ(TotalCountsText(*e), QStringLiteral("Total: 2, 3")); // the purged one is out
    const std::pair<int, const char*> counts[] = {{-1, ""},
                                                  {0, "No new messages"},
                                                  {1, "You have 1 new message"},
                                                  {12, "You have 12 new messages"}};
    for (const auto& [n, text] : counts) {
        // A negative count gives no text at all.
        e->NewInboxCount = n;
        EXPECT_EQ(NewMessagesText(*e), QString::fromLatin1(text));
    }
    // A failed retrieval replaces the count text whatever the count is.
    e->RetrievalFailed = true;
    EXPECT_EQ(NewMessagesText(*e), QStringLiteral("Error retreiving messages"));
    // The tray hint appends the number of unread Inbox messages to the text it is given.
    EXPECT_EQ(TrayHintText(*e, QStringLiteral("No new messages")),
              QStringLiteral("No new messages and\n1 unread message(s) in your Inbox."));
}

} // namespace
