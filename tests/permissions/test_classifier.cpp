// Where downloaded mail goes: the failure-notice discard rules, the folder
// chosen from the permission list, the pending entry of an unknown sender
// and the content tests of the junk rules.

#include "PermFixture.h"

#include "permissions/Address.h"
#include "permissions/Classifier.h"
#include "permissions/SenderAuthentication.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

// The fixed current time passed to ClassifyMessage and MatchesJunkRules. The suspension rows put
// the end 0.01 before or after it, and a new pending entry is expected to record it.
constexpr double kNow = 46000.5;

// The sender of the notice rows: a mail-system address under a display name.
const char kBounceFrom[] = "Mail Delivery System <MAILER-DAEMON@mx.example.net>";

using Setup = std::function<void(PermFixture&)>;

// For rows that need only the fixture's one account.
void noSetup(PermFixture&) {}

// --- ExtractAddress / ExtractDomain -----------------------------------------

struct ExtractRow {
    const char* name;
    const char* text;
    const char* address;
    const char* domain;
};

// The rows show the rule. The address is the text after the last "<" with ">" taken out, so text
// after it stays. The domain is the text after the last "@". Text with neither comes back whole,
// and each line of multi-line text is treated on its own.
const ExtractRow kExtractRows[] = {
    {"bare", "bob@example.org", "bob@example.org", "example.org"},
    {"named", "Bob <bob@example.org>", "bob@example.org", "example.org"},
    {"two brackets", "a <b> <c@d.org>", "c@d.org", "d.org"},
    {"text after close stays", "<x@y.org> trailing", "x@y.org trailing", "y.org trailing"},
    {"two at signs", "\"a@b\" <c@d.org>", "c@d.org", "d.org"},
    {"no address", "Just A Name", "Just A Name", "Just A Name"},
    {"each line on its own", "a <x@y.org>\nb <z@w.org>", "x@y.org\nz@w.org", "y.org\nw.org"},
};

class Extract : public ::testing::TestWithParam<ExtractRow> {};

TEST_P(Extract, TakesTheTextAfterTheLastMarkWithoutClosingBrackets) {
    const ExtractRow& r = GetParam();
    EXPECT_EQ(ExtractAddress(QString::fromUtf8(r.text)), QString::fromUtf8(r.address));
    EXPECT_EQ(ExtractDomain(QString::fromUtf8(r.text)), QString::fromUtf8(r.domain));
}

// rowName turns each row's name into a valid test name, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Rows, Extract, ::testing::ValuesIn(kExtractRows),
                         [](const auto& row) { return rowName(row.param.name); });

// --- ClassifyMessage --------------------------------------------------------

struct ClassifyRow {
    const char* name;
    // Runs on the fresh fixture before the message is classified, to add permission entries or
    // change profile settings.
    Setup setup;
    const char* from;
    const char* subject;
    const char* body;
    // The folder key ClassifyMessage must return.
    QString expected;
    int pending; // pending entries afterwards
};

// A pending count of 1 means an unknown sender who can be sent a notice was held. It is 0 when the
// mail is not held, or when the held sender is blacklisted, one's own address, a mail-system
// address, or the list is off.
const ClassifyRow kClassifyRows[] = {
    {"accepted address", [](PermFixture& f) { f.allow(ptAddress, "bob@example.org"); },
     "Bob <bob@example.org>", "Hi", "Hello there, Pat.", keys::Inbox, 0},
    // Entries match whole addresses and domains: an address chosen to
    // contain an accepted one is a stranger.
    {"accepted address inside a longer one",
     [](PermFixture& f) { f.allow(ptAddress, "bob@example.org"); }, "x <xbob@example.org.evil>",
     "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"accepted address at the start of a longer one",
     [](PermFixture& f) { f.allow(ptAddress, "bob@example.org"); },
     "Bob <bob@example.org.attacker.example>", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"address entry with at sign covers the domain's addresses",
     [](PermFixture& f) { f.allow(ptAddress, "@example.org"); }, "Ann <Ann@Example.org>", "Hi",
     "Hello there, Pat.", keys::Inbox, 0},
    {"address entry with at sign not its sub-domains",
     [](PermFixture& f) { f.allow(ptAddress, "@example.org"); }, "ann@mail.example.org", "Hi",
     "Hello there, Pat.", keys::Junk, 1},
    {"blank address entry accepts nobody", [](PermFixture& f) { f.allow(ptAddress, " "); },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"accepted domain covers sub-domains", [](PermFixture& f) { f.allow(ptDomain, "example.org"); },
     "Ann <ann@lists.example.org>", "Hi", "Hello there, Pat.", keys::Inbox, 0},
    {"accepted domain entry with leading at sign",
     [](PermFixture& f) { f.allow(ptDomain, "@example.org"); }, "ann@example.org", "Hi",
     "Hello there, Pat.", keys::Inbox, 0},
    {"domain matches only at a dot", [](PermFixture& f) { f.allow(ptDomain, "example.org"); },
     "x@badexample.org", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"domain is not the start of a longer one",
     [](PermFixture& f) { f.allow(ptDomain, "example.org"); }, "ann@example.org.evil.net", "Hi",
     "Hello there, Pat.", keys::Junk, 1},
    {"blank domain entry covers nothing", [](PermFixture& f) { f.allow(ptDomain, ""); },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"sender address upper case", [](PermFixture& f) { f.allow(ptAddress, "bob@example.org"); },
     "BOB@EXAMPLE.ORG", "Hi", "Hello there, Pat.", keys::Inbox, 0},
    {"keyword in subject any case", [](PermFixture& f) { f.allow(ptKeyword, "invoice"); },
     "who@else.example", "Your INVOICE", "Hello there, Pat.", keys::Inbox, 0},
    {"keyword in body", [](PermFixture& f) { f.allow(ptKeyword, "invoice"); }, "who@else.example",
     "Hi", "Your Invoice is attached.", keys::Inbox, 0},
    {"keyword entry with capitals never matches",
     [](PermFixture& f) { f.allow(ptKeyword, "Invoice"); }, "who@else.example", "Invoice",
     "Invoice", keys::Junk, 1},
    {"blacklisted stays in junk without entry",
     [](PermFixture& f) { f.allow(ptBlacklist, "spam@bad.example"); }, "Spam <spam@bad.example>",
     "Buy", "Hello there, Pat.", keys::Junk, 0},
    {"accepted beats blacklisted",
     [](PermFixture& f) {
         // The sender is both blacklisted and inside an accepted domain. Inbox is expected, so the
         // acceptance wins.
         f.allow(ptBlacklist, "spam@bad.example");
         f.allow(ptDomain, "bad.example");
     },
     "spam@bad.example", "Buy", "Hello there, Pat.", keys::Inbox, 0},
    {"unknown sender held", noSetup, "Stranger <who@else.example>", "Hi", "Hello there, Pat.",
     keys::Junk, 1},
    {"delete immediately to trash", [](PermFixture& f) { f.e->profile.JunkDeleteImm = true; },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Trash, 0},
    {"delete immediately and permanently",
     [](PermFixture& f) {
         // With immediate deletion an unknown sender's mail goes to Trash, and with permanent
         // deletion as well to Purge. Neither leaves a pending entry.
         f.e->profile.JunkDeleteImm = true;
         f.e->profile.JunkDeletePerm = true;
     },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Purge, 0},
    {"own address under own name", noSetup, "Pat Doe <pat@home.example>", "Note to self",
     "Hello there, Pat.", keys::Inbox, 0},
    {"own address under another name is forged", noSetup, "Support <pat@home.example>", "Hi",
     "Hello there, Pat.", keys::Junk, 0},
    {"own address in other letters under own name", noSetup, "Pat Doe <Pat@HOME.example>", "Hi",
     "Hello there, Pat.", keys::Inbox, 0},
    // One's own address is never held for a notice: it would go to
    // oneself and its echo would approve the forged address.
    {"bare own address held without a notice", noSetup, "pat@home.example", "Hi",
     "Hello there, Pat.", keys::Junk, 0},
    {"bare own address accepted by the list",
     [](PermFixture& f) { f.allow(ptAddress, "pat@home.example"); }, "PAT@home.example", "Hi",
     "Hello there, Pat.", keys::Inbox, 0},
    {"own reply address held without a notice",
     [](PermFixture& f) {
         // The reply address is set with a capital letter, yet the lower-case sender is still
         // recognised as one's own.
         f.e->profile.Accounts[0].ReplyTo = QStringLiteral("Reply@home.example");
     },
     "Someone <reply@home.example>", "Hi", "Hello there, Pat.", keys::Junk, 0},
    {"own address of a second account",
     [](PermFixture& f) {
         // The address of a second account counts as one's own too: held, with no pending entry.
         f.e->profile.Accounts.append().Address = QStringLiteral("work@office.example");
     },
     "work@office.example", "Hi", "Hello there, Pat.", keys::Junk, 0},
    {"address that only starts with one's own is a stranger", noSetup,
     "Eve <pat@home.example.evil.example>", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"mail system address without a report is a stranger", noSetup, "MAILER-DAEMON@mx.example",
     "Failure", "Hello there, Pat.", keys::Junk, 0},
    {"inactive", [](PermFixture& f) { f.e->profile.JunkActivate = false; }, "who@else.example",
     "Hi", "Hello there, Pat.", keys::Inbox, 0},
    {"suspended", [](PermFixture& f) { f.e->profile.JunkSuspend = kNow + 0.01; },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Inbox, 0},
    {"suspension over", [](PermFixture& f) { f.e->profile.JunkSuspend = kNow - 0.01; },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Junk, 1},
    {"list off, rules off", [](PermFixture& f) { f.e->profile.JunkUsePerm = false; },
     "who@else.example", "", "", keys::Inbox, 0},
    {"list off, rules find junk",
     [](PermFixture& f) {
         // With the list off and the junk rules on, the blank subject alone finds junk. Without
         // the list, no pending entry is made.
         f.e->profile.JunkUsePerm = false;
         f.e->profile.JunkUseJunkRules = true;
     },
     "who@else.example", "", "Hello there, Pat.", keys::Junk, 0},
    {"list off, rules find nothing",
     [](PermFixture& f) {
         // The same settings with a subject of "Hi": the rules find nothing, so the mail reaches
         // the inbox.
         f.e->profile.JunkUsePerm = false;
         f.e->profile.JunkUseJunkRules = true;
     },
     "who@else.example", "Hi", "Hello there, Pat.", keys::Inbox, 0},
    {"list on, only obvious junk held",
     [](PermFixture& f) { f.e->profile.JunkUseJunkRules = true; }, "who@else.example", "Hi",
     "Hello there, Pat.", keys::Inbox, 0},
    {"list on, obvious junk held", [](PermFixture& f) { f.e->profile.JunkUseJunkRules = true; },
     "who@else.example", "Hi", "Visit www.shop.example now", keys::Junk, 1},
};

class Classify : public ::testing::TestWithParam<ClassifyRow> {};

TEST_P(Classify, ChoosesTheFolderAndHoldsOnlyUnknownSenders) {
    const ClassifyRow& r = GetParam();
    PermFixture f;
    r.setup(f);
    const MailMessage m = textMessage(QString::fromUtf8(r.from), QString::fromUtf8(r.subject),
                                      QString::fromUtf8(r.body));
    // Classified for account index 0 at the fixed time.
    EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), r.expected);
    // Counts the pending entries left after this single call.
    EXPECT_EQ(f.count(ptPending), r.pending);
}

INSTANTIATE_TEST_SUITE_P(Rows, Classify, ::testing::ValuesIn(kClassifyRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(ClassifyPending, EntryHoldsTheFirstMessageOnlyOnce) {
    PermFixture f;
    // A second account, so the first message can be classified for account index 1 and that index
    // checked on the entry.
    f.e->profile.Accounts.append().Address = QStringLiteral("second@home.example");
    const MailMessage first =
        textMessage(QStringLiteral("Stranger <Who@Else.example>"), QStringLiteral("First"),
                    QStringLiteral("Hello there, Pat."));
    const MailMessage second =
        textMessage(QStringLiteral("who@else.example"), QStringLiteral("Second"),
                    QStringLiteral("Hello again, Pat."));
    // Both senders are the same address in different case. Both are held, and the second call
    // makes no second entry.
    ASSERT_EQ(ClassifyMessage(*f.e, first, 1, kNow), keys::Junk);
    EXPECT_EQ(ClassifyMessage(*f.e, second, 0, kNow + 1), keys::Junk);

    ASSERT_EQ(f.e->permissions.Items.size(), 1);
    const TPermItem& p = f.e->permissions.Items[0];
    EXPECT_EQ(p.D1, QStringLiteral("who@else.example"));
    EXPECT_EQ(p.T1, ptPending);
    // Each value checked from here comes from the first call: kNow and not kNow + 1, account index
    // 1, and the subject "First". The second message changes none of them.
    EXPECT_EQ(p.N1, kNow);
    EXPECT_FALSE(p.B1);
    EXPECT_EQ(p.A1, 1);
    EXPECT_EQ(p.S1, QStringLiteral("First"));
}

TEST(ClassifyPending, LowerCasesOnlyAsciiLetters) {
    PermFixture f;
    const MailMessage m = textMessage(QStringLiteral("ÉLODIE@Else.example"), QStringLiteral("Hi"),
                                      QStringLiteral("Hello there, Pat."));
    ASSERT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Junk);
    ASSERT_EQ(f.e->permissions.Items.size(), 1);
    EXPECT_EQ(f.e->permissions.Items[0].D1, QStringLiteral("Élodie@else.example"));
}

TEST(ClassifyBodies, OnlyDirectTextPartsAreSearchedForKeywords) {
    // The file name says the keyword sits only in a nested part. The checks show "bluebird" is not
    // found, while "attached notes" is found and sends the message to the inbox.
    const MailMessage m = messageFile(QStringLiteral("keyword-only-in-nested-part.eml"));
    {
        // Each check uses its own fixture, so one keyword entry cannot affect the other.
        PermFixture f;
        f.allow(ptKeyword, QStringLiteral("bluebird"));
        EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Junk);
    }
    {
        PermFixture f;
        f.allow(ptKeyword, QStringLiteral("attached notes"));
        EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Inbox);
    }
}

// A message from "." makes a pending entry of "." (no notice can go to it);
// a later bounce that names an accepted contact stays, with every discard
// test on.
TEST(ClassifyPending, SenderOfADotSilencesNoBounce) {
    PermFixture f;
    f.allow(ptAddress, QStringLiteral("bob@example.org"));
    ASSERT_EQ(ClassifyMessage(*f.e,
                              textMessage(QStringLiteral("."), QStringLiteral("Hi"),
                                          QStringLiteral("Hello there, Pat.")),
                              0, kNow),
              keys::Junk);
    ASSERT_EQ(f.count(ptPending), 1);
    // All three discard tests are switched on; none of them may discard this bounce.
    f.e->profile.JunkDeletePhantom = true;
    f.e->profile.JunkDeleteUnknown = true;
    f.e->profile.JunkDeletePending = true;
    const MailMessage bounce =
        textMessage(QString::fromLatin1(kBounceFrom), QStringLiteral("Undeliverable"),
                    QStringLiteral("To: bob@example.org failed."));
    EXPECT_FALSE(IsDiscardedFailureNotice(*f.e, bounce));
    // Items[0] is bob's accepted entry, so Items[1] is the "." pending entry. Marking it notified
    // still does not let it match the dots in the body.
    f.e->permissions.Items[1].B1 = true; // even once marked notified
    EXPECT_FALSE(IsDiscardedFailureNotice(*f.e, bounce));
}

// --- IsAutomaticMail --------------------------------------------------------

struct AutomaticRow {
    const char* name;
    const char* from;
    const char* fields;
    bool automatic;
};

// Automatic markers in these rows: Auto-Submitted other than "no", in any case and with a comment;
// Precedence bulk, junk or list; List-Id; List-Unsubscribe; an empty Return-Path; or a robot local
// part in From or Sender. "noreplyfan" shows that the whole local part must match.
const AutomaticRow kAutomaticRows[] = {
    {"person", "Ann <ann@example.org>", "", false},
    {"auto-submitted no", "ann@example.org", "Auto-Submitted: no\r\n", false},
    {"auto-replied", "ann@example.org", "Auto-Submitted: auto-replied\r\n", true},
    {"auto-generated with comment", "ann@example.org", "Auto-Submitted: Auto-Generated (daily)\r\n",
     true},
    {"precedence bulk", "news@example.org", "Precedence: bulk\r\n", true},
    {"precedence junk", "news@example.org", "Precedence: JUNK\r\n", true},
    {"precedence list", "news@example.org", "Precedence: list\r\n", true},
    {"precedence first class", "ann@example.org", "Precedence: first-class\r\n", false},
    {"list id", "ann@example.org", "List-Id: <talk.lists.example.org>\r\n", true},
    {"list unsubscribe", "ann@example.org", "List-Unsubscribe: <mailto:leave@example.org>\r\n",
     true},
    {"null return path", "ann@example.org", "Return-Path: <>\r\n", true},
    {"return path", "ann@example.org", "Return-Path: <ann@example.org>\r\n", false},
    {"noreply", "Shop <noreply@shop.example>", "", true},
    {"no-reply", "NO-REPLY@shop.example", "", true},
    {"do-not-reply", "do-not-reply@shop.example", "", true},
    {"list owner", "owner-talk@lists.example.org", "", true},
    {"list request", "talk-request@lists.example.org", "", true},
    {"listserv", "LISTSERV@lists.example.org", "", true},
    {"noreply only as sender field", "Ann <ann@example.org>", "Sender: noreply@relay.example\r\n",
     true},
    {"noreply inside a name", "noreplyfan@example.org", "", false},
};

class Automatic : public ::testing::TestWithParam<AutomaticRow> {};

// Robots are never sent a notice (RFC 3834): their mail is held without a
// pending entry.
TEST_P(Automatic, MailFromMachinesIsHeldWithoutANotice) {
    const AutomaticRow& r = GetParam();
    PermFixture f;
    // The row's fields go into the header after the Subject.
    const MailMessage m = textMessage(
        QString::fromUtf8(r.from), QStringLiteral("Hi"), QStringLiteral("Hello there, Pat."),
        QStringLiteral("pat@home.example"), false, QByteArray(r.fields));
    EXPECT_EQ(IsAutomaticMail(m), r.automatic);
    // No sender is accepted, so every row is held in Junk.
    EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Junk);
    // Automatic senders get no pending entry, so no notice is sent to them; people get one.
    EXPECT_EQ(f.count(ptPending), r.automatic ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, Automatic, ::testing::ValuesIn(kAutomaticRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(AutomaticAccepted, ListMailFromAnAcceptedDomainReachesTheInbox) {
    PermFixture f;
    // The domain is accepted, so list mail from it reaches the inbox even though it counts as
    // automatic.
    f.allow(ptDomain, QStringLiteral("lists.example.org"));
    const MailMessage m =
        textMessage(QStringLiteral("talk-request@lists.example.org"), QStringLiteral("Digest"),
                    QStringLiteral("Hello there, Pat."), QStringLiteral("pat@home.example"), false,
                    "List-Id: <talk.lists.example.org>\r\n");
    EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Inbox);
}

// --- MayLoadRemoteContent ---------------------------------------------------

// Remote content is fetched only for accepted senders, and never for mail in
// Junk or the private folder (a stranger must not learn that the address
// reads mail).
TEST(RemoteContent, OnlyForAcceptedSendersOutsideJunkAndPrivate) {
    PermFixture f;
    f.allow(ptAddress, QStringLiteral("friend@example.org"));
    f.allow(ptDomain, QStringLiteral("work.example"));
    f.allow(ptBlacklist, QStringLiteral("spam@example.net"));
    // A pending entry already notified: not an accepted sender, so no remote content.
    f.notified(QStringLiteral("stranger@example.net"));
    struct Row {
        const char* from;
        QString folder;
        bool allowed;
    };
    // Accepted senders, by address in any case or by domain, may load content in Inbox or Saved
    // but not in Junk or Private. A pending sender, a blacklisted sender, a display name that
    // spells an accepted address, and text with no address are all refused.
    const Row rows[] = {
        {"Friend <Friend@Example.org>", keys::Inbox, true},
        {"boss@work.example", keys::Saved, true},
        {"Friend <friend@example.org>", keys::Junk, false},
        {"Friend <friend@example.org>", keys::Private, false},
        {"Stranger <stranger@example.net>", keys::Inbox, false},
        {"spam@example.net", keys::Inbox, false},
        {"\"friend@example.org\" <phisher@evil.example>", keys::Inbox, false},
        {"no address at all", keys::Inbox, false},
    };
    for (const Row& r : rows) {
        // Labels each failure with the sender and the folder.
        SCOPED_TRACE(std::string(r.from) + " in " + r.folder.toStdString());
        // An HTML body with a remote image, sent to our own address.
        const MailMessage m = textMessage(QString::fromUtf8(r.from), QStringLiteral("Hi"),
                                          QStringLiteral("<img src=http://t.example/x>"),
                                          QStringLiteral("pat@home.example"), true);
        EXPECT_EQ(MayLoadRemoteContent(*f.e, r.folder, m), r.allowed);
    }
}

// --- IsDiscardedFailureNotice -----------------------------------------------

struct NoticeRow {
    const char* name;
    Setup setup;
    const char* from;
    const char* to;
    const char* body;
    bool discarded;
};

// Each row switches on only the tests it is about.
void only(PermFixture& f, bool phantom, bool unknown, bool pending) {
    // All three flags are set, so a row clears every test it does not name instead of keeping the
    // profile's defaults.
    f.e->profile.JunkDeletePhantom = phantom;
    f.e->profile.JunkDeleteUnknown = unknown;
    f.e->profile.JunkDeletePending = pending;
}

// Each row switches on one test. The phantom test discards a bounce whose To is not one of our
// addresses; several recipients count as not ours. The unknown test discards one that names no
// accepted address or contact. The pending test discards one that names a notified pending sender.
const NoticeRow kNoticeRows[] = {
    {"phantom: to another address", [](PermFixture& f) { only(f, true, false, false); },
     kBounceFrom, "ghost@home.example", "failed", true},
    {"phantom: to our address", [](PermFixture& f) { only(f, true, false, false); }, kBounceFrom,
     "PAT@home.example", "failed", false},
    {"phantom: to our reply address",
     [](PermFixture& f) {
         only(f, true, false, false);
         // The reply address has spaces and a capital letter, yet it matches the bounce's
         // lower-case recipient, so the bounce is kept.
         f.e->profile.Accounts[0].ReplyTo = QStringLiteral(" Reply@Home.example ");
     },
     kBounceFrom, "reply@home.example", "failed", false},
    {"phantom: several recipients", [](PermFixture& f) { only(f, true, false, false); },
     kBounceFrom, "pat@home.example, other@home.example", "failed", true},
    {"phantom test off", [](PermFixture& f) { only(f, false, false, false); }, kBounceFrom,
     "ghost@home.example", "failed", false},
    {"unknown: names nobody", [](PermFixture& f) { only(f, false, true, false); }, kBounceFrom,
     "pat@home.example", "To: stranger@else.example failed", true},
    {"unknown: names an accepted address",
     [](PermFixture& f) {
         only(f, false, true, false);
         // The body writes the accepted address in other letter case, and the bounce is still
         // kept.
         f.allow(ptAddress, "bob@example.org");
     },
     kBounceFrom, "pat@home.example", "To: BOB@Example.org failed", false},
    {"unknown: names a contact",
     [](PermFixture& f) {
         only(f, false, true, false);
         // The contact value is lower case while the body writes it with capitals, and the bounce
         // is kept.
         f.e->contacts.Addresses.append().E7 = QStringLiteral("carol@example.net");
     },
     kBounceFrom, "pat@home.example", "To: Carol@Example.NET failed", false},
    {"unknown: contact with capitals never matches",
     [](PermFixture& f) {
         only(f, false, true, false);
         // Here the contact value has a capital and the body is lower case, and the row expects a
         // discard.
         f.e->contacts.Addresses.append().E6 = QStringLiteral("Carol@example.net");
     },
     kBounceFrom, "pat@home.example", "To: carol@example.net failed", true},
    {"unknown: contact field without at sign",
     [](PermFixture& f) {
         only(f, false, true, false);
         // A contact value without "@" does not protect a bounce that names "carol".
         f.e->contacts.Addresses.append().E6 = QStringLiteral("carol");
     },
     kBounceFrom, "pat@home.example", "To: carol failed", true},
    {"pending: bounced notice",
     [](PermFixture& f) {
         only(f, false, false, true);
         // The pending address is notified and the body names it in other letter case, so the
         // bounce is discarded.
         f.notified("who@else.org");
     },
     kBounceFrom, "pat@home.example", "To: Who@else.org failed", true},
    // Only entries that were sent a notice, and could be, count: else a
    // From of "." would have every later bounce discarded.
    {"pending: entry not notified yet",
     [](PermFixture& f) {
         only(f, false, false, true);
         // allow makes a pending entry not marked notified, so it does not count.
         f.allow(ptPending, "who@else.org");
     },
     kBounceFrom, "pat@home.example", "To: Who@else.org failed", false},
    {"pending: entry of a dot",
     [](PermFixture& f) {
         only(f, false, false, true);
         f.notified(".");
     },
     kBounceFrom, "pat@home.example", "To: bob@example.org failed.", false},
    {"pending: entry of one letter",
     [](PermFixture& f) {
         only(f, false, false, true);
         f.notified("b");
     },
     kBounceFrom, "pat@home.example", "To: bob@example.org failed.", false},
    {"pending: other bounce", [](PermFixture& f) { only(f, false, false, true); }, kBounceFrom,
     "pat@home.example", "To: who@else.org failed", false},
    {"not from a mail system", [](PermFixture& f) { only(f, true, true, true); },
     "friend@example.org", "ghost@home.example", "failed", false},
    {"postmaster is a mail system", [](PermFixture& f) { only(f, true, false, false); },
     "PostMaster@mx.example", "ghost@home.example", "failed", true},
    {"failures kept", [](PermFixture& f) { f.e->profile.JunkDeleteFailures = false; }, kBounceFrom,
     "ghost@home.example", "failed", false},
    {"list off", [](PermFixture& f) { f.e->profile.JunkUsePerm = false; }, kBounceFrom,
     "ghost@home.example", "failed", false},
    {"inactive engine still discards",
     [](PermFixture& f) {
         only(f, true, false, false);
         // JunkActivate off does not stop the discard tests.
         f.e->profile.JunkActivate = false;
     },
     kBounceFrom, "ghost@home.example", "failed", true},
};

class FailureNotice : public ::testing::TestWithParam<NoticeRow> {};

TEST_P(FailureNotice, IsDiscardedByTheTestsSwitchedOn) {
    const NoticeRow& r = GetParam();
    PermFixture f;
    r.setup(f);
    // Sent as mail systems send reports: to a null reverse path.
    const MailMessage m = textMessage(QString::fromUtf8(r.from), QStringLiteral("Undeliverable"),
                                      QString::fromUtf8(r.body), QString::fromUtf8(r.to), false,
                                      "Return-Path: <>\r\n");
    // The header carries an empty Return-Path for every row.
    EXPECT_EQ(IsDiscardedFailureNotice(*f.e, m), r.discarded);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureNotice, ::testing::ValuesIn(kNoticeRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(FailureNoticeFile, AttachedOriginalIsNotRead) {
    const MailMessage m = messageFile(QStringLiteral("bounce-of-verification-notice.eml"));
    PermFixture f;
    only(f, false, true, false);
    f.allow(ptAddress, QStringLiteral("friend@example.org"));
    EXPECT_TRUE(IsDiscardedFailureNotice(*f.e, m));
}

TEST(FailureNoticeFile, BouncedNoticeOfPendingSenderIsDiscarded) {
    const MailMessage m = messageFile(QStringLiteral("bounce-of-verification-notice.eml"));
    PermFixture f;
    only(f, false, false, true);
    // Without a notified pending entry, the pending test keeps the bounce.
    EXPECT_FALSE(IsDiscardedFailureNotice(*f.e, m));
    // Once a notified entry names the address the bounce reports, the bounce is discarded.
    f.notified(QStringLiteral("forged@nowhere.net"));
    EXPECT_TRUE(IsDiscardedFailureNotice(*f.e, m));
    // Kept, it goes to the inbox like any mail-system message.
    f.e->profile.JunkDeleteFailures = false;
    EXPECT_FALSE(IsDiscardedFailureNotice(*f.e, m));
    // With failures kept, the classifier sends it to the inbox.
    EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), keys::Inbox);
}

// A display name is not a mail system: only the sender's address counts, and
// only a message built as a delivery report (null Return-Path, a report
// part) is one. Everything else from a stranger is held and he is asked.
TEST(DeliveryReports, OnlyRealReportsFromMailSystemAddressesPassTheGate) {
    // A multipart/report with a message/delivery-status part, for rows that must pass as a real
    // report.
    const QByteArray report =
        "MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type=delivery-status; "
        "boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nNot delivered.\r\n"
        "--b\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx\r\n\r\n"
        "Final-Recipient: rfc822; x@y.example\r\nAction: failed\r\nStatus: 5.1.1\r\n--b--\r\n";
    // An ordinary one-part body for rows that must not pass.
    const QByteArray plain = "Content-Type: text/plain\r\n\r\nPlease verify your account.\r\n";
    // Mail from a mail-system address passes only as a report part or with an empty Return-Path.
    // Lookalike display names and a report from an ordinary address are held with a pending entry.
    // A mail-system address sending ordinary mail is held without one.
    const struct {
        const char* name;
        const char* from;
        QByteArray fields; // before the body part
        QByteArray body;
        QString folder;
        int pending;
    } rows[] = {
        {"postmaster in the display name", "\"postmaster@ Security Team\" <phisher@evil.example>",
         "", plain, keys::Junk, 1},
        {"mailer-daemon in the display name", "mailer-daemon notice <phisher@evil.example>", "",
         plain, keys::Junk, 1},
        {"sysadmin@ in the display name", "\"sysadmin@bank.example\" <phisher@evil.example>", "",
         plain, keys::Junk, 1},
        {"mail system address, ordinary mail", "MAILER-DAEMON@evil.example",
         "Return-Path: <phisher@evil.example>\r\n", plain, keys::Junk, 0},
        {"report from a mail system", "Mail Delivery System <MAILER-DAEMON@mx.example>", "",
         report, keys::Inbox, 0},
        {"null reverse path from postmaster", "postmaster@mx.example", "Return-Path: <>\r\n",
         plain, keys::Inbox, 0},
        {"report from a stranger's address", "Bounce <phisher@evil.example>", "", report,
         keys::Junk, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PermFixture f;
        // The header is built by hand so that each row's fields and body go in exactly as given.
        const MailMessage m = MailMessage::fromSource(
            "From: " + QByteArray(row.from) + "\r\nTo: pat@home.example\r\nSubject: Notice\r\n" +
            row.fields + row.body);
        EXPECT_EQ(ClassifyMessage(*f.e, m, 0, kNow), row.folder);
        EXPECT_EQ(f.count(ptPending), row.pending);
    }
}

// --- MatchesJunkRules -------------------------------------------------------

struct RulesRow {
    const char* name;
    const char* subject;
    const char* body;
    bool html;
    bool junk;
};

// The rows show the tests are case-sensitive: "WWW" and "IMG" match, but "Www" and "Img" do not. A
// five-letter body counts as blank and a nine-letter one does not. "Cafééé" plus "Très è è" gives
// six non-ASCII letters and is junk; "Très è" brings the total to five and is not.
const RulesRow kRulesRows[] = {
    {"clean", "Lunch", "Shall we meet at noon?", false, false},
    {"blank subject", "", "Shall we meet at noon?", false, true},
    {"link tag in html", "Lunch", "<p>Menu <a href=x>here</a></p>", true, true},
    {"web address", "Lunch", "See WWW.menu.example today", false, true},
    {"mixed-case web address", "Lunch", "See Www.menu.example today", false, false},
    {"red text", "Lunch", "<font color=#FF0000>Sale</font>", true, true},
    {"image word", "Lunch", "One IMG only here", false, true},
    {"mixed-case image word", "Lunch", "One Img only here", false, false},
    {"five letters is blank", "Lunch", "Hello", false, true},
    {"nine letters is not", "Lunch", "Greetings", false, false},
    {"six foreign across subject and body", "Caf\xc3\xa9\xc3\xa9\xc3\xa9",
     "Tr\xc3\xa8s \xc3\xa8 \xc3\xa8 bien, merci", false, true},
    {"five foreign", "Caf\xc3\xa9\xc3\xa9\xc3\xa9", "Tr\xc3\xa8s \xc3\xa8 bien, merci", false,
     false},
};

class JunkRules : public ::testing::TestWithParam<RulesRow> {};

TEST_P(JunkRules, FindJunkByCaseSensitiveContentTests) {
    const RulesRow& r = GetParam();
    PermFixture f;
    const MailMessage m =
        textMessage(QStringLiteral("who@else.example"), QString::fromUtf8(r.subject),
                    QString::fromUtf8(r.body), QStringLiteral("pat@home.example"), r.html);
    EXPECT_EQ(MatchesJunkRules(*f.e, m, kNow), r.junk);
    // A suspension ending after now turns every rule off, whatever the row.
    f.e->profile.JunkSuspend = kNow + 1;
    EXPECT_FALSE(MatchesJunkRules(*f.e, m, kNow));
}

INSTANTIATE_TEST_SUITE_P(Rows, JunkRules, ::testing::ValuesIn(kRulesRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(JunkRulesSettings, EachTestHasItsSwitch) {
    PermFixture f;
    TtwProfile& p = f.e->profile;
    // All six content tests are switched off.
    p.JunkBlankSubject = p.JunkBlankBody = p.JunkRedText = p.JunkImages = p.JunkHttpLinks =
        p.JunkForeign = false;
    // The subject is blank, and the HTML body would trip every test: a link tag, IMG, FF0000 and
    // six é.
    const MailMessage m =
        textMessage(QStringLiteral("who@else.example"), QString(),
                    QStringLiteral("<a href=x>IMG FF0000 \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9</a>"),
                    QStringLiteral("pat@home.example"), true);
    EXPECT_FALSE(MatchesJunkRules(*f.e, m, kNow));
    // With the engine active and only the foreign test on, the six é are enough for junk.
    p.JunkActivate = true;
    p.JunkForeign = true;
    EXPECT_TRUE(MatchesJunkRules(*f.e, m, kNow));
    // An inactive engine applies no rule, even with the foreign test on.
    p.JunkActivate = false;
    EXPECT_FALSE(MatchesJunkRules(*f.e, m, kNow));
}

} // namespace

// Answers to the user's own mail: which ones pass, and where the sent
// Message-IDs come from when their file is missing or damaged.
TEST(Classify, AnswersToSentMailPassTheGate) {
    // The Message-ID of a message the user sent. Each row's fixture stores it in a Sent item.
    const QString ours = QStringLiteral("<5b1e9c2f7a3d4e60b8f1a2c3d4e5f607.m2x@home.example>");
    const struct {
        const char* name;
        const char* from;
        QByteArray fields;
        QString folder;
        // Whether the sender ends up with an accepted address entry.
        bool accepted;
    } rows[] = {
        {"In-Reply-To", "Carol <carol@else.example>", "In-Reply-To: " + ours.toLatin1() + "\r\n",
         keys::Inbox, true},
        {"deep in References", "carol@else.example",
         "References: <x@y.example> " + ours.toLatin1() + " <z@y.example>\r\n", keys::Inbox, true},
        {"a made-up Message-ID", "Carol <carol@else.example>",
         "In-Reply-To: <5b1e9c2f7a3d4e60b8f1a2c3d4e5f608.m2x@home.example>\r\n", keys::Junk, false},
        {"no In-Reply-To or References", "Carol <carol@else.example>", "", keys::Junk, false},
        {"blacklisted sender", "Spam <spam@bad.example>",
         "In-Reply-To: " + ours.toLatin1() + "\r\n", keys::Junk, false},
        {"own address under another name", "Eve <pat@home.example>",
         "In-Reply-To: " + ours.toLatin1() + "\r\n", keys::Junk, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PermFixture f;
        // A blacklisted sender stays in Junk even when it answers a sent message.
        f.allow(ptBlacklist, QStringLiteral("spam@bad.example"));
        TMailMessageItem sent;
        // A Sent item carrying the ID, so the engine can find it without a file of sent IDs.
        sent.F0 = keys::Sent;
        sent.F2 = ours;
        f.e->mailbox.addMessage(sent);
        const MailMessage m = MailMessage::fromSource("From: " + QByteArray(row.from) +
                                                      "\r\nTo: pat@home.example\r\nSubject: Re: "
                                                      "plans\r\n" +
                                                      row.fields + "\r\nYes.\r\n");
        // Called without a time argument.
        EXPECT_EQ(ClassifyMessage(*f.e, m, 0), row.folder);
        // A passing answer adds exactly one accepted address entry; the other rows add none.
        EXPECT_EQ(f.count(ptAddress), row.accepted ? 1 : 0);
    }

    // The file is read when it is there, lines that hold no Message-ID
    // passed over; without it the IDs come from the Sent folder, and the
    // file is written once something more goes out.
    PermFixture f;
    // 3000 bytes of 0xff make a line with no Message-ID. The ID on the next line must still be
    // read.
    qm::test::writeAll(f.e->sentIdsPath(), QByteArray(3000, '\xff') + "\n<kept@home.example>\n");
    EXPECT_TRUE(f.e->sentIds().contains(QStringLiteral("<kept@home.example>")));
    // A second fixture with no file, so its IDs must come from the Sent folder.
    PermFixture g;
    TMailMessageItem sent;
    sent.F0 = keys::Sent;
    sent.F2 = ours;
    g.e->mailbox.addMessage(sent);
    EXPECT_TRUE(g.e->sentIds().contains(ours));
    g.e->RememberSentId(QStringLiteral("<new@home.example>"));
    // After one more ID is remembered, saving writes a file that holds both the Sent-folder ID and
    // the new one.
    g.e->SaveSentIds();
    SentIds onDisk;
    onDisk.load(g.e->sentIdsPath());
    EXPECT_TRUE(onDisk.contains(ours));
    // The new ID is looked up without angle brackets and is still found.
    EXPECT_TRUE(onDisk.contains(QStringLiteral("new@home.example")));
}

// Notices go only to senders the user's own server could vouch for, and
// only what that server wrote counts.
TEST(Classify, SenderAuthenticationDecidesWhetherANoticeGoesOut) {
    // A Received header written by the account's server, mx.home.example. The foreign one below it
    // was written by the relay before.
    const QByteArray ours = "Received: from relay.else.example by mx.home.example; "
                            "Sat, 12 Dec 2026 10:00:02 +0000\r\n";
    const QByteArray foreign = "Received: from [10.0.0.9] by relay.else.example; "
                               "Sat, 12 Dec 2026 10:00:01 +0000\r\n";
    const struct {
        const char* name;
        QByteArray fields; // top of the header, newest first
        QString trusted;   // the account's setting
        bool notice;
        SenderCheck check;
    } rows[] = {
        {"trusted dmarc=fail",
         "Authentication-Results: mx.home.example; dmarc=fail "
         "(p=reject) header.from=else.example\r\n" +
             ours + foreign,
         "", false, SenderCheck::Failed},
        {"trusted spf=pass",
         "Authentication-Results: mx.home.example;\r\n spf=pass "
         "smtp.mailfrom=carol@else.example\r\n" +
             ours + foreign,
         "", true, SenderCheck::Passed},
        {"spf and dkim both failed",
         "Authentication-Results: mx.home.example; spf=softfail smtp.mailfrom=else.example;\r\n"
         " dkim=none (no signature)\r\n" +
             ours + foreign,
         "", false, SenderCheck::Failed},
        {"spf failed, dkim passed",
         "Authentication-Results: mx.home.example; spf=fail; dkim=pass header.d=else.example\r\n" +
             ours + foreign,
         "", true, SenderCheck::Passed},
        {"dmarc=fail for another domain",
         "Authentication-Results: mx.home.example; dmarc=fail header.from=other.example\r\n" +
             ours + foreign,
         "", true, SenderCheck::Unknown},
        {"a foreign id, and our own forged below it",
         "Authentication-Results: relay.else.example; dmarc=pass\r\n" + ours + foreign +
             "Authentication-Results: mx.home.example; dmarc=fail\r\n",
         "", true, SenderCheck::Unknown},
        {"our id, but below a foreign Received",
         ours + foreign + "Authentication-Results: mx.home.example; dmarc=fail\r\n", "", true,
         SenderCheck::Unknown},
        {"the setting names the server",
         "Authentication-Results: \"auth.home.example\"; dmarc=fail\r\n"
         "Received: from x by auth.home.example; Sat, 12 Dec 2026 10:00:03 +0000\r\n" +
             foreign,
         "Auth.Home.Example", false, SenderCheck::Failed},
        {"no results at all", ours + foreign, "", true, SenderCheck::Unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PermFixture f;
        // The Server is set with capitals, yet results from mx.home.example are trusted, so the
        // names are compared without regard to case.
        f.e->profile.Accounts[0].Server = QStringLiteral("MX.home.example");
        // An empty setting leaves the account's Server as the trusted server. "Auth.Home.Example"
        // names another server, whose id is written in quotes in its header.
        f.e->profile.Accounts[0].TrustedAuthServer = row.trusted;
        const MailMessage m = MailMessage::fromSource(
            row.fields + "From: Carol <carol@else.example>\r\nTo: pat@home.example\r\nSubject: "
                         "Hello\r\n\r\nHi.\r\n");
        // Results from the trusted server, checked against the sender, must give the row's
        // outcome.
        EXPECT_EQ(
            CheckSender(m, TrustedAuthResults(m, TrustedAuthServer(f.e->profile.Accounts[0]))),
            row.check);
        // Carol is unknown, so every row is held. Only whether a pending entry, and so a notice,
        // is made differs.
        EXPECT_EQ(ClassifyMessage(*f.e, m, 0), keys::Junk);
        EXPECT_EQ(f.count(ptPending), row.notice ? 1 : 0);
    }
}

TEST(Classify, AuthenticationResultsAreReadWithTheirCommentsAndQuotes) {
    // Comments in parentheses, quoted values holding semicolons, spaces around "=", the "1" after
    // the id and the "/1" after dkim are all passed over. Results and domains come back in lower
    // case.
    const AuthResults r = ParseAuthenticationResults(QStringLiteral(
        "mx.example.org (the \"inbound\"; server) 1; spf = pass (sender; ok) "
        "smtp.mailfrom=a@b.example;\tdkim/1=FAIL header.d=b.example reason=\"bad; sig\"; "
        "dmarc=pass header.from=\"B.example\""));
    EXPECT_EQ(r.authservId, QStringLiteral("mx.example.org"));
    ASSERT_EQ(r.results.size(), 3);
    EXPECT_EQ(r.results[0].method, QStringLiteral("spf"));
    EXPECT_EQ(r.results[0].result, QStringLiteral("pass"));
    EXPECT_EQ(r.results[1].method, QStringLiteral("dkim"));
    EXPECT_EQ(r.results[1].result, QStringLiteral("fail"));
    EXPECT_EQ(r.results[2].headerFrom, QStringLiteral("b.example"));
    // Joins each method=result pair with a space.
    EXPECT_EQ(AuthResultsText(r.results), QStringLiteral("spf=pass dkim=fail dmarc=pass"));
    EXPECT_TRUE(
        ParseAuthenticationResults(QStringLiteral("mx.example.org; none")).results.isEmpty());
    // Blank text gives an empty id.
    EXPECT_TRUE(ParseAuthenticationResults(QStringLiteral("  ")).authservId.isEmpty());
}
