// Completing the recipient being typed in a To, CC or BCC field from the
// address book: what is offered, in which order, and what the field holds
// once the first offer is taken.

#include "BookFixture.h"

#include "contacts/AddressCompletion.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::BookFixture;
using qm::test::contact;
using qm::test::group;

namespace {

QStringList offered(const AddressCompletion& c, const QString& typed, qsizetype limit = 50) {
    QStringList shown;
    for (const qsizetype i : c.matches(typed, limit)) {
        shown << c.entry(i).shown;
    }
    return shown;
}

// The field after typing `text` with the caret at `caret` (-1: the end)
// and taking the first offer; nothing when nothing is offered.
std::optional<QString> takeFirst(const AddressCompletion& c, const QString& text,
                                 qsizetype caret = -1) {
    const auto at = AddressCompletion::recipientAt(text, caret < 0 ? text.size() : caret);
    if (!at) {
        return std::nullopt;
    }
    const QList<qsizetype> found = c.matches(at->typed, 10);
    if (found.isEmpty()) {
        return std::nullopt;
    }
    qsizetype newCaret = 0;
    const QString result = AddressCompletion::accept(text, *at, c.entry(found[0]).inserted, &newCaret);
    // The caret stands after what went in.
    EXPECT_EQ(result.left(newCaret).right(c.entry(found[0]).inserted.size()),
              c.entry(found[0]).inserted);
    return result;
}

struct Book : BookFixture {
    Book()
        : BookFixture({contact("Annabel Lee", "annabel@x.org"),
                       contact("anna", "anna@x.org", "anna@work.example"),
                       contact("Bob Smith", "bob@x.org")},
                      {group("Annual Team", {"a@x.org", "b@x.org", "c@x.org", "d@x.org"})}) {}
};

} // namespace

TEST(Completion, TheRule) {
    Book f;
    const AddressCompletion& c = f.book->completion();
    struct Case {
        const char* what;
        const char* text;
        qsizetype caret;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"two contacts with the same start: the first without regard to case", "ANN", -1,
         QStringLiteral("anna")},
        {"a group", "annu", -1, QStringLiteral("Annual Team")},
        {"after a comma, what stands before is kept", "bob@x.org,  an", -1,
         QStringLiteral("bob@x.org, anna")},
        {"a later word of the name", "smi", -1, QStringLiteral("Bob Smith")},
        {"the other address", "anna@w", -1, QStringLiteral("anna <anna@work.example>")},
        {"no match", "zz", -1, std::nullopt},
        {"nothing typed after the comma", "anna, ", -1, std::nullopt},
        {"in front of a later recipient", "ann, bob@x.org", 3, QStringLiteral("anna, bob@x.org")},
        {"inside a recipient already written", "Bob, x", 2, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(takeFirst(c, QString::fromUtf8(k.text), k.caret), k.result);
    }
}

TEST(Completion, OffersNamesFirstThenWordsThenAddresses) {
    Book f;
    const AddressCompletion& c = f.book->completion();
    EXPECT_EQ(offered(c, QStringLiteral("ann")),
              (QStringList{"anna <anna@x.org>", "anna <anna@work.example>",
                           "Annabel Lee <annabel@x.org>", "Annual Team (a@x.org, b@x.org, c@x.org, …)"}));
    EXPECT_EQ(offered(c, QStringLiteral("ann"), 2),
              (QStringList{"anna <anna@x.org>", "anna <anna@work.example>"}));
    // "lee" begins a word; "b" begins a name and an address.
    EXPECT_EQ(offered(c, QStringLiteral("lee")), QStringList{"Annabel Lee <annabel@x.org>"});
    EXPECT_EQ(offered(c, QStringLiteral("b")), QStringList{"Bob Smith <bob@x.org>"});
    EXPECT_EQ(offered(c, QStringLiteral("annabel@")), QStringList{"Annabel Lee <annabel@x.org>"});
}

TEST(Completion, WhatGoesInReachesTheEntryWhenTheMessageIsSaved) {
    // A name in a recipient field stands for the first contact of that
    // name, then for the first group; a name with a comma would be cut.
    BookFixture f({contact("Ann", "first@x.org"), contact("Ann", "second@x.org"),
                   contact("Smith, Jane", "jane@x.org"), contact("Crew", "crew@x.org")},
                  {group("Crew", {"a@x.org", "b@x.org"}), group("Club", {"c@x.org"})});
    const AddressCompletion& c = f.book->completion();
    QStringList inserted;
    for (qsizetype i = 0; i < c.size(); ++i) {
        inserted << c.entry(i).inserted;
    }
    EXPECT_EQ(inserted, (QStringList{"Ann", "Ann <second@x.org>", "Club", "Crew",
                                     "a@x.org, b@x.org", "\"Smith, Jane\" <jane@x.org>"}));
}

TEST(Completion, FollowsTheBookAfterEveryChange) {
    Book f;
    EXPECT_TRUE(offered(f.book->completion(), QStringLiteral("zo")).isEmpty());
    ContactFields zoe;
    zoe.field(cfDisplay) = QStringLiteral("Zoe");
    zoe.field(cfEmail) = QStringLiteral("zoe@x.org");
    ASSERT_TRUE(f.book->saveContact(-1, zoe));
    EXPECT_EQ(offered(f.book->completion(), QStringLiteral("zo")),
              QStringList{"Zoe <zoe@x.org>"});
    f.prompts.confirmations = {true};
    ASSERT_TRUE(f.book->remove(EntryKind::Group, 0));
    EXPECT_TRUE(offered(f.book->completion(), QStringLiteral("annu")).isEmpty());
}
