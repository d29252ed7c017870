// The address book as the user changes it, against a real profile folder:
// what "contacts.dat" and the permission list hold afterwards, what the
// user is told, and what the book offers the windows.

#include "BookFixture.h"

#include "contacts/ContactEditor.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace qm;
using qm::test::BookFixture;
using qm::test::contact;
using qm::test::group;

namespace {

// Builds editor input with only the display name, e-mail and other e-mail set; every other field
// stays empty.
ContactFields fields(const QString& display, const QString& email, const QString& other = {}) {
    ContactFields f;
    f.field(cfDisplay) = display;
    f.field(cfEmail) = email;
    f.field(cfOtherEmail) = other;
    return f;
}

// Both texts must match the prompt log exactly, including the "error: " prefix that
// ScriptedPrompts adds.
const QString kDisplayExists = QStringLiteral("error: Display Name already exists.");
const QString kGroupExists = QStringLiteral("error: Group Name already exists.");

} // namespace

TEST(ContactSave, NewContactIsWrittenWithEveryFieldAndItsAddressesAccepted) {
    BookFixture f;
    ContactFields in;
    // Fields 1 to 31 each get "v" plus their number, so a field stored in the wrong member of
    // TAddress shows up. E-mail, other e-mail and notes are then replaced with values that test
    // trimming and line endings.
    for (int n = 1; n <= 31; ++n) {
        in.field(n) = QStringLiteral("v%1").arg(n);
    }
    in.field(cfEmail) = QStringLiteral("  Ann@Example.org ");
    in.field(cfOtherEmail) = QStringLiteral("ann@work.example");
    in.field(cfNotes) = QStringLiteral("first line\nsecond line");
    // Four captions map to C1 to C4. The empty second caption stays empty in the file rather than
    // falling back to a default.
    in.captions = {QStringLiteral("Birthday"), QStringLiteral(""), QStringLiteral("Custom 3"),
                   QStringLiteral("Pet")};

    ASSERT_TRUE(f.book->saveContact(-1, in));

    const TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Addresses.size(), 1);
    const TAddress& c = saved.Addresses[0];
    EXPECT_EQ(c.E1, QStringLiteral("v1"));
    EXPECT_EQ(c.E4, QStringLiteral("v4"));
    EXPECT_EQ(c.E6, QStringLiteral("Ann@Example.org")); // blank edges gone
    EXPECT_EQ(c.E31, QStringLiteral("v31"));
    EXPECT_EQ(c.E32, QStringLiteral("first line\r\nsecond line")); // kept with CR LF
    EXPECT_EQ(c.C1, QStringLiteral("Birthday"));
    EXPECT_EQ(c.C2, QString());
    EXPECT_EQ(c.C4, QStringLiteral("Pet"));
    EXPECT_EQ(f.acceptedAddresses(),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("ann@work.example")}));
    EXPECT_TRUE(f.prompts.log.isEmpty());
    // The book in memory is what the file holds, and the views heard of it.
    EXPECT_EQ(f.e->contacts.Addresses.items(), saved.Addresses.items());
    EXPECT_EQ(f.changes, 1);
    // The editor works in "\n" again.
    EXPECT_EQ(ContactFields::of(c).field(cfNotes), in.field(cfNotes));
}

// A contact's "address" that is only a domain ("@gmail.com") is kept in the
// book but accepts nobody: it would let every sender at that domain in.
TEST(ContactSave, OnlyRealAddressesBecomeAcceptedSenders) {
    // Field 4 is set by number here; it is the display name, as the E4 check in the previous test
    // confirms.
    BookFixture f;
    ContactFields in;
    in.field(4) = QStringLiteral("Team"); // the display name
    in.field(cfEmail) = QStringLiteral("@gmail.com");
    in.field(cfOtherEmail) = QStringLiteral("team@example.org");
    ASSERT_TRUE(f.book->saveContact(-1, in));
    EXPECT_EQ(f.acceptedAddresses(), QStringList{QStringLiteral("team@example.org")});
}

// A refused save must not touch the file or the permission list, and it shows exactly one error
// with one beep.
TEST(ContactSave, RefusalsLeaveTheFileAsItWas) {
    struct Case {
        const char* what;
        qsizetype position;
        ContactFields in;
        QString told; // empty: saved
    };
    // A name with blanks round it still clashes, so names are trimmed before they are compared.
    // Contacts and groups share one name space for new contacts.
    const Case cases[] = {
        {"no e-mail", -1, fields("Zed", ""), "error: Cannot save. Email address cannot be blank."},
        {"blank e-mail", 0, fields("Zed", "   "),
         "error: Cannot save. Email address cannot be blank."},
        {"new, named like a contact", -1, fields("Ann", "x@y.org"), kDisplayExists},
        {"new, named like a group", -1, fields("Team", "x@y.org"), kDisplayExists},
        {"new, named like a contact with blanks", -1, fields(" Ann ", "x@y.org"), kDisplayExists},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh fixture, so a refusal in one case cannot affect the next.
        BookFixture f({contact("Ann", "ann@x.org"), contact("Bob", "bob@x.org")},
                      {group("Team", {"t@x.org"})});
        const QStringList before = f.savedNames();
        EXPECT_FALSE(f.book->saveContact(c.position, c.in));
        EXPECT_EQ(f.prompts.log, QStringList{c.told});
        EXPECT_EQ(f.prompts.beeps, 1);
        EXPECT_EQ(f.savedNames(), before);
        EXPECT_TRUE(f.acceptedAddresses().isEmpty());
    }
}

// Each case must save silently, and the expected list gives the file's contacts in order followed
// by its groups.
TEST(ContactSave, NamesThatDoNotClash) {
    struct Case {
        const char* what;
        qsizetype position;
        ContactFields in;
        QStringList names; // the file afterwards
    };
    // Case matters, so "ann" is new. A blank display name takes the e-mail address. An edited
    // contact is not checked against names already in use, so two contacts can both be called
    // "Ann".
    const Case cases[] = {
        {"letter case counts", -1, fields("ann", "a2@x.org"), {"Ann", "Bob", "ann", "group Team"}},
        {"no display name: the e-mail address", -1, fields("  ", "new@x.org"),
         {"Ann", "Bob", "new@x.org", "group Team"}},
        {"an edited contact may take a taken name", 1, fields("Ann", "bob@x.org"),
         {"Ann", "Ann", "group Team"}},
        {"an edited contact may take a group's name", 0, fields("Team", "ann@x.org"),
         {"Team", "Bob", "group Team"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookFixture f({contact("Ann", "ann@x.org"), contact("Bob", "bob@x.org")},
                      {group("Team", {"t@x.org"})});
        EXPECT_TRUE(f.book->saveContact(c.position, c.in));
        EXPECT_TRUE(f.prompts.log.isEmpty()) << f.prompts.log.join('\n').toStdString();
        EXPECT_EQ(f.savedNames(), c.names);
    }
}

TEST(ContactSave, EditOverwritesTheEditorsFieldsAndKeepsTheRest) {
    TAddress ann = contact("Ann", "ann@x.org");
    ann.E33 = QStringLiteral("kept by no editor");
    ann.C1 = QStringLiteral("Birthday");
    BookFixture f({contact("Zed", "z@x.org"), ann});
    // The address is accepted before the edit, so the test can check that saving does not add it a
    // second time.
    f.e->AddPermission(ptAddress, QStringLiteral("ann@x.org"), true);

    // The editor starts from the stored contact, so fields it does not edit (E33 here) must come
    // back unchanged from the save.
    ContactFields edited = ContactFields::of(f.e->contacts.Addresses[1]);
    edited.field(cfFirstName) = QStringLiteral("Ann");
    edited.field(cfDisplay) = QStringLiteral("Ann B.");
    edited.captions[0] = QStringLiteral("Born");
    ASSERT_TRUE(f.book->saveContact(1, edited));

    const TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Addresses.size(), 2);
    EXPECT_EQ(saved.Addresses[1].E2, QStringLiteral("Ann"));
    EXPECT_EQ(saved.Addresses[1].E4, QStringLiteral("Ann B."));
    EXPECT_EQ(saved.Addresses[1].C1, QStringLiteral("Born"));
    EXPECT_EQ(saved.Addresses[1].E33, QStringLiteral("kept by no editor"));
    EXPECT_EQ(saved.Addresses[0].E4, QStringLiteral("Zed"));
    // The address was accepted already: no second entry.
    EXPECT_EQ(f.acceptedAddresses(), QStringList{QStringLiteral("ann@x.org")});
}

TEST(ContactSave, AFileThatCannotBeWrittenKeepsNothingAndSaveCanBeTriedAgain) {
    BookFixture f({contact("Ann", "ann@x.org")});
    // A folder where the file goes cannot be replaced by a file.
    QFile::remove(f.e->contactsPath());
    // A folder with the contacts file's name makes the write fail. The failed save must leave the
    // in-memory book and the permission list as they were.
    ASSERT_TRUE(QDir().mkdir(f.e->contactsPath()));

    EXPECT_FALSE(f.book->saveContact(-1, fields("Bob", "bob@x.org")));
    ASSERT_EQ(f.prompts.log.size(), 1);
    EXPECT_TRUE(f.prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_EQ(f.e->contacts.Addresses.size(), 1);
    EXPECT_TRUE(f.acceptedAddresses().isEmpty());

    // Once the folder is gone, the same save succeeds, which shows the failure left nothing behind
    // that blocks a retry.
    ASSERT_TRUE(QDir().rmdir(f.e->contactsPath()));
    EXPECT_TRUE(f.book->saveContact(-1, fields("Bob", "bob@x.org")));
    EXPECT_EQ(f.savedNames(), (QStringList{"Ann", "Bob"}));
    EXPECT_EQ(f.acceptedAddresses(), QStringList{QStringLiteral("bob@x.org")});
}

// The group name is trimmed (" Friends " becomes "Friends"), while members keep their letter case.
TEST(GroupSave, NewAndEditedGroupsAreWrittenWithTheirMembersAsTyped) {
    BookFixture f({contact("Ann", "ann@x.org")}, {group("Team", {"t@x.org"})});

    // The line break after the last line makes no member.
    ASSERT_TRUE(f.book->saveGroup(-1, QStringLiteral(" Friends "),
                                  QStringLiteral("ann@x.org\nBob.Builder@Example.COM\n")));
    TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Group.size(), 2);
    EXPECT_EQ(saved.Group[1].GroupName, QStringLiteral("Friends"));
    EXPECT_EQ(saved.Group[1].Items,
              (QStringList{QStringLiteral("ann@x.org"), QStringLiteral("Bob.Builder@Example.COM")}));

    // Saved again under its own name, with new members.
    ASSERT_TRUE(f.book->saveGroup(0, QStringLiteral("Team"), QStringLiteral("new@x.org")));
    saved = f.saved();
    EXPECT_EQ(saved.Group[0].Items, QStringList{QStringLiteral("new@x.org")});
    EXPECT_TRUE(f.prompts.log.isEmpty());
    // Groups put nothing on the permission list.
    EXPECT_TRUE(f.acceptedAddresses().isEmpty());
    // Two group saves raise two changed signals.
    EXPECT_EQ(f.changes, 2);
}

// Members are checked line by line, and the first bad line is named in the error. An empty line
// gives an empty name, hence the two spaces in that message. Renaming Club (position 1) to Team
// clashes with the other group.
TEST(GroupSave, Refusals) {
    struct Case {
        const char* what;
        qsizetype position;
        const char* name;
        const char* members;
        QString told;
    };
    const Case cases[] = {
        {"a contact's name", -1, "Ann", "a@x.org", kGroupExists},
        {"another group's name", 1, "Team", "a@x.org", kGroupExists},
        {"an empty line between two addresses", -1, "New", "a@x.org\n\nb@x.org",
         "error:  is not a valid email address."},
        {"the first bad line is named", -1, "New", "a@x.org\nnot an address\nb@x",
         "error: not an address is not a valid email address."},
        {"a comma that came in by pasting", -1, "New", "a@x.org, b@x.org",
         "error: a@x.org, b@x.org is not a valid email address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookFixture f({contact("Ann", "ann@x.org")},
                      {group("Team", {"t@x.org"}), group("Club", {"c@x.org"})});
        const QStringList before = f.savedNames();
        EXPECT_FALSE(f.book->saveGroup(c.position, QString::fromUtf8(c.name),
                                       QString::fromUtf8(c.members)));
        EXPECT_EQ(f.prompts.log, QStringList{c.told});
        EXPECT_EQ(f.prompts.beeps, 1);
        EXPECT_EQ(f.savedNames(), before);
    }
}

// The top-level domain must be at least two letters, so ".c" and ".123" are refused. Punycode
// labels, plus signs and apostrophes pass. Blanks, display-name forms and a missing local part or
// host are refused.
TEST(GroupSave, MemberAddresses) {
    const char* accepted[] = {
        "ann@example.org",  "A.Nn_9%x-y@Sub.Example.CO", "ann@example.email",
        "ann@example.museum", "ann@example.online",    "ann@xn--80ak6aa92e.xn--p1ai",
        "ann+lists@example.org", "o'brien@example.ie",
    };
    const char* refused[] = {
        "", "ann", "ann@example", "ann@example.c", "ann@example.123", "ann smith@example.org",
        "@example.org", "ann@.org", "Ann <ann@example.org>", " ann@example.org",
    };
    for (const char* a : accepted) {
        EXPECT_TRUE(IsGroupMemberAddress(QString::fromUtf8(a))) << a;
    }
    for (const char* a : refused) {
        EXPECT_FALSE(IsGroupMemberAddress(QString::fromUtf8(a))) << a;
    }
}

// GroupSavable needs a non-blank name and some member text, but not a valid address; the address
// check comes later, in saveGroup. Comma and semicolon are refused as keystrokes in the member
// box.
TEST(GroupSave, TheEditorsSaveButtonAndKeys) {
    EXPECT_FALSE(GroupSavable(QStringLiteral("Team"), QString()));
    EXPECT_FALSE(GroupSavable(QStringLiteral("  "), QStringLiteral("a@x.org")));
    EXPECT_TRUE(GroupSavable(QStringLiteral("Team"), QStringLiteral("a")));
    EXPECT_TRUE(RefusedInMembers(QLatin1Char(',')));
    EXPECT_TRUE(RefusedInMembers(QLatin1Char(';')));
    EXPECT_FALSE(RefusedInMembers(QLatin1Char('@')));
}

// Every delete asks first, and a "no" leaves the file unchanged.
TEST(Delete, AsksThenDeletesByKindAndPosition) {
    BookFixture f({contact("Ann", "ann@x.org"), contact("Bob", "bob@x.org")},
                  {group("Team", {"t@x.org"})});
    const QString question = QStringLiteral("confirm: Are you sure you want to delete this contact?");

    f.prompts.confirmations = {false};
    EXPECT_FALSE(f.book->remove(EntryKind::Contact, 0));
    EXPECT_EQ(f.savedNames(), (QStringList{"Ann", "Bob", "group Team"}));

    // After the group is removed, contact 0 is "Ann"; after that removal, "Bob" moves to position
    // 0, so the same position deletes the last contact next.
    f.prompts.confirmations = {true, true, true};
    EXPECT_TRUE(f.book->remove(EntryKind::Group, 0));
    EXPECT_TRUE(f.book->remove(EntryKind::Contact, 0));
    EXPECT_EQ(f.savedNames(), QStringList{"Bob"});
    // The last contact: the file keeps empty collections.
    EXPECT_TRUE(f.book->remove(EntryKind::Contact, 0));
    EXPECT_TRUE(f.saved().Addresses.isEmpty());
    EXPECT_TRUE(f.e->contacts.Addresses.isEmpty());
    // Four questions were asked, counting the refused one, each with a beep.
    EXPECT_EQ(f.prompts.log, QStringList(4, question));
    EXPECT_EQ(f.prompts.beeps, 4);
    // Nothing there: nothing asked.
    EXPECT_FALSE(f.book->remove(EntryKind::Contact, 0));
    EXPECT_EQ(f.prompts.log.size(), 4);
}

TEST(AddSender, NameAndAddressFromTheFromText) {
    struct Case {
        const char* from;
        const char* name;
        const char* address;
    };
    // A quoted name loses its quotes and gains a blank after the comma ("Smith,Ann" becomes
    // "Smith, Ann"). A bare address, with or without angle brackets and outer blanks, becomes the
    // name as well.
    const Case cases[] = {
        {"Ann Smith <ann@x.org>", "Ann Smith", "ann@x.org"},
        {"\"Smith,Ann\"  <ann@x.org>", "Smith, Ann", "ann@x.org"},
        {"ann@x.org", "ann@x.org", "ann@x.org"},
        {" <ann@x.org> ", "ann@x.org", "ann@x.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        BookFixture f;
        ASSERT_TRUE(f.book->addSender(QString::fromUtf8(c.from)));
        const TtwAddrList saved = f.saved();
        ASSERT_EQ(saved.Addresses.size(), 1);
        TAddress expected;
        expected.E4 = QString::fromUtf8(c.name);
        expected.E6 = QString::fromUtf8(c.address);
        // Comparing the whole TAddress checks that nothing but name and address is filled in.
        EXPECT_EQ(saved.Addresses[0], expected); // every other field empty
        EXPECT_EQ(f.prompts.log, QStringList{QStringLiteral("information: ") +
                                             QString::fromUtf8(c.name) +
                                             QStringLiteral(" successfully added to Address Book.")});
        // Adding a sender this way puts nothing on the permission list, unlike saveContact.
        EXPECT_TRUE(f.acceptedAddresses().isEmpty());
    }
}

// The name alone clashes even though the address differs, and the file keeps its single contact.
TEST(AddSender, ANameInTheBookIsRefused) {
    BookFixture f({contact("Ann Smith", "other@x.org")});
    EXPECT_FALSE(f.book->addSender(QStringLiteral("Ann Smith <ann@x.org>")));
    EXPECT_EQ(f.prompts.log,
              QStringList{QStringLiteral("error: Name already exists in Address Book.")});
    EXPECT_EQ(f.saved().Addresses.size(), 1);
}

TEST(Details, EveryPartInItsPlace) {
    TAddress c;
    c.E1 = QStringLiteral("Dr.");
    c.E2 = QStringLiteral("Ann");
    c.E3 = QStringLiteral("Smith");
    c.E5 = QStringLiteral("Annie");
    c.E6 = QStringLiteral("ann@x.org");
    c.E8 = QStringLiteral("https://ann.example");
    c.E10 = QStringLiteral("555-1");
    c.E12 = QStringLiteral("555-2");
    c.E13 = QStringLiteral("1 Main St");
    c.E15 = QStringLiteral("Springfield");
    c.E16 = QStringLiteral("IL");
    c.E17 = QStringLiteral("62701");
    c.E18 = QStringLiteral("USA");
    c.E19 = QStringLiteral("Engineer");
    c.E20 = QStringLiteral("ACME");
    c.E27 = QStringLiteral("Canada");
    c.C2 = QStringLiteral("Pet");
    c.E29 = QStringLiteral("Rex");
    c.E32 = QStringLiteral("line 1\r\nline 2");
    BookFixture f({contact("Zed", "z@x.org"), c});
    // The name line joins title, first and last name and puts the nickname in brackets after four
    // blanks. The Home block holds street, then "city, state   zip   country". The custom block
    // takes its caption from C2. The notes' CR LF comes back as "\n".
    EXPECT_EQ(f.book->details(1), QStringLiteral("Dr. Ann Smith    [Annie]\n"
                                                 "ann@x.org\n"
                                                 "https://ann.example\n"
                                                 "Home: 555-1\n"
                                                 "Mobile: 555-2\n"
                                                 "[Home]\n"
                                                 "1 Main St\nSpringfield, IL   62701   USA\n"
                                                 "[Work]\n"
                                                 "ACME   Canada\nEngineer\n"
                                                 "[Pet]\nRex\n"
                                                 "[Note]\nline 1\nline 2"));
    // A contact known by its address alone: no name line, no blocks.
    EXPECT_EQ(f.book->details(0), QStringLiteral("z@x.org"));
}

// Rows are sorted by name without regard to case ("all" before "Ann" before "bob"). Position is
// the index within the row's own list, and the contact "Team" comes before the group "Team".
TEST(Rows, ContactsAndGroupsByNameWithTheirPlaces) {
    BookFixture f({contact("bob", "b@x.org"), contact("Ann", "a@x.org"), contact("Team", "t@x.org")},
                  {group("Team", {"a@x.org"}), group("all", {"a@x.org"})});
    const QList<BookRow> rows = f.book->rows();
    const QList<BookRow> expected = {
        {EntryKind::Group, 1, "all", ""},         {EntryKind::Contact, 1, "Ann", "a@x.org"},
        {EntryKind::Contact, 0, "bob", "b@x.org"}, {EntryKind::Contact, 2, "Team", "t@x.org"},
        {EntryKind::Group, 0, "Team", ""},
    };
    EXPECT_EQ(rows, expected);
    // The completion list follows the same order, with duplicate names kept.
    EXPECT_EQ(f.book->autoCompleteList(), (QStringList{"all", "Ann", "bob", "Team", "Team"}));
}

// reload() replaces the book in memory with the file's content and raises one changed signal.
TEST(Reload, TheFileIsTheTruth) {
    BookFixture f({contact("Ann", "a@x.org")});
    TtwAddrList other;
    other.Addresses.append(contact("Bob", "b@x.org"));
    SaveContacts(other, f.e->contactsPath());
    f.book->reload();
    ASSERT_EQ(f.e->contacts.Addresses.size(), 1);
    EXPECT_EQ(f.e->contacts.Addresses[0].E4, QStringLiteral("Bob"));
    EXPECT_EQ(f.changes, 1);
}

// Existing text loses trailing blanks and a trailing comma before ", " and the new names are
// added. Empty names leave the field as it was.
TEST(AppendRecipients, AfterWhatTheFieldHolds) {
    const std::array<std::array<const char*, 3>, 5> cases = {{
        {"", "Ann, Team", "Ann, Team"},
        {"bob@x.org", "Ann", "bob@x.org, Ann"},
        {"bob@x.org  ", "Ann", "bob@x.org, Ann"},
        {"bob@x.org, ", "Ann", "bob@x.org, Ann"},
        {"bob@x.org", "", "bob@x.org"},
    }};
    for (const auto& [field, names, result] : cases) {
        EXPECT_EQ(AppendRecipients(QString::fromUtf8(field), QString::fromUtf8(names)),
                  QString::fromUtf8(result))
            << field << " + " << names;
    }
}

// ---- the contact editor without its window ----

struct Editor : BookFixture {
    // The editor is built on the fixture's book, and the four defaults stand in for the captions
    // shown when a contact has none.
    ContactEditor editor{*book};
    const std::array<QString, 4> defaults = {QStringLiteral("Custom 1"), QStringLiteral("Custom 2"),
                                             QStringLiteral("Custom 3"), QStringLiteral("Custom 4")};
    using BookFixture::BookFixture;
};

// While the display name follows the names, it is the trimmed first and last name joined by a
// blank. nameLeft() reports true when it changed the display name.
TEST(ContactEditorRules, DisplayNameFollowsTheNamesUntilTheUserChoosesOne) {
    Editor f;
    f.editor.start(-1, f.defaults);
    EXPECT_EQ(f.editor.fields().captions, f.defaults);
    EXPECT_FALSE(f.editor.modified());

    f.editor.setField(cfFirstName, QStringLiteral(" Ann "));
    EXPECT_TRUE(f.editor.nameLeft());
    EXPECT_EQ(f.editor.field(cfDisplay), QStringLiteral("Ann"));
    f.editor.setField(cfLastName, QStringLiteral("Smith"));
    EXPECT_TRUE(f.editor.nameLeft());
    EXPECT_EQ(f.editor.field(cfDisplay), QStringLiteral("Ann Smith"));
    EXPECT_TRUE(f.editor.modified());

    // A name of the user's own stays.
    f.editor.setField(cfDisplay, QStringLiteral("Annie"));
    f.editor.setField(cfFirstName, QStringLiteral("Anne"));
    EXPECT_FALSE(f.editor.nameLeft());
    EXPECT_EQ(f.editor.field(cfDisplay), QStringLiteral("Annie"));

    // Emptied, it follows again; no names at all leave it empty, and Save
    // then takes the e-mail address.
    f.editor.setField(cfDisplay, QString());
    f.editor.setField(cfFirstName, QString());
    f.editor.setField(cfLastName, QString());
    f.editor.nameLeft();
    EXPECT_EQ(f.editor.field(cfDisplay), QString());
    f.editor.setField(cfEmail, QStringLiteral("ann@x.org"));
    // A successful save clears the modified state.
    ASSERT_TRUE(f.editor.save());
    EXPECT_EQ(f.savedNames(), QStringList{QStringLiteral("ann@x.org")});
    EXPECT_FALSE(f.editor.modified());
}

TEST(ContactEditorRules, AnEditedContactsOwnDisplayNameSurvivesLeavingTheNames) {
    TAddress ann = contact("Mum", "ann@x.org");
    ann.E2 = QStringLiteral("Ann");
    ann.E3 = QStringLiteral("Smith");
    Editor f({ann});
    f.editor.start(0, f.defaults);
    // "Mum" differs from "Ann Smith", so it counts as the user's own choice and nameLeft() leaves
    // it alone.
    EXPECT_FALSE(f.editor.nameLeft());
    EXPECT_EQ(f.editor.field(cfDisplay), QStringLiteral("Mum"));
    EXPECT_FALSE(f.editor.modified());

    // One that the names made goes on following them.
    TAddress bob = contact("Bob Jones", "bob@x.org");
    bob.E2 = QStringLiteral("Bob");
    bob.E3 = QStringLiteral("Jones");
    Editor g({bob});
    g.editor.start(0, g.defaults);
    g.editor.setField(cfLastName, QStringLiteral("Miller"));
    EXPECT_TRUE(g.editor.nameLeft());
    EXPECT_EQ(g.editor.field(cfDisplay), QStringLiteral("Bob Miller"));
}

// A contact with no captions shows the defaults. With nothing modified, mayClose() succeeds
// without a question.
TEST(ContactEditorRules, CustomCaptionsAndTheQuestionBeforeClosing) {
    TAddress sender = contact("Ann", "ann@x.org"); // no captions of its own
    Editor f({sender});
    f.editor.start(0, f.defaults);
    EXPECT_EQ(f.editor.shownCaption(1), QStringLiteral("Custom 2"));
    EXPECT_TRUE(f.editor.mayClose()); // nothing changed: nothing asked

    // Inputs are consumed in order. std::nullopt stands for a cancelled dialog, which keeps the
    // old caption and makes editCaption return false.
    f.prompts.inputs = {QStringLiteral("Birthday"), std::nullopt};
    EXPECT_TRUE(f.editor.editCaption(1));
    EXPECT_FALSE(f.editor.editCaption(2)); // cancelled: kept
    ASSERT_EQ(f.prompts.inputRequests.size(), 2u);
    EXPECT_EQ(f.prompts.inputRequests[0].caption, QStringLiteral("Custom 2"));
    EXPECT_EQ(f.prompts.inputRequests[0].label,
              QStringLiteral("Enter new description for field."));
    EXPECT_FALSE(f.prompts.inputRequests[0].masked);
    EXPECT_EQ(f.editor.shownCaption(1), QStringLiteral("Birthday"));
    EXPECT_TRUE(f.editor.modified());

    // The first confirmation, answered no, keeps the editor open; the second, answered yes, lets
    // it close. mid(2) skips the two entries logged before the confirmations.
    f.prompts.confirmations = {false, true};
    EXPECT_FALSE(f.editor.mayClose());
    EXPECT_TRUE(f.editor.mayClose());
    EXPECT_EQ(f.prompts.log.mid(2),
              QStringList(2, QStringLiteral("confirm: Changes have not been saved. Exit anyway?")));
    // Nothing was written.
    EXPECT_TRUE(f.saved().Addresses[0].C2.isEmpty());
}
