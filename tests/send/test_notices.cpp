// The outgoing connections and the verification notices against the real
// SMTP (aiosmtpd) and HTTPMail test servers.
#include "send/Connections.h"
#include "send/Notices.h"

#include "SendingTest.h"
#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/MailMessage.h"
#include "mailkit/SmtpClient.h"
#include "permissions/NoticeLimits.h"
#include "permissions/Verification.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::ReceivedMail;
using qm::test::RecordingView;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// Credentials the suite's servers are started with in SetUpTestSuite. The accounts the tests build
// pass the same values, so a login succeeds unless a test clears the password or puts another one
// in its place.
const QString kSmtpUser = QStringLiteral("pat");
const QString kSmtpPassword = QStringLiteral("smtp-Pass1");
const QString kHttpUser = QStringLiteral("hatty");
const QString kHttpPassword = QStringLiteral("http-Pass2");

// A port nobody listens on: one the system just gave out and took back.
int closedPort() {
    // With no port given, the system picks a free local port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const int port = server.serverPort();
    // Closing frees the port, so a later connection to it is refused, and the account using it
    // fails at connect time.
    server.close();
    return port;
}

// Fixture for the notice and connection tests. It shares the suite-wide SMTP and HTTPMail servers,
// gives each test a fixed permissions code, and builds accounts and pending entries in the order
// the tests later index them.
class Notices : public qm::test::SendingTest {
protected:
    // Runs once for the whole suite, so every test talks to the same servers. Each test reads what
    // arrived through received() and httpSent().
    static void SetUpTestSuite() {
        startServers({kSmtpUser}, kSmtpPassword, kHttpUser, kHttpPassword);
    }

    void SetUp() override {
        SendingTest::SetUp();
        // A fixed 16-character code, so a test can compute the expected per-sender code with
        // VerificationCode before anything is sent. ProfileWithoutCodeMakesOneFirst checks that a
        // generated code has the same length.
        e->permissions.Code = QStringLiteral("0123456789ABCDEF");
    }

    // An SMTP account (type POP3) sending through the harness, logging in.
    TAccount& smtpAccount(const QString& name, const QString& address) {
        return SendingTest::smtpAccount(name, address, kSmtpUser, kSmtpPassword);
    }
    // Appends an entry and returns a reference to it. The account argument is an index into the
    // profile's accounts in the order smtpAccount or webAccount made them. After a notice, tests
    // expect B1 set and S1 emptied; a held entry keeps both.
    TPermItem& pending(const QString& address, int account, const QString& subject) {
        TPermItem& p = e->permissions.Items.append();
        p.T1 = ptPending;
        p.D1 = address;
        p.A1 = account;
        p.S1 = subject;
        // The same value OneNoticePerAddressWithinItsPendingPeriod passes as now.
        p.N1 = 46000;
        return p;
    }
};

TEST_F(Notices, UnknownSenderGetsOneNoticeWithHisOwnCode) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    pending(QStringLiteral("stranger@else.org"), 0, QStringLiteral("Cheap watches"));

    // The return value counts notices actually sent, not entries looked at.
    EXPECT_EQ(SendVerificationNotices(*e), 1);

    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    // The envelope sender is the account's own address, and the login uses the harness SMTP user.
    EXPECT_EQ(got[0].mailFrom, QStringLiteral("pat@home.example"));
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("stranger@else.org")});
    EXPECT_EQ(got[0].authUser, kSmtpUser);
    const MailMessage notice = MailMessage::fromSource(got[0].data);
    // The code in the subject is derived from the profile code and the sender's address. The check
    // below shows it is not the profile code itself.
    const QString code = VerificationCode(e->permissions.Code, QStringLiteral("stranger@else.org"));
    EXPECT_EQ(notice.Subject(), QStringLiteral("Cheap watches <") + code + QLatin1Char('>'));
    EXPECT_NE(code, e->permissions.Code);
    EXPECT_TRUE(notice.From().contains(QStringLiteral("pat@home.example")));
    // An automatic reply (RFC 3834) with an identity of its own.
    EXPECT_EQ(notice.header("Auto-Submitted"), QStringLiteral("auto-replied"));
    // The Message-ID must be one bracketed id at the account's domain, with no spaces or extra @
    // or angle brackets in its local part.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[^<>@ ]+@home\\.example>$"))
                    .match(notice.MessageID())
                    .hasMatch())
        << notice.MessageID().toStdString();

    // Once notified, the entry is marked and its subject is cleared.
    const TPermItem& p = e->permissions.Items[0];
    EXPECT_TRUE(p.B1);
    EXPECT_TRUE(p.S1.isEmpty());
    // Progress appears in the status line.
    EXPECT_TRUE(view.calls.contains(QStringLiteral("status 0: Sending permission notice...")));
    // A successful run puts up no box at all.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();

    // Notified once: a second run sends nothing.
    EXPECT_EQ(SendVerificationNotices(*e), 0);
    EXPECT_EQ(received().size(), 1);
}

// Notices go out in list order. Entries on account 1 are sent through that account even when they
// come after account 0's entries.
TEST_F(Notices, TwoSendersOnOneAccountAndOneOnAnotherInListOrder) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    smtpAccount(QStringLiteral("Work"), QStringLiteral("pat@work.example"));
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("first"));
    pending(QStringLiteral("b@two.net"), 0, QStringLiteral("second"));
    pending(QStringLiteral("c@three.info"), 1, QStringLiteral("third"));

    EXPECT_EQ(SendVerificationNotices(*e), 3);

    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("a@one.org")});
    EXPECT_EQ(got[1].rcptTo, QStringList{QStringLiteral("b@two.net")});
    EXPECT_EQ(got[2].rcptTo, QStringList{QStringLiteral("c@three.info")});
    // The subject prefixes "first " and "second " are 6 and 7 characters long, so mid(6) and
    // mid(7) both leave just "<code>" to compare.
    EXPECT_EQ(got[2].mailFrom, QStringLiteral("pat@work.example"));
    // Each sender's code is his own.
    EXPECT_NE(MailMessage::fromSource(got[0].data).Subject().mid(6),
              MailMessage::fromSource(got[1].data).Subject().mid(7));
}

// One account that cannot connect must not hold up the next. Its own entries stay pending, with
// their subjects, for a later run.
TEST_F(Notices, FailingAccountKeepsItsEntriesAndTheNextAccountStillSends) {
    TAccount& broken = smtpAccount(QStringLiteral("Broken"), QStringLiteral("pat@broken.example"));
    // Account 0 now points at a closed port, so entries 0 and 2 cannot go, while entry 1 goes
    // through Work.
    broken.SMTPPort = closedPort();
    smtpAccount(QStringLiteral("Work"), QStringLiteral("pat@work.example"));
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("held one"));
    pending(QStringLiteral("b@two.net"), 1, QStringLiteral("held two"));
    pending(QStringLiteral("c@three.info"), 0, QStringLiteral("held three"));

    // Only Work's entry is sent, even though the broken account's entries come first in the list.
    EXPECT_EQ(SendVerificationNotices(*e), 1);

    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("b@two.net")});
    // A reference into the list, so the checks after the second run below see the updated entries.
    const auto& items = e->permissions.Items;
    EXPECT_FALSE(items[0].B1);
    EXPECT_EQ(items[0].S1, QStringLiteral("held one"));
    EXPECT_TRUE(items[1].B1);
    EXPECT_TRUE(items[1].S1.isEmpty());
    EXPECT_FALSE(items[2].B1);
    EXPECT_EQ(items[2].S1, QStringLiteral("held three"));
    // Told once for the account, without any password in it.
    ASSERT_EQ(prompts.log.size(), 1);
    // Three entries but two accounts, and one error: the failure is reported per account, not per
    // entry.
    EXPECT_TRUE(prompts.log[0].startsWith(
        QStringLiteral("error: Error connecting to SMTP server.\n\nBroken: ")))
        << prompts.log[0].toStdString();

    // Repaired, the next run notifies the rest.
    e->profile.Accounts[0].SMTPPort = servers->smtpPort();
    // The two entries held from the first run are sent now. The entry already marked is not sent
    // again.
    EXPECT_EQ(SendVerificationNotices(*e), 2);
    EXPECT_TRUE(items[0].B1);
    EXPECT_TRUE(items[2].B1);
}

// Every real sender can be asked, whatever his top-level domain; what is no
// address gets no notice.
TEST_F(Notices, EveryRealAddressIsNotifiedAndNothingElse) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    pending(QStringLiteral("who@studio.photography"), 0, QStringLiteral("long tld"));
    pending(QStringLiteral("no-at-sign.org"), 0, QStringLiteral("no at"));
    pending(QStringLiteral("who@shop.online"), 0, QStringLiteral("six letters"));
    pending(QStringLiteral("who@bank.example"), 0, QStringLiteral("seven letters"));
    pending(QStringLiteral("who@localhost"), 0, QStringLiteral("one label"));
    // Five entries, three notices: the address without "@" and the single-label domain are
    // skipped.
    EXPECT_EQ(SendVerificationNotices(*e), 3);
    QStringList notified;
    for (const ReceivedMail& mail : received()) {
        notified += mail.rcptTo;
    }
    EXPECT_EQ(notified, (QStringList{QStringLiteral("who@studio.photography"),
                                     QStringLiteral("who@shop.online"),
                                     QStringLiteral("who@bank.example")}));
    // Entries 1 and 4 are the two skipped addresses. They stay unmarked rather than being counted
    // as notified.
    EXPECT_FALSE(e->permissions.Items[1].B1);
    EXPECT_FALSE(e->permissions.Items[4].B1);

    // Accepted: dots, underscores, percent, plus, apostrophe and hyphens in the parts; mixed case;
    // long top-level domains.
    for (const char* good : {"Ann.Lee_1%x@Mail-1.Example.info", "ann+tag@example.org",
                             "ann@example.museum", "o'brien@example.ie"}) {
        EXPECT_TRUE(IsValidForNotice(QString::fromLatin1(good))) << good;
    }
    // Rejected: an empty local part or domain, a space, an IP literal, a trailing dot, and an
    // empty label between dots.
    for (const char* bad : {"ann@", "@example.org", "ann example@x.org", "ann@[127.0.0.1]",
                            "ann@example.", "ann@x..org"}) {
        EXPECT_FALSE(IsValidForNotice(QString::fromLatin1(bad))) << bad;
    }
}

// With no profile code, a run first makes one. The notice then carries a code derived from that
// new value.
TEST_F(Notices, ProfileWithoutCodeMakesOneFirst) {
    e->permissions.Code.clear();
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("s"));
    EXPECT_EQ(SendVerificationNotices(*e), 1);
    // ASSERT here, so the subject check below never runs against an empty code.
    ASSERT_EQ(e->permissions.Code.size(), 16);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(MailMessage::fromSource(got[0].data).Subject(),
              QStringLiteral("s <") +
                  VerificationCode(e->permissions.Code, QStringLiteral("a@one.org")) +
                  QLatin1Char('>'));
}

// An open SMTP client passed in means a send is under way. The overload that takes the clients
// then sends nothing and leaves the entry pending.
TEST_F(Notices, WhileASendIsUnderWayNothingHappens) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("s"));
    SmtpClient busy;
    // This opens a real session to the harness on account 0.
    ASSERT_TRUE(ConnectSmtp(*e, 0, busy));
    HttpMailClient http;
    // Returns 0 and never touches the busy session.
    EXPECT_EQ(SendVerificationNotices(*e, busy, http), 0);
    EXPECT_FALSE(e->permissions.Items[0].B1);
    EXPECT_TRUE(received().isEmpty());
}

// An HTTPMail account sends through the web service instead of SMTP, so the SMTP server receives
// nothing.
TEST_F(Notices, HttpMailAccountSendsThroughTheService) {
    TAccount& a = webAccount(QStringLiteral("HTTP"), kHttpPassword);
    a.Name = QStringLiteral("Pat");
    a.Address = QStringLiteral("pat@web.example");
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("via web"));

    EXPECT_EQ(SendVerificationNotices(*e), 1);
    const QList<QByteArray> sent = httpSent();
    ASSERT_EQ(sent.size(), 1);
    // The service keeps the envelope lines before the message.
    const qsizetype split = sent[0].indexOf("\r\n\r\n");
    // The split must exist and not sit at offset 0. Adding 4 to it skips the CRLF CRLF, leaving
    // exactly the message source.
    ASSERT_GT(split, 0);
    EXPECT_TRUE(sent[0].left(split).contains("RCPT TO:<a@one.org>"));
    EXPECT_TRUE(MailMessage::fromSource(sent[0].mid(split + 4))
                    .Subject()
                    .startsWith(QStringLiteral("via web <")));
    EXPECT_TRUE(e->permissions.Items[0].B1);
    // The status names the service being connected to, not the account.
    EXPECT_TRUE(view.calls.contains(QStringLiteral("status 0: Connecting to Web")));
    EXPECT_TRUE(received().isEmpty());
}

// ---- the connections ----

TEST_F(Notices, SmtpSettingsFollowTheAccount) {
    // The leading and trailing spaces in the POP user name test that it is trimmed when used as
    // the SMTP login.
    TAccount a;
    a.UserName = QStringLiteral(" pop-user ");
    a.Password = ScramblePassword(QStringLiteral("pop-pass"));
    a.SMTPServer = QStringLiteral("smtp.example");
    a.SMTPPort = 587;
    a.SMTPUseTLS = true;
    a.SMTPUseSPA = true;
    a.SMTPUserName = QStringLiteral("smtp-user");
    a.SMTPPassword = ScramblePassword(QStringLiteral("smtp-pass"));

    SmtpConnectionSettings s = smtpSettingsFor(*e, a);
    // The account as built has SMTP login off, and then EHLO is not used. Turning SMTPLogin on
    // below switches it on.
    EXPECT_FALSE(s.useEhlo);
    EXPECT_EQ(s.settings.host, QStringLiteral("smtp.example"));
    EXPECT_EQ(s.settings.port, 587);
    EXPECT_EQ(s.settings.tls, TlsMode::Automatic);
    EXPECT_TRUE(s.settings.secureAuthentication);
    // With login off, the user name comes from the POP side, trimmed.
    EXPECT_EQ(s.settings.userName, QStringLiteral("pop-user"));

    // With login on, the SMTP user name and the descrambled SMTP password are used.
    a.SMTPLogin = true;
    s = smtpSettingsFor(*e, a);
    EXPECT_TRUE(s.useEhlo);
    EXPECT_EQ(s.settings.userName, QStringLiteral("smtp-user"));
    EXPECT_EQ(s.settings.password, QStringLiteral("smtp-pass"));

    // SMTPUsePOP3 overrides the SMTP credentials with the POP ones.
    a.SMTPUsePOP3 = true;
    s = smtpSettingsFor(*e, a);
    EXPECT_EQ(s.settings.userName, QStringLiteral("pop-user"));
    EXPECT_EQ(s.settings.password, QStringLiteral("pop-pass"));

    // An empty SMTP user name also falls back to the POP user name.
    a.SMTPUsePOP3 = false;
    a.SMTPUserName.clear();
    s = smtpSettingsFor(*e, a);
    EXPECT_EQ(s.settings.userName, QStringLiteral("pop-user"));
    // TLS off gives TlsMode::None; TLS on gave TlsMode::Automatic above.
    a.SMTPUseTLS = false;
    EXPECT_EQ(smtpSettingsFor(*e, a).settings.tls, TlsMode::None);
}

// A cleared SMTP password is asked for once. The answer is used for this connection only and is
// not written back to the account.
TEST_F(Notices, MissingPasswordIsAskedForAndUsedOnce) {
    TAccount& a = smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    a.SMTPPassword.clear();
    // The scripted prompt answers the next input request with the suite password.
    prompts.inputs.push_back(kSmtpPassword);
    SmtpClient smtp;
    EXPECT_TRUE(ConnectSmtp(*e, 0, smtp));
    ASSERT_EQ(prompts.inputRequests.size(), 1u);
    EXPECT_EQ(prompts.inputRequests[0].caption, QStringLiteral("Home (SMTP)"));
    // The question names the login and the server it is for.
    EXPECT_EQ(prompts.inputRequests[0].label,
              QStringLiteral("Password for %1 on 127.0.0.1").arg(a.SMTPUserName));
    EXPECT_TRUE(prompts.inputRequests[0].masked);
    // After a successful login the stored password is still empty, so the next connection asks
    // again.
    EXPECT_TRUE(e->profile.Accounts[0].SMTPPassword.isEmpty());
    smtp.close();
}

// "My server requires authentication" off: no login, so no password asked.
TEST_F(Notices, NoLoginAsksForNoPassword) {
    // Both passwords are cleared to show that no prompt appears even when no password exists
    // anywhere.
    TAccount& a = smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    a.SMTPPassword.clear();
    a.Password.clear();
    a.SMTPLogin = false;
    SmtpClient smtp;
    // The result is not checked; only the absence of a prompt and of the password error matters
    // here.
    ConnectSmtp(*e, 0, smtp);
    EXPECT_TRUE(prompts.inputRequests.empty());
    EXPECT_FALSE(
        prompts.log.contains(QStringLiteral("error: Password is required to check messages.")));
    smtp.close();
}

// Cancelling the prompt stops the connection, and the pending entry survives unchanged.
TEST_F(Notices, CancelledPasswordConnectsNothing) {
    TAccount& a = smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    a.SMTPPassword.clear();
    // std::nullopt plays the part of the user cancelling the password box.
    prompts.inputs.push_back(std::nullopt);
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("kept"));
    EXPECT_EQ(SendVerificationNotices(*e), 0);
    // The last message, so any earlier log lines do not matter.
    EXPECT_EQ(prompts.log.last(), QStringLiteral("error: Password is required to check messages."));
    EXPECT_FALSE(e->permissions.Items[0].B1);
    EXPECT_EQ(e->permissions.Items[0].S1, QStringLiteral("kept"));
}

// A rejected login closes the client. The error names the account and "Login failed", and the
// password text never appears in it.
TEST_F(Notices, WrongSmtpPasswordIsToldWithoutThePassword) {
    TAccount& a = smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    a.SMTPPassword = ScramblePassword(QStringLiteral("Wrong-Secret-9"));
    SmtpClient smtp;
    // ConnectSmtp returns false, and the client is left closed, not half-open.
    EXPECT_FALSE(ConnectSmtp(*e, 0, smtp));
    EXPECT_FALSE(smtp.isOpen());
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(
        QStringLiteral("error: Error connecting to SMTP server.\n\nHome: Login failed")))
        << prompts.log[0].toStdString();
    // Joined with no separator, so the password would be found even if it were split across log
    // entries.
    EXPECT_FALSE(prompts.log.join(QString()).contains(QStringLiteral("Wrong-Secret-9")));
}

// A rejected HTTPMail login reports through the same SMTP connection message, with the service
// named.
TEST_F(Notices, WrongHttpMailPasswordFails) {
    webAccount(QStringLiteral("HotMail"), QStringLiteral("nope"));
    HttpMailClient http;
    EXPECT_FALSE(ConnectHttpMail(*e, 0, http));
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(
        QStringLiteral("error: Error connecting to SMTP server.\n\nWeb: ")))
        << prompts.log[0].toStdString();
}

// Entries whose address is the user's own — any account address, in any letter case, or an
// account's Reply-To — get no notice; only the outside sender does.
TEST_F(Notices, NoneGoesToOnesOwnAddresses) {
    TAccount& home = smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    home.ReplyTo = QStringLiteral("answers@home.org");
    smtpAccount(QStringLiteral("Work"), QStringLiteral("pat@work.org"));
    // Entries a forger's mail left in an older list.
    pending(QStringLiteral("Pat@Home.example"), 0, QStringLiteral("forged"));
    pending(QStringLiteral("answers@home.org"), 0, QStringLiteral("forged too"));
    pending(QStringLiteral("pat@work.org"), 1, QStringLiteral("forged three"));
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("real"));

    EXPECT_EQ(SendVerificationNotices(*e), 1);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("a@one.org")});
    // Entries 0 to 2 are the own-address ones. They are left unmarked, not counted as sent.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(e->permissions.Items[i].B1);
    }
}

// Within the period after a notice, a new entry for the same address, in any letter case, is
// marked done without mailing. After the period it is mailed again.
TEST_F(Notices, OneNoticePerAddressWithinItsPendingPeriod) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    e->profile.JunkDeleteDays = 4; // the period is still 6 days
    const double now = 46000;
    SmtpClient smtp;
    HttpMailClient http;
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("first"));
    // Fresh, unopened clients are passed so the run can be given an explicit time.
    ASSERT_EQ(SendVerificationNotices(*e, smtp, http, now), 1);

    // The user deleted the held mail (the entry went), and the forger sends
    // again under the same address: the code already sent still works.
    e->permissions.Items.clear();
    // Differs from the first address only in letter case.
    pending(QStringLiteral("A@One.org"), 0, QStringLiteral("second"));
    // At 5.9 after the first notice, still inside the 6-day period: nothing is sent, yet the entry
    // is marked and its subject cleared, because the code already sent still applies.
    EXPECT_EQ(SendVerificationNotices(*e, smtp, http, now + 5.9), 0);
    EXPECT_EQ(received().size(), 1);
    EXPECT_TRUE(e->permissions.Items[0].B1);
    EXPECT_TRUE(e->permissions.Items[0].S1.isEmpty());

    // Once the period is over, a new entry is notified again.
    e->permissions.Items.clear();
    pending(QStringLiteral("a@one.org"), 0, QStringLiteral("third"));
    // At 6.1 the period has passed, so the same mailbox gets a second notice.
    EXPECT_EQ(SendVerificationNotices(*e, smtp, http, now + 6.1), 1);
    EXPECT_EQ(received().size(), 2);
}

// A run sends at most kMaxNoticesPerCycle notices. The rest stay pending in list order for the
// next run.
TEST_F(Notices, AtMostABatchPerRunTheRestWait) {
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    // Seven more than a batch, so the second run has exactly 7 to send.
    const int total = kMaxNoticesPerCycle + 7;
    for (int i = 0; i < total; ++i) {
        // i % 10 spreads the senders over ten domains, else0.org to else9.org.
        pending(QStringLiteral("sender%1@else%2.org").arg(i).arg(i % 10), 0,
                QStringLiteral("held"));
    }
    EXPECT_EQ(SendVerificationNotices(*e), kMaxNoticesPerCycle);
    EXPECT_EQ(received().size(), kMaxNoticesPerCycle);
    // The cut falls exactly at the batch size: the last entry of the batch is marked, the next one
    // is not.
    EXPECT_TRUE(e->permissions.Items[kMaxNoticesPerCycle - 1].B1);
    EXPECT_FALSE(e->permissions.Items[kMaxNoticesPerCycle].B1);
    EXPECT_EQ(SendVerificationNotices(*e), 7);
    EXPECT_TRUE(e->permissions.Items[total - 1].B1);
}

// Forged senders at one victim's domain cost it at most a batch of notices
// per check, however many there are; the rest wait for later checks.
TEST_F(Notices, AtMostABatchPerDomainPerRun) {
    // The per-domain limit holds back only that domain's entries; other domains still go in the
    // same run.
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    for (int i = 0; i < 100; ++i) {
        pending(QStringLiteral("forged%1@victim.example").arg(i), 0, QStringLiteral("held"));
    }
    pending(QStringLiteral("other@elsewhere.example"), 0, QStringLiteral("held"));
    // A batch from victim.example plus the single sender at elsewhere.example.
    EXPECT_EQ(SendVerificationNotices(*e), kMaxNoticesPerDomainPerCycle + 1);
    EXPECT_TRUE(e->permissions.Items[100].B1) << "another domain is not held up";
    // Entries 0 to kMaxNoticesPerDomainPerCycle - 1 went out, so this index is the first one held
    // back.
    EXPECT_FALSE(e->permissions.Items[kMaxNoticesPerDomainPerCycle].B1);
    EXPECT_EQ(SendVerificationNotices(*e), kMaxNoticesPerDomainPerCycle);
}

// One mailbox gets one notice per period, however its address is spelt
// (Google ignores dots and "+tags" and takes googlemail.com for gmail.com),
// and no more than a day's worth go out across all accounts.
TEST_F(Notices, OneNoticePerMailboxAndADailyLimit) {
    // The mailbox key folds case, dots, "+tags" and googlemail.com at Gmail only, so all four
    // spellings count as one mailbox.
    smtpAccount(QStringLiteral("Home"), QStringLiteral("pat@home.example"));
    for (const char* spelling : {"victim@gmail.com", "v.ictim@gmail.com", "VICTIM+x@gmail.com",
                                 "vic.tim@googlemail.com"}) {
        pending(QString::fromLatin1(spelling), 0, QStringLiteral("held"));
    }
    // One notice for the four entries.
    EXPECT_EQ(SendVerificationNotices(*e), 1);
    EXPECT_EQ(received().size(), 1);

    const double now = nowValue();
    // kMaxNoticesPerDay - 1 earlier notices within the last day, plus the one just sent, make
    // exactly kMaxNoticesPerDay. No more may go out across all accounts.
    for (int i = 0; i < kMaxNoticesPerDay - 1; ++i) {
        e->NoticesSent.insert(QStringLiteral("earlier%1@x.example").arg(i), now - 0.5);
    }
    pending(QStringLiteral("one@a.example"), 0, QStringLiteral("held"));
    pending(QStringLiteral("two@b.example"), 0, QStringLiteral("held"));
    // Two new, different mailboxes are both held back by the daily limit, not by the per-address
    // period.
    EXPECT_EQ(SendVerificationNotices(*e), 0) << "the day's notices have gone out";
    EXPECT_EQ(NoticeMailbox(QStringLiteral("V.Ic.Tim+tag@GoogleMail.com")),
              QStringLiteral("victim@gmail.com"));
    // For other domains, dots and "+x" are kept as they are, because only the Gmail spellings are
    // folded.
    EXPECT_EQ(NoticeMailbox(QStringLiteral("v.ictim+x@example.org")),
              QStringLiteral("v.ictim+x@example.org"));
}

} // namespace
