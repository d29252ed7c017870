// The check-mail cycle against the real servers, the check timer, and the
// junk engine's suspend and inactivate switches.
#include "receive/CheckMail.h"

#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/MailMessage.h"
#include "mailkit/SmtpClient.h"
#include "permissions/Classifier.h"
#include "permissions/NoticeLimits.h"
#include "permissions/Verification.h"
#include "send/RecordingView.h"
#include "store/FilterSet.h"
#include "store/Permissions.h"
#include "support/MailKitOnMainThread.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

using namespace qm;
using qm::test::RecordingView;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// Runs the full check-mail cycle, mmCheckMailClick, against local SMTP and POP3 servers that are
// started once for the suite. It then compares the Engine's counters, mailbox records, saved
// permission list and outgoing notices, and often the exact order of calls the recording view
// received. Each test builds a fresh Engine over a temporary profile folder and logs in as a new
// server user, so mail seeded in one test never reaches another. The SMTP log is shared, so each
// test reads it only past the count taken in SetUp. The later tests call the classifier directly
// to try the suspend and inactivate switches, and drive CheckTimer with shortened test hooks to
// see when a tick arms a check, runs one or skips it.
const QString kPassword = QStringLiteral("check-Pass7");
// One minute in the units of the `now` values given to setSuspend, isSuspended and
// ClassifyMessage, which is 1/1440: a 5-minute suspension set at `now` is expected to hold at now
// + 4 × kMinute and to be over at now + 6 × kMinute.
constexpr double kMinute = 1.0 / (24 * 60);

// Builds a complete plain-text MailMessage from `from` with the given subject, parsed from CRLF
// source. Only the classifier tests use it, since they need a message but no server.
MailMessage message(const QString& from, const QString& subject) {
    return MailMessage::fromSource("From: " + from.toUtf8() +
                                   "\r\nTo: pat@home.example\r\nSubject: " + subject.toUtf8() +
                                   "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
                                   "Hello there, Pat.\r\n");
}

// The servers live for the whole suite, while the profile folder, prompts, view and Engine are
// rebuilt for each test. SetUp leaves one inactive POP3 account named Home that sends through the
// SMTP server with its own login.
class CheckMail : public ::testing::Test {
protected:
    // The SMTP server gets the SMTP user and kPassword that the account's SMTP settings log in
    // with. setUpMailKitOnMainThread is handed the SMTP port, so SMTP has to be started before
    // that call.
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startSmtp();
        servers->addSmtpUser(QStringLiteral("pat"), kPassword);
        servers->startDovecot();
        qm::test::setUpMailKitOnMainThread(servers->smtpPort());
    }
    // Deletes the servers and nulls the shared pointer, so nothing refers to them once the suite
    // is over.
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }

    void SetUp() override {
        // AcceptedCertificates is cleared through a static call, so it is shared state; clearing
        // it keeps certificates accepted in one test from carrying into the next.
        AcceptedCertificates::clear();
        // The SMTP log lasts as long as the suite, so each test reads only what arrived after this
        // count, through smtpReceived().mid(before).
        before = servers->smtpReceived().size();
        // Numbers the test users cycle1, cycle2 and so on across the suite, so each test logs in
        // to its own empty maildrop.
        static int n = 0;
        user = QStringLiteral("cycle%1").arg(++n);
        servers->addUser(user, kPassword);
        // The Engine gets the temp folder's profile folders and the scripted prompts. Files it
        // saves land in the temp folder, and any prompt is answered from prompts.inputs.
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
        // Mailbox and permissions are loaded from the still-empty profile before the account is
        // added, which is the starting point every test relies on.
        e->LoadMailbox();
        e->LoadPermissions();
        e->CurrentFolder = keys::Inbox;
        TAccount& a = e->profile.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Name = QStringLiteral("Pat Doe");
        a.Address = QStringLiteral("pat@home.org");
        // POP3 at the loopback address on the harness port, logging in as this test's user. The
        // password is kept scrambled, the form the account fields hold.
        a.ServerType = QStringLiteral("POP3");
        a.Server = QStringLiteral("127.0.0.1");
        a.Port = servers->pop3Port();
        a.UserName = user;
        a.Password = ScramblePassword(kPassword);
        a.SMTPServer = QStringLiteral("127.0.0.1");
        a.SMTPPort = servers->smtpPort();
        // SMTP logs in separately (SMTPUsePOP3 off) with the fixed SMTP user, because the POP3
        // user name changes with each test while the SMTP server only knows that one user.
        a.SMTPLogin = true;
        a.SMTPUsePOP3 = false;
        a.SMTPUserName = QStringLiteral("pat");
        a.SMTPPassword = ScramblePassword(kPassword);
        // Left inactive, so a cycle retrieves nothing unless a test switches Active on. The first
        // tests use this to run the cycle's other steps on their own.
        a.Active = false;
        // Drops whatever the view recorded while being attached and during loading, so call-list
        // expectations start from the cycle itself.
        view.calls.clear();
    }

    // Created in SetUpTestSuite and shared by every test of the suite.
    static TestServers* servers;
    // Size of the shared SMTP log when the test started.
    qsizetype before = 0;
    QString user;
    TempFolder dir;
    ScriptedPrompts prompts;
    RecordingView view;
    // Declared last so it is destroyed first, because members are destroyed in reverse order. The
    // Engine is given the view and the prompts, so it goes before them.
    std::unique_ptr<Engine> e;
};
TestServers* CheckMail::servers = nullptr;

// With no active account the cycle still does its housekeeping. An old Junk record is expected to
// end up in Trash, the pending sender gets one notice, a new 16-character code is made, and both
// the permissions and the index are written out.
TEST_F(CheckMail, NoActiveAccountStillExpiresSendsNoticesAndSaves) {
    // There is no code yet, so the cycle has to make one before it can send the notice; its length
    // is checked afterwards.
    e->permissions.Code.clear();
    const double now = nowValue();
    TMailMessageItem old;
    old.F0 = keys::Junk;
    // F12 is set 10 below nowValue(), far enough back that the cycle is expected to move the
    // record from Junk to Trash.
    old.F12 = now - 10;
    e->mailbox.addMessage(old);
    TPermItem& p = e->permissions.Items.append();
    // A pending sender with a held subject and B1 still unset. The cycle is expected to send
    // exactly one notice and then set B1.
    p.T1 = ptPending;
    p.D1 = QStringLiteral("stranger@else.org");
    p.S1 = QStringLiteral("Held subject");
    p.A1 = 0;
    p.N1 = now;

    mmCheckMailClick(*e);

    EXPECT_FALSE(e->MailboxBusy);
    EXPECT_EQ(e->NewInboxCount, 0);
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Trash);
    const QList<qm::test::ReceivedMail> got = servers->smtpReceived().mid(before);
    ASSERT_EQ(got.size(), 1);
    ASSERT_EQ(e->permissions.Code.size(), 16);
    // The notice's subject is the held subject followed by the sender's code in angle brackets,
    // giving "Held subject <code>". The code is VerificationCode of the newly made profile code
    // and the sender's address.
    EXPECT_EQ(MailMessage::fromSource(got[0].data).Subject(),
              QStringLiteral("Held subject <") +
                  VerificationCode(e->permissions.Code, QStringLiteral("stranger@else.org")) +
                  QLatin1Char('>'));

    // The list reached the file with the notice marked and the code made.
    TtwPermission saved;
    // Reads the permission file back, which shows the changes were saved and not only held in
    // memory. S1 is expected to be empty once the notice has gone out.
    LoadPermissions(saved, e->permissionsPath());
    EXPECT_EQ(saved.Code, e->permissions.Code);
    ASSERT_EQ(saved.Items.size(), 1);
    EXPECT_TRUE(saved.Items[0].B1);
    EXPECT_TRUE(saved.Items[0].S1.isEmpty());
    EXPECT_TRUE(QFile::exists(e->indexPath()));

    // The whole cycle in order: tray animation and busy cursor on, the row selection and folder
    // refresh, then the notice, the animation off, and the result text followed by the status and
    // tray updates. The result text is third from the end, which a later test relies on.
    EXPECT_EQ(view.calls, (QStringList{
                              QStringLiteral("setTrayAnimation 1"),
                              QStringLiteral("setBusyCursor 1"),
                              QStringLiteral("SelectFirstRow"),
                              QStringLiteral("setBusyCursor 0"),
                              QStringLiteral("refreshFolderTree"),
                              QStringLiteral("status 0: Sending permission notice..."),
                              QStringLiteral("setTrayAnimation 0"),
                              QStringLiteral("status 0: No new messages"),
                              QStringLiteral("UpdateStatus"),
                              QStringLiteral("UpdateTray"),
                          }));
    // No prompt or message box may appear; on failure the prompt log is printed.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
}

// The first check after an account was added ends by offering to accept
// the people the user knows; later checks do not.
TEST_F(CheckMail, FirstCheckAfterANewAccountOffersTheKnownPeople) {
    // Set as if an account had just been added. The first cycle is expected to end with the offer
    // and to use up the flag, so the second cycle makes no offer.
    e->OfferKnownPeople = true;
    mmCheckMailClick(*e);
    EXPECT_EQ(view.calls.last(), QStringLiteral("offerKnownPeople"));
    view.calls.clear();
    mmCheckMailClick(*e);
    EXPECT_FALSE(view.calls.contains(QStringLiteral("offerKnownPeople")));
}

// A cycle started while the mailbox is busy must leave everything untouched, even a pending sender
// who would otherwise get a notice.
TEST_F(CheckMail, SecondCheckWhileBusyDoesNothing) {
    e->MailboxBusy = true;
    TPermItem& p = e->permissions.Items.append();
    p.T1 = ptPending;
    p.D1 = QStringLiteral("stranger@else.org");
    p.N1 = nowValue();
    mmCheckMailClick(*e);
    EXPECT_TRUE(view.calls.isEmpty());
    // -1 is what NewInboxCount holds before any cycle has counted, so this shows the cycle never
    // began.
    EXPECT_EQ(e->NewInboxCount, -1);
    EXPECT_FALSE(e->permissions.Items[0].B1);
    // The permission file never existed in the temp folder, so its absence shows nothing was
    // saved.
    EXPECT_FALSE(QFile::exists(e->permissionsPath()));
    EXPECT_TRUE(servers->smtpReceived().mid(before).isEmpty());
}

// An active account with one accepted and one unknown sender. Both messages are stored, only the
// accepted one counts as new inbox mail, the sound plays and the server is emptied.
TEST_F(CheckMail, ActiveAccountRetrievesPlaysTheSoundAndCounts) {
    e->profile.Accounts[0].Active = true;
    e->profile.Sound = QStringLiteral("/sounds/new.wav");
    // Notices are off, so the unknown sender stays pending with B1 unset in the saved list.
    e->profile.JunkSendNotice = false;
    e->AddPermission(ptAddress, QStringLiteral("alice@friends.org"), false);
    // Two messages on the server for this test's user: the first from the accepted address, the
    // second from an address with no permission.
    servers->seed(user, {"From: Alice <alice@friends.org>\r\nTo: pat@home.org\r\n"
                         "Subject: hello\r\n\r\nHi Pat.\r\n",
                         "From: Bob <bob@friends.org>\r\nTo: pat@home.org\r\n"
                         "Subject: buy\r\n\r\nHi Pat.\r\n"});

    mmCheckMailClick(*e);

    EXPECT_FALSE(e->RetrievalFailed);
    // The count is 1, not 2, because the held message is not counted as new inbox mail.
    EXPECT_EQ(e->NewInboxCount, 1);
    ASSERT_EQ(e->mailbox.MailItems.size(), 2);
    EXPECT_TRUE(view.calls.contains(QStringLiteral("playSound /sounds/new.wav")));
    // The held sender is news of the Screener's, told with the inbox's.
    EXPECT_TRUE(view.calls.contains(QStringLiteral(
        "status 0: You have 1 new message \u2014 1 new sender waiting in the Screener")));
    EXPECT_TRUE(e->ScreenerNewsOwed);
    EXPECT_EQ(servers->messageCount(user), 0);
    // The unknown sender waits for his notice in the saved list.
    TtwPermission saved;
    LoadPermissions(saved, e->permissionsPath());
    // The accepted address added above is item 0, so the new pending sender is item 1.
    ASSERT_EQ(saved.Items.size(), 2);
    EXPECT_EQ(saved.Items[1].T1, ptPending);
    EXPECT_EQ(saved.Items[1].D1, QStringLiteral("bob@friends.org"));
    EXPECT_FALSE(saved.Items[1].B1);
}

// A stranger's two messages make one pending entry and one notice, and a later cycle with nothing
// new sends nothing. Only a reply from the stranger's own address that carries his code releases
// the held mail.
TEST_F(CheckMail, UnknownSenderIsHeldNotifiedOnceAndReleasedByHisOwnReply) {
    e->profile.Accounts[0].Active = true;
    e->profile.JunkSendNotice = true;
    // JunkMarkRead is on, so F1 being false on the released records below shows that the release
    // itself resets them.
    e->profile.JunkMarkRead = true;
    servers->seed(user, {"From: Sam <sam@else.org>\r\nTo: pat@home.org\r\n"
                         "Subject: Offer\r\n\r\nHi Pat.\r\n",
                         "From: sam@else.org\r\nTo: pat@home.org\r\n"
                         "Subject: Second offer\r\n\r\nHi again.\r\n"});
    mmCheckMailClick(*e);
    ASSERT_EQ(e->mailbox.MailItems.size(), 2);
    for (const TMailMessageItem& r : e->mailbox.MailItems) {
        EXPECT_EQ(r.F0, keys::Junk);
    }
    ASSERT_EQ(e->permissions.Items.size(), 1);
    EXPECT_EQ(e->permissions.Items[0].T1, ptPending);
    // Computed the way the notice's code is expected to be made, from the profile code and the
    // sender's address. That is why the same code quoted from another address approves nobody.
    const QString code = VerificationCode(e->permissions.Code, QStringLiteral("sam@else.org"));
    QList<qm::test::ReceivedMail> got = servers->smtpReceived().mid(before);
    // Two held messages give one notice. It goes to the sender's address alone and carries the
    // first message's subject.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("sam@else.org")});
    EXPECT_EQ(MailMessage::fromSource(got[0].data).Subject(),
              QStringLiteral("Offer <") + code + QLatin1Char('>'));

    // Nothing new: no second notice.
    mmCheckMailClick(*e);
    // The second cycle found nothing new, so the count is still one.
    EXPECT_EQ(servers->smtpReceived().mid(before).size(), 1);

    // A forger quoting Sam's code approves nobody and is held himself;
    // Sam's own reply approves him, releases both held messages unread to
    // the inbox and is not stored.
    servers->seed(user, {"From: Mallory <mallory@else.org>\r\nTo: pat@home.org\r\n"
                         "Subject: Re: Offer <" +
                             code.toUtf8() + ">\r\n\r\nLet me in.\r\n",
                         "From: Sam <sam@else.org>\r\nTo: pat@home.org\r\n"
                         "Subject: Re: Offer <" +
                             code.toUtf8() + ">\r\n\r\nIt is me.\r\n"});
    // Three records are expected: the two held earlier and the forger's. The sender's own reply is
    // consumed and not stored.
    mmCheckMailClick(*e);
    ASSERT_EQ(e->mailbox.MailItems.size(), 3);
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Inbox);
    EXPECT_EQ(e->mailbox.MailItems[1].F0, keys::Inbox);
    EXPECT_FALSE(e->mailbox.MailItems[0].F1);
    EXPECT_FALSE(e->mailbox.MailItems[1].F1);
    EXPECT_EQ(e->mailbox.MailItems[2].F0, keys::Junk);
    EXPECT_TRUE(e->mailbox.MailItems[2].F7.contains(QStringLiteral("mallory@else.org")));
    // Splits the permission items by kind, with ptAddress entries going into approved and
    // everything else into pendingSenders.
    QStringList approved;
    QStringList pendingSenders;
    for (const TPermItem& item : e->permissions.Items) {
        (item.T1 == ptAddress ? approved : pendingSenders) << item.D1;
    }
    EXPECT_EQ(approved, QStringList{QStringLiteral("sam@else.org")});
    EXPECT_EQ(pendingSenders, QStringList{QStringLiteral("mallory@else.org")});
    EXPECT_EQ(servers->messageCount(user), 0);
}

// A forger who sends as the user's own address must not get the program to
// notify the user and approve itself with the echo: no notice goes out, the
// echoed code approves nothing, and a look-alike of the own address stays
// a stranger.
TEST_F(CheckMail, ForgedOwnAddressGetsNoNoticeAndApprovesNothing) {
    // Messages that claim the account's own address. No notice may go out, nothing may be
    // approved, and an address that only starts like the own one is still treated as a stranger.
    e->profile.Accounts[0].Active = true;
    e->profile.JunkSendNotice = true;
    // Makes the profile code here when there is none, by assigning it inside the condition. The
    // echo below then carries exactly the code the Engine will check for the account's own
    // address.
    const QString ownCode = VerificationCode(e->permissions.Code.isEmpty()
                                                 ? (e->permissions.Code = MakeVerificationCode())
                                                 : e->permissions.Code,
                                             QStringLiteral("pat@home.org"));
    // Three messages claiming the own address: a plain one, one in capitals with a display name,
    // and an echo quoting the own address's code.
    servers->seed(user, {"From: pat@home.org\r\nTo: pat@home.org\r\n"
                         "Subject: Invoice\r\n\r\nPay now.\r\n",
                         "From: Support <PAT@home.org>\r\nTo: pat@home.org\r\n"
                         "Subject: Account\r\n\r\nLog in here.\r\n",
                         "From: pat@home.org\r\nTo: pat@home.org\r\n"
                         "Subject: Invoice <" +
                             ownCode.toUtf8() + ">\r\n\r\nThe echo.\r\n"});
    mmCheckMailClick(*e);

    // No notice at all; any notice to the own address would go to the user's own mailbox.
    EXPECT_TRUE(servers->smtpReceived().mid(before).isEmpty());
    ASSERT_EQ(e->mailbox.MailItems.size(), 3);
    for (const TMailMessageItem& r : e->mailbox.MailItems) {
        EXPECT_EQ(r.F0, keys::Junk);
    }
    // Not even a pending entry is made for the own address, and the echo approves nothing.
    EXPECT_TRUE(e->permissions.Items.isEmpty());

    // The look-alike is a stranger: held and notified at its own address.
    servers->seed(user, {"From: Eve <pat@home.org.evil.org>\r\nTo: pat@home.org\r\n"
                         "Subject: Hi\r\n\r\nHi.\r\n"});
    // The own address with more domain text after it must not be taken for the own address, so it
    // is held and gets a notice.
    mmCheckMailClick(*e);
    ASSERT_EQ(e->mailbox.MailItems.size(), 4);
    EXPECT_EQ(e->mailbox.MailItems[3].F0, keys::Junk);
    const QList<qm::test::ReceivedMail> got = servers->smtpReceived().mid(before);
    ASSERT_EQ(got.size(), 1);
    // The notice goes to the full look-alike address.
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("pat@home.org.evil.org")});
    // No item may have become an accepted address through any of these messages.
    for (const TPermItem& item : e->permissions.Items) {
        EXPECT_NE(item.T1, ptAddress) << item.D1.toStdString();
    }
}

// Unknown senders by the hundred cost at most a batch of notices per
// check; the rest go out with the next checks.
TEST_F(CheckMail, ManyUnknownSendersAreNotifiedABatchPerCycle) {
    e->profile.Accounts[0].Active = true;
    e->profile.JunkSendNotice = true;
    QList<QByteArray> mail;
    // 200 distinct unknown senders, named sender<i>@else<i mod 10>.org.
    for (int i = 0; i < 200; ++i) {
        mail << "From: sender" + QByteArray::number(i) + "@else" + QByteArray::number(i % 10) +
                    ".org\r\nTo: pat@home.org\r\nSubject: Hello\r\n\r\nHi.\r\n";
    }
    servers->seed(user, mail);
    mmCheckMailClick(*e);
    EXPECT_EQ(e->mailbox.MailItems.size(), 200);
    // The first cycle stores all 200 messages but sends only one batch of notices.
    EXPECT_EQ(servers->smtpReceived().mid(before).size(), kMaxNoticesPerCycle);
    // The second cycle retrieves nothing new; its notices go to senders who are still waiting.
    mmCheckMailClick(*e);
    const QList<qm::test::ReceivedMail> got = servers->smtpReceived().mid(before);
    ASSERT_EQ(got.size(), 2 * kMaxNoticesPerCycle);
    // The second batch starts with the sender at index kMaxNoticesPerCycle, whose domain digit is
    // that index mod 10. So notices go out in arrival order, with no sender skipped or repeated.
    EXPECT_EQ(got[kMaxNoticesPerCycle].rcptTo, QStringList{QStringLiteral("sender%1@else%2.org")
                                                               .arg(kMaxNoticesPerCycle)
                                                               .arg(kMaxNoticesPerCycle % 10)});
}

// Purged records are in no folder: the row selected before the cycle's
// compaction shows the same message after it.
TEST_F(CheckMail, CompactionKeepsTheSelectedRow) {
    // Permanent deletion with compaction makes the cycle purge and compact. Before the cycle the
    // view shows row 3 of 5 and the Engine has ShownMessage 3.
    e->profile.JunkDeletePerm = true;
    e->profile.JunkCompact = true;
    e->profile.JunkSendNotice = false;
    view.rows = 5;
    view.shownRow = 3;
    e->ShownMessage = 3;
    mmCheckMailClick(*e);
    // Finds the last refill of the inbox grid. Row 3 has to be shown again after it, because the
    // refill replaces the rows shown before.
    const qsizetype fill = view.calls.lastIndexOf(QStringLiteral("FillGrid _msInbox"));
    ASSERT_GE(fill, 0) << view.calls.join(QLatin1Char('\n')).toStdString();
    // indexOf searching from `fill` returns -1 when no "ShowRow 3" follows, so a result greater
    // than `fill` means it came after the refill.
    EXPECT_GT(view.calls.indexOf(QStringLiteral("ShowRow 3"), fill), fill)
        << view.calls.join(QLatin1Char('\n')).toStdString();
}

// An account skipped for want of a password leaves the failure of the one
// before it standing: only a retrieval that starts clears it.
TEST_F(CheckMail, SkippedAccountLeavesTheFailureBeforeIt) {
    // Accounts[0] gets a wrong password and the copy appended after it has none. The broken
    // account fails first, and then the second one asks for a password.
    TAccount skipped = e->profile.Accounts[0];
    skipped.Account = QStringLiteral("No password");
    skipped.Active = true;
    skipped.Password.clear();
    TAccount& broken = e->profile.Accounts[0];
    broken.Active = true;
    broken.Password = ScramblePassword(QStringLiteral("wrong"));
    e->profile.Accounts.append(skipped);
    e->profile.JunkSendNotice = false;
    // The only prompt answer, nullopt, cancels the password request of the second account.
    prompts.inputs.push_back(std::nullopt);
    mmCheckMailClick(*e);
    // The first account's failure still stands, because the second account never started a
    // retrieval.
    EXPECT_TRUE(e->RetrievalFailed);
    EXPECT_TRUE(view.calls.contains(QStringLiteral("status 0: Error retreiving messages")));
    EXPECT_EQ(prompts.log.last(), QStringLiteral("error: Password is required to check messages."));
}

// A filter forward is queued during retrieval and sent by the same cycle: one SMTP message to the
// forward address only, with the Bcc header removed and the subject unchanged.
TEST_F(CheckMail, MailAFilterForwardsGoesOutAtTheEndOfTheCycle) {
    e->profile.Accounts[0].Active = true;
    e->profile.JunkSendNotice = false;
    e->AddPermission(ptAddress, QStringLiteral("alice@friends.org"), false);
    TtwFilterName rule;
    rule.Name = QStringLiteral("to the boss");
    rule.UID = QStringLiteral("uid1");
    rule.Enabled = true;
    e->filters.Filters.append(rule);
    TtwFilterItem condition;
    condition.UID = rule.UID;
    // Condition: the subject contains "report", which the seeded subject does.
    condition.Part = fpMatch;
    condition.Field = ffSubject;
    condition.Operation = foContains;
    condition.Criteria = QStringLiteral("report");
    e->filters.Items.append(condition);
    // An action of the same rule, linked through the same UID: forward the message to the boss's
    // address.
    TtwFilterItem forward;
    forward.UID = rule.UID;
    forward.Part = fpPerform;
    forward.Action = faForward;
    forward.Result = QStringLiteral("boss@work.org");
    e->filters.Items.append(forward);
    // A Bcc naming another address; the forward must neither show it nor send to it.
    servers->seed(user, {"From: Alice <alice@friends.org>\r\nTo: pat@home.org\r\n"
                         "Bcc: secret@friends.org\r\nSubject: weekly report\r\n\r\nFigures.\r\n"});

    mmCheckMailClick(*e);

    // ForwardPending is cleared because nothing is left to send.
    EXPECT_FALSE(e->ForwardPending);
    const QList<qm::test::ReceivedMail> got = servers->smtpReceived().mid(before);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("boss@work.org")});
    const MailMessage delivered = MailMessage::fromSource(got[0].data);
    EXPECT_EQ(delivered.Subject(), QStringLiteral("weekly report"));
    EXPECT_FALSE(delivered.hasHeader("Bcc"));
    // Two records are expected: the message in the inbox and the queued forward, which is no
    // longer in Forward once it has been sent.
    ASSERT_EQ(e->mailbox.MailItems.size(), 2);
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Inbox);
    EXPECT_NE(e->mailbox.MailItems[1].F0, keys::Forward);
}

// Two accounts on the same maildrop: the first with a wrong password, the copy after it with the
// right one.
TEST_F(CheckMail, FailedAccountDoesNotStopTheNextOne) {
    TAccount good = e->profile.Accounts[0];
    good.Account = QStringLiteral("Second");
    good.Active = true;
    TAccount& broken = e->profile.Accounts[0];
    broken.Active = true;
    broken.Password = ScramblePassword(QStringLiteral("wrong"));
    e->profile.Accounts.append(good);
    e->profile.JunkSendNotice = false;
    e->AddPermission(ptAddress, QStringLiteral("alice@friends.org"), false);
    servers->seed(user, {"From: Alice <alice@friends.org>\r\nTo: pat@home.org\r\n"
                         "Subject: hello\r\n\r\nHi Pat.\r\n"});

    mmCheckMailClick(*e);

    // The status tells the account retrieved last.
    EXPECT_FALSE(e->RetrievalFailed);
    // The second account still retrieves the seeded message.
    EXPECT_EQ(e->NewInboxCount, 1);
    EXPECT_EQ(e->mailbox.MailItems.size(), 1);
    // The first account's error status is shown along the way.
    EXPECT_TRUE(view.calls.contains(QStringLiteral("status 0: Error retreiving messages")));
    // The result names the account that failed, and why.
    EXPECT_FALSE(view.calls
                     .filter(QRegularExpression(QStringLiteral(
                         "^status 0: You have 1 new message \u2014 Home: Login failed")))
                     .isEmpty())
        << view.calls.join(QLatin1Char('\n')).toStdString();
    // The busy flag is released even though one account failed.
    EXPECT_FALSE(e->MailboxBusy);
}

// A single account that fails. The failure is the cycle's result, and no sound plays even with
// PlaySound on.
TEST_F(CheckMail, FailedLastAccountIsTheStatusAndPlaysNoSound) {
    TAccount& broken = e->profile.Accounts[0];
    broken.Active = true;
    broken.Password = ScramblePassword(QStringLiteral("wrong"));
    e->profile.JunkSendNotice = false;
    e->profile.PlaySound = true;
    mmCheckMailClick(*e);
    EXPECT_TRUE(e->RetrievalFailed);
    EXPECT_FALSE(e->MailboxBusy);
    // The result text is third from the end, just before UpdateStatus and UpdateTray, as in the
    // first test's full call list.
    const QString result = view.calls.value(view.calls.size() - 3);
    EXPECT_TRUE(result.startsWith(QStringLiteral("status 0: Error retreiving messages \u2014 Home: "
                                                 "Login failed")))
        << result.toStdString();
    EXPECT_FALSE(view.calls.join(QLatin1Char('\n')).contains(QStringLiteral("playSound")));
}

// CheckResultText picks the text from the Engine's flags alone. A failure wins over any count, 1
// gets the singular form and 0 gives "No new messages".
TEST_F(CheckMail, ResultTexts) {
    e->RetrievalFailed = false;
    e->NewInboxCount = 0;
    EXPECT_EQ(CheckResultText(*e), QStringLiteral("No new messages"));
    e->NewInboxCount = 1;
    EXPECT_EQ(CheckResultText(*e), QStringLiteral("You have 1 new message"));
    e->NewInboxCount = 7;
    EXPECT_EQ(CheckResultText(*e), QStringLiteral("You have 7 new messages"));
    e->RetrievalFailed = true;
    EXPECT_EQ(CheckResultText(*e), QStringLiteral("Error retreiving messages"));
    e->RetrievalFailed = false;
}

// ---- suspend and inactivate ----

TEST_F(CheckMail, SuspendedEngineFilesUnknownSendersToTheInboxUntilItEnds) {
    // A fixed `now`, so the suspend arithmetic does not depend on the clock.
    const double now = 46000.5;
    const MailMessage stranger =
        message(QStringLiteral("Stranger <who@else.org>"), QStringLiteral("Hi"));
    // Suspended for 5 minutes from `now`: at +4 minutes the stranger goes to the inbox, and at +6
    // the junk engine is back and files him in Junk.
    setSuspend(*e, 5, now);
    EXPECT_TRUE(isSuspended(*e, now + 4 * kMinute));
    EXPECT_EQ(ClassifyMessage(*e, stranger, 0, now + 4 * kMinute), keys::Inbox);
    EXPECT_FALSE(isSuspended(*e, now + 6 * kMinute));
    EXPECT_EQ(ClassifyMessage(*e, stranger, 0, now + 6 * kMinute), keys::Junk);

    // clearSuspend ends even a 60-minute suspension at once and sets JunkSuspend to 0.
    setSuspend(*e, 60, now);
    clearSuspend(*e);
    EXPECT_EQ(e->profile.JunkSuspend, 0);
    EXPECT_FALSE(isSuspended(*e, now));
    // The offered suspension lengths run from 1 minute to 120.
    EXPECT_EQ(kSuspendMinutes.front(), 1);
    EXPECT_EQ(kSuspendMinutes.back(), 120);
}

TEST_F(CheckMail, InactivatedEngineFilesEverythingToTheInbox) {
    const double now = 46000.5;
    const MailMessage stranger =
        message(QStringLiteral("Stranger <who@else.org>"), QStringLiteral("Hi"));
    // toggleInactivate returns the new inactive state. It returns true when it switches the junk
    // engine off (JunkActivate false) and false when it switches it back on.
    EXPECT_TRUE(toggleInactivate(*e));
    EXPECT_FALSE(e->profile.JunkActivate);
    EXPECT_EQ(ClassifyMessage(*e, stranger, 0, now), keys::Inbox);
    EXPECT_FALSE(toggleInactivate(*e));
    EXPECT_TRUE(e->profile.JunkActivate);
    EXPECT_EQ(ClassifyMessage(*e, stranger, 0, now), keys::Junk);
}

// ---- the timer ----

TEST_F(CheckMail, StartupCheckWithoutCheckEveryRunsOnceAndStops) {
    // With a startup check but no regular checks, the timer is expected to check once and then
    // stop.
    e->profile.CheckStartup = true;
    e->profile.CheckEvery = false;
    CheckTimer timer(*e);
    int checks = 0;
    // setTestHooks shortens the timer and replaces the cycle with a counter. Its second argument
    // scales CheckMinutes into the interval, as the next test shows.
    timer.setTestHooks(5, 1, [&checks]() { ++checks; });
    QSignalSpy spy(&timer, &CheckTimer::checking);
    // applyProfile reads CheckStartup and arms CheckOnNextTick before the timer starts.
    timer.applyProfile();
    EXPECT_TRUE(e->CheckOnNextTick);
    timer.start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return checks == 1; }));
    // After its only check the timer stops and disarms.
    EXPECT_FALSE(timer.isActive());
    EXPECT_FALSE(e->CheckOnNextTick);
    // The checking signal fires once, for the one tick that checked.
    EXPECT_EQ(spy.count(), 1);
}

// With regular checks but no startup check, the first tick only arms the checks, and the checks
// follow on later ticks.
TEST_F(CheckMail, CheckEveryChecksFromTheSecondTickAtTheNewInterval) {
    e->profile.CheckStartup = false;
    e->profile.CheckEvery = true;
    e->profile.CheckMinutes = 3;
    CheckTimer timer(*e);
    int checks = 0;
    timer.setTestHooks(5, 2, [&checks]() { ++checks; });
    timer.applyProfile();
    EXPECT_FALSE(e->CheckOnNextTick);
    timer.start();
    // The first tick only arms the checks and sets the interval.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return e->CheckOnNextTick; }));
    EXPECT_EQ(checks, 0);
    // The interval is CheckMinutes times the second hook argument: 3 × 2 = 6.
    EXPECT_EQ(timer.interval(), 3 * 2);
    // Two checks arrive and the timer keeps running.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return checks == 2; }));
    EXPECT_TRUE(timer.isActive());

    // Switched off in the settings: no more ticks.
    e->profile.CheckEvery = false;
    // settingsSaved applies the changed profile: turning regular checks off stops the timer, and
    // turning them back on restarts it.
    timer.settingsSaved();
    EXPECT_FALSE(timer.isActive());
    e->profile.CheckEvery = true;
    timer.settingsSaved();
    EXPECT_TRUE(timer.isActive());
}

// A startup tick while the mailbox is busy: the checking signal still fires, but the real cycle
// returns before it touches the view.
TEST_F(CheckMail, TickDuringABusyMailboxRunsNoCycle) {
    e->profile.CheckStartup = true;
    e->profile.CheckEvery = false;
    e->MailboxBusy = true;
    CheckTimer timer(*e);
    timer.setTestHooks(5, 1, nullptr); // the real cycle
    QSignalSpy spy(&timer, &CheckTimer::checking);
    timer.applyProfile();
    timer.start();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return spy.count() == 1; }));
    EXPECT_TRUE(view.calls.isEmpty());
}

} // namespace
