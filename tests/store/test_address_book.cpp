// The address book store: what a contact and a group look like on disk, what
// LoadContacts keeps and drops, and that every field comes back.

#include "store/AddressBook.h"

#include "platform/Error.h"
#include "support/StreamBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::stream;
using qm::test::ascii;
using qm::test::shortString;
using qm::test::TempFolder;

namespace {

// The file head and tail around the two collections.
QByteArray bookStream(const QByteArray& addresses, const QByteArray& groups) {
    // Builds the whole expected file image around two collection bodies: the "TPF0" signature, the
    // class and object names, the Addresses collection, its items and a closing zero, the Group
    // collection framed the same way, then the Left and Top properties and two closing zeros. The
    // tests compare saved files against this image byte for byte, so any change to the writer's
    // framing must be made here too.
    return QByteArray("TPF0") + shortString("TtwAddrList") + shortString("twAddrList") +
           shortString("Addresses") + '\x0E' + addresses + '\x00' + shortString("Group") + '\x0E' +
           groups + '\x00' + shortString("Left") + QByteArray("\x03\x88\x01", 3) +
           shortString("Top") + QByteArray("\x03\x80\x00", 3) + QByteArray(2, '\0');
}

// Frames one collection element: an opening byte, the element's properties in order, and a zero
// that ends the element.
QByteArray item(const QByteArray& properties) {
    return '\x01' + properties + '\x00';
}

// Gives every published property its own value, built from the property's name and the seed. A
// round trip that swapped two fields, dropped one or lost a non-ASCII character or the CRLF would
// then fail the comparison of whole records.
TAddress fullContact(int seed) {
    TAddress a;
    for (const PropertyInfo& p : a.streamClass().properties()) {
        // Windows-1252 letters, a euro sign and a line break in every field.
        p.setString(a, QString::fromUtf8("%1 Müller-Straße € #%2\r\nZeile 2")
                           .arg(QString::fromLatin1(p.name))
                           .arg(seed));
    }
    return a;
}

} // namespace

// The reader and writer walk this property list, so its order is the order of the fields in the
// file. The expected list is C1 to C4, then E1 to E40, and every entry is a string.
TEST(AddressBook, ClassesPublishTheirPropertiesInFileOrder) {
    QStringList expected = {"C1", "C2", "C3", "C4"};
    for (int i = 1; i <= 40; ++i) {
        expected << QStringLiteral("E%1").arg(i);
    }
    QStringList names;
    // Checks every property, not only the ones the other tests set, so a property of a different
    // kind cannot slip in unnoticed.
    for (const PropertyInfo& p : TAddress::staticStreamClass().properties()) {
        EXPECT_EQ(p.kind, Kind::String) << p.name.constData();
        names << QString::fromLatin1(p.name);
    }
    EXPECT_EQ(names, expected);

    // A book that was never loaded must already carry the name and the position defaults, and both
    // collections must start empty.
    const TtwAddrList book;
    EXPECT_EQ(book.Name, QStringLiteral("twAddrList"));
    EXPECT_EQ(book.Left, 392);
    EXPECT_EQ(book.Top, 128);
    EXPECT_TRUE(book.Addresses.isEmpty());
    EXPECT_TRUE(book.Group.isEmpty());
    const TAddress fresh;
    for (const PropertyInfo& p : fresh.streamClass().properties()) {
        EXPECT_TRUE(p.getString(fresh).isEmpty()) << p.name.constData();
    }
}

// Two of a contact's forty-four fields are set, and only those two appear in the output: E4, then
// E6, each name followed by its text. The group writes its name and its member list under
// "Items.Strings". The ASCII member is written with ascii() framing; the member with "ë" uses a
// different prefix, a four-byte length and its UTF-8 bytes.
TEST(AddressBook, OnlyNonEmptyFieldsAreWritten) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kContactsFileName));
    TtwAddrList book;
    TAddress& a = book.Addresses.append();
    a.E4 = QStringLiteral("Bob Stone");
    a.E6 = QStringLiteral("bob@example.org");
    TGroupItem& g = book.Group.append();
    g.GroupName = QStringLiteral("Team");
    g.Items = {QStringLiteral("bob@example.org"), QString::fromUtf8("zoë@example.org")};
    SaveContacts(book, path);

    const QByteArray contact =
        item(shortString("E4") + ascii("Bob Stone") + shortString("E6") + ascii("bob@example.org"));
    const QByteArray group =
        item(shortString("GroupName") + ascii("Team") + shortString("Items.Strings") + '\x01' +
             ascii("bob@example.org") + '\x14' + QByteArray("\x10\0\0\0", 4) +
             QByteArray("zo\xC3\xAB@example.org") + '\x00');
    // Comparing hex dumps makes a failure print which bytes differ, not just that the arrays
    // differ.
    EXPECT_EQ(test::readAll(path).toHex(' '), bookStream(contact, group).toHex(' '));
}

// A round trip must return every record unchanged. That covers two fully filled contacts, a
// contact with no fields set, a group whose last member is an empty string, and a group with no
// members.
TEST(AddressBook, EveryFieldOfContactsAndGroupsComesBack) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kContactsFileName));
    TtwAddrList book;
    book.Addresses.append(fullContact(1));
    book.Addresses.append(fullContact(2));
    book.Addresses.append(TAddress{}); // an entirely empty contact is kept too
    TGroupItem g1;
    g1.GroupName = QString::fromUtf8("Familie Weiß");
    // The empty member must survive as its own entry; it must neither vanish nor merge with its
    // neighbour.
    g1.Items = {QStringLiteral("a@example.org"), QString::fromUtf8("jürgen@example.de"), QString()};
    TGroupItem g2;
    g2.GroupName = QStringLiteral("No members");
    book.Group.append(g1);
    book.Group.append(g2);
    SaveContacts(book, path);

    TtwAddrList loaded;
    LoadContacts(loaded, path);
    // Compares whole lists, so the count, the order and every field of every record must match.
    EXPECT_EQ(loaded.Addresses.items(), book.Addresses.items());
    EXPECT_EQ(loaded.Group.items(), book.Group.items());
    EXPECT_EQ(loaded.Name, book.Name);
}

// E33 is set only in memory, and it must survive save, load, save, load and then a copy of the
// record. A step that kept only a subset of the properties would lose it.
TEST(AddressBook, UnshownFieldSurvivesLoadSaveAndCopy) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kContactsFileName));
    TtwAddrList book;
    TAddress& a = book.Addresses.append();
    a.E4 = QStringLiteral("Ann");
    a.E33 = QStringLiteral("kept from an import");
    SaveContacts(book, path);

    TtwAddrList second;
    LoadContacts(second, path);
    SaveContacts(second, path);
    TtwAddrList third;
    LoadContacts(third, path);
    ASSERT_EQ(third.Addresses.size(), 1);
    // Copying the loaded record by value checks that copying keeps every property too, not only
    // loading.
    const TAddress copy = third.Addresses[0];
    EXPECT_EQ(copy.E33, QStringLiteral("kept from an import"));
    EXPECT_EQ(copy.E4, QStringLiteral("Ann"));
}

// LoadContacts keeps only the named groups, in their order, and does not rewrite the file while
// loading. The unnamed groups vanish from disk only once the loaded book is saved.
TEST(AddressBook, UnnamedGroupIsDroppedInMemoryButStaysInTheFile) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kContactsFileName));
    TtwAddrList book;
    for (const char* name : {"First", "", "Last", ""}) {
        TGroupItem& g = book.Group.append();
        g.GroupName = QString::fromLatin1(name);
        g.Items = {QStringLiteral("x@example.org")};
    }
    SaveContacts(book, path);
    const QByteArray before = test::readAll(path);

    TtwAddrList loaded;
    LoadContacts(loaded, path);
    ASSERT_EQ(loaded.Group.size(), 2);
    EXPECT_EQ(loaded.Group[0].GroupName, QStringLiteral("First"));
    EXPECT_EQ(loaded.Group[1].GroupName, QStringLiteral("Last"));
    // Loading must leave the file byte for byte as it was.
    EXPECT_EQ(test::readAll(path), before);

    // The plain reader still finds all four: only the next save drops them.
    TtwAddrList raw;
    // LoadFromFile is the plain reader without LoadContacts' filtering, so it shows what the file
    // really holds.
    LoadFromFile(raw, path);
    EXPECT_EQ(raw.Group.size(), 4);
    SaveContacts(loaded, path);
    TtwAddrList after;
    LoadFromFile(after, path);
    EXPECT_EQ(after.Group.size(), 2);
}

// LoadContacts replaces what is in memory even where the reader alone would
// keep it: a missing file, or collections stored empty.
TEST(AddressBook, LoadLeavesOnlyWhatTheFileHolds) {
    TempFolder dir;
    const QString emptyFile = dir.file(QStringLiteral("empty.dat"));
    test::writeAll(emptyFile, bookStream({}, {}));
    // Both cases start from a book with stale entries, and both must end with empty collections.
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing file", dir.file(QStringLiteral("absent.dat"))},
        {"empty collections", emptyFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TtwAddrList book;
        // Stale entries that a reader which leaves memory alone on these inputs would keep.
        book.Addresses.append().E4 = QStringLiteral("Stale");
        book.Group.append().GroupName = QStringLiteral("Stale");
        LoadContacts(book, c.path);
        EXPECT_TRUE(book.Addresses.isEmpty());
        EXPECT_TRUE(book.Group.isEmpty());
    }
}

// A book that fails to load part-way is never kept in part: saved, that part
// would take the place of the whole. It stays empty, the error says why and
// what became of the file, and the first save keeps the damaged file.
TEST(AddressBook, DamagedFileLeavesTheBookEmptyAndIsKeptAtTheNextSave) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kContactsFileName));
    // The second contact names Phone, which is not in TAddress's property list, so reading stops
    // there and E3 is never reached. The first contact, Ann, was read in full before the error.
    const QByteArray contacts = item(shortString("E4") + ascii("Ann")) +
                                item(shortString("E2") + ascii("Bo") + shortString("Phone") +
                                     ascii("555") + shortString("E3") + ascii("Never read"));
    const QByteArray damaged = bookStream(contacts, {});
    test::writeAll(path, damaged);

    TtwAddrList book;
    book.Addresses.append().E4 = QStringLiteral("Stale");
    // The damaged file must make LoadContacts throw an Error; returning normally fails the test.
    try {
        LoadContacts(book, path);
        FAIL() << "load succeeded";
    } catch (const Error& e) {
        // The message starts with the reader's own error and a blank line, then says the file
        // could not be read and names the ".damaged" path.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Property Phone does not exist\n\n")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("could not be read")));
        EXPECT_TRUE(e.message().contains(path + QStringLiteral(".damaged")));
    }
    // Both the Ann read before the failure and the stale entry are gone, so a later save cannot
    // replace the whole file with a part of it.
    EXPECT_TRUE(book.Addresses.isEmpty());
    EXPECT_TRUE(book.Group.isEmpty());
    EXPECT_EQ(test::readAll(path), damaged) << "the load leaves the file alone";

    // The user adds a contact: the book is saved, the damaged file kept.
    test::writeAll(path + QStringLiteral(".damaged"), "an older one");
    book.Addresses.append().E4 = QStringLiteral("New");
    SaveDamagedContacts(book, path);
    EXPECT_EQ(test::readAll(path + QStringLiteral(".damaged")), QByteArray("an older one"));
    // The next free name here is ".damaged2", and it holds the damaged file exactly.
    EXPECT_EQ(test::readAll(path + QStringLiteral(".damaged2")), damaged);
    TtwAddrList again;
    // The main file now holds only the book as saved after the failure.
    LoadContacts(again, path);
    ASSERT_EQ(again.Addresses.size(), 1);
    EXPECT_EQ(again.Addresses[0].E4, QStringLiteral("New"));
}
