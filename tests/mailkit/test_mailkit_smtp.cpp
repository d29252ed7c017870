// The SMTP client against aiosmtpd: envelope and exact data, each login
// mechanism, every TLS mode, certificates; then the broken servers one by one.
#include "mailkit/CertificateCheck.h"
#include "mailkit/SmtpClient.h"

#include "FakeLineServer.h"
#include "harness/TestServers.h"
#include "platform/Worker.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::failureOf;
using qm::test::FakeAnswer;
using qm::test::FakeServer;
using qm::test::ReceivedMail;
using qm::test::TestServers;

namespace {

// The user name the suite registers on the test server; tests expect it back as the authenticated
// user of each mail.
const QString kUser = QStringLiteral("sam");
// Besides logging in, this value is searched for in failure texts, which must never contain it.
const QString kPassword = QStringLiteral("s3cret-Pass");

// The transmitted copy: no Bcc field; a line starting with ".", a line that
// is only "." and a line "From x" must arrive as they are (RFC 5321 §4.5.2).
const QByteArray kSource = "From: Sam <sam@example.org>\r\n"
                           "To: ann@example.org\r\n"
                           "Cc: carl@example.org\r\n"
                           "Subject: dots\r\n"
                           "\r\n"
                           ".leading dot\r\n"
                           ".\r\n"
                           "From x\r\n"
                           "end\r\n";

// One TestServers instance is shared by every test in the suite. It is created and started in
// SetUpTestSuite and deleted in TearDownTestSuite. Each test looks only at the mail that arrived
// after its own SetUp.
class SmtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startSmtp();
        servers->addSmtpUser(kUser, kPassword);
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    void SetUp() override {
        // Accepted certificates are forgotten before each test, so tests that count certificate
        // questions start from zero rather than from an earlier test's acceptance.
        AcceptedCertificates::clear();
        // Snapshot of the server's mail count. With 5 mails already stored and one sent now,
        // received() takes mid(5) and returns just that one.
        before = servers->smtpReceived().size();
    }

    // A port of 0 selects the server's plain SMTP port. Every call carries the suite's user and
    // password.
    static MailSettings settings(TlsMode tls = TlsMode::None, int port = 0) {
        MailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port ? port : servers->smtpPort();
        s.tls = tls;
        s.userName = kUser;
        s.password = kPassword;
        // By default the certificate question is answered yes, whatever is presented.
        s.certificate = [](const CertificateQuestion&) { return true; };
        return s;
    }
    // What arrived since the test began.
    QList<ReceivedMail> received() const { return servers->smtpReceived().mid(before); }

    static TestServers* servers;
    qsizetype before = 0;
};
TestServers* SmtpTest::servers = nullptr;

TEST_F(SmtpTest, DeliversToEveryRecipientWithTheExactData) {
    SmtpClient smtp;
    smtp.open(settings(), true);
    smtp.send(QStringLiteral("sam@example.org"),
              {QStringLiteral("ann@example.org"), QStringLiteral("carl@example.org"),
               QStringLiteral("dora@example.org"), QStringLiteral("ANN@example.org")},
              kSource);
    smtp.close();
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].mailFrom, QStringLiteral("sam@example.org"));
    EXPECT_EQ(got[0].rcptTo,
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("carl@example.org"),
                           QStringLiteral("dora@example.org")}));
    EXPECT_EQ(got[0].data, kSource);
    EXPECT_EQ(got[0].authUser, kUser);
    EXPECT_FALSE(got[0].tls);
}

// Both sends use one open connection. Each must arrive as its own mail with only its own recipient
// and data.
TEST_F(SmtpTest, SendsSeveralMessagesOnOneConnection) {
    SmtpClient smtp;
    smtp.open(settings(), true);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, kSource);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("bob@example.org")},
              "Subject: second\r\n\r\nsecond\r\n");
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("ann@example.org")});
    EXPECT_EQ(got[1].rcptTo, QStringList{QStringLiteral("bob@example.org")});
    EXPECT_EQ(got[1].data, QByteArray("Subject: second\r\n\r\nsecond\r\n"));
}

TEST_F(SmtpTest, LargeMessageWithManyDotLinesArrivesExactly) {
    // Dots to stuff fall on every position of curl's upload buffers.
    QByteArray big = "Subject: big\r\n\r\n";
    // Each line has i % 7 dots and then i % 131 letters. For example, i = 8 gives "." followed by
    // eight "a" and CRLF. Because 7 and 131 share no factor, the pattern repeats only every 917
    // lines, while the body grows to 600 KiB.
    for (int i = 0; big.size() < 600 * 1024; ++i) {
        big += QByteArray(i % 7, '.') + QByteArray(i % 131, 'a') + "\r\n";
    }
    SmtpClient smtp;
    smtp.open(settings(), true);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, big);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].data, big);
}

// With false as open's second argument, the server records no authenticated user, so no login took
// place.
TEST_F(SmtpTest, WithoutEhloNoCredentialsAreSent) {
    SmtpClient smtp;
    smtp.open(settings(), false);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, kSource);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].authUser, QString());
}

// The parameter is the SASL mechanism name, passed to setMechanism and compared with what the
// server recorded.
class SmtpMechanismTest : public SmtpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SmtpMechanismTest, LogsInWithTheMechanism) {
    SmtpClient smtp;
    smtp.setMechanism(QString::fromLatin1(GetParam()));
    smtp.open(settings(), true);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, kSource);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].authUser, kUser);
    EXPECT_EQ(got[0].authMechanism, QString::fromLatin1(GetParam()));
}

// gtest test names allow only letters, digits and underscores, so "CRAM-MD5" becomes "CRAMMD5".
INSTANTIATE_TEST_SUITE_P(Sasl, SmtpMechanismTest, ::testing::Values("PLAIN", "LOGIN", "CRAM-MD5"),
                         [](const auto& row) {
                             std::string name = row.param;
                             std::erase(name, '-');
                             return name;
                         });

// implicitPort selects the server's TLS port instead of the plain one. encrypted is the TLS flag
// the server should record, and it also sets how many certificate questions are expected.
struct TlsCase {
    const char* name;
    TlsMode mode;
    bool implicitPort;
    bool encrypted;
};

class SmtpTlsTest : public SmtpTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(SmtpTlsTest, SendsOverTheMode) {
    const TlsCase c = GetParam();
    MailSettings s = settings(c.mode, c.implicitPort ? servers->smtpsPort() : servers->smtpPort());
    int asked = 0;
    s.certificate = [&](const CertificateQuestion&) {
        ++asked;
        return true;
    };
    SmtpClient smtp;
    smtp.open(s, true);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, kSource);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].tls, c.encrypted);
    EXPECT_EQ(got[0].data, kSource);
    // An encrypted connection asks the certificate question exactly once. A plain one never asks
    // it.
    EXPECT_EQ(asked, c.encrypted ? 1 : 0);
}

// Automatic on the plain port is expected to end up encrypted, which shows the client upgrades
// when the server offers it.
INSTANTIATE_TEST_SUITE_P(Modes, SmtpTlsTest,
                         ::testing::Values(TlsCase{"none", TlsMode::None, false, false},
                                           TlsCase{"starttls", TlsMode::StartTls, false, true},
                                           TlsCase{"implicit", TlsMode::Implicit, true, true},
                                           TlsCase{"automatic", TlsMode::Automatic, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// The callback is called only on the first open. The acceptance stays remembered after close and
// is cleared only by the fixture's SetUp.
TEST_F(SmtpTest, AcceptedCertificateIsNotAskedAgainInTheRun) {
    int asked = 0;
    MailSettings s = settings(TlsMode::StartTls);
    s.certificate = [&](const CertificateQuestion&) {
        ++asked;
        return true;
    };
    SmtpClient smtp;
    smtp.open(s, true);
    smtp.close();
    smtp.open(s, true);
    smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")}, kSource);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(received().size(), 1);
    EXPECT_TRUE(received()[0].tls);
}

// Refusing the certificate must make open fail, leave the client closed, and give a text that
// begins with the refusal and holds no password.
TEST_F(SmtpTest, RefusedCertificateFailsClearly) {
    MailSettings s = settings(TlsMode::Implicit, servers->smtpsPort());
    s.certificate = [](const CertificateQuestion&) { return false; };
    SmtpClient smtp;
    const QString text = failureOf([&] { smtp.open(s, true); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("The server's certificate was not accepted.")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_FALSE(smtp.isOpen());
}

// Each mechanism is tried with a wrong password. The failure text must contain neither the
// password nor its base64 form, the form LOGIN sends it in.
TEST_F(SmtpTest, RejectedLoginSaysSoWithoutThePassword) {
    for (const char* mechanism : {"PLAIN", "LOGIN", "CRAM-MD5"}) {
        MailSettings s = settings();
        s.password = QStringLiteral("wrong-Secret9");
        SmtpClient smtp;
        smtp.setMechanism(QString::fromLatin1(mechanism));
        const QString text = failureOf([&] { smtp.open(s, true); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Login failed: 535"))) << text.toStdString();
        EXPECT_FALSE(text.contains(s.password));
        EXPECT_FALSE(text.contains(QString::fromLatin1(s.password.toUtf8().toBase64())));
    }
    // No test step sends mail, so a failed login must leave the server with nothing new.
    EXPECT_TRUE(received().isEmpty());
}

// ---- broken servers ----

MailSettings fakeSettings(int port, int timeoutSeconds = 30) {
    // Settings for the fake servers. TLS and the certificate callback stay at their defaults, and
    // the timeout can be shortened for a server that stays silent.
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.userName = kUser;
    s.password = kPassword;
    s.timeoutSeconds = timeoutSeconds;
    return s;
}

// A minimal SMTP server without AUTH; `more` answers MAIL and RCPT, `data`
// each line of the message.
FakeServer::Script smtpScript(std::function<FakeAnswer(const QByteArray&)> more,
                              std::function<FakeAnswer(const QByteArray&)> data = {}) {
    // The flag sits behind a shared pointer because the lambda's captures are const, and every
    // copy of the script must see the same state.
    auto inData = std::make_shared<bool>(false);
    return [more, data, inData](const QByteArray& line) -> FakeAnswer {
        // While the message is being read, only the exact line ".\r\n" ends it. Stuffed lines such
        // as "..leading dot" go to the data callback.
        if (*inData) {
            if (line == ".\r\n") {
                *inData = false;
                return {"250 OK\r\n"};
            }
            return data ? data(line) : FakeAnswer{};
        }
        // Commands are trimmed and upper-cased before matching. `more` therefore sees the
        // upper-cased text, which is why a callback tests for "RCPT TO:<NOBODY".
        const QByteArray command = line.trimmed().toUpper();
        if (command.startsWith("EHLO") || command.startsWith("HELO")) {
            return {"250 fake\r\n"};
        }
        if (command.startsWith("MAIL FROM") || command.startsWith("RCPT TO") || command == "NOOP") {
            return more ? more(command) : FakeAnswer{"250 OK\r\n"};
        }
        if (command == "DATA") {
            *inData = true;
            return {"354 go ahead\r\n"};
        }
        if (command == "QUIT") {
            // The true second field makes the fake close the connection after this reply, as the
            // cut-reply and closing tests rely on.
            return {"221 bye\r\n", true};
        }
        // Anything else, AUTH included, is refused, so this server never offers a login.
        return {"502 unknown command\r\n"};
    };
}

QString openFailure(const MailSettings& s) {
    // A throwaway client opens with the second argument true, and failureOf turns the thrown
    // failure into its text.
    return failureOf([&] { runBlocking([&] { SmtpClient().open(s, true); }); });
}

TEST(SmtpFailure, RefusedConnection) {
    // closedPort gives a port nobody listens on, so the refusal message must name that exact
    // address.
    const int port = FakeServer::closedPort();
    EXPECT_EQ(openFailure(fakeSettings(port)),
              QStringLiteral("Connection refused by 127.0.0.1:%1.").arg(port));
}

TEST(SmtpFailure, ServerThatNeverSpeaksTimesOut) {
    FakeServer silent;
    // The fake never sends a greeting. A 2-second timeout keeps the test short while still
    // exercising the timeout text.
    EXPECT_EQ(openFailure(fakeSettings(silent.port(), 2)),
              QStringLiteral("The connection to 127.0.0.1:%1 timed out.").arg(silent.port()));
}

// With TLS asked for on the submission port, a server that offers logins
// but no STARTTLS (or anyone in between who strips it) gets no AUTH.
TEST(SmtpFailure, EncryptionAskedForButNotOfferedSendsNoLogin) {
    // EHLO advertises AUTH but no STARTTLS, and any other command gets 235. A client that sent
    // AUTH here would seem to succeed, so only the received lines can reveal it.
    FakeServer fake("220 fake\r\n", [](const QByteArray& line) -> FakeAnswer {
        const QByteArray command = line.trimmed().toUpper();
        if (command.startsWith("EHLO")) {
            return {"250-fake\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n"};
        }
        if (command == "QUIT") {
            return {"221 bye\r\n", true};
        }
        return {"235 whatever you say\r\n"};
    });
    MailSettings s = fakeSettings(fake.port());
    s.tls = TlsMode::Automatic;
    // With Automatic mode and no STARTTLS on offer, open must fail with noEncryptionText for this
    // address.
    EXPECT_EQ(openFailure(s), noEncryptionText(QStringLiteral("127.0.0.1:%1").arg(fake.port())));
    for (const QByteArray& line : fake.received()) {
        EXPECT_FALSE(line.trimmed().toUpper().startsWith("AUTH")) << line.toStdString();
    }
}

TEST(SmtpFailure, BadGreeting) {
    // A 554 greeting instead of 220 must produce a refusal that quotes the reply without its line
    // ending.
    FakeServer fake("554 no\r\n");
    EXPECT_EQ(
        openFailure(fakeSettings(fake.port())),
        QStringLiteral("The server 127.0.0.1:%1 refused the connection: 554 no").arg(fake.port()));
}

TEST(SmtpFailure, ReplyCutInTheMiddle) {
    FakeServer fake("220 fake\r\n", [](const QByteArray&) -> FakeAnswer {
        // The EHLO reply stops after "250-AU" and the connection closes, so the multi-line reply
        // never ends.
        return {"250-fake\r\n250-AU", true};
    });
    EXPECT_EQ(openFailure(fakeSettings(fake.port())),
              QStringLiteral("The server closed the connection."));
}

TEST(SmtpFailure, ServerClosesInTheMiddleOfTheMessage) {
    // The data callback closes the connection at the Subject line without answering, which is
    // partway through the message.
    FakeServer fake("220 fake\r\n", smtpScript({}, [](const QByteArray& line) -> FakeAnswer {
                        return {{}, line.startsWith("Subject")};
                    }));
    // Set after open succeeds, this proves the failure came from send and not from connecting.
    bool opened = false;
    const QString text = failureOf([&] {
        runBlocking([&] {
            SmtpClient smtp;
            smtp.open(fakeSettings(fake.port()), false);
            opened = true;
            smtp.send(QStringLiteral("sam@example.org"), {QStringLiteral("ann@example.org")},
                      kSource);
        });
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(text, QStringLiteral("The server closed the connection."));
}

TEST(SmtpFailure, RefusedRecipientShowsTheServersAnswer) {
    // The first recipient is accepted and the second refused. The test expects the whole send to
    // fail with the server's reply and no DATA command.
    FakeServer fake("220 fake\r\n", smtpScript([](const QByteArray& command) -> FakeAnswer {
                        if (command.startsWith("RCPT TO:<NOBODY")) {
                            return {"550 5.1.1 no such user\r\n"};
                        }
                        return {"250 OK\r\n"};
                    }));
    const QString text = failureOf([&] {
        runBlocking([&] {
            SmtpClient smtp;
            smtp.open(fakeSettings(fake.port()), false);
            smtp.send(QStringLiteral("sam@example.org"),
                      {QStringLiteral("ann@example.org"), QStringLiteral("nobody@example.org")},
                      kSource);
        });
    });
    EXPECT_EQ(text, QStringLiteral("The server answered: 550 5.1.1 no such user"));
    for (const QByteArray& line : fake.received()) {
        EXPECT_NE(line, QByteArray("DATA\r\n")); // nothing was sent
    }
}

} // namespace
