// The user's own edits of the permission list: what reaches
// "permissions.dat", and what the classifier then does with it.

#include "PermFixture.h"

#include "permissions/Classifier.h"
#include "permissions/PermissionListEdit.h"
#include "platform/Error.h"
#include "store/Permissions.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::PermFixture;
using qm::test::textMessage;

namespace {

// The list as a later run reads it from the file.
TtwPermission stored(const Engine& e) {
    // A fresh list filled only from the file, so that the checks see what was written rather than
    // the engine's copy in memory.
    TtwPermission list;
    LoadPermissions(list, e.permissionsPath());
    return list;
}

// Classifies a plain message from the given sender and returns the folder key it chose. The
// trailing 0 is passed as it stands.
QString classify(Engine& e, const QString& from) {
    return ClassifyMessage(e, textMessage(from, QStringLiteral("Hello"), QStringLiteral("Hi")), 0);
}

} // namespace

TEST(PermissionListEdit, AddedEntryIsStoredInLowerCaseAndAcceptsTheSender) {
    PermFixture f;
    f.e->profile.JunkSendNotice = false;
    // Before the entry exists, this sender lands somewhere other than the inbox, so the inbox
    // result further down is due to the added entry.
    EXPECT_NE(classify(*f.e, QStringLiteral("Ann <Ann@Friends.example>")),
              QStringLiteral("_msInbox"));

    // The text is trimmed and lowered, and the stored form is what the call returns.
    EXPECT_EQ(addPermissionEntry(*f.e, ptAddress, QStringLiteral("  Ann@Friends.EXAMPLE ")),
              QStringLiteral("ann@friends.example"));
    EXPECT_EQ(permissionEntries(stored(*f.e), ptAddress),
              QStringList{QStringLiteral("ann@friends.example")});
    EXPECT_EQ(classify(*f.e, QStringLiteral("Ann <Ann@Friends.example>")),
              QStringLiteral("_msInbox"));

    // Twice, or nothing, adds nothing.
    EXPECT_FALSE(addPermissionEntry(*f.e, ptAddress, QStringLiteral("ann@friends.example")));
    // Text that is empty after trimming is refused like a duplicate: both return a false value and
    // write nothing.
    EXPECT_FALSE(addPermissionEntry(*f.e, ptAddress, QStringLiteral("   ")));
    // The same text is another entry in another list.
    EXPECT_TRUE(addPermissionEntry(*f.e, ptBlacklist, QStringLiteral("ann@friends.example")));
}

TEST(PermissionListEdit, DeletingTheLineRemovesTheEntryOfThatListOnly) {
    PermFixture f;
    addPermissionEntry(*f.e, ptAddress, QStringLiteral("bob@x.example"));
    addPermissionEntry(*f.e, ptBlacklist, QStringLiteral("bob@x.example"));
    // Deleting an entry that is not in the list returns false. The entry of the same text in the
    // blacklist survives the deletion from the address list.
    EXPECT_FALSE(deletePermissionEntry(*f.e, ptAddress, QStringLiteral("nobody@x.example")));
    EXPECT_TRUE(deletePermissionEntry(*f.e, ptAddress, QStringLiteral("bob@x.example")));
    const TtwPermission list = stored(*f.e);
    EXPECT_TRUE(permissionEntries(list, ptAddress).isEmpty());
    EXPECT_EQ(permissionEntries(list, ptBlacklist), QStringList{QStringLiteral("bob@x.example")});
}

TEST(PermissionListEdit, EditedEntryIsStoredAsAnAddedOneWouldBe) {
    PermFixture f;
    f.e->profile.JunkSendNotice = false;
    addPermissionEntry(*f.e, ptDomain, QStringLiteral("old.example"));
    addPermissionEntry(*f.e, ptDomain, QStringLiteral("taken.example"));

    // Capitals and blanks would never match a sender: the edit is stored
    // the way the classifier compares.
    EXPECT_EQ(replacePermissionEntry(*f.e, ptDomain, QStringLiteral("old.example"),
                                     QStringLiteral(" Friends.EXAMPLE ")),
              QStringLiteral("friends.example"));
    // The edited entry keeps its place ahead of the entry that was added after it.
    EXPECT_EQ(permissionEntries(stored(*f.e), ptDomain),
              (QStringList{QStringLiteral("friends.example"), QStringLiteral("taken.example")}));
    // A sender at a sub-domain of the edited entry is let in.
    EXPECT_EQ(classify(*f.e, QStringLiteral("carol@mail.friends.example")),
              QStringLiteral("_msInbox"));

    // An empty text or one another entry has changes nothing.
    EXPECT_FALSE(replacePermissionEntry(*f.e, ptDomain, QStringLiteral("friends.example"),
                                        QStringLiteral("")));
    // This text differs from the other entry only in case. After lowering it is a duplicate, so
    // the edit is refused and the list keeps two entries.
    EXPECT_FALSE(replacePermissionEntry(*f.e, ptDomain, QStringLiteral("friends.example"),
                                        QStringLiteral("TAKEN.example")));
    EXPECT_EQ(permissionEntries(stored(*f.e), ptDomain).size(), 2);
}

TEST(PermissionListEdit, ImportSplitsAtCommasAndLineBreaksAndSkipsWhatIsThere) {
    PermFixture f;
    addPermissionEntry(*f.e, ptKeyword, QStringLiteral("invoice"));
    // Pieces are split at commas, CRLF and LF, then trimmed and lowered, and empty pieces are
    // dropped. The first piece lowers to the existing entry and the last repeats a piece already
    // added, which leaves three new entries.
    const QStringList added = importPermissionEntries(
        *f.e, ptKeyword,
        QStringLiteral("Invoice, Project Ärger\r\nmeeting,,\n  🎉 party  \r\n,meeting"));
    EXPECT_EQ(added, (QStringList{QStringLiteral("project ärger"), QStringLiteral("meeting"),
                                  QStringLiteral("🎉 party")}));
    // One entry from before plus three imported gives 4.
    EXPECT_EQ(permissionEntries(stored(*f.e), ptKeyword).size(), 4);
}

// A list file is read as UTF-8, else as Windows-1252; one too large to be a
// list, or one that cannot be read, adds nothing and says why.
TEST(PermissionListEdit, ImportedFilesAreDecodedAndBounded) {
    PermFixture f;
    const QString utf8 = f.dir.file(QStringLiteral("utf8.txt"));
    // These bytes are valid UTF-8 and are decoded as such.
    test::writeAll(utf8, QStringLiteral("Grüße\r\nÄrger").toUtf8());
    EXPECT_EQ(importPermissionFile(*f.e, ptKeyword, utf8),
              (QStringList{QStringLiteral("grüße"), QStringLiteral("ärger")}));
    const QString ansi = f.dir.file(QStringLiteral("ansi.csv"));
    // These bytes are not valid UTF-8, so they are read as Windows-1252, which gives the accented
    // letters expected below.
    test::writeAll(ansi, QByteArray("caf\xe9,na\xefve"));
    EXPECT_EQ(importPermissionFile(*f.e, ptKeyword, ansi),
              (QStringList{QStringLiteral("café"), QStringLiteral("naïve")}));

    const QString huge = f.dir.file(QStringLiteral("huge.txt"));
    // One byte over the limit is enough to be refused.
    test::writeAll(huge, QByteArray(kMaxPermissionListBytes + 1, 'a'));
    try {
        importPermissionFile(*f.e, ptKeyword, huge);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The message names the file path followed by a fixed sentence.
        EXPECT_EQ(e.message(), huge + QStringLiteral(" is too large to be a list of entries."));
    }
    EXPECT_THROW(importPermissionFile(*f.e, ptKeyword, f.dir.file(QStringLiteral("none.txt"))),
                 Error);
    // Each of the two good files added two entries. The oversized file and the missing file add
    // nothing, so the count stays at 4.
    EXPECT_EQ(permissionEntries(stored(*f.e), ptKeyword).size(), 4);
}

TEST(PermissionListEdit, ContactsGiveBothAddressesOfEachContact) {
    PermFixture f;
    TAddress& ann = f.e->contacts.Addresses.append();
    ann.E6 = QStringLiteral("Ann@One.example");
    ann.E7 = QStringLiteral("ann@two.example");
    TAddress& nobody = f.e->contacts.Addresses.append();
    nobody.E6 = QString();
    addPermissionEntry(*f.e, ptAddress, QStringLiteral("ann@two.example"));

    // Both of the first contact's addresses are offered, lowered. Its second address is already
    // listed and the empty contact gives nothing, so the import returns only one address.
    EXPECT_EQ(importContactAddresses(*f.e), QStringList{QStringLiteral("ann@one.example")});
    EXPECT_EQ(permissionEntries(stored(*f.e), ptAddress),
              (QStringList{QStringLiteral("ann@one.example"), QStringLiteral("ann@two.example")}));
}

TEST(PermissionListEdit, SavedNoticeIsWhatTheNextRunSends) {
    PermFixture f;
    // The empty middle line is stored as it is, and so is the placeholder in the last line.
    saveNotice(*f.e, {QStringLiteral("Bitte antworten Sie mit dem Code."), QString(),
                      QStringLiteral("Code: <!VERIFICATION!>")});
    EXPECT_EQ(stored(*f.e).Notice,
              (QStringList{QStringLiteral("Bitte antworten Sie mit dem Code."), QString(),
                           QStringLiteral("Code: <!VERIFICATION!>")}));
}
