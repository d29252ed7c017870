// The folder and message operations against a real profile folder, with the
// user answering from a script and the window recorded.

#include "mailbox/MailboxOperations.h"
#include "mailbox/MessageCommands.h"
#include "outside/MailboxBackup.h"

#include "platform/Error.h"
#include "store/Compaction.h"
#include "store/MailFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "lang/LanguageFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QSemaphore>
#include <QTimer>

#include <functional>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// Shows the records of the filled folder in stored order.
class RecordingView : public NullMailView {
public:
    explicit RecordingView(Engine& e) : m_e(e) {}
    QStringList calls;
    QList<qsizetype> rows;

    void FillGrid(const QString& key) override {
        calls << QStringLiteral("FillGrid ") + key;
        rows.clear();
        for (qsizetype i = 0; i < m_e.mailbox.MailItems.size(); ++i) {
            if (m_e.mailbox.MailItems[i].F0 == key) {
                rows << i;
            }
        }
        m_e.CurrentFolder = key;
    }
    void SelectFirstRow() override { calls << QStringLiteral("SelectFirstRow"); }
    void ShowRow(int row) override { calls << QStringLiteral("ShowRow %1").arg(row); }
    void ClearPreview() override { calls << QStringLiteral("ClearPreview"); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void rebuildFolderTree(int select) override {
        calls << QStringLiteral("rebuildFolderTree %1").arg(select);
    }

private:
    Engine& m_e;
};

struct Fixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<MailboxOperations> ops;

    Fixture() {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        view = std::make_unique<RecordingView>(*e);
        e->attachView(view.get());
        ops = std::make_unique<MailboxOperations>(*e);
        e->LoadMailbox();
    }
    qsizetype add(const QString& key, const QString& from = QStringLiteral("someone@example.org"),
                  bool read = false) {
        const EntryLocation at =
            AppendMessage(e->mailFilePath(), from, {("Subject: " + key).toUtf8(), "", "body"});
        TMailMessageItem r;
        r.F0 = key;
        r.F1 = read;
        r.F7 = from;
        r.F2 = QStringLiteral("id%1").arg(e->mailbox.MailItems.size());
        r.F15 = at.offset;
        r.F10 = at.length;
        return e->mailbox.addMessage(r);
    }
    const TMailMessageItem& rec(qsizetype i) const { return e->mailbox.MailItems[i]; }
    TtwMailBox stored() const {
        TtwMailBox b;
        b.MailItems.clear();
        stream::LoadFromFile(b, e->indexPath());
        return b;
    }
};

} // namespace

TEST(MailboxOperations, NewProfileWritesAnIndexWithTheNineFolders) {
    Fixture f;
    ASSERT_TRUE(QFile::exists(f.e->indexPath()));
    const TtwMailBox b = f.stored();
    EXPECT_EQ(b.TreeItems.size(), 9);
    EXPECT_TRUE(b.MailItems.isEmpty());
}

struct TargetCase {
    const char* what;
    QString folder;
    bool permanent;
    bool junkPerm;
    QString target;
};

TEST(MailboxOperations, DeleteTargetRules) {
    const QList<TargetCase> cases = {
        {"inbox to trash", keys::Inbox, false, false, keys::Trash},
        {"inbox, permanent", keys::Inbox, true, false, keys::Purge},
        {"trash always purges", keys::Trash, false, false, keys::Purge},
        {"junk to trash", keys::Junk, false, false, keys::Trash},
        {"junk purges with JunkDeletePerm", keys::Junk, false, true, keys::Purge},
        {"junk, permanent", keys::Junk, true, false, keys::Purge},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.e->profile.PermenentDelete = c.permanent;
        f.e->profile.JunkDeletePerm = c.junkPerm;
        EXPECT_EQ(f.ops->deleteTarget(c.folder), c.target) << c.what;
    }
}

TEST(MailboxOperations, DeleteMessagesMovesMarksReselectsAndSaves) {
    Fixture f;
    for (int i = 0; i < 5; ++i) {
        f.add(keys::Inbox);
    }
    f.view->FillGrid(keys::Inbox);
    f.view->calls.clear();
    f.ops->DeleteMessages({4}, 4);
    EXPECT_EQ(f.rec(4).F0, keys::Trash);
    EXPECT_TRUE(f.rec(4).F1);
    EXPECT_FALSE(f.e->MailboxBusy);
    EXPECT_EQ(f.view->calls,
              (QStringList{QStringLiteral("FillGrid _msInbox"), QStringLiteral("ShowRow 3")}));
    EXPECT_EQ(f.stored().MailItems[4].F0, keys::Trash);

    f.view->calls.clear();
    f.ops->DeleteMessages({0, 1, 2, 3}, 0);
    EXPECT_TRUE(f.view->calls.contains(QStringLiteral("SelectFirstRow")));
}

TEST(MailboxOperations, DeclinedConfirmationWithOptOutTurnsConfirmingOff) {
    Fixture f;
    f.add(keys::Inbox);
    f.view->FillGrid(keys::Inbox);
    f.e->profile.ConfirmDelete = true;
    f.prompts.confirmations = {false};
    f.prompts.optOutChecked = true;
    f.ops->DeleteMessages({0}, 0);
    EXPECT_EQ(f.rec(0).F0, keys::Inbox) << "nothing deleted";
    EXPECT_FALSE(f.e->profile.ConfirmDelete);
    EXPECT_FALSE(f.e->MailboxBusy);
    ASSERT_EQ(f.prompts.log.size(), 1);
    EXPECT_EQ(f.prompts.log[0],
              QStringLiteral("confirm: Are you sure you want to delete message(s)?\n\n\n "
                             "[Don't ask me this again]"));
    f.ops->DeleteMessages({0}, 0); // no question any more
    EXPECT_EQ(f.prompts.log.size(), 1);
    EXPECT_EQ(f.rec(0).F0, keys::Trash);
}

TEST(MailboxOperations, DeletingHeldJunkDropsThePendingEntryAndCompacts) {
    Fixture f;
    f.e->profile.JunkDeletePerm = true;
    f.e->profile.JunkCompact = true;
    f.add(keys::Inbox);
    f.add(keys::Junk, QStringLiteral("Spammer <spam@bad.example>"));
    f.add(keys::Junk, QStringLiteral("other@bad.example"));
    AddPermission(f.e->permissions, ptPending, QStringLiteral("spam@bad.example"));
    AddPermission(f.e->permissions, ptPending, QStringLiteral("other@bad.example"));
    f.e->SaveIndex();
    f.view->FillGrid(keys::Junk);
    f.ops->DeleteMessages({1}, 0);
    ASSERT_EQ(f.e->mailbox.MailItems.size(), 2) << "purged and compacted away";
    EXPECT_EQ(f.e->permissions.Items.size(), 1);
    EXPECT_EQ(f.e->permissions.Items[0].D1, QStringLiteral("other@bad.example"));
    EXPECT_TRUE(QFile::exists(f.e->permissionsPath()));
    EXPECT_EQ(ReadMessage(f.e->mailFilePath(), f.rec(1).F15, f.rec(1).F10)[0],
              QByteArray("Subject: _msJunk"));
}

// Each deleted junk message takes out the first pending entry of its
// sender, whatever the number selected: a hundred thousand at once finish
// well within the test's time-out (one walk of the list, not one per
// message).
TEST(MailboxOperations, DeletingManyJunkMessagesDropsTheirPendingEntriesInOnePass) {
    Fixture f;
    auto pending = [&](const QString& address) {
        TPermItem p;
        p.T1 = ptPending;
        p.D1 = address;
        f.e->permissions.Items.append(p);
    };
    // Two messages of a@x drop its first two entries; B@x matches no "b@x".
    f.add(keys::Junk, QStringLiteral("a@x"));
    f.add(keys::Junk, QStringLiteral("A <a@x>"));
    f.add(keys::Junk, QStringLiteral("b@x"));
    pending(QStringLiteral("a@x"));
    TPermItem accepted;
    accepted.D1 = QStringLiteral("a@x");
    f.e->permissions.Items.append(accepted);
    pending(QStringLiteral("B@x"));
    pending(QStringLiteral("a@x"));
    pending(QStringLiteral("a@x"));
    const int many = 100000;
    QList<qsizetype> selected = {0, 1, 2};
    for (int i = 0; i < many; ++i) {
        const QString address = QStringLiteral("s%1@bulk.example").arg(i);
        pending(address);
        TMailMessageItem r;
        r.F0 = keys::Junk;
        r.F7 = address;
        selected << f.e->mailbox.addMessage(r);
    }
    pending(QStringLiteral("kept@bulk.example"));
    f.view->FillGrid(keys::Junk);
    f.ops->DeleteMessages(selected, 0);

    const auto& left = f.e->permissions.Items;
    ASSERT_EQ(left.size(), 4);
    EXPECT_EQ(left[0].T1, ptAddress);
    EXPECT_EQ(left[1].D1, QStringLiteral("B@x"));
    EXPECT_EQ(left[2].D1, QStringLiteral("a@x"));
    EXPECT_EQ(left[2].T1, ptPending);
    EXPECT_EQ(left[3].D1, QStringLiteral("kept@bulk.example"));
}

TEST(MailboxOperations, DeleteFolderContentsOfJunkClearsEveryPendingEntry) {
    Fixture f;
    f.add(keys::Junk);
    f.add(keys::Junk);
    AddPermission(f.e->permissions, ptPending, QStringLiteral("a@b"));
    AddPermission(f.e->permissions, ptAddress, QStringLiteral("keep@b"));
    f.ops->DeleteFolderContents(keys::Junk);
    EXPECT_EQ(f.rec(0).F0, keys::Trash);
    EXPECT_EQ(f.rec(1).F0, keys::Trash);
    ASSERT_EQ(f.e->permissions.Items.size(), 1);
    EXPECT_EQ(f.e->permissions.Items[0].T1, ptAddress);
}

TEST(MailboxOperations, MoveToTrashFollowsTheDeleteSettings) {
    Fixture f;
    f.add(keys::Inbox);
    f.add(keys::Inbox);
    f.view->FillGrid(keys::Inbox);
    f.ops->MoveMessagesToFolder({0}, 0, keys::Saved);
    EXPECT_EQ(f.rec(0).F0, keys::Saved);
    EXPECT_FALSE(f.rec(0).F1) << "only a move to the trash marks read";
    f.e->profile.PermenentDelete = true;
    f.view->FillGrid(keys::Inbox);
    f.ops->MoveMessagesToFolder({1}, 0, keys::Trash);
    EXPECT_EQ(f.rec(1).F0, keys::Purge);
    EXPECT_TRUE(f.rec(1).F1);
}

TEST(MailboxOperations, EmptyTrashPurgesAndCompacts) {
    Fixture f;
    f.add(keys::Trash);
    f.add(keys::Inbox);
    f.e->CurrentFolder = keys::Trash;
    f.ops->EmptyTrash();
    ASSERT_EQ(f.e->mailbox.MailItems.size(), 1);
    EXPECT_EQ(f.rec(0).F0, keys::Inbox);
    EXPECT_EQ(f.rec(0).F15, 0);
    EXPECT_EQ(f.stored().MailItems.size(), 1);
}

TEST(MailboxOperations, CompactionReportsTheSavedKilobytes) {
    Fixture f;
    f.add(keys::Inbox);
    const qsizetype big = f.add(keys::Purge);
    f.e->mailbox.MailItems[big].F10 = f.rec(big).F10; // as stored
    f.ops->CompactMailbox(true);
    ASSERT_EQ(f.prompts.log.size(), 1);
    EXPECT_TRUE(f.prompts.log[0].startsWith(
        QStringLiteral("information: Mailbox compacted successfully. You have saved ")));
    EXPECT_TRUE(f.prompts.log[0].endsWith(QStringLiteral("0 KB.")));
    EXPECT_EQ(f.prompts.beeps, 1);
}

// The files are rewritten on a worker: the window's events go on meanwhile,
// a flag set then is kept with the compacted records, and the index file
// is not written under the compaction's feet.
TEST(MailboxOperations, CompactionRunsOnAWorkerAndKeepsChangesMadeMeanwhile) {
    Fixture f;
    f.add(keys::Purge);
    const qsizetype kept = f.add(keys::Inbox);
    f.e->SaveIndex();
    const QByteArray keptEntry = ReadMessage(f.e->mailFilePath(), f.rec(kept).F15, f.rec(kept).F10)
                                     .join('\n');
    QSemaphore changed;
    bool sawWorkRunning = false;
    QByteArray indexDuringCompaction;
    compactionStepHook = [&](int step) {
        if (step == 1) {
            changed.acquire(); // the new mail file is written; the window acts now
        }
    };
    QTimer::singleShot(0, [&] {
        sawWorkRunning = f.e->RunningWork != nullptr && f.e->MailboxBusy;
        const QByteArray before = qm::test::readAll(f.e->indexPath());
        MessageCommands(*f.e).ToggleFlag({kept});
        indexDuringCompaction = qm::test::readAll(f.e->indexPath());
        EXPECT_EQ(indexDuringCompaction, before) << "the index file is the compaction's";
        changed.release();
    });
    f.ops->CompactMailbox(false);
    compactionStepHook = nullptr;

    EXPECT_TRUE(sawWorkRunning);
    EXPECT_FALSE(f.e->MailboxBusy);
    EXPECT_EQ(f.e->RunningWork, nullptr);
    ASSERT_EQ(f.e->mailbox.MailItems.size(), 1);
    EXPECT_TRUE(f.rec(0).F5);
    EXPECT_EQ(f.rec(0).F15, 0);
    const TtwMailBox stored = f.stored();
    ASSERT_EQ(stored.MailItems.size(), 1);
    EXPECT_TRUE(stored.MailItems[0].F5) << "the flag set during the compaction is saved";
    EXPECT_EQ(stored.MailItems[0].F15, 0);
    EXPECT_EQ(ReadMessage(f.e->mailFilePath(), 0, stored.MailItems[0].F10).join('\n'), keptEntry);
    EXPECT_TRUE(f.prompts.log.isEmpty());
}

// Esc stops a compaction while the new mail file is written: the files and
// the records stay as they were, and nothing is said.
TEST(MailboxOperations, CancelledCompactionChangesNothing) {
    Fixture f;
    f.add(keys::Inbox);
    f.add(keys::Purge);
    f.e->SaveIndex();
    const QByteArray mail = qm::test::readAll(f.e->mailFilePath());
    const QByteArray index = qm::test::readAll(f.e->indexPath());
    QSemaphore pressed;
    compactionStepHook = [&](int step) {
        if (step == 0) {
            pressed.acquire(); // before the first slice is copied
        } else {
            ADD_FAILURE() << "a cancelled compaction goes no further than step " << step;
        }
    };
    QTimer::singleShot(0, [&] {
        EXPECT_NE(f.e->RunningWork, nullptr);
        if (f.e->RunningWork) {
            f.e->RunningWork->cancelled = true; // what Esc does
        }
        pressed.release();
    });
    f.ops->CompactMailbox(true);
    compactionStepHook = nullptr;
    EXPECT_EQ(qm::test::readAll(f.e->mailFilePath()), mail);
    EXPECT_EQ(qm::test::readAll(f.e->indexPath()), index);
    EXPECT_EQ(f.e->mailbox.MailItems.size(), 2);
    EXPECT_FALSE(QFile::exists(CompactionFiles::of(f.e->folders.profileDir(), f.e->profile.Mailbox)
                                   .newMailFile));
    EXPECT_TRUE(f.prompts.log.isEmpty());
}

TEST(MailboxOperations, MarkFolderReadAndUnread) {
    Fixture f;
    f.add(keys::Saved);
    f.add(keys::Inbox);
    f.e->CurrentFolder = keys::Inbox;
    f.ops->MarkFolder(keys::Saved, true);
    EXPECT_TRUE(f.rec(0).F1);
    EXPECT_FALSE(f.rec(1).F1);
    f.e->NewInboxCount = 3;
    f.ops->MarkFolder(keys::Inbox, true);
    EXPECT_TRUE(f.rec(1).F1);
    EXPECT_EQ(f.e->NewInboxCount, 0);
    f.e->MailboxBusy = true;
    f.ops->MarkFolder(keys::Inbox, false);
    EXPECT_TRUE(f.rec(1).F1) << "nothing while busy";
}

TEST(MailboxOperations, NewSubFoldersTakeTheirPlaceByName) {
    Fixture f;
    const qsizetype saved = f.e->mailbox.folderPosition(keys::Saved);
    auto make = [&](qsizetype parent, const QString& name) {
        f.prompts.inputs.push_back(name);
        f.ops->NewSubFolder(parent);
    };
    make(saved, QStringLiteral("Alpha"));
    make(saved, QStringLiteral("Gamma"));
    const qsizetype gamma = f.e->mailbox.TreeItems.size() - 1;
    make(gamma, QStringLiteral("Deep"));
    make(saved, QStringLiteral("beta"));
    make(saved, QStringLiteral("Zeta"));
    QStringList order;
    for (qsizetype i = saved; i < f.e->mailbox.TreeItems.size(); ++i) {
        order << QStringLiteral("%1:%2")
                     .arg(f.e->mailbox.TreeItems[i].Level)
                     .arg(f.e->mailbox.TreeItems[i].Text);
    }
    EXPECT_EQ(order, (QStringList{"1:Saved", "2:Alpha", "2:beta", "2:Gamma", "3:Deep", "2:Zeta"}))
        << order.join(QLatin1Char(' ')).toStdString();
    // The key is "_ms", the name and the position it was inserted at.
    EXPECT_EQ(f.e->mailbox.TreeItems[saved + 2].Status, QStringLiteral("_msbeta%1").arg(saved + 2));
    EXPECT_FALSE(f.e->mailbox.TreeItems[saved + 2].IsProtected);
    EXPECT_EQ(f.e->mailbox.TreeItems[saved + 2].ImageIndex, 13);
    EXPECT_EQ(f.stored().TreeItems.size(), f.e->mailbox.TreeItems.size());
    // Cancel and an empty name make nothing.
    const qsizetype count = f.e->mailbox.TreeItems.size();
    f.prompts.inputs = {std::nullopt, QString()};
    f.ops->NewSubFolder(saved);
    f.ops->NewSubFolder(saved);
    EXPECT_EQ(f.e->mailbox.TreeItems.size(), count);
    EXPECT_EQ(f.prompts.inputRequests.back().caption, QStringLiteral("Create Sub Folder"));
    EXPECT_EQ(f.prompts.inputRequests.back().label, QStringLiteral("Enter name of new sub-folder"));
    EXPECT_FALSE(f.prompts.inputRequests.back().masked);
}

TEST(MailboxOperations, RenameKeepsTheKey) {
    Fixture f;
    const qsizetype inbox = f.e->mailbox.folderPosition(keys::Inbox);
    f.prompts.inputs = {QStringLiteral("Posteingang")};
    f.ops->RenameFolder(inbox);
    EXPECT_EQ(f.prompts.inputRequests[0].startText, QStringLiteral("Inbox"));
    EXPECT_EQ(f.e->mailbox.TreeItems[inbox].Text, QStringLiteral("Posteingang"));
    EXPECT_EQ(f.e->mailbox.TreeItems[inbox].Status, keys::Inbox);
    EXPECT_EQ(f.stored().TreeItems[inbox].Text, QStringLiteral("Posteingang"));
}

TEST(MailboxOperations, FolderWithChildrenOrMessagesCannotBeDeleted) {
    Fixture f;
    const qsizetype saved = f.e->mailbox.folderPosition(keys::Saved);
    f.prompts.inputs = {QStringLiteral("Parent")};
    f.ops->NewSubFolder(saved);
    const qsizetype parent = saved + 1;
    f.prompts.inputs = {QStringLiteral("Child")};
    f.ops->NewSubFolder(parent);
    const QString parentKey = f.e->mailbox.TreeItems[parent].Status;
    const QString childKey = f.e->mailbox.TreeItems[parent + 1].Status;

    f.prompts.confirmations = {true};
    f.ops->DeleteFolder(parent);
    EXPECT_EQ(
        f.prompts.log.last(),
        QStringLiteral("error: Cannot delete folder. You must delete all sub folders first."));

    const qsizetype m = f.add(childKey);
    f.prompts.confirmations = {true};
    f.ops->DeleteFolder(parent + 1);
    EXPECT_EQ(
        f.prompts.log.last(),
        QStringLiteral("error: Cannot delete folder. You must delete or move all messages first."));

    f.e->mailbox.MailItems[m].F0 = keys::Trash; // its messages deleted
    f.prompts.confirmations = {true, true};
    f.ops->DeleteFolder(parent + 1);
    f.ops->DeleteFolder(parent);
    EXPECT_EQ(f.e->mailbox.folderPosition(childKey), -1);
    EXPECT_EQ(f.e->mailbox.folderPosition(parentKey), -1);
    EXPECT_EQ(f.stored().TreeItems.size(), 9);

    // Special folders cannot be deleted at all; No deletes nothing.
    f.ops->DeleteFolder(f.e->mailbox.folderPosition(keys::Inbox));
    EXPECT_EQ(f.e->mailbox.TreeItems.size(), 9);
}

TEST(MailboxOperations, MoveShownMessageMovesOnlyThePreviewedOne) {
    Fixture f;
    f.add(keys::Inbox);
    f.add(keys::Inbox);
    f.add(keys::Inbox);
    f.view->FillGrid(keys::Inbox);
    f.e->ShownMessage = 2;
    f.view->calls.clear();
    f.ops->MoveShownMessage(keys::Saved, 2);
    EXPECT_EQ(f.rec(2).F0, keys::Saved);
    EXPECT_EQ(f.rec(1).F0, keys::Inbox);
    EXPECT_TRUE(f.view->calls.contains(QStringLiteral("ShowRow 1")));
    f.ops->MoveShownMessage(std::nullopt, 0); // cancelled: only saves
    EXPECT_EQ(f.stored().MailItems[2].F0, keys::Saved);
}

TEST(MailboxOperations, CreateAndOpenMailboxes) {
    Fixture f;
    f.add(keys::Inbox);
    f.e->SaveIndex();
    // A new mailbox, opened at once.
    f.prompts.inputs = {QStringLiteral("archive")};
    f.prompts.confirmations = {true};
    f.ops->CreateMailbox();
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("archive"));
    EXPECT_TRUE(f.e->mailbox.MailItems.isEmpty());
    EXPECT_EQ(f.e->mailbox.TreeItems.size(), 9);
    EXPECT_EQ(f.e->mailbox.TreeItems[8].Index, 0);
    EXPECT_EQ(f.e->CurrentFolder, keys::Inbox);
    EXPECT_TRUE(QFile::exists(f.e->folders.profileFile(QStringLiteral("archive.mbx"))));
    EXPECT_TRUE(QFile::exists(f.e->folders.profileFile(QStringLiteral("archive.idx"))));
    EXPECT_EQ(f.prompts.log.last(),
              QStringLiteral(
                  "confirm: Mailbox created successfully. Do you want to open the mailbox now?"));

    // Back to the first one: its message is still there.
    f.ops->OpenMailbox(f.e->folders.profileFile(QStringLiteral("mailbox.mbx")));
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("mailbox"));
    ASSERT_EQ(f.e->mailbox.MailItems.size(), 1);
    EXPECT_EQ(f.e->mailbox.FindMessageById(QStringLiteral("id0")), 0);

    // A mail file without an index gets the nine folders.
    qm::test::writeAll(f.e->folders.profileFile(QStringLiteral("bare.mbx")), QByteArray());
    f.ops->OpenMailbox(QStringLiteral("/elsewhere/bare.mbx"));
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("bare"));
    EXPECT_EQ(f.e->mailbox.TreeItems.size(), 9);
    EXPECT_EQ(f.stored().TreeItems.size(), 9);

    // A name that would leave the profile folder is refused.
    f.prompts.inputs = {QStringLiteral("../escape")};
    f.ops->CreateMailbox();
    EXPECT_FALSE(QFile::exists(f.dir.file(QStringLiteral("profile/escape.mbx"))));
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("bare"));
}

TEST(MailboxOperations, OpeningADamagedIndexKeepsTheOpenMailbox) {
    Fixture f;
    f.add(keys::Inbox);
    f.e->SaveIndex();
    qm::test::writeAll(f.e->folders.profileFile(QStringLiteral("broken.idx")), "TPF0junk");
    qm::test::writeAll(f.e->folders.profileFile(QStringLiteral("broken.mbx")), "x");
    EXPECT_THROW(f.ops->OpenMailbox(QStringLiteral("broken.mbx")), Error);
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("mailbox"));
    EXPECT_EQ(f.e->mailbox.MailItems.size(), 1);
    EXPECT_EQ(qm::test::readAll(f.e->folders.profileFile(QStringLiteral("broken.idx"))),
              QByteArray("TPF0junk"))
        << "the damaged index is left for repair";
}

TEST(MailboxOperations, OverwritingAMailboxAlsoResetsItsIndex) {
    Fixture f;
    f.prompts.inputs = {QStringLiteral("other")};
    f.prompts.confirmations = {false};
    f.ops->CreateMailbox(); // made, not opened
    EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("mailbox"));
    // Give "other" a record, then overwrite it from here.
    TtwMailBox other;
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F10 = 100;
    other.addMessage(r);
    stream::SaveToFile(other, f.e->folders.profileFile(QStringLiteral("other.idx")));
    f.prompts.inputs = {QStringLiteral("other")};
    f.prompts.confirmations = {true, false};
    f.ops->CreateMailbox();
    TtwMailBox reset;
    reset.MailItems.clear();
    stream::LoadFromFile(reset, f.e->folders.profileFile(QStringLiteral("other.idx")));
    EXPECT_TRUE(reset.MailItems.isEmpty()) << "no record may point into the emptied mail file";
}

TEST(MailboxOperations, SpecialFoldersTakeTheNamesOfTheLanguage) {
    Fixture f;
    QDir().mkpath(f.dir.file(QStringLiteral("lang")));
    qm::test::writeAll(f.dir.file(QStringLiteral("lang/Deutsch.lng")),
                       "[treeview]\nInbox=Posteingang\nMailbox=Lokaler Ordner\n");
    f.e->profile.Language = QStringLiteral("Deutsch");
    f.e->texts.load(LanguageFile(f.e->languageFilePath()));
    f.prompts.inputs = {QStringLiteral("Inbox")};
    f.ops->NewSubFolder(0); // a user folder that happens to be called "Inbox"
    f.e->mailbox.Language = QStringLiteral("English");
    f.e->LocalizeFolderNames();
    EXPECT_EQ(f.e->mailbox.TreeItems[0].Text, QStringLiteral("Lokaler Ordner"));
    EXPECT_EQ(f.e->mailbox.TreeItems[f.e->mailbox.folderPosition(keys::Inbox)].Text,
              QStringLiteral("Posteingang"));
    EXPECT_EQ(f.e->mailbox.TreeItems[f.e->mailbox.folderPosition(keys::Sent)].Text,
              QStringLiteral("Sent"));
    bool userFolderKept = false;
    for (const TMailTreeItem& t : f.e->mailbox.TreeItems) {
        userFolderKept = userFolderKept || (!t.IsProtected && t.Text == QStringLiteral("Inbox"));
    }
    EXPECT_TRUE(userFolderKept);
    EXPECT_EQ(f.e->mailbox.Language, QStringLiteral("Deutsch"));
    // Already in that language: nothing changes.
    f.e->mailbox.TreeItems[0].Text = QStringLiteral("Renamed");
    f.e->LocalizeFolderNames();
    EXPECT_EQ(f.e->mailbox.TreeItems[0].Text, QStringLiteral("Renamed"));
}

// While the mailbox is busy (a check, a send, a save holds it) every
// command refuses with a beep: no question, no change in memory, on the
// screen or on disk. Opening a mailbox meanwhile used to write an empty
// index over the one opened.
TEST(MailboxOperations, EveryCommandRefusesWhileTheMailboxIsBusy) {
    const struct {
        const char* what;
        std::function<void(MailboxOperations&)> run;
    } commands[] = {
        {"delete", [](MailboxOperations& o) { o.DeleteMessages({0}, 0); }},
        {"move", [](MailboxOperations& o) { o.MoveMessagesToFolder({0}, 0, keys::Trash); }},
        {"move shown", [](MailboxOperations& o) { o.MoveShownMessage(keys::Saved, 0); }},
        {"mark read", [](MailboxOperations& o) { o.MarkFolder(keys::Inbox, true); }},
        {"delete contents", [](MailboxOperations& o) { o.DeleteFolderContents(keys::Inbox); }},
        {"empty trash", [](MailboxOperations& o) { o.EmptyTrash(); }},
        {"compact", [](MailboxOperations& o) { o.CompactMailbox(true); }},
        {"new sub-folder", [](MailboxOperations& o) { o.NewSubFolder(1); }},
        {"rename", [](MailboxOperations& o) { o.RenameFolder(1); }},
        {"delete folder", [](MailboxOperations& o) { o.DeleteFolder(8); }},
        {"create mailbox", [](MailboxOperations& o) { o.CreateMailbox(); }},
        {"open mailbox", [](MailboxOperations& o) { o.OpenMailbox(QStringLiteral("other.mbx")); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.add(keys::Inbox);
        f.add(keys::Trash);
        f.add(keys::Purge);
        f.e->SaveIndex();
        f.e->ShownMessage = 0;
        // Another mailbox the open command could reach.
        TtwMailBox other;
        TMailMessageItem r;
        r.F0 = keys::Inbox;
        other.addMessage(r);
        stream::SaveToFile(other, f.e->folders.profileFile(QStringLiteral("other.idx")));
        qm::test::writeAll(f.e->folders.profileFile(QStringLiteral("other.mbx")), "x");
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(f.e->folders.profileDir()).entryList(QDir::Files)) {
            files[name] = qm::test::readAll(f.e->folders.profileFile(name));
        }
        const auto records = f.e->mailbox.MailItems.items();
        const auto folders = f.e->mailbox.TreeItems.items();
        f.view->calls.clear();

        f.e->MailboxBusy = true;
        c.run(*f.ops);
        EXPECT_EQ(f.prompts.beeps, 1);
        EXPECT_TRUE(f.prompts.log.isEmpty()) << f.prompts.log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.view->calls.isEmpty()) << f.view->calls.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.e->MailboxBusy) << "the flag belongs to whoever set it";
        EXPECT_EQ(f.e->profile.Mailbox, QStringLiteral("mailbox"));
        EXPECT_TRUE(f.e->mailbox.MailItems.items() == records);
        EXPECT_TRUE(f.e->mailbox.TreeItems.items() == folders);
        QMap<QString, QByteArray> after;
        for (const QString& name : QDir(f.e->folders.profileDir()).entryList(QDir::Files)) {
            after[name] = qm::test::readAll(f.e->folders.profileFile(name));
        }
        EXPECT_TRUE(after == files) << "a file changed";
    }
}

TEST(MailboxOperations, NoSubFolderBelowTheDeepestLevel) {
    Fixture f;
    f.e->mailbox.TreeItems[1].Level = kMaxFolderLevel;
    const auto folders = f.e->mailbox.TreeItems.items();
    f.ops->NewSubFolder(1);
    EXPECT_EQ(f.prompts.beeps, 1);
    EXPECT_EQ(f.prompts.log, QStringList{QStringLiteral(
                                 "error: Cannot create a folder more than 1000 levels deep.")});
    EXPECT_TRUE(f.e->mailbox.TreeItems.items() == folders);
}

// What an import wrote beside the program's back is read again: the new
// contacts' addresses become accepted senders (saved once), the new
// messages show.
TEST(MailboxOperations, ReloadAfterImportTakesContactsAndMail) {
    Fixture f;
    f.add(QStringLiteral("_msInbox"));
    f.e->SaveIndex();

    // The import library writes the files itself.
    TtwAddrList book;
    TAddress& zoe = book.Addresses.append();
    zoe.E6 = QStringLiteral("Zoë@Example.org");
    zoe.E7 = QStringLiteral(" zoe.home@example.net ");
    book.Addresses.append().E6 = QStringLiteral("bob@example.com");
    // A card's "EMAIL:@gmail.com" would accept every sender there.
    book.Addresses.append().E6 = QStringLiteral("@gmail.com");
    SaveContacts(book, f.e->contactsPath());
    TtwMailBox index;
    stream::LoadFromFile(index, f.e->indexPath());
    const EntryLocation at =
        AppendMessage(f.e->mailFilePath(), QStringLiteral("x@y.org"), {"Subject: new", "", "b"});
    TMailMessageItem r;
    r.F0 = QStringLiteral("_msInbox");
    r.F15 = at.offset;
    r.F10 = at.length;
    index.addMessage(r);
    stream::SaveToFile(index, f.e->indexPath());

    f.ops->ReloadAfterImport(3);
    EXPECT_EQ(f.e->contacts.Addresses.size(), 3);
    EXPECT_EQ(f.e->mailbox.MailItems.size(), 2);
    TtwPermission stored;
    LoadPermissions(stored, f.e->permissionsPath());
    QStringList addresses;
    for (const TPermItem& item : stored.Items) {
        if (item.T1 == ptAddress) {
            addresses << item.D1;
        }
    }
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("bob@example.com"),
                                      QStringLiteral("zoe.home@example.net"),
                                      QStringLiteral("zoë@example.org")}));

    // Nothing imported: nothing read again.
    stream::SaveToFile(TtwMailBox(), f.e->indexPath());
    f.ops->ReloadAfterImport(0);
    EXPECT_EQ(f.e->mailbox.MailItems.size(), 2);
}

// A backup whose mailbox will not load: after its files are restored, the
// program finds them unreadable, puts the files from before back, reads
// them and says so; a good backup stays, its kept files let go.
TEST(MailboxOperations, RestoredMailboxThatWillNotLoadGivesWayToTheOneBefore) {
    Fixture f;
    f.add(keys::Inbox);
    f.e->SaveIndex();
    const QString base = f.e->folders.profileDir() + f.e->profile.Mailbox;
    const QByteArray good = test::readAll(f.e->indexPath());

    // A backup of a damaged index: its digests match the damaged bytes.
    QByteArray damaged = good;
    damaged.truncate(damaged.size() / 2);
    test::writeAll(f.e->indexPath(), damaged);
    const QString archive = f.dir.file(QStringLiteral("damaged.qmbackup"));
    ASSERT_TRUE(writeBackup(base, archive).ok);
    test::writeAll(f.e->indexPath(), good);

    ASSERT_TRUE(restoreBackup(archive, base).ok);
    EXPECT_FALSE(f.ops->TakeRestoredMailbox(base));
    EXPECT_EQ(test::readAll(f.e->indexPath()), good);
    ASSERT_EQ(f.e->mailbox.MailItems.size(), 1) << "the earlier mailbox is read again";
    ASSERT_FALSE(f.prompts.log.isEmpty());
    EXPECT_TRUE(f.prompts.log.last().endsWith(
        QStringLiteral("The mailbox as it was before the restore is back.")))
        << f.prompts.log.last().toStdString();

    const QString goodArchive = f.dir.file(QStringLiteral("good.qmbackup"));
    ASSERT_TRUE(writeBackup(base, goodArchive).ok);
    f.add(keys::Inbox);
    f.e->SaveIndex();
    ASSERT_TRUE(restoreBackup(goodArchive, base).ok);
    EXPECT_TRUE(f.ops->TakeRestoredMailbox(base));
    EXPECT_EQ(f.e->mailbox.MailItems.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(f.e->folders.profileDir() + QLatin1String(kRestoreKeptFolder)));
}
