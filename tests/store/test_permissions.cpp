// The permission store: the add rules, the code made once, the notice.

#include "store/Permissions.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace qm;
using qm::test::TempFolder;

TEST(Permissions, AddTrimsLowerCasesAndRefusesDuplicatesPerKind) {
    TtwPermission p;
    struct Step {
        TtwPermType kind;
        QString value;
        bool added;
    };
    const QList<Step> steps = {
        {ptAddress, QStringLiteral("  Ann@Example.ORG\t"), true},
        {ptAddress, QStringLiteral("ann@example.org"), false},
        {ptAddress, QStringLiteral("ANN@EXAMPLE.ORG"), false},
        {ptBlacklist, QStringLiteral("ann@example.org"), true},
        {ptDomain, QStringLiteral("@Example.org"), true},
        {ptKeyword, QString(), false},
        {ptKeyword, QStringLiteral("   "), false},      // blanks alone stand for nothing
        {ptKeyword, QStringLiteral("\x01\x02"), false}, // nor do control characters
    };
    for (const Step& s : steps) {
        EXPECT_EQ(AddPermission(p, s.kind, s.value), s.added) << s.value.toStdString();
    }
    ASSERT_EQ(p.Items.size(), 3);
    EXPECT_EQ(p.Items[0].D1, QStringLiteral("ann@example.org"));
    EXPECT_EQ(p.Items[0].T1, ptAddress);
    EXPECT_GT(p.Items[0].N1, 40000.0);
    EXPECT_FALSE(p.Items[0].B1);
}

TEST(Permissions, RecipientUnderAnAcceptedDomainIsNotAdded) {
    TtwPermission p;
    AddPermission(p, ptDomain, QStringLiteral("example.org"));
    EXPECT_FALSE(AddRecipientPermission(p, QStringLiteral("bob@mail.example.org")));
    EXPECT_FALSE(AddRecipientPermission(p, QStringLiteral("bob@example.org")));
    EXPECT_TRUE(AddRecipientPermission(p, QStringLiteral(" Bob@Other.net ")));
    EXPECT_FALSE(AddRecipientPermission(p, QStringLiteral("bob@other.net")));
    // The newest item sits at the end of Items and holds the trimmed, lower-cased form of the
    // address.
    EXPECT_EQ(p.Items[p.Items.size() - 1].D1, QStringLiteral("bob@other.net"));
    // The domain covers its sub-domains at a dot, not every domain that
    // contains its text.
    EXPECT_TRUE(AddRecipientPermission(p, QStringLiteral("ann@badexample.org")));
    // The domain text appearing in the middle of the host is not a match either, so this address
    // is still added.
    EXPECT_TRUE(AddRecipientPermission(p, QStringLiteral("ann@example.org.evil.net")));
    // A blank domain entry covers nothing.
    AddPermission(p, ptDomain, QStringLiteral(" "));
    // append() gives an item whose D1 is left as an empty QString, so a domain entry with no text
    // at all is also shown to cover nothing.
    p.Items.append().T1 = ptDomain;
    EXPECT_TRUE(AddRecipientPermission(p, QStringLiteral("carl@else.net")));
}

// The whole-address and whole-domain rules every permission test uses.
TEST(Permissions, EntriesMatchWholeAddressesAndDomains) {
    // Each row gives an entry, an address, and the expected results of AddressEntryMatches and
    // DomainEntryMatches for that pair.
    struct Row {
        const char* entry;
        const char* address;
        bool asAddress;
        bool asDomain;
    };
    // Case-insensitive whole matches only: an "@domain" entry matches as an address only on that
    // exact domain, but as a domain it also covers sub-domains. A bare domain is an address match
    // only when the address is the domain text itself. Empty, blank and "@" entries match nothing
    // either way.
    const Row rows[] = {
        {"bob@example.org", "bob@example.org", true, false},
        {"bob@example.org", "BOB@Example.ORG", true, false},
        {"bob@example.org", "bob@example.org.attacker.example", false, false},
        {"bob@example.org", "xbob@example.org", false, false},
        {"@example.org", "ann@example.org", true, true},
        {"@example.org", "ann@mail.example.org", false, true},
        {"example.org", "ann@example.org", false, true},
        {"example.org", "ann@Mail.Example.org", false, true},
        {"example.org", "ann@badexample.org", false, false},
        {"example.org", "ann@example.org.evil.net", false, false},
        {".example.org", "ann@mail.example.org", false, true},
        {"example.org", "example.org", true, true},
        {"", "ann@example.org", false, false},
        {" \t", "ann@example.org", false, false},
        {"@", "ann@example.org", false, false},
    };
    for (const Row& r : rows) {
        const QString entry = QString::fromLatin1(r.entry);
        const QString address = QString::fromLatin1(r.address);
        // Both predicates are checked on every row, and the pair is printed so a failing row can
        // be found.
        EXPECT_EQ(AddressEntryMatches(entry, address), r.asAddress) << r.entry << " " << r.address;
        EXPECT_EQ(DomainEntryMatches(entry, address), r.asDomain) << r.entry << " " << r.address;
    }
}

// Saving fills an empty Code with 16 upper-case hex digits, and a second save keeps that code
// instead of making a new one. Two calls to MakeVerificationCode give different codes.
TEST(Permissions, CodeIsMadeOnceAndNoticeDefaultSurvives) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("permissions.dat"));
    TtwPermission p;
    p.Notice = {QStringLiteral("default line")};
    SavePermissions(p, path);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(p.Code).hasMatch())
        << p.Code.toStdString();
    const QString code = p.Code;
    SavePermissions(p, path);
    EXPECT_EQ(p.Code, code);
    EXPECT_NE(MakeVerificationCode(), MakeVerificationCode());

    // A list saved without a notice keeps the notice of the language.
    TtwPermission emptied;
    emptied.Notice.clear();
    AddPermission(emptied, ptPending, QStringLiteral("x@y"));
    SavePermissions(emptied, path);
    TtwPermission loaded;
    loaded.Notice = {QStringLiteral("from the language")};
    // The stale item shows that loading replaces Items wholesale instead of appending to them.
    loaded.Items.append().D1 = QStringLiteral("stale");
    LoadPermissions(loaded, path);
    // The emptied notice in the file leaves the object's own notice in place.
    EXPECT_EQ(loaded.Notice, QStringList{QStringLiteral("from the language")});
    ASSERT_EQ(loaded.Items.size(), 1);
    EXPECT_EQ(loaded.Items[0].T1, ptPending);
    // emptied.Code was filled by its own save, so matching it proves the code is read back from
    // the file.
    EXPECT_EQ(loaded.Code, emptied.Code);
}

// With no file present, loading clears the in-memory items and leaves Code empty.
TEST(Permissions, MissingFileLeavesAnEmptyListAndNoCode) {
    TempFolder dir;
    TtwPermission p;
    p.Items.append().D1 = QStringLiteral("in memory");
    LoadPermissions(p, dir.file(QStringLiteral("permissions.dat")));
    EXPECT_TRUE(p.Items.isEmpty());
    EXPECT_TRUE(p.Code.isEmpty());
}

// One item with every TPermItem field set is saved and loaded. The notice includes an empty line
// and a non-ASCII line. Password holds the digest that PasswordDigest gives for "secret" in the
// profile tests. The loaded object comes out with Left 424 and Name "twPermission".
TEST(Permissions, EveryFieldRoundTrips) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("permissions.dat"));
    TtwPermission p;
    TPermItem& i = p.Items.append();
    i.D1 = QStringLiteral("held@example.org");
    i.T1 = ptPending;
    i.N1 = 45001.75;
    i.B1 = true;
    i.A1 = 3;
    i.S1 = QString::fromUtf8("Grüße");
    p.Notice = {QStringLiteral("a"), QString(), QString::fromUtf8("ü")};
    p.Password = QStringLiteral("5EF50BDFAEBA5BE9DABDC9804099A663");
    SavePermissions(p, path);
    TtwPermission back;
    LoadPermissions(back, path);
    ASSERT_EQ(back.Items.size(), 1);
    EXPECT_EQ(back.Items[0], i);
    EXPECT_EQ(back.Notice, p.Notice);
    EXPECT_EQ(back.Password, p.Password);
    EXPECT_EQ(back.Left, 424);
    EXPECT_EQ(back.Name, QStringLiteral("twPermission"));
}
