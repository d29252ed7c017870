// The IMAP4 client against the harness's dovecot (plain, STARTTLS, implicit
// TLS), and its failure cases one by one against small scripted servers.
#include "FakeImapServer.h"
#include "harness/TestServers.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/Imap4Client.h"
#include "platform/Error.h"

#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using qm::Error;
using qm::Imap4Client;
using qm::MailSettings;
using qm::noEncryptionText;
using qm::TlsMode;
using qm::test::TestServers;

namespace {

// ---- a scripted server for what dovecot cannot be made to do ----

using qm::test::FakeImapServer;

const QByteArray kGreeting = "* OK IMAP4rev1 Service Ready\r\n";

// Settings for the scripted servers: loopback, no TLS and a fixed login. The password is
// distinctive so that tests can check it never appears in an error text. The 20-second timeout
// bounds how long a fake that stops answering can stall a test.
MailSettings fakeSettings(quint16 port) {
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.tls = TlsMode::None;
    s.userName = QStringLiteral("ann");
    s.password = QStringLiteral("Secret-Pass-41");
    s.timeoutSeconds = 20;
    return s;
}

// The text of the error `action` throws; fails the test when nothing is thrown.
template <typename F> QString errorOf(F action) {
    // Only qm::Error is caught; any other exception type passes through to gtest. When nothing is
    // thrown, ADD_FAILURE records a non-fatal failure and the empty QString returned makes callers
    // that test isEmpty fail as well.
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    ADD_FAILURE() << "no error was thrown";
    return {};
}

// ---- the real server ----

QList<QByteArray> sampleMessages() {
    // The third message has 4000 lines of about 50 to 55 bytes, roughly 200 KB in all. Retrieving
    // it must therefore span many socket reads.
    QByteArray large = "From: c@example.org\r\nSubject: large\r\n\r\n";
    for (int i = 0; i < 4000; ++i) {
        large += "Line " + QByteArray::number(i) + " of a message longer than one read buffer\r\n";
    }
    // The first message covers lines that start with dots. The second has an encoded header, an
    // 8-bit UTF-8 body, bytes that are not valid UTF-8 (\xff\xfe\x80) and a tab, so only a
    // byte-exact download compares equal.
    return {
        "From: a@example.org\r\nTo: ann@example.org\r\nSubject: dots\r\n\r\n"
        "Hello\r\n.\r\n..two dots\r\n.a line starting with a dot\r\n",
        "From: b@example.org\r\nSubject: =?utf-8?q?caf=C3=A9?=\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "Gr\xc3\xbc\xc3\x9f"
        "e, raw bytes \xff\xfe\x80 and a tab\tend\r\n",
        large,
    };
}

// One dovecot instance serves the whole suite. It is started once, and all kUsers accounts are
// created before the first test runs.
class ImapAgainstDovecot : public ::testing::Test {
protected:
    // The pool must hold at least as many users as there are userWith calls in the suite, because
    // every call consumes one account and accounts are never reused.
    static constexpr int kUsers = 16;

    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startDovecot();
        for (int i = 1; i <= kUsers; ++i) {
            servers->addUser(userName(i), password(i));
        }
    }
    static QString userName(int i) { return QStringLiteral("user%1").arg(i); }
    static QString password(int i) { return QStringLiteral("Pw-%1-secret").arg(i); }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // The remembered certificate acceptances are process-wide. Clearing them before each test
    // keeps the "asked" counters independent of the order in which tests run.
    void SetUp() override { qm::AcceptedCertificates::clear(); }

    // A fresh user for each test, holding `messages`.
    MailSettings userWith(const QList<QByteArray>& messages) {
        // The counter is shared by every test in the process. The check runs before the increment:
        // with users at 16, the next call would name user17, which SetUpTestSuite never created.
        static int users = 0;
        EXPECT_LT(users, kUsers) << "add users to the pool";
        MailSettings s;
        s.userName = userName(++users);
        s.password = password(users);
        // With an empty list nothing is seeded, and the fresh user's inbox stays empty.
        if (!messages.isEmpty()) {
            servers->seed(s.userName, messages);
        }
        s.host = QStringLiteral("127.0.0.1");
        // Every test starts on the plain IMAP port without TLS. Tests that need encryption
        // override both tls and port.
        s.port = servers->imapPort();
        s.tls = TlsMode::None;
        s.timeoutSeconds = 30;
        return s;
    }

    static TestServers* servers;
};
TestServers* ImapAgainstDovecot::servers = nullptr;

struct Connection {
    const char* name;
    TlsMode tls;
    // When true, the test connects to imapsPort instead of imapPort.
    bool implicitPort;
    bool certificateAsked; // the harness's self-signed certificate comes up
};

class ImapConnections : public ImapAgainstDovecot,
                        public ::testing::WithParamInterface<Connection> {};

TEST_P(ImapConnections, ReadsEveryMessageExactlyAndLeavesItUnseen) {
    const Connection c = GetParam();
    const QList<QByteArray> messages = sampleMessages();
    MailSettings s = userWith(messages);
    s.tls = c.tls;
    // For example, the "implicit" row connects to imapsPort with TlsMode::Implicit, while the
    // three other rows use the plain port.
    s.port = c.implicitPort ? servers->imapsPort() : servers->imapPort();
    int asked = 0;
    // The handler counts its calls and accepts by returning true. The problems list is expected to
    // be non-empty because the harness certificate is self-signed.
    s.certificate = [&asked](const qm::CertificateQuestion& q) {
        ++asked;
        EXPECT_EQ(q.host, QStringLiteral("127.0.0.1"));
        EXPECT_FALSE(q.problems.isEmpty());
        return true;
    };

    Imap4Client imap;
    imap.open(s);
    EXPECT_TRUE(imap.isOpen());
    // The "plain" row must never be asked about a certificate; every encrypted row must be asked
    // exactly once.
    EXPECT_EQ(asked, c.certificateAsked ? 1 : 0);
    // selectInbox returns the number of messages in the inbox, here 3, which then bounds the index
    // loop below.
    ASSERT_EQ(imap.selectInbox(), messages.size());
    // Each UID must be greater than the previous one, in message order. Starting from 0 works
    // because every UID must be greater than it.
    qint64 previousUid = 0;
    for (int n = 0; n < messages.size(); ++n) {
        const qint64 uid = imap.uid(n).toLongLong();
        EXPECT_GT(uid, previousUid);
        previousUid = uid;
        // The size reported before download must equal the exact byte count of the seeded message,
        // not a line- or encoding-adjusted count.
        EXPECT_EQ(imap.size(n), messages[n].size());
        EXPECT_EQ(imap.retrieve(n), messages[n]) << "message " << n;
    }
    imap.closeMailbox();
    imap.close();
    EXPECT_FALSE(imap.isOpen());

    // The flags are read straight from the server after the session ends. No \Seen flag means
    // retrieval left every message unread.
    const QList<QStringList> flags = servers->flags(s.userName);
    ASSERT_EQ(flags.size(), messages.size());
    for (const QStringList& f : flags) {
        EXPECT_FALSE(f.contains(QStringLiteral("\\Seen"))) << f.join(u' ').toStdString();
    }
}

// The "automatic_uses_starttls" row expects TlsMode::Automatic on the plain port to upgrade, so
// its certificate is asked about just as with StartTls.
INSTANTIATE_TEST_SUITE_P(
    Tls, ImapConnections,
    ::testing::Values(Connection{"plain", TlsMode::None, false, false},
                      Connection{"starttls", TlsMode::StartTls, false, true},
                      Connection{"automatic_uses_starttls", TlsMode::Automatic, false, true},
                      Connection{"implicit", TlsMode::Implicit, true, true}),
    [](const ::testing::TestParamInfo<Connection>& row) { return row.param.name; });

// The client is created, used and destroyed entirely on a std::thread. An exception escaping that
// thread would terminate the process, so the Error is caught and its message is handed back as
// text.
TEST_F(ImapAgainstDovecot, RunsOnAWorkerThread) {
    const QList<QByteArray> messages = sampleMessages();
    MailSettings s = userWith(messages);
    s.tls = TlsMode::StartTls;
    s.certificate = [](const qm::CertificateQuestion&) { return true; };
    QByteArray last;
    QString failure;
    std::thread worker([&] {
        try {
            Imap4Client imap;
            imap.open(s);
            const int total = imap.selectInbox();
            // The index total - 1 is 2, the last and largest sample message.
            last = imap.retrieve(total - 1);
            imap.close();
        } catch (const Error& e) {
            failure = e.message();
        }
    });
    // join() completes before `last` and `failure` are read, so the main thread never reads them
    // while the worker is writing.
    worker.join();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(last, messages.last());
}

// Two independent clients use the same settings. The first acceptance is remembered for host and
// port across clients, so the second open must not call the handler again.
TEST_F(ImapAgainstDovecot, AcceptedCertificateIsNotAskedAgainInTheSameRun) {
    MailSettings s = userWith({});
    s.tls = TlsMode::Implicit;
    s.port = servers->imapsPort();
    int asked = 0;
    s.certificate = [&asked](const qm::CertificateQuestion&) {
        ++asked;
        return true;
    };
    for (int i = 0; i < 2; ++i) {
        Imap4Client imap;
        imap.open(s);
        EXPECT_EQ(imap.selectInbox(), 0);
        imap.close();
    }
    EXPECT_EQ(asked, 1);
}

// A refusal must stop the open before any login is sent. The error starts with a fixed sentence
// and must carry more detail after it, as the size comparison checks.
TEST_F(ImapAgainstDovecot, RefusedCertificateFailsBeforeLoggingIn) {
    MailSettings s = userWith({"Subject: x\r\n\r\nx\r\n"});
    s.tls = TlsMode::Implicit;
    s.port = servers->imapsPort();
    int asked = 0;
    s.certificate = [&asked](const qm::CertificateQuestion&) {
        ++asked;
        return false;
    };
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server's certificate was not accepted.")))
        << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("The server's certificate was not accepted.").size());
    EXPECT_FALSE(text.contains(s.password));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(imap.isOpen());
    // Refused once means asked again next time, not remembered.
    EXPECT_FALSE(errorOf([&] { imap.open(s); }).isEmpty());
    EXPECT_EQ(asked, 2);
}

// No handler is set on MailSettings, and the open is refused with the same sentence as an explicit
// "no".
TEST_F(ImapAgainstDovecot, CertificateWithoutAHandlerIsRefused) {
    MailSettings s = userWith({});
    s.tls = TlsMode::StartTls;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server's certificate was not accepted.")))
        << text.toStdString();
}

// markDeleted only flags a message; closeMailbox expunges the flagged ones. Here messages 0 and 2
// go, so the kept message moves from index 1 to index 0 but keeps its UID.
TEST_F(ImapAgainstDovecot, MarkedMessagesGoAtCloseMailbox) {
    const QList<QByteArray> messages = sampleMessages();
    const MailSettings s = userWith(messages);
    Imap4Client imap;
    imap.open(s);
    ASSERT_EQ(imap.selectInbox(), 3);
    const QString keptUid = imap.uid(1);
    imap.markDeleted(0);
    imap.markDeleted(2);
    imap.closeMailbox();
    imap.close();

    // The count is read directly from the server, after the client has closed.
    EXPECT_EQ(servers->messageCount(s.userName), 1);
    // A closed client can be opened again with the same settings.
    imap.open(s);
    ASSERT_EQ(imap.selectInbox(), 1);
    EXPECT_EQ(imap.uid(0), keptUid);
    EXPECT_EQ(imap.retrieve(0), messages[1]);
}

// By UID the client stays right whatever another client expunges meanwhile.
TEST_F(ImapAgainstDovecot, ListsRetrievesAndMarksByUid) {
    const QList<QByteArray> messages = sampleMessages();
    const MailSettings s = userWith(messages);
    Imap4Client imap;
    imap.open(s);
    ASSERT_EQ(imap.selectInbox(), 3);
    // A UIDVALIDITY of 0 is treated here as missing, so the server must have reported a non-zero
    // value.
    EXPECT_NE(imap.uidValidity(), 0u);
    // listing() gives index, UID and size for every message at once. retrieveUid and
    // markDeletedUid then address messages by UID instead of by position.
    const QList<qm::ImapListed> listing = imap.listing();
    ASSERT_EQ(listing.size(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(listing[n].index, n);
        EXPECT_EQ(listing[n].size, messages[n].size());
    }
    EXPECT_EQ(imap.retrieveUid(listing[2].uid), messages[2]);
    imap.markDeletedUid(listing[0].uid);
    imap.closeMailbox();
    imap.close();
    EXPECT_EQ(servers->messageCount(s.userName), 2);
    const QList<QStringList> flags = servers->flags(s.userName);
    for (const QStringList& f : flags) {
        EXPECT_FALSE(f.contains(QStringLiteral("\\Seen")));
    }
}

// close() without closeMailbox leaves the \Deleted flag in place but expunges nothing, so all
// three messages remain.
TEST_F(ImapAgainstDovecot, ClosingWithoutCloseMailboxKeepsMarkedMessages) {
    const MailSettings s = userWith(sampleMessages());
    Imap4Client imap;
    imap.open(s);
    ASSERT_EQ(imap.selectInbox(), 3);
    imap.markDeleted(1);
    imap.close();

    EXPECT_EQ(servers->messageCount(s.userName), 3);
    const QList<QStringList> flags = servers->flags(s.userName);
    ASSERT_EQ(flags.size(), 3);
    EXPECT_FALSE(flags[0].contains(QStringLiteral("\\Deleted")));
    EXPECT_TRUE(flags[1].contains(QStringLiteral("\\Deleted")));
}

// The error carries dovecot's own refusal text ("Authentication failed") after a fixed prefix, and
// must never carry the password that was sent.
TEST_F(ImapAgainstDovecot, RejectedLoginShowsTheServersWordsNotThePassword) {
    MailSettings s = userWith({});
    s.password = QStringLiteral("Wrong-Password-77");
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server rejected the login")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Authentication failed"))) << text.toStdString();
    EXPECT_FALSE(text.contains(s.password));
    EXPECT_FALSE(imap.isOpen());
}

// This dovecot offers no NTLM, so asking for secure authentication must end the open with an error
// that names the method, leaving the client closed.
TEST_F(ImapAgainstDovecot, SecureAuthenticationFailsCleanlyWhenNotOffered) {
    MailSettings s = userWith({});
    s.secureAuthentication = true;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.contains(QStringLiteral("secure password authentication (NTLM)")))
        << text.toStdString();
    EXPECT_FALSE(imap.isOpen());
}

// Calls are only valid in this order: open, then selectInbox, then per-message calls.
TEST_F(ImapAgainstDovecot, CallsOutOfOrderFailWithWords) {
    const MailSettings s = userWith({"Subject: x\r\n\r\nx\r\n"});
    Imap4Client imap;
    EXPECT_FALSE(errorOf([&] { imap.selectInbox(); }).isEmpty());
    imap.open(s);
    EXPECT_FALSE(errorOf([&] { imap.uid(0); }).isEmpty()); // Inbox not selected
    ASSERT_EQ(imap.selectInbox(), 1);
    // Index 1 is out of range for a one-message inbox. The error numbers messages from 1, so index
    // 1 reads as "no message 2".
    EXPECT_TRUE(errorOf([&] { imap.retrieve(1); }).contains(QStringLiteral("no message 2")));
    EXPECT_FALSE(errorOf([&] { imap.size(-1); }).isEmpty());
}

// ---- failures, one by one ----

TEST(ImapFailures, RefusedConnection) {
    // The port belonged to a listener that is destroyed at the end of this block. Connecting to it
    // afterwards is expected to be refused.
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(fakeSettings(port)); });
    EXPECT_TRUE(text.contains(QStringLiteral("refused"))) << text.toStdString();
    EXPECT_FALSE(imap.isOpen());
}

TEST(ImapFailures, ServerThatNeverSpeaksTimesOut) {
    // An empty greeting makes the fake accept the connection and then say nothing. The timeout
    // from the settings appears in the error, here as "2 seconds".
    FakeImapServer silent("");
    MailSettings s = fakeSettings(silent.port());
    s.timeoutSeconds = 2;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.contains(QStringLiteral("no greeting within 2 seconds")))
        << text.toStdString();
}

// With implicit TLS the silent fake never answers the handshake. The same timeout applies, so only
// "within 2 seconds" is checked and not the step that stalled.
TEST(ImapFailures, TlsHandshakeWithoutAnswerTimesOut) {
    FakeImapServer silent("");
    MailSettings s = fakeSettings(silent.port());
    s.tls = TlsMode::Implicit;
    s.timeoutSeconds = 2;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.contains(QStringLiteral("within 2 seconds"))) << text.toStdString();
}

// Each row holds the greeting the fake sends and a fragment the error text must contain.
struct BadGreeting {
    const char* name;
    const char* greeting;
    const char* expected;
};

class ImapBadGreetings : public ::testing::TestWithParam<BadGreeting> {};

TEST_P(ImapBadGreetings, FailWithTheServersLine) {
    const BadGreeting g = GetParam();
    FakeImapServer server(g.greeting);
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(fakeSettings(server.port())); });
    EXPECT_TRUE(text.contains(QString::fromUtf8(g.expected))) << text.toStdString();
    EXPECT_FALSE(imap.isOpen());
}

// The four rows are: BYE means the session was refused; a POP3-style "+OK" is not an IMAP
// greeting; an unknown untagged line is quoted back verbatim; a greeting without its line end is
// reported as cut.
INSTANTIATE_TEST_SUITE_P(
    Greetings, ImapBadGreetings,
    ::testing::Values(
        BadGreeting{"bye", "* BYE Too many connections\r\n", "refused the session"},
        BadGreeting{"pop3", "+OK POP3 server ready\r\n", "did not greet as an IMAP4 server"},
        BadGreeting{"untagged_garbage", "* HELLO friend\r\n", "\"* HELLO friend\""},
        BadGreeting{"cut_greeting", "* OK IMAP4rev1 Serv", "in the middle of its greeting"}),
    [](const ::testing::TestParamInfo<BadGreeting>& row) { return row.param.name; });

TEST(ImapFailures, ReplyCutInTheMiddle) {
    FakeImapServer server(
        kGreeting,
        [](const QByteArray& tag, const QByteArray& command, bool* hangUp) -> QByteArray {
            if (command.startsWith("LOGIN")) {
                *hangUp = true;
                return "* CAPABILITY IMAP4rev1 AUTH=PL";
            }
            // Every other command gets FakeImapServer::ordinary's default answer.
            return FakeImapServer::ordinary(tag, command);
        });
    Imap4Client imap;
    const MailSettings s = fakeSettings(server.port());
    const QString text = errorOf([&] { imap.open(s); });
    // The error names the step that failed ("Logging in failed") as well as the cause. The
    // password that was sent in LOGIN must still not appear.
    EXPECT_TRUE(text.contains(QStringLiteral("Logging in failed")));
    EXPECT_TRUE(text.contains(QStringLiteral("in the middle of its reply"))) << text.toStdString();
    EXPECT_FALSE(text.contains(s.password));
    EXPECT_FALSE(imap.isOpen());
}

TEST(ImapFailures, ServerClosingInTheMiddleOfAMessage) {
    FakeImapServer server(
        kGreeting,
        [](const QByteArray& tag, const QByteArray& command, bool* hangUp) -> QByteArray {
            if (command.startsWith("FETCH")) {
                *hangUp = true;
                // The FETCH answer announces a 3000-byte literal, but only a few dozen bytes
                // arrive before the hang-up.
                return "* 1 FETCH (BODY[] {3000}\r\nSubject: cut short\r\n\r\nThe first";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    Imap4Client imap;
    imap.open(fakeSettings(server.port()));
    ASSERT_EQ(imap.selectInbox(), 1);
    const QString text = errorOf([&] { imap.retrieve(0); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Downloading message 1 failed")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("in the middle of the message")))
        << text.toStdString();
    // After a broken download the client is closed. A second retrieve fails with an error instead
    // of reading from the dead socket.
    EXPECT_FALSE(imap.isOpen());
    EXPECT_FALSE(errorOf([&] { imap.retrieve(0); }).isEmpty());
}

TEST(ImapFailures, LoginRefusedByAScriptedServerNeverEchoesThePassword) {
    FakeImapServer server(
        kGreeting, [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            if (command.startsWith("LOGIN")) {
                // The refusal quotes the whole LOGIN command, password included. The client must
                // keep the password out of its error even when it appears in the server's own
                // words.
                return tag + " NO You said " + command + "\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    Imap4Client imap;
    const MailSettings s = fakeSettings(server.port());
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server rejected the login")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(s.password)) << text.toStdString();
}

// With TLS asked for, a server that offers no STARTTLS (or logs the
// session in before it could be asked for) gets no login: whoever sits
// between the program and the server cannot strip the encryption.
struct NoStartTls {
    const char* name;
    TlsMode mode;
    QByteArray greeting;
};
// gtest calls this to print the parameter in failure output. Only the name is printed, instead of
// a raw dump of the struct's bytes.
void PrintTo(const NoStartTls& c, std::ostream* os) {
    *os << c.name;
}
class ImapWithoutStartTls : public ::testing::TestWithParam<NoStartTls> {};

TEST_P(ImapWithoutStartTls, GetsNoLogin) {
    FakeImapServer server(
        GetParam().greeting,
        [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            // The advertised capabilities list login methods but no STARTTLS.
            if (command.startsWith("CAPABILITY")) {
                return "* CAPABILITY IMAP4rev1 AUTH=PLAIN AUTH=LOGIN\r\n" + tag + " OK done\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    MailSettings s = fakeSettings(server.port());
    s.tls = GetParam().mode;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_TRUE(
        text.startsWith(noEncryptionText(QStringLiteral("127.0.0.1:%1").arg(server.port()))))
        << text.toStdString();
    // commands() holds every command line the fake received. Not one of them may carry a LOGIN or
    // an AUTHENTICATE.
    for (const QByteArray& line : server.commands()) {
        EXPECT_FALSE(line.contains("LOGIN") || line.contains("AUTHENTICATE")) << line.toStdString();
    }
}

// The rows are StartTls and Automatic on the plain port, and a PREAUTH greeting. With PREAUTH the
// session is logged in before STARTTLS could be asked for, so it must also fail.
INSTANTIATE_TEST_SUITE_P(
    Modes, ImapWithoutStartTls,
    ::testing::Values(NoStartTls{"starttls", TlsMode::StartTls, kGreeting},
                      NoStartTls{"automatic_on_the_plain_port", TlsMode::Automatic, kGreeting},
                      NoStartTls{"preauthenticated", TlsMode::Automatic,
                                 "* PREAUTH IMAP4rev1 logged in already\r\n"}),
    [](const ::testing::TestParamInfo<NoStartTls>& row) { return std::string(row.param.name); });

// When NTLM is offered and secure authentication is set, the client must try AUTHENTICATE NTLM.
// After the NO it must not fall back to a LOGIN that would send the password.
TEST(ImapFailures, SecureAuthenticationIsAskedForWhenOffered) {
    FakeImapServer server(
        kGreeting, [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            if (command.startsWith("CAPABILITY")) {
                return "* CAPABILITY IMAP4rev1 AUTH=NTLM\r\n" + tag + " OK done\r\n";
            }
            if (command.startsWith("AUTHENTICATE")) {
                return tag + " NO NTLM is switched off here\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    MailSettings s = fakeSettings(server.port());
    s.secureAuthentication = true;
    Imap4Client imap;
    const QString text = errorOf([&] { imap.open(s); });
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(s.password));
    bool authenticated = false;
    for (const QByteArray& line : server.commands()) {
        authenticated = authenticated || line.contains("AUTHENTICATE NTLM");
        EXPECT_FALSE(line.contains("LOGIN")) << line.toStdString();
    }
    EXPECT_TRUE(authenticated);
}

// The UIDs and sizes of all messages arrive in a single FETCH after SELECT, and uid(n) and size(n)
// are answered from that. For example, n = 1 gives UID "20" and size 200.
TEST(ImapScripted, IdentifiersAndSizesComeInOneRoundTrip) {
    FakeImapServer server(
        kGreeting, [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            if (command.startsWith("SELECT")) {
                return "* 3 EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n";
            }
            if (command.startsWith("FETCH")) {
                return "* 1 FETCH (UID 10 RFC822.SIZE 100)\r\n"
                       "* 2 FETCH (UID 20 RFC822.SIZE 200)\r\n"
                       "* 3 FETCH (UID 30 RFC822.SIZE 300)\r\n" +
                       tag + " OK done\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    Imap4Client imap;
    imap.open(fakeSettings(server.port()));
    ASSERT_EQ(imap.selectInbox(), 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(imap.uid(n), QString::number((n + 1) * 10));
        EXPECT_EQ(imap.size(n), (n + 1) * 100);
    }
    int fetches = 0;
    for (const QByteArray& line : server.commands()) {
        fetches += line.contains("FETCH") ? 1 : 0;
    }
    // Exactly one command line containing FETCH may have reached the server.
    EXPECT_EQ(fetches, 1);
}

// A server claiming billions of messages gets nothing set aside for them:
// only what it lists is kept, each sequence number once, in order.
TEST(ImapScripted, HugeMessageCountSetsNothingAside) {
    FakeImapServer server(
        kGreeting, [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            // 2147483647 is the largest 32-bit signed int. The count must be returned as is, but
            // only listed messages may take up memory.
            if (command.startsWith("SELECT")) {
                return "* 2147483647 EXISTS\r\n* OK [UIDVALIDITY 77] UIDs valid\r\n" + tag +
                       " OK [READ-WRITE] done\r\n";
            }
            if (command.startsWith("FETCH")) {
                // Sequence 2 comes first and then again with UID 6. Sequence 1 shares UID 5.
                // Sequence 4 has no UID at all.
                return "* 2 FETCH (UID 5 RFC822.SIZE 20)\r\n"
                       "* 1 FETCH (UID 5 RFC822.SIZE 10)\r\n"
                       "* 2 FETCH (UID 6 RFC822.SIZE 30)\r\n"
                       "* 4 FETCH (RFC822.SIZE 40)\r\n" +
                       tag + " OK done\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    Imap4Client imap;
    imap.open(fakeSettings(server.port()));
    ASSERT_EQ(imap.selectInbox(), 2147483647);
    EXPECT_EQ(imap.uidValidity(), 77u);
    // Sorted by index, the first answer for a number wins: {0,5,10} and {1,5,20}. The second line
    // for sequence 2 is dropped. Sequence 4 becomes index 3 with UID 0.
    EXPECT_EQ(imap.listing(), (QList<qm::ImapListed>{{0, 5, 10}, {1, 5, 20}, {3, 0, 40}}));
    // Asked for one unlisted message, the client asks the server about it alone.
    EXPECT_FALSE(errorOf([&] { imap.uid(9); }).isEmpty());
    // Index 9 is sequence 10, which was never listed. The fake's FETCH answer again holds nothing
    // for 10, so the call fails.
    EXPECT_TRUE(server.commands().last().contains("FETCH 10 "));
}

// An answer that never ends is given up at the message limit, with the
// connection, instead of filling the memory.
TEST(ImapScripted, EndlessMessageStopsAtTheLimit) {
    FakeImapServer server(
        kGreeting, [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
            if (command.startsWith("UID FETCH")) {
                // The literal claims 3,000,000,000 bytes, more than a 32-bit signed int holds.
                // sendEndlessAfter then streams 4096-byte blocks of 'x' without end.
                return "* 1 FETCH (UID 5 BODY[] {3000000000}\r\n";
            }
            return FakeImapServer::ordinary(tag, command);
        });
    server.sendEndlessAfter("UID FETCH", QByteArray(4096, 'x'));
    Imap4Client imap;
    // The limit is 300,000 bytes. Exceeding it must raise DownloadTooLarge specifically and close
    // the connection; any other Error counts as a test failure.
    imap.setMessageLimit(300 * 1000);
    imap.open(fakeSettings(server.port()));
    ASSERT_EQ(imap.selectInbox(), 1);
    bool tooLarge = false;
    try {
        imap.retrieveUid(5);
    } catch (const qm::DownloadTooLarge&) {
        tooLarge = true;
    } catch (const Error& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    EXPECT_TRUE(tooLarge);
    EXPECT_FALSE(imap.isOpen());
}

} // namespace
