// The people a user already knows, found in his Sent folder and address
// book, and accepted in one step.

#include "PermFixture.h"

#include "permissions/Classifier.h"
#include "permissions/KnownPeople.h"
#include "support/StoredMessage.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace qm;
using namespace qm::test;

namespace {

// Builds a raw message with CRLF line ends and a blank line before the body, always from the same
// own address, so that each case varies only its To, Cc and Date header text.
QByteArray sent(const QByteArray& to, const QByteArray& cc, const QByteArray& date) {
    return "From: Pat Doe <pat@home.example>\r\nTo: " + to + "\r\nCc: " + cc +
           "\r\nSubject: s\r\nDate: " + date + "\r\n\r\nHello\r\n";
}

} // namespace

TEST(KnownPeopleList, SentFolderAndBookLessWhatIsAcceptedAlready) {
    PermFixture f;
    f.e->LoadMailbox();
    // The first address appears three times in two Sent messages, in mixed case. The expected
    // count below is 2, so addresses are compared regardless of case and each message counts once.
    storeMessage(*f.e, keys::Sent,
                 sent("Ann <Ann@Example.org>, bob@work.example", "ANN@example.org",
                      "Mon, 7 Dec 2026 09:00:00 +0000"));
    // This Cc holds a group with one member and a domain-only entry. Only the group member appears
    // in the result, so an entry with nothing before the at sign is not taken as a person.
    storeMessage(*f.e, keys::Sent,
                 sent("ann@example.org", "Team: carl@work.example, @gmail.com;",
                      "Fri, 11 Dec 2026 09:00:00 +0000"));
    // Not sent: an inbox message's recipients are not people he wrote to.
    storeMessage(
        *f.e, keys::Inbox,
        sent("stranger@else.example", "x@else.example", "Fri, 11 Dec 2026 09:00:00 +0000"));
    // Sent to himself, to an accepted and to a blacklisted address.
    storeMessage(*f.e, keys::Sent,
                 sent("pat@home.example, friend@ok.example", "spam@bad.example",
                      "Sat, 12 Dec 2026 09:00:00 +0000"));
    // The domain-accepted and blacklisted recipients of the third Sent message are left out of the
    // result, and so is the own address sent to in the same message.
    f.allow(ptDomain, QStringLiteral("ok.example"));
    f.allow(ptBlacklist, QStringLiteral("spam@bad.example"));
    TAddress& dora = f.e->contacts.Addresses.append();
    dora.E4 = QStringLiteral("Dora D.");
    dora.E6 = QStringLiteral("dora@home.example");
    dora.E7 = QStringLiteral("@gmail.com");
    TAddress& again = f.e->contacts.Addresses.append();
    again.E4 = QStringLiteral("Bob B.");
    again.E6 = QStringLiteral("BOB@work.example");

    // The four expected entries are, in this order, the three written-to addresses and then the
    // one known only from the book.
    const QList<KnownPerson> people = KnownPeople(*f.e);
    QStringList addresses;
    for (const KnownPerson& p : people) {
        addresses << p.address;
    }
    EXPECT_EQ(addresses, QStringList({"ann@example.org", "bob@work.example", "carl@work.example",
                                      "dora@home.example"}));
    ASSERT_EQ(people.size(), 4);
    EXPECT_EQ(people[0].written, 2); // To and Cc of one message count once
    // The later of the first address's two Sent messages gives lastWritten, compared as local
    // time. The Inbox message on the same day is not counted.
    EXPECT_EQ(people[0].lastWritten,
              toDateTimeValue(QDateTime(QDate(2026, 12, 11), QTime(9, 0), Qt::UTC).toLocalTime()));
    // The name and the inBook flag come from the book entry, although the book spells the address
    // in upper case.
    EXPECT_EQ(people[1].name, QStringLiteral("Bob B."));
    EXPECT_TRUE(people[1].inBook);
    EXPECT_EQ(people[3].written, 0);

    // Three texts give a return of 2. The domain-only text accepts nobody, so a sender at that
    // domain is still not accepted.
    EXPECT_EQ(AcceptKnownPeople(*f.e, {"ann@example.org", "dora@home.example", "@gmail.com"}), 2);
    EXPECT_TRUE(IsAcceptedSender(*f.e, QStringLiteral("dora@home.example")));
    EXPECT_FALSE(IsAcceptedSender(*f.e, QStringLiteral("someone@gmail.com")));
    // Only the two entries that were not accepted remain.
    EXPECT_EQ(KnownPeople(*f.e).size(), 2);
}
