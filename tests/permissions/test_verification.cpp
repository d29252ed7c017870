// Verification codes, replies that approve their sender, the release of
// held mail and the notice text sent to a pending sender.

#include "PermFixture.h"

#include "permissions/Verification.h"
#include "store/Permissions.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace qm;
using namespace qm::test;

namespace {

// The profile code used as the key wherever these tests set one.
const QString kCode = QStringLiteral("0123456789ABCDEF");
// HMAC-SHA256 over the address keyed with kCode, first 16 hex digits,
// worked out with another implementation.
const QString kBobCode = QStringLiteral("7913CE921492FEBE");
// The first 16 hex digits of the HMAC, kept in upper case.
const QString kMalloryCode = QStringLiteral("73F91BD0B3DC6946");

TEST(VerificationCode, IsPerSenderAndIgnoresAsciiCase) {
    // The address is trimmed and folded to ASCII lower case before hashing. A padded, mixed-case
    // form therefore gives the same code, while another key gives a different code.
    EXPECT_EQ(VerificationCode(kCode, QStringLiteral("bob@example.org")), kBobCode);
    EXPECT_EQ(VerificationCode(kCode, QStringLiteral(" Bob@EXAMPLE.org ")), kBobCode);
    EXPECT_EQ(VerificationCode(kCode, QStringLiteral("mallory@evil.example")), kMalloryCode);
    EXPECT_NE(
        VerificationCode(QStringLiteral("FEDCBA9876543210"), QStringLiteral("bob@example.org")),
        kBobCode);
}

// A mailbox with held mail from three senders, one message already in the
// inbox, and their pending entries.
struct HeldMail : PermFixture {
    // Makes six records in this order: five in junk and one in trash. The first address is held
    // twice in junk and once in trash, as records 1, 3 and 6.
    HeldMail() {
        e->permissions.Code = kCode;
        hold(keys::Junk, QStringLiteral("Bob <bob@example.org>"));
        hold(keys::Junk, QStringLiteral("Mallory <mallory@evil.example>"));
        hold(keys::Junk, QStringLiteral("bob@example.org"));
        hold(keys::Junk, QStringLiteral("Ann <ann+lists@example.org>"));
        // This address matches the dotted text of the "dot is literal" row only if that dot were
        // read as a pattern.
        hold(keys::Junk, QStringLiteral("axb@x.org"));
        // No table row ever moves this record, so releases leave trash alone.
        hold(keys::Trash, QStringLiteral("bob@example.org"));
        // Each was sent a notice.
        for (const char* a :
             {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}) {
            // After these calls the pending list holds these four addresses in this order, as the
            // rows that release nothing expect.
            notified(QString::fromLatin1(a));
        }
    }
    // Sets F1 true, which folders() prints as read. A released record prints as inbox unread, so
    // both the folder and the flag show the move.
    void hold(const QString& key, const QString& from) {
        TMailMessageItem r;
        r.F0 = key;
        r.F1 = true;
        r.F7 = from;
        e->mailbox.addMessage(r);
    }
    // "F0 F1" of every record, in order.
    QStringList folders() const {
        QStringList out;
        for (const TMailMessageItem& r : e->mailbox.MailItems) {
            // Builds the folder key followed by " read" or " unread", matching the J, In and T
            // strings below.
            out << r.F0 + (r.F1 ? QStringLiteral(" read") : QStringLiteral(" unread"));
        }
        return out;
    }
    QStringList pending() const {
        QStringList out;
        for (const TPermItem& i : e->permissions.Items) {
            if (i.T1 == ptPending) {
                // Only ptPending entries are listed, in list order.
                out << i.D1;
            }
        }
        return out;
    }
};

// The three states that folders() prints for the records in these tables.
const QString J = QStringLiteral("_msJunk read");
const QString In = QStringLiteral("_msInbox unread");
const QString T = QStringLiteral("_msTrash read");

// One release case: the text and its kind, the expected return, then the folders() and pending()
// results expected afterwards.
struct ReleaseRow {
    const char* name;
    const char* text;
    ReleaseBy by;
    int released;
    QStringList folders;
    QStringList pending;
};

// Worked example: the address row matches records 1 and 3 and returns 2, while record 6 stays in
// trash. The domain row also matches record 4 and returns 3. Its shorter suffix matches nothing,
// because a domain is matched only at a dot boundary.
const ReleaseRow kReleaseRows[] = {
    {"address",
     "bob@example.org",
     ReleaseBy::Address,
     2,
     {In, J, In, J, J, T},
     {"mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"any case",
     "BOB@Example.ORG",
     ReleaseBy::Address,
     2,
     {In, J, In, J, J, T},
     {"mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"plus sign is literal",
     "ann+lists@example.org",
     ReleaseBy::Address,
     1,
     {J, J, J, In, J, T},
     {"bob@example.org", "mallory@evil.example", "axb@x.org"}},
    {"dot is literal",
     "a.b@x.org",
     ReleaseBy::Address,
     0,
     {J, J, J, J, J, T},
     {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"domain",
     "example.org",
     ReleaseBy::Domain,
     3,
     {In, J, In, In, J, T},
     {"mallory@evil.example", "axb@x.org"}},
    {"empty text",
     "",
     ReleaseBy::Address,
     0,
     {J, J, J, J, J, T},
     {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"domain taken as an address",
     "example.org",
     ReleaseBy::Address,
     0,
     {J, J, J, J, J, T},
     {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"domain at a dot only",
     "ample.org",
     ReleaseBy::Domain,
     0,
     {J, J, J, J, J, T},
     {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
    {"pattern text",
     ".*",
     ReleaseBy::Address,
     0,
     {J, J, J, J, J, T},
     {"bob@example.org", "mallory@evil.example", "ann+lists@example.org", "axb@x.org"}},
};

class Release : public ::testing::TestWithParam<ReleaseRow> {};

TEST_P(Release, MovesHeldMailUnreadToInboxAndDropsPendingEntries) {
    const ReleaseRow& r = GetParam();
    HeldMail h;
    // Each released record moves to the inbox unread, and the pending entry of its sender is
    // dropped.
    EXPECT_EQ(ReleaseHeldMail(*h.e, QString::fromUtf8(r.text), r.by), r.released);
    EXPECT_EQ(h.folders(), r.folders);
    EXPECT_EQ(h.pending(), r.pending);
}

INSTANTIATE_TEST_SUITE_P(Rows, Release, ::testing::ValuesIn(kReleaseRows),
                         [](const auto& row) { return rowName(row.param.name); });

// Whole addresses only: an address picked to start with an accepted one
// keeps its held mail and its pending entry.
TEST(ReleaseLookAlike, NeverReleasesALongerAddressOrDomain) {
    HeldMail h;
    // This record and its pending entry are appended after the six made by HeldMail, so they are
    // the last of each list.
    h.hold(keys::Junk, QStringLiteral("Ann <ann@example.org.evil.net>"));
    h.allow(ptPending, QStringLiteral("ann@example.org.evil.net"));
    h.notified(QStringLiteral("ann@example.org"));
    const QString code = VerificationCode(kCode, QStringLiteral("ann@example.org"));
    // A valid reply from the shorter, notified address. It must leave the longer address's held
    // record in junk.
    ASSERT_TRUE(
        IsVerificationReply(*h.e, textMessage(QStringLiteral("ann@example.org"),
                                              QStringLiteral("Re: <") + code + QLatin1Char('>'),
                                              QStringLiteral("Me"))));
    EXPECT_EQ(h.folders().last(), J);
    EXPECT_TRUE(h.pending().contains(QStringLiteral("ann@example.org.evil.net")));
    // The domain release returns 3, as in the domain row, so the appended record is not among
    // those released.
    EXPECT_EQ(ReleaseHeldMail(*h.e, QStringLiteral("example.org"), ReleaseBy::Domain), 3);
    EXPECT_EQ(h.folders().last(), J) << "example.org.evil.net is no sub-domain of example.org";
}

// Records what the message list and the folder tree were asked to show.
class RecordingView : public NullMailView {
public:
    // Each override appends one line to calls, so the test can compare the exact order of the
    // requests.
    QStringList calls;
    void FillGrid(const QString& key) override { calls << QStringLiteral("FillGrid ") + key; }
    void refreshFolderTree() override { calls << QStringLiteral("refreshFolderTree"); }
};

struct ViewRow {
    const char* name;
    QString shown;
    const char* text;
    QStringList calls;
};

// The message list is refilled only when it shows junk or inbox. The folder tree is refreshed
// after any release that moved something, and a release that moves nothing asks for neither.
const ViewRow kViewRows[] = {
    {"junk shown",
     keys::Junk,
     "bob@example.org",
     {QStringLiteral("FillGrid _msJunk"), QStringLiteral("refreshFolderTree")}},
    {"inbox shown",
     keys::Inbox,
     "bob@example.org",
     {QStringLiteral("FillGrid _msInbox"), QStringLiteral("refreshFolderTree")}},
    {"other folder shown", keys::Sent, "bob@example.org", {QStringLiteral("refreshFolderTree")}},
    {"nothing released", keys::Junk, "nobody@else.example", {}},
};

class ReleaseView : public ::testing::TestWithParam<ViewRow> {};

TEST_P(ReleaseView, ShowsTheMoveWhereItCanBeSeen) {
    const ViewRow& r = GetParam();
    HeldMail h;
    RecordingView view;
    h.e->attachView(&view);
    h.e->CurrentFolder = r.shown;
    // The default ReleaseBy is used, as in the address rows.
    ReleaseHeldMail(*h.e, QString::fromUtf8(r.text));
    EXPECT_EQ(view.calls, r.calls);
    // view is declared after h and is destroyed before it, so it is detached here to keep the
    // engine from holding a pointer to it.
    h.e->attachView(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReleaseView, ::testing::ValuesIn(kViewRows),
                         [](const auto& row) { return rowName(row.param.name); });

// The accepted addresses as saved in "permissions.dat".
QStringList savedAddresses(const Engine& e) {
    TtwPermission saved;
    LoadPermissions(saved, e.permissionsPath());
    QStringList out;
    // Only the ptAddress entries are collected, in the order read from the file.
    for (const TPermItem& i : saved.Items) {
        if (i.T1 == ptAddress) {
            out << i.D1;
        }
    }
    return out;
}

TEST(VerificationReply, SendersOwnCodeApprovesAndReleases) {
    HeldMail h;
    // Both the sender and the code are given in mixed or lower case, and both are matched
    // regardless of case.
    const MailMessage reply =
        textMessage(QStringLiteral("Bob <Bob@Example.org>"),
                    QStringLiteral("Re: Hello <") + kBobCode.toLower() + QLatin1Char('>'),
                    QStringLiteral("Yes, it is me."));
    ASSERT_TRUE(IsVerificationReply(*h.e, reply));
    // Records 1 and 3 are released, record 6 in trash stays, and the sender's pending entry is
    // gone.
    EXPECT_EQ(h.folders(), (QStringList{In, J, In, J, J, T}));
    EXPECT_EQ(h.pending(),
              (QStringList{"mallory@evil.example", "ann+lists@example.org", "axb@x.org"}));
    // The address is saved to the file lowered.
    EXPECT_EQ(savedAddresses(*h.e), QStringList{"bob@example.org"});

    // A second reply changes nothing, and is still not to be stored.
    EXPECT_TRUE(IsVerificationReply(*h.e, reply));
    EXPECT_EQ(h.folders(), (QStringList{In, J, In, J, J, T}));
    EXPECT_EQ(savedAddresses(*h.e), QStringList{"bob@example.org"});
}

struct RefusedRow {
    const char* name;
    const char* from;
    QString subject;
    // Extra header lines for the test message. Empty by default.
    QByteArray fields = {};
};

// The code that the own address would get, used by the row whose sender is the own address.
const QString kPatCode = VerificationCode(kCode, QStringLiteral("pat@home.example"));

// Each row carries a code somewhere in its subject. The code either belongs to another address, is
// the profile code itself, or comes from an auto-reply or a list, or the row has no code at all.
const RefusedRow kRefusedRows[] = {
    {"another sender's code", "Mallory <mallory@evil.example>",
     QStringLiteral("Re: Hello <") + kBobCode + QLatin1Char('>')},
    {"code forged for a look-alike", "Mallory <bob@example.org.evil>",
     QStringLiteral("Re: <") + kBobCode + QLatin1Char('>')},
    {"profile code itself", "Mallory <mallory@evil.example>",
     QStringLiteral("Re: <") + kCode + QLatin1Char('>')},
    {"no code", "Bob <bob@example.org>", QStringLiteral("Re: Hello")},
    // A notice to a forged sender of one's own address comes back to
    // oneself with the right code: it approves nothing.
    {"from one's own address", "Pat Doe <pat@home.example>",
     QStringLiteral("Hi <") + kPatCode + QLatin1Char('>')},
    {"vacation reply echoing the code", "Bob <bob@example.org>",
     QStringLiteral("Out of office: Re: Hello <") + kBobCode + QLatin1Char('>'),
     "Auto-Submitted: auto-replied\r\n"},
    {"list echoing the code", "Bob <bob@example.org>",
     QStringLiteral("[talk] Re: Hello <") + kBobCode + QLatin1Char('>'),
     "List-Id: <talk.example.org>\r\nPrecedence: list\r\n"},
};

class RefusedReply : public ::testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedReply, ApprovesNobody) {
    const RefusedRow& r = GetParam();
    HeldMail h;
    const QStringList before = h.folders();
    // The To address is the own address and false is passed as it stands. The row's fields are
    // added as header lines.
    EXPECT_FALSE(IsVerificationReply(
        *h.e, textMessage(QString::fromUtf8(r.from), r.subject, QStringLiteral("Let me in."),
                          QStringLiteral("pat@home.example"), false, r.fields)));
    EXPECT_EQ(h.folders(), before);
    EXPECT_EQ(h.pending().size(), 4);
    EXPECT_EQ(h.count(ptAddress), 0);
    // No permissions file exists afterwards, so a refused reply writes nothing to disk.
    EXPECT_FALSE(QFile::exists(h.e->permissionsPath()));
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedReply, ::testing::ValuesIn(kRefusedRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(VerificationReply, NeedsThePermissionListAndACode) {
    const MailMessage reply =
        textMessage(QStringLiteral("bob@example.org"),
                    QStringLiteral("Re: <") + kBobCode + QLatin1Char('>'), QStringLiteral("Me."));
    {
        HeldMail h;
        // Turning JunkUsePerm off is enough to refuse a reply that is otherwise valid.
        h.e->profile.JunkUsePerm = false;
        EXPECT_FALSE(IsVerificationReply(*h.e, reply));
    }
    {
        HeldMail h;
        // With the profile code cleared, no reply is accepted.
        h.e->permissions.Code.clear();
        EXPECT_FALSE(IsVerificationReply(*h.e, reply));
    }
    {
        HeldMail h; // inactive or suspended engines still take replies
        // JunkActivate off does not stop the reply from being accepted.
        h.e->profile.JunkActivate = false;
        EXPECT_TRUE(IsVerificationReply(*h.e, reply));
    }
}

TEST(VerificationReply, AddressWithPlusIsReleased) {
    HeldMail h;
    const QString code = VerificationCode(kCode, QStringLiteral("ann+lists@example.org"));
    ASSERT_TRUE(
        IsVerificationReply(*h.e, textMessage(QStringLiteral("Ann <ann+lists@example.org>"),
                                              QStringLiteral("Re: <") + code + QLatin1Char('>'),
                                              QStringLiteral("Hi"))));
    // Only record 4 moves: the plus part belongs to the address.
    EXPECT_EQ(h.folders(), (QStringList{J, J, J, In, J, T}));
    EXPECT_EQ(h.pending(), (QStringList{"bob@example.org", "mallory@evil.example", "axb@x.org"}));
}

// --- NoticeFor --------------------------------------------------------------

TEST(Notice, FillsEveryPlaceholderOnceInAnyCase) {
    PermFixture f;
    f.e->permissions.Code = kCode;
    // The 0 appears as is in the body.
    f.e->profile.JunkDeleteDays = 0;
    // This charset description gives the lower-case name "iso-8859-1" in the notice.
    f.e->profile.CharSet = QStringLiteral("Western (ISO-8859-1)");
    f.e->profile.Accounts[0].ReplyTo = QStringLiteral("answers@home.example");
    // Placeholders are matched in any case. An unknown tag is left as text, and so is one that has
    // no closing.
    f.e->permissions.Notice = {QStringLiteral("About <!subject!>: <!SUBJECT!>"),
                               QStringLiteral("Kept <!Days!> days for <!FROMADDR!>."),
                               QStringLiteral("Code <!VERIFICATION!>, see <!WEBSITE!>"),
                               QStringLiteral("<!UNKNOWN!> stays <!SUBJECT")};
    TPermItem pending;
    pending.T1 = ptPending;
    pending.D1 = QStringLiteral("bob@example.org");
    // S1 holds a placeholder tag. It is copied into the body and the subject without being filled,
    // so filling makes one pass only.
    pending.S1 = QStringLiteral("Cheap <!VERIFICATION!> offer");

    const VerificationNotice n = NoticeFor(*f.e, pending, f.e->profile.Accounts[0]);
    const QString site = QString::fromLatin1(kProductWebSite);
    EXPECT_EQ(n.body, (QStringList{
                          QStringLiteral("About Cheap <!VERIFICATION!> offer: Cheap "
                                         "<!VERIFICATION!> offer"),
                          QStringLiteral("Kept 0 days for bob@example.org."),
                          QStringLiteral("Code ") + kBobCode + QStringLiteral(", see ") + site,
                          QStringLiteral("<!UNKNOWN!> stays <!SUBJECT"),
                      }));
    EXPECT_EQ(n.subject,
              QStringLiteral("Cheap <!VERIFICATION!> offer <") + kBobCode + QLatin1Char('>'));
    EXPECT_EQ(n.from, QStringLiteral("Pat Doe <pat@home.example>"));
    // Reply-To joins the display name used in From with the account's ReplyTo address.
    EXPECT_EQ(n.replyTo, QStringLiteral("Pat Doe <answers@home.example>"));
    EXPECT_EQ(n.to, QStringList{"bob@example.org"});
    EXPECT_EQ(n.charset, QStringLiteral("iso-8859-1"));
    // The profile's own code never appears anywhere in the notice.
    EXPECT_FALSE(n.body.join(QLatin1Char('\n')).contains(kCode));
}

TEST(Notice, MakesTheProfileCodeWhenThereIsNone) {
    PermFixture f;
    f.e->permissions.Notice = {QStringLiteral("<!VERIFICATION!>")};
    TPermItem pending;
    pending.T1 = ptPending;
    pending.D1 = QStringLiteral("bob@example.org");
    // No code is set, so NoticeFor creates one of 16 characters and stores it in the profile.
    const VerificationNotice n = NoticeFor(*f.e, pending, f.e->profile.Accounts[0]);
    f.notified(pending.D1); // as the notice went out
    ASSERT_EQ(f.e->permissions.Code.size(), 16);
    EXPECT_EQ(n.body, QStringList{VerificationCode(f.e->permissions.Code, pending.D1)});
    // The account has no ReplyTo here, so replyTo equals from.
    EXPECT_EQ(n.replyTo, n.from);

    // A reply carrying that notice's code approves the sender.
    EXPECT_TRUE(IsVerificationReply(*f.e, textMessage(QStringLiteral("bob@example.org"),
                                                      QStringLiteral("Re: ") + n.subject,
                                                      QStringLiteral("Me."))));
    EXPECT_EQ(f.count(ptAddress), 1);
}

// A verification reply counts only from the very address that was sent the
// notice: a code that was never sent to that address (here: one the
// program would give it, had it been asked) approves nothing.
TEST(VerificationReply, OnlyFromTheAddressThatWasNotified) {
    PermFixture f;
    f.e->permissions.Code = kCode;
    // A pending entry without any notice sent.
    f.allow(ptPending, QStringLiteral("never-asked@example.org")); // no notice yet
    const QString code = VerificationCode(kCode, QStringLiteral("never-asked@example.org"));
    EXPECT_FALSE(
        IsVerificationReply(*f.e, textMessage(QStringLiteral("never-asked@example.org"),
                                              QStringLiteral("Re: <") + code + QLatin1Char('>'),
                                              QStringLiteral("Me"))));
    // Even the right code for this address approves nothing.
    EXPECT_EQ(f.count(ptAddress), 0);
}

// What a notice repeats of a stranger's subject carries nothing worth
// sending: no links, no addresses, no line breaks, at most 60 characters.
TEST(Notice, RepeatsOnlyAHarmlessShortPartOfTheSubject) {
    // Worked rows: links, bare domains with a path and addresses are dropped along with their
    // words. A line break becomes a space, bidi controls are removed, and the text is cut at 60
    // characters.
    const struct {
        const char* subject;
        const char* repeated;
    } rows[] = {
        {"Hello Pat", "Hello Pat"},
        {"Cheap pills http://spam.example/buy now", "Cheap pills now"},
        {"Visit www.spam.example or spam.example/x today", "Visit or today"},
        {"Mail sales@spam.example for more", "Mail for more"},
        {"Line one\r\nBcc: victim@x.org", "Line one Bcc:"},
        {"Turn \u202Eevil\u202C around", "Turn evil around"},
        {"A very long subject that goes on and on and on past the sixty character mark by far",
         "A very long subject that goes on and on and on past the sixt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NoticeSafeText(QString::fromUtf8(row.subject)), QString::fromUtf8(row.repeated))
            << row.subject;
    }
    PermFixture f;
    f.e->permissions.Notice = {QStringLiteral("You wrote: <!SUBJECT!>")};
    TPermItem pending;
    pending.T1 = ptPending;
    pending.D1 = QStringLiteral("bob@example.org");
    // The link is removed and the newline becomes a space in both the body and the subject.
    pending.S1 = QStringLiteral("Win at http://casino.example\nnow");
    const VerificationNotice n = NoticeFor(*f.e, pending, f.e->profile.Accounts[0]);
    EXPECT_EQ(n.body, QStringList{QStringLiteral("You wrote: Win at now")});
    EXPECT_TRUE(n.subject.startsWith(QStringLiteral("Win at now <"))) << n.subject.toStdString();
}

} // namespace
