// The "Add To Permissions" commands on the previewed message's sender.
#include "permissions/AddToPermissions.h"

#include "RecordingView.h"
#include "core/Engine.h"
#include "store/Permissions.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::RecordingView;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// Each Fixture owns a fresh temp profile and an engine wired to a RecordingView; the current
// folder starts as the Inbox, so commands run outside Junk unless a test switches it.
struct Fixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    RecordingView view;
    std::unique_ptr<Engine> e;

    Fixture() {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
        e->CurrentFolder = keys::Inbox;
    }
    // Adds a message record filed in Junk, with F1 set and F7 set to `from` exactly as given; the
    // confirmed-release test shows F1 cleared once the message is moved.
    void held(const QString& from) {
        TMailMessageItem r;
        r.F0 = keys::Junk;
        r.F1 = true;
        r.F7 = from;
        e->mailbox.addMessage(r);
    }
    // Queues a pending entry for the address, which a confirmed release is expected to remove and
    // a declined one to keep.
    void pending(const QString& address) {
        TPermItem& p = e->permissions.Items.append();
        p.T1 = ptPending;
        p.D1 = address;
    }
    // A linear scan matching kind and value exactly, so `value` must be given in the case the list
    // stores it.
    bool has(TtwPermType kind, const QString& value) const {
        for (const TPermItem& p : e->permissions.Items) {
            if (p.T1 == kind && p.D1 == value) {
                return true;
            }
        }
        return false;
    }
    // The list as the file holds it.
    TtwPermission saved() const {
        TtwPermission p;
        LoadPermissions(p, e->permissionsPath());
        return p;
    }
};

// The entry is stored lower-cased while the prompt quotes the address as written, and the list is
// saved to its file at once, as `saved()` reads it back from disk.
TEST(AddToPermissions, AddressAddedSavedAndToldOutsideJunk) {
    Fixture f;
    f.held(QStringLiteral("Ann <Ann@Example.org>"));
    AddToAddresses(*f.e, QStringLiteral("Ann <Ann@Example.org>"), 0);
    EXPECT_TRUE(f.has(ptAddress, QStringLiteral("ann@example.org")));
    EXPECT_EQ(f.prompts.log, QStringList{QStringLiteral(
                                 "information: Address added to permissions: Ann@Example.org")});
    EXPECT_EQ(f.prompts.beeps, 1);
    EXPECT_EQ(f.saved().Items.size(), 1);
    // Not shown in junk: nothing moves.
    EXPECT_EQ(f.e->mailbox.MailItems[0].F0, keys::Junk);

    // Again: told again, nothing added.
    AddToAddresses(*f.e, QStringLiteral("Ann <Ann@Example.org>"), 0);
    // A duplicate still produces the information prompt, but the item count stays at one.
    EXPECT_EQ(f.prompts.log.size(), 2);
    EXPECT_EQ(f.e->permissions.Items.size(), 1);
}

// A sender field holding only a domain ("Team <@gmail.com>") is refused:
// accepted, it would let everyone at that domain in.
TEST(AddToPermissions, ADomainAsASenderIsRefused) {
    // The refusal is reported through a single error prompt and leaves the list empty.
    Fixture f;
    AddToAddresses(*f.e, QStringLiteral("Team <@gmail.com>"), 0);
    EXPECT_TRUE(f.e->permissions.Items.isEmpty());
    ASSERT_EQ(f.prompts.log.size(), 1);
    EXPECT_TRUE(f.prompts.log[0].startsWith(QStringLiteral("error: "))) << f.prompts.log[0].toStdString();
}

TEST(AddToPermissions, InJunkConfirmedReleasesTheSendersMail) {
    Fixture f;
    f.e->CurrentFolder = keys::Junk;
    f.held(QStringLiteral("Ann <ann@example.org>"));
    f.held(QStringLiteral("Bob <bob@example.org>"));
    f.held(QStringLiteral("ann@example.org"));
    f.pending(QStringLiteral("ann@example.org"));
    f.view.rows = 1; // what the list shows after the release
    f.prompts.confirmations.push_back(true);

    // Position 2 is the previewed row; both records from ann, with or without a display name,
    // match, while Bob's stays held.
    AddToAddresses(*f.e, QStringLiteral("Ann <ann@example.org>"), 2);

    EXPECT_EQ(
        f.prompts.log,
        (QStringList{QStringLiteral("information: Address added to permissions: ann@example.org"),
                     QStringLiteral("confirm: Move message(s) to Inbox?")}));
    // Two beeps here against one in the first test, where no move was offered.
    EXPECT_EQ(f.prompts.beeps, 2);
    const auto& m = f.e->mailbox.MailItems;
    EXPECT_EQ(m[0].F0, keys::Inbox);
    EXPECT_FALSE(m[0].F1);
    EXPECT_EQ(m[1].F0, keys::Junk);
    EXPECT_EQ(m[2].F0, keys::Inbox);
    EXPECT_FALSE(f.has(ptPending, QStringLiteral("ann@example.org")));
    // Row 2 is gone: the row before it would be 1, the list holds one row.
    EXPECT_EQ(f.view.calls.last(), QStringLiteral("ShowRow 0"));
}

// Declining the move keeps the permission just added but leaves both the held message and its
// pending entry as they were.
TEST(AddToPermissions, InJunkDeclinedMovesNothing) {
    Fixture f;
    f.e->CurrentFolder = keys::Junk;
    f.held(QStringLiteral("ann@example.org"));
    f.pending(QStringLiteral("ann@example.org"));
    f.prompts.confirmations.push_back(false);
    AddToAddresses(*f.e, QStringLiteral("ann@example.org"), 0);
    EXPECT_EQ(f.e->mailbox.MailItems[0].F0, keys::Junk);
    EXPECT_TRUE(f.has(ptPending, QStringLiteral("ann@example.org")));
    EXPECT_TRUE(f.has(ptAddress, QStringLiteral("ann@example.org")));
}

TEST(AddToPermissions, DomainReleasesEverySenderInIt) {
    Fixture f;
    f.e->CurrentFolder = keys::Junk;
    f.held(QStringLiteral("Ann <ann@example.org>"));
    f.held(QStringLiteral("Bob <bob@example.org>"));
    f.held(QStringLiteral("Cy <cy@other.net>"));
    f.pending(QStringLiteral("bob@example.org"));
    f.pending(QStringLiteral("cy@other.net"));
    f.view.rows = 1;
    f.prompts.confirmations.push_back(true);

    AddToDomains(*f.e, QStringLiteral("Ann <ann@example.org>"), 0);

    EXPECT_TRUE(f.has(ptDomain, QStringLiteral("example.org")));
    EXPECT_EQ(f.prompts.log.first(),
              QStringLiteral("information: Domain added to permissions: example.org"));
    const auto& m = f.e->mailbox.MailItems;
    EXPECT_EQ(m[0].F0, keys::Inbox);
    EXPECT_EQ(m[1].F0, keys::Inbox);
    EXPECT_EQ(m[2].F0, keys::Junk);
    EXPECT_FALSE(f.has(ptPending, QStringLiteral("bob@example.org")));
    EXPECT_TRUE(f.has(ptPending, QStringLiteral("cy@other.net")));
    EXPECT_EQ(f.view.calls.last(), QStringLiteral("ShowRow 0"));
}

// The blacklist command takes no row position and asks no question: even with Junk shown, the held
// message stays put.
TEST(AddToPermissions, BlacklistAddsSavesAndMovesNothing) {
    Fixture f;
    f.e->CurrentFolder = keys::Junk;
    f.held(QStringLiteral("Spam <spam@bad.example>"));
    AddToBlacklist(*f.e, QStringLiteral("Spam <spam@bad.example>"));
    EXPECT_TRUE(f.has(ptBlacklist, QStringLiteral("spam@bad.example")));
    EXPECT_EQ(f.prompts.log, QStringList{QStringLiteral(
                                 "information: Address added to blacklist: spam@bad.example")});
    EXPECT_EQ(f.e->mailbox.MailItems[0].F0, keys::Junk);
    EXPECT_EQ(f.saved().Items.size(), 1);
}

// Each row gives the previewed position, the rows left after the release and the expected last
// view call; for example position 3 with three rows left shows row 2, the last one, and no rows
// left ends in SelectFirstRow.
TEST(AddToPermissions, RowNearTheOldPosition) {
    struct Row {
        int p;
        int rowsAfter;
        QString expected;
    } rows[] = {
        {0, 3, QStringLiteral("ShowRow 0")},      {2, 3, QStringLiteral("ShowRow 2")},
        {3, 3, QStringLiteral("ShowRow 2")},      {1, 1, QStringLiteral("SelectFirstRow")},
        {0, 0, QStringLiteral("SelectFirstRow")}, {5, 0, QStringLiteral("SelectFirstRow")},
    };
    for (const Row& r : rows) {
        // A new Fixture per row keeps one case's prompts and view calls out of the next.
        Fixture f;
        f.e->CurrentFolder = keys::Junk;
        f.held(QStringLiteral("ann@example.org"));
        f.view.rows = r.rowsAfter;
        f.prompts.confirmations.push_back(true);
        AddToAddresses(*f.e, QStringLiteral("ann@example.org"), r.p);
        EXPECT_EQ(f.view.calls.last(), r.expected) << r.p << " " << r.rowsAfter;
    }
}

} // namespace
