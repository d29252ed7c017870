// The screener: held mail grouped by sender with the reason it is held, and
// the four decisions about senders, each undone exactly.
#include "mailbox/Screener.h"

#include "permissions/Classifier.h"
#include "permissions/PermFixture.h"
#include "send/RecordingView.h"
#include "support/StoredMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

// held() sets each record's F12 to this value minus its age in days, so a message stored 3.5 days
// ago gets 45997.0 and every age and days-left figure below is exact.
constexpr double kNow = 46000.5; // a fixed date-time value

struct Screen : ::testing::Test {
    // Supplies the engine and the permission-list helpers (allow, notified, count) that fill() and
    // the tests use.
    PermFixture f;
    RecordingView view;

    void SetUp() override {
        // The view is attached before the mailbox loads.
        f.e->attachView(&view);
        f.e->LoadMailbox();
        TAccount& account = f.e->profile.Accounts[0];
        account.Account = QStringLiteral("home");
        // This server name matches the Authentication-Results header on Eve's message, which is
        // what lets that message be held as AuthFailed with findings "dmarc=fail".
        account.Server = QStringLiteral("mx.home.example");
        f.e->profile.JunkDeleteAfter = true;
        // Held mail is deleted after four days, so Ann's oldest message (3.5 days) is expected to
        // show 1 day left and Bob's (2 days) 2.
        f.e->profile.JunkDeleteDays = 4;
    }

    // A held message stored `daysAgo` before kNow, read or not.
    qsizetype held(const QByteArray& from, const QByteArray& subject, double daysAgo,
                   const QByteArray& fields = {}, bool read = false) {
        // Stores the message in the Junk folder under account "home" and returns its record index.
        const qsizetype at = storeMessage(
            *f.e, keys::Junk,
            "From: " + from + "\r\nTo: pat@home.example\r\n" + fields + "Subject: " + subject +
                "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0000\r\n\r\nHi\r\n",
            QStringLiteral("home"));
        // Overrides the stored time so ages count from kNow rather than from the Date header.
        f.e->mailbox.MailItems[at].F12 = kNow - daysAgo;
        f.e->mailbox.MailItems[at].F1 = read;
        return at;
    }

    // The usual junk folder: five senders, one message of Ann's in the inbox.
    void fill() {
        held("Ann Smith <ann@a.example>", "first", 3.5);
        held("\"Ann Smith\" <ANN@a.example>", "second", 1, {}, true);
        held("bob@b.example", "offer", 2);
        held("Spam <spam@bad.example>", "buy", 0.5);
        held("Shop <noreply@shop.example>", "receipt", 0.25);
        held("Eve <eve@forged.example>", "invoice", 0.1,
             "Authentication-Results: mx.home.example; dmarc=fail header.from=forged.example\r\n");
        // Record 6 sits in the Inbox and none of the commands moves it.
        storeMessage(*f.e, keys::Inbox, "From: ann@a.example\r\nSubject: ok\r\n\r\nx\r\n");
        // Adds a pending entry for Ann; the next line backdates the last list entry, taken to be
        // that one, so its N1 comes back as Ann's noticeDate.
        f.notified(QStringLiteral("ann@a.example"));
        f.e->permissions.Items.items().back().N1 = kNow - 3.5;
        f.allow(ptPending, QStringLiteral("bob@b.example"));
        f.allow(ptBlacklist, QStringLiteral("@bad.example"));
    }

    // Returns a pointer into `all`, so the list must outlive its use; nullptr when the address is
    // absent.
    const HeldSender* find(const QList<HeldSender>& all, const QString& address) {
        for (const HeldSender& s : all) {
            if (s.address == address) {
                return &s;
            }
        }
        return nullptr;
    }

    // The F0 folder of every record in index order, compared against CommandCase::folders.
    QList<QString> folders() const {
        QList<QString> out;
        for (const TMailMessageItem& r : f.e->mailbox.MailItems) {
            out << r.F0;
        }
        return out;
    }
};

TEST_F(Screen, GroupsHeldMailBySenderWithWhyWhenAndHowLong) {
    fill();
    const QList<HeldSender> all = HeldSenders(*f.e, kNow);
    // Six held records give five senders, because Ann's two merge.
    ASSERT_EQ(all.size(), 5);
    // Eve's message, held 0.1 days ago, is the newest.
    EXPECT_EQ(all[0].address, QStringLiteral("eve@forged.example")); // most recently held first
    EXPECT_EQ(WaitingSenderCount(*f.e), 5);

    const HeldSender* ann = find(all, QStringLiteral("ann@a.example"));
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->records, QList<qsizetype>({0, 1}));
    // "second" is Ann's newer message (1 day old) against "first" (3.5 days).
    EXPECT_EQ(ann->newestSubject, QStringLiteral("second"));
    EXPECT_EQ(ann->name, QStringLiteral("Ann Smith"));
    EXPECT_EQ(ann->reason, HeldReason::UnknownSender);
    EXPECT_EQ(ann->notice, NoticeState::Sent);
    EXPECT_EQ(ann->noticeDate, kNow - 3.5);
    EXPECT_EQ(ann->daysLeft, 1); // the older message goes first

    const HeldSender* bob = find(all, QStringLiteral("bob@b.example"));
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->notice, NoticeState::Waiting);
    EXPECT_EQ(bob->daysLeft, 2);

    const HeldSender* spam = find(all, QStringLiteral("spam@bad.example"));
    ASSERT_TRUE(spam);
    EXPECT_EQ(spam->reason, HeldReason::Blocked);
    EXPECT_EQ(spam->entry, QStringLiteral("@bad.example"));
    EXPECT_EQ(spam->notice, NoticeState::None);

    EXPECT_EQ(find(all, QStringLiteral("noreply@shop.example"))->reason, HeldReason::Automatic);
    const HeldSender* eve = find(all, QStringLiteral("eve@forged.example"));
    EXPECT_EQ(eve->reason, HeldReason::AuthFailed);
    EXPECT_EQ(eve->findings, QStringLiteral("dmarc=fail"));

    // Ann (1 day left) and Bob (2) fall within two days; the others were held half a day ago or
    // less, so they have 3.5 or more left.
    EXPECT_EQ(SendersExpiringWithin(*f.e, 2, kNow), 2); // Ann and Bob
    f.e->profile.JunkDeleteAfter = false;
    // With deletion off, daysLeft is -1 and no sender counts as expiring.
    EXPECT_EQ(HeldSenders(*f.e, kNow)[0].daysLeft, -1);
    EXPECT_EQ(SendersExpiringWithin(*f.e, 2, kNow), 0);
}

TEST_F(Screen, HeldPreviewKeepsTheNetworkOutAndShowsTheServersFindings) {
    // The profile would load images and show HTML, so a preview of held mail that still loads
    // nothing remote is down to the screener.
    f.e->profile.MsgBlockImages = false;
    f.e->profile.MsgViewHTML = true;
    f.e->profile.MsgStripHTML = false;
    const qsizetype at = storeMessage(
        *f.e, keys::Junk,
        "From: Eve <eve@forged.example>\r\nSubject: pictures\r\n"
        "Authentication-Results: mx.home.example; dmarc=fail header.from=forged.example\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n"
        "<p>Hi <img src=\"https://tracker.example/p.gif\"></p>\r\n",
        QStringLiteral("home"));
    // Allowing Eve by address does not change how her held message is previewed.
    f.allow(ptAddress, QStringLiteral("eve@forged.example"));
    const auto content = HeldPreview(*f.e, at, true);
    ASSERT_TRUE(content);
    ASSERT_TRUE(content->showHtml);
    EXPECT_FALSE(content->loadRemote);
    EXPECT_FALSE(content->remoteHeld); // nothing to load once from here
    // The findings come back prefixed with the trusted server's name, and the header.from part is
    // left out.
    EXPECT_EQ(content->senderCheck, QStringLiteral("mx.home.example: dmarc=fail"));
    // Record 99 does not exist, so no content comes back.
    EXPECT_FALSE(HeldPreview(*f.e, 99, true));
}

TEST_F(Screen, TheDailySummaryComesOnceADayAndOnlyWhenAskedFor) {
    fill();
    NoteScreenerNews(*f.e, kNow);
    EXPECT_EQ(f.e->ExpiringHeldSenders, 0); // off by default
    EXPECT_FALSE(f.e->ScreenerNewsOwed);

    f.e->profile.ScreenerSummary = true;
    NoteScreenerNews(*f.e, kNow);
    // Two senders, Ann and Bob, as in the grouping test.
    EXPECT_EQ(f.e->ExpiringHeldSenders, 2);
    EXPECT_TRUE(f.e->ScreenerNewsOwed);
    EXPECT_EQ(f.e->texts.screenerExpiring(2),
              QStringLiteral("The held mail of 2 senders in the Screener expires within two days"));

    f.e->ExpiringHeldSenders = 0; // the next check, the same day
    // Only a tenth of a day later, so nothing new is reported.
    NoteScreenerNews(*f.e, kNow + 0.1);
    EXPECT_EQ(f.e->ExpiringHeldSenders, 0);
    EXPECT_FALSE(f.e->ScreenerNewsOwed);
    // A whole day later the count is set again.
    NoteScreenerNews(*f.e, kNow + 1);
    EXPECT_GT(f.e->ExpiringHeldSenders, 0);
}

TEST_F(Screen, FreeMailDomainsAreNeverAcceptedWhole) {
    // Domains are lower-cased and merged, so "Work.example" and "work.example" give one entry;
    // free-mail domains are dropped whatever their case, and "local@host" and the non-address are
    // dropped too.
    EXPECT_EQ(DomainsToAccept({"x@gmail.com", "y@Work.example", "z@work.example", "w@YAHOO.COM",
                               "local@host", "not an address"}),
              QStringList{"work.example"});
    EXPECT_TRUE(IsFreeMailDomain(QStringLiteral("GMX.de")));
    // Accepting a free-mail domain adds no domain entry.
    ScreenerAcceptDomains(*f.e, {"gmail.com"});
    EXPECT_EQ(f.count(ptDomain), 0);
}

struct CommandCase {
    const char* name;
    std::function<ScreenerChange(Engine&)> run;
    QList<QString> folders;                       // of the seven records afterwards
    QList<std::pair<TtwPermType, QString>> added; // list entries added
    // D1 of each ptPending entry after the command, in list order; fill() starts with Ann and Bob
    // pending.
    QStringList pendingLeft;
};

TEST_F(Screen, EveryCommandActsOnAllItsSendersAndUndoesExactly) {
    // Single-letter folder keys keep the expected folder lists short.
    const QString J = keys::Junk, I = keys::Inbox, T = keys::Trash;
    const QList<CommandCase> cases = {
        {"accept",
         [](Engine& e) {
             // Records 0-2 go to the Inbox, each sender gets an address entry, and both pending
             // entries go, so none are left.
             return ScreenerAccept(e, {"ann@a.example", "bob@b.example"});
         },
         {I, I, I, J, J, J, I},
         {{ptAddress, "ann@a.example"}, {ptAddress, "bob@b.example"}},
         {}},
        {"accept domain",
         [](Engine& e) { return ScreenerAcceptDomains(e, {"a.example"}); },
         {I, I, J, J, J, J, I},
         {{ptDomain, "a.example"}},
         {"bob@b.example"}},
        {"block",
         [](Engine& e) { return ScreenerBlock(e, {"ann@a.example"}); },
         {T, T, J, J, J, J, I},
         {{ptBlacklist, "ann@a.example"}},
         {"bob@b.example"}},
        {"not now",
         [](Engine& e) {
             // Bob's and spam's records (2 and 3) go to Trash, no entries are added, and only Ann
             // stays pending.
             return ScreenerNotNow(e, {"bob@b.example", "spam@bad.example"});
         },
         {J, J, T, T, J, J, I},
         {},
         {"ann@a.example"}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from empty records and an empty list, so fill() gives the same
        // indices 0-6 every time.
        f.e->mailbox.MailItems.clear();
        // Rebuilds the id lookup so it matches the emptied record list.
        f.e->mailbox.rebuildIdLookup();
        f.e->permissions.Items.clear();
        fill();
        // These snapshots are what the undo must give back.
        const auto listBefore = f.e->permissions.Items.items();
        const auto recordsBefore = f.e->mailbox.MailItems.items();

        const ScreenerChange change = c.run(*f.e);
        EXPECT_EQ(folders(), c.folders);
        for (const auto& [kind, value] : c.added) {
            const auto& items = f.e->permissions.Items.items();
            EXPECT_TRUE(std::any_of(items.cbegin(), items.cend(), [&](const TPermItem& item) {
                return item.T1 == kind && item.D1 == value;
            })) << value.toStdString();
        }
        QStringList pending;
        for (const TPermItem& item : f.e->permissions.Items) {
            if (item.T1 == ptPending) {
                pending << item.D1;
            }
        }
        EXPECT_EQ(pending, c.pendingLeft);
        // Record 1 was stored read, so a case that releases Ann's mail must turn it back into
        // unread.
        if (c.folders[0] == I) {
            EXPECT_FALSE(f.e->mailbox.MailItems[1].F1); // released mail is new mail
        }
        // Saved at once: the files hold the decision.
        TtwPermission saved;
        // Reading the list back from its file shows that the command saved it.
        LoadPermissions(saved, f.e->permissionsPath());
        EXPECT_EQ(saved.Items.items(), f.e->permissions.Items.items());

        // A check holds a new sender before the user undoes.
        f.allow(ptPending, QStringLiteral("new@c.example"));
        // Undo reports how many records it moved back: one for each recorded move.
        EXPECT_EQ(UndoScreenerChange(*f.e, change), int(change.moves.size()));
        auto expected = listBefore;
        // The entry added after the command is expected to survive the undo, at the end of the
        // list.
        expected.push_back(f.e->permissions.Items.items().back());
        EXPECT_EQ(f.e->permissions.Items.items(), expected);
        EXPECT_EQ(f.e->mailbox.MailItems.items(), recordsBefore);
    }
}

TEST_F(Screen, UndoWithNothingChangedSinceRestoresTheListInItsOrder) {
    // With nothing added since, the undo should leave the list exactly as it was, order included.
    fill();
    const auto before = f.e->permissions.Items.items();
    const ScreenerChange change = ScreenerBlock(*f.e, {"bob@b.example"});
    UndoScreenerChange(*f.e, change);
    EXPECT_EQ(f.e->permissions.Items.items(), before);
}

// A forged sender "<@bad.example>" is put away, but blocking him must not
// blacklist the whole domain.
TEST_F(Screen, BlockingAForgedDomainSenderBlacklistsNoDomain) {
    // The address has an empty local part, so its text is a bare domain.
    held("Forger <@bad.example>", "hi", 0);
    ScreenerBlock(*f.e, {"@bad.example"});
    EXPECT_EQ(f.count(ptBlacklist), 0);
    // The message still goes to Trash even though no list entry is made.
    EXPECT_EQ(f.e->mailbox.MailItems[0].F0, keys::Trash);
}

TEST_F(Screen, AMovedOnRecordStaysWhereTheUserPutItAndABusyMailboxRefuses) {
    fill();
    const ScreenerChange change = ScreenerAccept(*f.e, {"bob@b.example"});
    ASSERT_EQ(change.moves.size(), 1);
    // Records the user files after a command are left where they are by undo, which then reports
    // 0.
    f.e->mailbox.MailItems[2].F0 = keys::Saved; // filed since
    EXPECT_EQ(UndoScreenerChange(*f.e, change), 0);
    EXPECT_EQ(f.e->mailbox.MailItems[2].F0, keys::Saved);

    // While the mailbox is busy the command refuses: the change is empty, the record stays in
    // Junk, and there is one beep.
    f.e->MailboxBusy = true;
    const int beeps = f.prompts.beeps;
    EXPECT_TRUE(ScreenerNotNow(*f.e, {"ann@a.example"}).isEmpty());
    EXPECT_EQ(f.e->mailbox.MailItems[0].F0, keys::Junk);
    EXPECT_EQ(f.prompts.beeps, beeps + 1);
}

} // namespace
