// The POP3 client against dovecot: listing, exact message bytes, deletion at
// QUIT, every TLS mode, logins and certificates; then the broken servers one
// by one.
#include "mailkit/CertificateCheck.h"
#include "mailkit/Pop3Client.h"
#include "support/ScriptedPrompts.h"

#include "FakeLineServer.h"
#include "harness/TestServers.h"
#include "platform/Worker.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace qm;
using qm::test::failureOf;
using qm::test::FakeAnswer;
using qm::test::FakeServer;
using qm::test::TestServers;

namespace {

// Every dovecot user and every fake share this password, so any error text can be checked for it.
const QString kPassword = QStringLiteral("s3cret-Pass");

// A body line starting with "." (stuffed by the server, RFC 1939 §3), a
// line that is only ".", and a line "From x" that mbox tools would quote.
const QByteArray kFirst = "From: Bob <bob@example.org>\r\n"
                          "To: ann@example.org\r\n"
                          "Subject: dots\r\n"
                          "Message-ID: <first@example.org>\r\n"
                          "\r\n"
                          "Hello\r\n"
                          ".leading dot\r\n"
                          "..two dots\r\n"
                          ".\r\n"
                          "From x\r\n"
                          "end\r\n";
// A short second message. With kFirst it is seeded into every fresh user, so index 0 is kFirst and
// index 1 is kSecond.
const QByteArray kSecond = "From: carl@example.org\r\nSubject: two\r\n\r\nsecond\r\n";

class Pop3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startDovecot();
        for (int i = 1; i <= kUsers; ++i) {
            // The names are zero-padded to two digits, user01 to user20. freshUser must build them
            // the same way.
            servers->addUser(QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0')), kPassword);
        }
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // Accepted certificates persist for the whole process. Clearing them keeps each test's ask
    // count independent of earlier tests.
    void SetUp() override { AcceptedCertificates::clear(); }

    // A user no other test touched, holding kFirst and kSecond.
    static QString freshUser() {
        // The counter is shared across the suite. Each call takes the next account and seeds
        // kFirst and kSecond, so appending more messages later gives them indices from 2 upward.
        static int n = 0;
        EXPECT_LT(n, kUsers);
        const QString user = QStringLiteral("user%1").arg(++n, 2, 10, QLatin1Char('0'));
        servers->seed(user, {kFirst, kSecond});
        return user;
    }

    static constexpr int kUsers = 20;

    // A port of 0 means the plain POP3 port. The default handler accepts any certificate, so TLS
    // tests only replace it when they count questions.
    static MailSettings settings(const QString& user, TlsMode tls = TlsMode::None, int port = 0) {
        MailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port ? port : servers->pop3Port();
        s.tls = tls;
        s.userName = user;
        s.password = kPassword;
        s.certificate = [](const CertificateQuestion&) { return true; };
        return s;
    }

    static TestServers* servers;
};
TestServers* Pop3Test::servers = nullptr;

TEST_F(Pop3Test, ListsAndRetrievesTheExactSource) {
    Pop3Client pop;
    pop.open(settings(freshUser()));
    ASSERT_TRUE(pop.isOpen());
    const QList<Pop3Uid> uids = pop.uidList();
    ASSERT_EQ(uids.size(), 2);
    EXPECT_EQ(uids.at(0).index, 0);
    EXPECT_EQ(uids.at(1).index, 1);
    // Each UID must be non-empty and different from the other message's UID.
    EXPECT_FALSE(uids.at(0).uid.isEmpty());
    EXPECT_NE(uids.at(0).uid, uids.at(1).uid);
    EXPECT_EQ(pop.count(), 2);
    EXPECT_EQ(pop.size(0), kFirst.size());
    EXPECT_EQ(pop.size(1), kSecond.size());
    EXPECT_EQ(pop.retrieve(0), kFirst);
    EXPECT_EQ(pop.retrieve(1), kSecond);
    // The headers are the bytes up to and including the first empty line. indexOf finds where CRLF
    // CRLF starts, and the + 4 keeps those four bytes.
    EXPECT_EQ(pop.headers(0), kFirst.left(kFirst.indexOf("\r\n\r\n") + 4));
    // The same session keeps answering after a listing and two messages.
    EXPECT_EQ(pop.uidList(), uids);
    pop.close();
    EXPECT_FALSE(pop.isOpen());
}

TEST_F(Pop3Test, LargeMessageWithManyDotLinesArrivesExactly) {
    // Stuffed dots fall on every position of curl's read buffers.
    QByteArray big = "Subject: big\r\n\r\n";
    for (int i = 0; big.size() < 600 * 1024; ++i) {
        big += QByteArray(i % 7, '.') + QByteArray(i % 131, 'a') + "\r\n";
    }
    const QString user = freshUser();
    // The big message is seeded after kFirst and kSecond, so it is index 2.
    servers->seed(user, {big});
    Pop3Client pop;
    pop.open(settings(user));
    // The size is that of the unstuffed message, which must equal the bytes retrieve returns.
    EXPECT_EQ(pop.size(2), big.size());
    EXPECT_EQ(pop.retrieve(2), big);
    // Retrieving a small message after the big one shows the session is still in step.
    EXPECT_EQ(pop.retrieve(0), kFirst);
}

TEST_F(Pop3Test, DeletionTakesEffectAtQuit) {
    const QString user = freshUser();
    Pop3Client pop;
    pop.open(settings(user));
    // remove only marks the message. The server keeps it until close sends QUIT.
    pop.remove(0);
    EXPECT_EQ(servers->messageCount(user), 2); // marked only
    pop.close();
    EXPECT_EQ(servers->messageCount(user), 1);
    pop.open(settings(user));
    EXPECT_EQ(pop.count(), 1);
    EXPECT_EQ(pop.retrieve(0), kSecond);
}

TEST_F(Pop3Test, RetrievingLeavesTheMessageUnreadOnTheServerUntilQuit) {
    const QString user = freshUser();
    {
        Pop3Client pop;
        pop.open(settings(user));
        pop.retrieve(0);
        EXPECT_EQ(servers->messageCount(user), 2);
    }
    EXPECT_EQ(servers->messageCount(user), 2); // nothing deleted without DELE
}

struct TlsCase {
    const char* name;
    TlsMode mode;
    bool implicitPort;
    // This says whether TLS is used, and so whether the self-signed certificate must be asked
    // about exactly once.
    bool encrypted;
};

class Pop3TlsTest : public Pop3Test, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(Pop3TlsTest, ConnectsAndRetrieves) {
    const TlsCase c = GetParam();
    MailSettings s =
        settings(freshUser(), c.mode, c.implicitPort ? servers->pop3sPort() : servers->pop3Port());
    int asked = 0;
    s.certificate = [&](const CertificateQuestion&) {
        ++asked;
        return true;
    };
    Pop3Client pop;
    pop.open(s);
    EXPECT_EQ(pop.retrieve(0), kFirst);
    // The self-signed certificate is put to the user exactly when TLS is used.
    EXPECT_EQ(asked, c.encrypted ? 1 : 0);
}

// The "automatic" row runs on the plain port and is expected to upgrade, so it is asked like
// "starttls".
INSTANTIATE_TEST_SUITE_P(Modes, Pop3TlsTest,
                         ::testing::Values(TlsCase{"none", TlsMode::None, false, false},
                                           TlsCase{"starttls", TlsMode::StartTls, false, true},
                                           TlsCase{"implicit", TlsMode::Implicit, true, true},
                                           TlsCase{"automatic", TlsMode::Automatic, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Pop3Test, AcceptedCertificateIsNotAskedAgainInTheRun) {
    int asked = 0;
    CertificateQuestion question;
    MailSettings s = settings(freshUser(), TlsMode::Implicit, servers->pop3sPort());
    // The question is copied out so the test can check the host, port and problems the handler was
    // given.
    s.certificate = [&](const CertificateQuestion& q) {
        question = q;
        ++asked;
        return true;
    };
    Pop3Client first;
    first.open(s);
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(question.host, s.host);
    EXPECT_EQ(question.port, s.port);
    EXPECT_FALSE(question.problems.isEmpty());
    // A second, separate client with the same settings opens without asking, because the first
    // acceptance is remembered for host and port.
    Pop3Client second;
    second.open(s);
    EXPECT_EQ(second.count(), 2);
    EXPECT_EQ(asked, 1);
}

// The way the program uses a client: on a worker while the main thread waits
// in its event loop, the certificate question going to the user on the main
// thread.
TEST_F(Pop3Test, WorkerConnectionAsksTheUserOnTheMainThread) {
    test::ScriptedPrompts prompts;
    // There is one scripted answer, true. prompts.log records each question as "certificate: "
    // followed by the host.
    prompts.certificateAnswers = {true};
    MailSettings s = settings(freshUser(), TlsMode::Implicit, servers->pop3sPort());
    s.certificate =
        certificateQuestionOnMainThread(prompts, QStringLiteral("Do you wish to proceed?"));
    // runBlocking runs the lambda off the main thread and returns its value, here the first
    // message's bytes. The handler built above passes the certificate question back to the main
    // thread.
    const QByteArray source = runBlocking([&] {
        Pop3Client client;
        client.open(s);
        QByteArray first = client.retrieve(0);
        client.close();
        return first;
    });
    EXPECT_EQ(source, kFirst);
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("certificate: 127.0.0.1")});
}

TEST_F(Pop3Test, CertificateOtherThanTheAcceptedOneIsAskedAbout) {
    MailSettings s = settings(freshUser(), TlsMode::Implicit, servers->pop3sPort());
    // Earlier in the run the user accepted some other key for this server.
    const QByteArray otherKey = "sha256//" + QByteArray(32, 'x').toBase64();
    AcceptedCertificates::accept(s.host, s.port, otherKey);
    int asked = 0;
    s.certificate = [&](const CertificateQuestion&) {
        ++asked;
        return true;
    };
    Pop3Client pop;
    pop.open(s);
    EXPECT_EQ(pop.count(), 2);
    EXPECT_EQ(asked, 1);
    // After the user accepts the server's real key, the stored pin for host and port has been
    // replaced.
    EXPECT_NE(AcceptedCertificates::pinFor(s.host, s.port), otherKey);
}

TEST_F(Pop3Test, RefusedCertificateFailsClearly) {
    MailSettings s = settings(freshUser(), TlsMode::Implicit, servers->pop3sPort());
    s.certificate = [](const CertificateQuestion&) { return false; };
    Pop3Client pop;
    const QString text = failureOf([&] { pop.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server's certificate was not accepted.")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_FALSE(pop.isOpen());
    // Without anyone to ask, the same.
    s.certificate = nullptr;
    EXPECT_TRUE(failureOf([&] {
                    pop.open(s);
                }).startsWith(QStringLiteral("The server's certificate was not accepted.")));
}

TEST_F(Pop3Test, RejectedLoginSaysSoWithoutThePassword) {
    MailSettings s = settings(freshUser());
    s.password = QStringLiteral("wrong-Secret9");
    Pop3Client pop;
    const QString text = failureOf([&] { pop.open(s); });
    // The error starts with "Login failed: " followed by the server's reason, and must not contain
    // the wrong password that was tried.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Login failed: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(s.password));
    EXPECT_FALSE(pop.isOpen());
}

TEST_F(Pop3Test, SecurePasswordAuthenticationNeedsTheServersNtlm) {
    // dovecot offers no NTLM here: the client asks for it and says so.
    MailSettings s = settings(freshUser());
    // This dovecot offers no NTLM, so the login fails and the error names NTLM. The password must
    // not appear.
    s.secureAuthentication = true;
    Pop3Client pop;
    const QString text = failureOf([&] { pop.open(s); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("Login failed: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NTLM"))) << text.toStdString();
    EXPECT_FALSE(text.contains(kPassword));
}

// ---- broken servers ----

MailSettings fakeSettings(int port, int timeoutSeconds = 30) {
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.userName = QStringLiteral("ann");
    s.password = kPassword;
    s.timeoutSeconds = timeoutSeconds;
    return s;
}

// What a minimal POP3 server says to curl's login; `more` answers the rest.
FakeServer::Script pop3Script(std::function<FakeAnswer(const QByteArray&)> more = {}) {
    // The CAPA answer lists USER, UIDL and TOP but no STLS. QUIT's answer is flagged true, like
    // the cut answers below after which the connection ends.
    return [more](const QByteArray& line) -> FakeAnswer {
        // Commands are trimmed and upper-cased before matching, so `more` receives, for example,
        // "RETR 1".
        const QByteArray command = line.trimmed().toUpper();
        if (command == "CAPA") {
            return {"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n"};
        }
        if (command.startsWith("USER ") || command.startsWith("PASS ") || command == "NOOP") {
            return {"+OK\r\n"};
        }
        if (command == "QUIT") {
            return {"+OK bye\r\n", true};
        }
        // Without `more`, any other command gets -ERR.
        return more ? more(command) : FakeAnswer{"-ERR unknown command\r\n"};
    };
}

QString openFailure(const MailSettings& s) {
    // A throwaway client opens through runBlocking, and the failure text of that open is returned.
    return failureOf([&] { runBlocking([&] { Pop3Client().open(s); }); });
}

TEST(Pop3Failure, RefusedConnection) {
    // closedPort gives a port the test uses as one where nothing listens, so the connection is
    // refused.
    const int port = FakeServer::closedPort();
    const QString text = openFailure(fakeSettings(port));
    EXPECT_EQ(text, QStringLiteral("Connection refused by 127.0.0.1:%1.").arg(port));
}

TEST(Pop3Failure, ServerThatNeverSpeaksTimesOut) {
    // A FakeServer built with no greeting accepts the connection and says nothing. With a 2-second
    // timeout the open must report "timed out".
    FakeServer silent;
    EXPECT_EQ(openFailure(fakeSettings(silent.port(), 2)),
              QStringLiteral("The connection to 127.0.0.1:%1 timed out.").arg(silent.port()));
}

TEST(Pop3Failure, BadGreeting) {
    FakeServer fake("-ERR go away\r\n");
    const QString text = openFailure(fakeSettings(fake.port()));
    // The server's -ERR line is quoted without its CRLF.
    EXPECT_EQ(text, QStringLiteral("The server 127.0.0.1:%1 refused the connection: -ERR go away")
                        .arg(fake.port()));
}

TEST(Pop3Failure, GreetingCutInTheMiddle) {
    // The greeting arrives without its line end, and the fake then closes, so the client sees the
    // connection end mid-line.
    FakeServer fake("+OK rea", {}, true);
    const QString text = openFailure(fakeSettings(fake.port()));
    EXPECT_EQ(text, QStringLiteral("The server closed the connection.")) << text.toStdString();
}

TEST(Pop3Failure, ListingCutInTheMiddle) {
    FakeServer fake("+OK ready\r\n", pop3Script([](const QByteArray& command) -> FakeAnswer {
                        // The UIDL listing stops in the middle of its second line and never sends
                        // the closing ".".
                        if (command == "UIDL") {
                            return {"+OK\r\n1 abc\r\n2 de", true};
                        }
                        return {"-ERR unknown command\r\n"};
                    }));
    const QString text = failureOf([&] {
        runBlocking([&] {
            Pop3Client pop;
            pop.open(fakeSettings(fake.port()));
            pop.uidList();
        });
    });
    EXPECT_EQ(text,
              QStringLiteral("The server closed the connection before the answer was complete."));
}

// What kind of failure `call` raised: a refusal, a download over its limit,
// or another failure; "none" when it succeeded.
template <class F> QString failureKind(F&& call) {
    // Handlers are tried in order, so Error stays last and catches only what the two specific
    // types above did not.
    try {
        call();
    } catch (const ServerRefusal&) {
        return QStringLiteral("refusal");
    } catch (const DownloadTooLarge&) {
        return QStringLiteral("too large");
    } catch (const Error&) {
        return QStringLiteral("failure");
    }
    return QStringLiteral("none");
}

TEST(Pop3Failure, ServerClosesInTheMiddleOfAMessage) {
    FakeServer fake("+OK ready\r\n", pop3Script([](const QByteArray& command) -> FakeAnswer {
                        // RETR 1 is what retrieve(0) sends, since message numbers start at 1. The
                        // answer announces 300 octets but is cut after a few.
                        if (command == "RETR 1") {
                            return {"+OK 300 octets\r\nSubject: half\r\n\r\nThe first li", true};
                        }
                        return {"-ERR unknown command\r\n"};
                    }));
    bool opened = false;
    const QString text = failureOf([&] {
        runBlocking([&] {
            Pop3Client pop;
            pop.open(fakeSettings(fake.port()));
            opened = true;
            pop.retrieve(0);
        });
    });
    // `opened` shows the failure came from retrieve, not from open.
    EXPECT_TRUE(opened);
    EXPECT_EQ(text,
              QStringLiteral("The server closed the connection before the answer was complete."));
    // A dropped connection is no refusal: the message itself may be fine.
    EXPECT_EQ(failureKind([&] {
                  runBlocking([&] {
                      Pop3Client pop;
                      pop.open(fakeSettings(fake.port()));
                      pop.retrieve(0);
                  });
              }),
              QStringLiteral("failure"));
}

TEST(Pop3Failure, EndlessMessageStopsAtTheLimit) {
    FakeServer fake(
        "+OK ready\r\n", pop3Script([](const QByteArray& command) -> FakeAnswer {
            if (command == "RETR 1") {
                // The third field is repeated without end after the answer: lines of 1000 'x' with
                // no terminating ".".
                return {"+OK\r\nSubject: endless\r\n\r\n", false, QByteArray(1000, 'x') + "\r\n"};
            }
            return {"-ERR unknown command\r\n"};
        }));
    EXPECT_EQ(failureKind([&] {
                  runBlocking([&] {
                      Pop3Client pop;
                      // The limit is 200,000 bytes. Exceeding it must raise DownloadTooLarge.
                      pop.setMessageLimit(200 * 1000);
                      pop.open(fakeSettings(fake.port()));
                      try {
                          pop.retrieve(0);
                      } catch (const DownloadTooLarge&) {
                          // The client must already be closed when the error reaches the caller.
                          // The rethrow lets failureKind see the original type.
                          EXPECT_FALSE(pop.isOpen());
                          throw;
                      }
                  });
              }),
              QStringLiteral("too large"));
}

// Each line names its message; a server that lists out of order, repeats
// a number or sends junk lines still gets every id right.
TEST(Pop3Failure, UniqueIdsAreTakenByTheirMessageNumber) {
    FakeServer fake("+OK ready\r\n", pop3Script([](const QByteArray& command) -> FakeAnswer {
                        if (command == "UIDL") {
                            // Message number N maps to index N - 1. "x junk" has no number; the
                            // second "1" repeats one already seen; "0" is below the first message;
                            // "2" has no id. All four are dropped.
                            return {"+OK\r\n3 see\r\n1 ay\r\nx junk\r\n1 again\r\n"
                                    "0 zero\r\n2\r\n.\r\n"};
                        }
                        return {"-ERR unknown command\r\n"};
                    }));
    const QList<Pop3Uid> uids = runBlocking([&] {
        Pop3Client pop;
        pop.open(fakeSettings(fake.port()));
        return pop.uidList();
    });
    // What remains is "1 ay" and "3 see", sorted by index as {0,"ay"} and {2,"see"}.
    EXPECT_EQ(uids, (QList<Pop3Uid>{{0, QStringLiteral("ay")}, {2, QStringLiteral("see")}}));
}

TEST(Pop3Failure, RefusedCommandShowsTheServersAnswer) {
    FakeServer fake("+OK ready\r\n", pop3Script());
    const QString text = failureOf([&] {
        runBlocking([&] {
            Pop3Client pop;
            pop.open(fakeSettings(fake.port()));
            // Index 4 becomes RETR 5, which the script answers with -ERR.
            pop.retrieve(4);
        });
    });
    // A -ERR answer to a command counts as a ServerRefusal, unlike a dropped connection. The text
    // quotes the server's line without CRLF.
    EXPECT_EQ(text, QStringLiteral("The server answered: -ERR unknown command"));
    EXPECT_EQ(failureKind([&] {
                  runBlocking([&] {
                      Pop3Client pop;
                      pop.open(fakeSettings(fake.port()));
                      pop.retrieve(4);
                  });
              }),
              QStringLiteral("refusal"));
}

// With TLS asked for on the plain port, a server that leaves STLS out of its
// capabilities (or anyone in between who strips it) gets no login.
TEST(Pop3Failure, EncryptionAskedForButNotOfferedSendsNoLogin) {
    // pop3Script advertises no STLS, so an Automatic session on this plain port must fail before
    // any credential is sent.
    FakeServer fake("+OK ready\r\n", pop3Script());
    MailSettings s = fakeSettings(fake.port());
    s.tls = TlsMode::Automatic;
    EXPECT_EQ(openFailure(s), noEncryptionText(QStringLiteral("127.0.0.1:%1").arg(fake.port())));
    // received() holds every line the fake got. None may begin a USER, PASS, AUTH or APOP login.
    for (const QByteArray& line : fake.received()) {
        const QByteArray command = line.trimmed().toUpper();
        EXPECT_FALSE(command.startsWith("USER") || command.startsWith("PASS") ||
                     command.startsWith("AUTH") || command.startsWith("APOP"))
            << line.toStdString();
    }
}

TEST(Pop3Failure, RejectedLoginOnAFakeNeverEchoesThePassword) {
    // A server that quotes the command it refuses.
    FakeServer fake("+OK ready\r\n", [](const QByteArray& line) -> FakeAnswer {
        // Only the CAPA and USER checks ignore case. The echoed command keeps its original case,
        // so PASS is quoted with the password intact.
        const QByteArray command = line.trimmed();
        if (command.toUpper() == "CAPA") {
            return {"+OK\r\nUSER\r\n.\r\n"};
        }
        if (command.toUpper().startsWith("USER ")) {
            return {"+OK\r\n"};
        }
        // Every command other than CAPA and USER is refused with the command quoted back, PASS
        // included.
        return {"-ERR [AUTH] not accepted: " + command + "\r\n"};
    });
    const QString text = openFailure(fakeSettings(fake.port()));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Login failed: "))) << text.toStdString();
    EXPECT_FALSE(text.contains(kPassword)) << text.toStdString();
}

} // namespace
