// Junk and pending-sender expiry with the clock given by the test.

#include "PermFixture.h"

#include "permissions/Expiry.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Fixed clock passed to ExpireJunk. Every stamp below is kNow minus an age in days, so the results
// never depend on the real time.
constexpr double kNow = 46000.5;
// One minute in days (1440 minutes a day). Ages sit a minute either side of the 4, 6 and 10 day
// marks, so each cut-off is tested on both sides.
constexpr double kMinute = 1.0 / 1440;

// Ages in days of the junk records and of the pending entries.
const double kAges[] = {3.9, 4 + kMinute, 6 - kMinute, 6 + kMinute, 10 - kMinute, 10 + kMinute};

struct ExpiryRow {
    const char* name;
    int days;
    bool deletePerm;
    bool deleteRead;
    QStringList junk;      // "F0 read|unread" of each junk record, by age
    QList<double> pending; // ages of the pending entries left
};

const QString J = QStringLiteral("_msJunk unread");
const QString Tr = QStringLiteral("_msTrash unread");
const QString TrR = QStringLiteral("_msTrash read");
const QString P = QStringLiteral("_msPurge unread");

// Rows show a junk record older than days moving: with 4 days, age 3.9 stays and 4 days plus a
// minute moves. Pending entries past 6 days go with 4 days, but past 10 days with 10 days. With 0
// days nothing is changed.
const ExpiryRow kRows[] = {
    {"4 days to trash", 4, false, false, {J, Tr, Tr, Tr, Tr, Tr}, {3.9, 4 + kMinute, 6 - kMinute}},
    {"4 days to trash read",
     4,
     false,
     true,
     {J, TrR, TrR, TrR, TrR, TrR},
     {3.9, 4 + kMinute, 6 - kMinute}},
    {"4 days purged", 4, true, true, {J, P, P, P, P, P}, {3.9, 4 + kMinute, 6 - kMinute}},
    {"10 days",
     10,
     false,
     false,
     {J, J, J, J, J, Tr},
     {3.9, 4 + kMinute, 6 - kMinute, 6 + kMinute, 10 - kMinute}},
    {"10 days purged",
     10,
     true,
     false,
     {J, J, J, J, J, P},
     {3.9, 4 + kMinute, 6 - kMinute, 6 + kMinute, 10 - kMinute}},
    {"0 days keeps everything",
     0,
     true,
     true,
     {J, J, J, J, J, J},
     {3.9, 4 + kMinute, 6 - kMinute, 6 + kMinute, 10 - kMinute, 10 + kMinute}},
};

// Empty fixture: each ExpiryRow runs the one test below as its own case.
class Expiry : public ::testing::TestWithParam<ExpiryRow> {};

TEST_P(Expiry, MovesOldJunkAndForgetsOldPendingSenders) {
    const ExpiryRow& r = GetParam();
    PermFixture f;
    f.e->profile.JunkDeleteDays = r.days;
    f.e->profile.JunkDeletePerm = r.deletePerm;
    f.e->profile.DeleteRead = r.deleteRead;
    for (const double age : kAges) {
        TMailMessageItem junk;
        junk.F0 = keys::Junk;
        junk.F12 = kNow - age;
        f.e->mailbox.addMessage(junk);
        TPermItem& p = f.e->permissions.Items.append();
        p.T1 = ptPending;
        // Each age gets its own address, so no two pending entries are equal.
        p.D1 = QStringLiteral("who%1@else.example").arg(age);
        p.N1 = kNow - age;
    }
    // Old mail elsewhere and old entries of other kinds are not touched.
    TMailMessageItem inbox;
    inbox.F0 = keys::Inbox;
    inbox.F12 = kNow - 30;
    f.e->mailbox.addMessage(inbox);
    f.allow(ptAddress, QStringLiteral("bob@example.org"));
    // Ages the last entry 30 days, past every row's cut-off, so the final count of one shows
    // address entries are kept.
    f.e->permissions.Items[f.e->permissions.Items.size() - 1].N1 = kNow - 30;

    ExpireJunk(*f.e, kNow);

    QStringList junk;
    for (const TMailMessageItem& rec : f.e->mailbox.MailItems) {
        junk << rec.F0 + (rec.F1 ? QStringLiteral(" read") : QStringLiteral(" unread"));
    }
    // The inbox record was added after all the junk, so it must still be last.
    EXPECT_EQ(junk.takeLast(), QStringLiteral("_msInbox unread"));
    EXPECT_EQ(junk, r.junk);

    QList<double> pending;
    for (const TPermItem& p : f.e->permissions.Items) {
        if (p.T1 == ptPending) {
            pending << kNow - p.N1;
        }
    }
    // ASSERT stops the test before the loop can index past r.pending.
    ASSERT_EQ(pending.size(), r.pending.size());
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // Subtracting back from kNow does not give the age exactly in floating point, so values
        // are compared within a tolerance.
        EXPECT_NEAR(pending[i], r.pending[i], 1e-9);
    }
    EXPECT_EQ(f.count(ptAddress), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, Expiry, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return rowName(row.param.name); });

} // namespace
