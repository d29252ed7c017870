// The account setup's Test against the harness's real servers, and the one
// decision of the receiving protocol that the check-mail cycle, sending and
// the Test share.

#include "receive/AccountCheck.h"

#include "core/Engine.h"
#include "core/ServerTypes.h"
#include "harness/TestServers.h"
#include "lang/LanguageFile.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/FakeLineServer.h"
#include "mailkit/MailKit.h"
#include "receive/CheckMail.h"
#include "send/Connections.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qm;
using qm::test::FakeAnswer;
using qm::test::FakeServer;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// This is the password given to every harness user below. Failure messages are checked never to
// contain the password used.
const QString kPassword = QStringLiteral("test-Pass9");
const QString kConfigured = QStringLiteral("information: Account configured properly.");
// Expected outcome texts are compared with this object's fields, built from a default
// LanguageFile, rather than with literals.
const ConnectionTexts kTexts = connectionTexts(LanguageFile());

// Also records the closing question of each certificate prompt.
class CertificatePrompts : public ScriptedPrompts {
public:
    QStringList questions;
    // Delegates to the base class after recording, so the scripted certificate answers still
    // apply.
    bool acceptCertificate(const CertificateQuestion& q) override {
        questions << q.question;
        return ScriptedPrompts::acceptCertificate(q);
    }
};

TEST(ReceivingProtocol, OneDecisionForCheckingSendingAndTesting) {
    struct Row {
        QString type;
        int port;
        ReceivingProtocol protocol;
        ConnectionKind kind;
    };
    // Type names are matched case-sensitively, so "gmail" yields None. For "GMail", the port
    // decides: 995 keeps POP3, and 993 or 143 gives IMAP4. Each row also checks that the protocol
    // and the connection kind agree.
    const QList<Row> rows = {
        {"POP3", 110, ReceivingProtocol::Pop3, ckSmtpPop3},
        {"IMAP4", 143, ReceivingProtocol::Imap4, ckSmtpImap4},
        {"HTTP", 110, ReceivingProtocol::HttpMail, ckHttpMail},
        // A "GMail" account of an earlier version keeps its POP3 settings.
        {"GMail", 995, ReceivingProtocol::Pop3, ckSmtpPop3},
        {"GMail", 993, ReceivingProtocol::Imap4, ckSmtpImap4},
        {"GMail", 143, ReceivingProtocol::Imap4, ckSmtpImap4},
        {"HotMail", 110, ReceivingProtocol::HttpMail, ckHttpMail},
        {"gmail", 993, ReceivingProtocol::None, ckNone},
        {"", 0, ReceivingProtocol::None, ckNone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.type + QLatin1Char(':') + QString::number(r.port)).toStdString());
        TAccount a;
        a.ServerType = r.type;
        a.Port = r.port;
        EXPECT_EQ(receivingProtocolFor(a), r.protocol);
        EXPECT_EQ(connectionKindFor(a), r.kind);
    }
}

class AccountTest : public ::testing::Test {
protected:
    // The servers are started once for the whole suite, after initializeMailKit, and the same
    // users serve every test.
    static void SetUpTestSuite() {
        initializeMailKit();
        servers = new TestServers;
        servers->startDovecot();
        servers->startHttpMail();
        servers->addUser(QStringLiteral("pat"), kPassword);
        servers->addHttpMailUser(QStringLiteral("pat"), kPassword);
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // Accepting a certificate in one test would otherwise carry over and hide the prompt in the
    // next.
    void SetUp() override { AcceptedCertificates::clear(); }

    static ReceivingLogin login(const QString& type, int port, const QString& password) {
        ReceivingLogin l;
        l.serverType = type;
        l.server = QStringLiteral("127.0.0.1");
        l.port = port;
        l.userName = QStringLiteral("pat");
        l.password = password;
        return l;
    }

    static TestServers* servers;
    TempFolder dir;
    CertificatePrompts prompts;
    // Members are built in declaration order, so dir and prompts exist before the Engine that uses
    // them.
    Engine e{qm::test::profileFoldersIn(dir.path()), prompts};
};
TestServers* AccountTest::servers = nullptr;

TEST_F(AccountTest, LogsInWithTheProtocolOfItsTypeAndTellsTheOutcome) {
    struct Row {
        const char* what;
        QString type;
        std::function<int()> port;
        bool httpMail;
        QString password;
        AccountCheckResult result;
    };
    const auto pop3 = [] { return servers->pop3Port(); };
    const auto imap = [] { return servers->imapPort(); };
    // HTTP rows take their address from httpMailUrl below; 110 only fills the port field.
    const auto none = [] { return 110; };
    const QString wrong = QStringLiteral("wrong-Pass1");
    const QList<Row> rows = {
        {"POP3", "POP3", pop3, false, kPassword, AccountCheckResult::Configured},
        {"IMAP4", "IMAP4", imap, false, kPassword, AccountCheckResult::Configured},
        {"GMail off its old POP3 port is IMAP4", "GMail", imap, false, kPassword,
         AccountCheckResult::Configured},
        {"HTTP", "HTTP", none, true, kPassword, AccountCheckResult::Configured},
        {"POP3, wrong password", "POP3", pop3, false, wrong, AccountCheckResult::Failed},
        {"IMAP4, wrong password", "IMAP4", imap, false, wrong, AccountCheckResult::Failed},
        {"GMail as POP3 refuses IMAP's greeting", "GMail", pop3, false, kPassword,
         AccountCheckResult::Failed},
        {"HTTP, wrong password", "HTTP", none, true, wrong, AccountCheckResult::Failed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The log is cleared for each row, so the size check below counts only this row's prompts.
        prompts.log.clear();
        ReceivingLogin l = login(r.type, r.port(), r.password);
        if (r.httpMail) {
            l.server = servers->httpMailUrl();
        }
        EXPECT_EQ(TestAccountLogin(e, l, kTexts), r.result);
        // Each Test produces exactly one prompt: the outcome message.
        ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join('\n').toStdString();
        if (r.result == AccountCheckResult::Configured) {
            // The harness's dovecot offers STARTTLS on its plain ports.
            EXPECT_EQ(prompts.log[0], kConfigured + QStringLiteral("\n\n") +
                                          (r.httpMail ? kTexts.plain : kTexts.plainOffered));
        } else {
            // A failure reports "error: " with more than a bare prefix, and never echoes the
            // password that was tried.
            EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: ")));
            EXPECT_GT(prompts.log[0].size(), 10);
            EXPECT_FALSE(prompts.log[0].contains(r.password));
        }
        // The running flag must be cleared after a success as well as after a failure.
        EXPECT_FALSE(accountTestRunning());
    }
}

TEST_F(AccountTest, HotMailIsNotTriedAndSaysWhy) {
    // HotMail returns NotTried without connecting, and explains why in one information prompt.
    EXPECT_EQ(TestAccountLogin(e, login(QStringLiteral("HotMail"), 110, kPassword), kTexts),
              AccountCheckResult::NotTried);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("information: Hotmail")));
}

TEST_F(AccountTest, AnUnverifiedCertificateIsAskedAboutOncePerTest) {
    for (const QString& type : {QStringLiteral("POP3"), QStringLiteral("IMAP4")}) {
        SCOPED_TRACE(type.toStdString());
        const int port = type == QLatin1String("POP3") ? servers->pop3Port() : servers->imapPort();
        ReceivingLogin l = login(type, port, kPassword);
        l.useTLS = true; // STARTTLS on the plain port: the harness's own certificate

        // Cleared on each pass, so the second protocol has to ask about the certificate again.
        AcceptedCertificates::clear();
        prompts.log.clear();
        prompts.questions.clear();
        // Declining fails the Test after a single certificate prompt. Accepting on the next call
        // gives Configured with the STARTTLS text.
        prompts.certificateAnswers = {false};
        EXPECT_EQ(TestAccountLogin(e, l, kTexts), AccountCheckResult::Failed);
        ASSERT_EQ(prompts.log.size(), 2) << prompts.log.join('\n').toStdString();
        EXPECT_EQ(prompts.log[0], QStringLiteral("certificate: 127.0.0.1"));
        EXPECT_TRUE(prompts.log[1].startsWith(QStringLiteral("error: ")));
        EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("Do you wish to proceed?")});

        prompts.log.clear();
        prompts.certificateAnswers = {true};
        EXPECT_EQ(TestAccountLogin(e, l, kTexts), AccountCheckResult::Configured);
        EXPECT_EQ(prompts.log,
                  (QStringList{QStringLiteral("certificate: 127.0.0.1"),
                               kConfigured + QStringLiteral("\n\n") + kTexts.startTls}));
    }
}

// A server that offers no encryption: without TLS the Test says that the
// password travelled unprotected and nothing better is on offer; with TLS
// the login never happens.
TEST_F(AccountTest, AServerWithoutEncryptionIsToldSo) {
    // CAPA lists USER and UIDL but no STLS, so no encryption is offered. Every other command gets
    // "+OK", so any login succeeds, and QUIT closes the connection.
    FakeServer plain("+OK ready\r\n", [](const QByteArray& line) -> FakeAnswer {
        const QByteArray command = line.trimmed().toUpper();
        if (command == "CAPA") {
            return {"+OK\r\nUSER\r\nUIDL\r\n.\r\n"};
        }
        if (command == "QUIT") {
            return {"+OK bye\r\n", true};
        }
        return {"+OK\r\n"};
    });
    ReceivingLogin l = login(QStringLiteral("POP3"), plain.port(), kPassword);
    EXPECT_EQ(TestAccountLogin(e, l, kTexts), AccountCheckResult::Configured);
    EXPECT_EQ(prompts.log, QStringList{kConfigured + QStringLiteral("\n\n") + kTexts.plain});

    prompts.log.clear();
    // Marks how much the server has heard so far, so that the loop below checks only the lines
    // sent during the TLS attempt.
    const qsizetype heard = plain.received().size();
    l.useTLS = true;
    EXPECT_EQ(TestAccountLogin(e, l, kTexts), AccountCheckResult::Failed);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("did not offer encryption")))
        << prompts.log[0].toStdString();
    for (const QByteArray& line : plain.received().mid(heard)) {
        EXPECT_FALSE(line.toUpper().startsWith("USER") || line.toUpper().startsWith("PASS"))
            << line.toStdString();
    }
}

TEST_F(AccountTest, AGMailAccountOffTheOldPop3PortIsCheckedOverImap) {
    const QString user = QStringLiteral("gmailer");
    // The account uses a user of its own, holding one seeded message.
    servers->addUser(user, kPassword);
    servers->seed(user, {QByteArray("From: Ann <ann@example.org>\r\nTo: pat@example.org\r\n"
                                    "Subject: over imap\r\nMessage-ID: <m1@example.org>\r\n\r\n"
                                    "Hello.\r\n")});
    e.LoadMailbox();
    e.LoadPermissions();
    e.profile.JunkUsePerm = false;
    e.profile.JunkSendNotice = false;
    TAccount& a = e.profile.Accounts.append();
    a.Account = QStringLiteral("Google");
    a.ServerType = QStringLiteral("GMail");
    a.ServerIndex = stGMail;
    a.Server = QStringLiteral("127.0.0.1");
    // This is the IMAP port, not 995, so by the rule tested above this GMail account is fetched
    // over IMAP4.
    a.Port = servers->imapPort();
    a.UserName = user;
    // The profile stores the password scrambled, so it is stored here that way too.
    a.Password = ScramblePassword(kPassword);
    a.Active = true;
    a.LeaveOnServer = true;

    // Runs the whole check-mail cycle against the account set up above.
    mmCheckMailClick(e);

    EXPECT_FALSE(e.RetrievalFailed);
    ASSERT_EQ(e.mailbox.MailItems.size(), 1);
    EXPECT_EQ(e.mailbox.MailItems[0].F9, QStringLiteral("over imap"));
    // The key is the IMAP UID, not a POP3 unique id.
    EXPECT_EQ(e.mailbox.MailItems[0].F2, QStringLiteral("1"));
    EXPECT_FALSE(e.mailbox.MailItems[0].F20.isEmpty()); // the Inbox's UIDVALIDITY
    // Read with BODY.PEEK[]: the message stays unseen on the server.
    EXPECT_EQ(servers->flags(user), QList<QStringList>{QStringList{}});
}

} // namespace
