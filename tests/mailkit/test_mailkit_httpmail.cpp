// The HTTPMail client against the harness's HTTPMail server: login, listing,
// download, move to deleted items and sending; then the failures one by one.
#include "mailkit/HttpMailClient.h"

#include "FakeLineServer.h"
#include "harness/TestServers.h"
#include "platform/Worker.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::failureOf;
using qm::test::FakeAnswer;
using qm::test::FakeServer;
using qm::test::TestServers;

namespace {

// Every harness user gets this password; the rejected-login test passes a different one.
const QString kPassword = QStringLiteral("s3cret-Pass");

// The body has a line that starts with a dot and one that starts with "From ". The download test
// expects both back byte for byte.
const QByteArray kFirst = "From: Bob <bob@example.org>\r\n"
                          "To: hal@example.org\r\n"
                          "Subject: first\r\n"
                          "Date: Sat, 01 May 2004 12:00:01 +0200\r\n"
                          "\r\n"
                          ".leading dot\r\n"
                          "From x\r\n";
// This message is also the one the send test posts.
const QByteArray kSecond = "From: carl@example.org\r\nSubject: second\r\n\r\nsecond\r\n";

class HttpMailTest : public ::testing::Test {
protected:
    // One HTTPMail server serves the whole suite. It is started once, before any test in it runs.
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startHttpMail();
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    // A fresh user whose inbox holds kFirst and kSecond.
    static QString freshUser() {
        // The static counter gives each call a new name: hal1, then hal2, and so on. Tests that
        // remove or send mail therefore never see another test's mailbox.
        static int n = 0;
        const QString user = QStringLiteral("hal%1").arg(++n);
        servers->addHttpMailUser(user, kPassword);
        servers->seedHttpMail(user, {kFirst, kSecond});
        return user;
    }
    static TestServers* servers;
};
TestServers* HttpMailTest::servers = nullptr;

TEST_F(HttpMailTest, LogsInAndLearnsTheFolders) {
    HttpMailClient client;
    client.login(servers->httpMailUrl(), freshUser(), kPassword);
    EXPECT_TRUE(client.isLoggedIn());
    const HttpMailFolders& f = client.folders();
    // The folder URLs come back absolute, on the loopback address the harness listens on.
    EXPECT_TRUE(f.inbox.startsWith(QStringLiteral("http://127.0.0.1:"))) << f.inbox.toStdString();
    EXPECT_FALSE(f.sentItems.isEmpty());
    EXPECT_FALSE(f.deletedItems.isEmpty());
    EXPECT_FALSE(f.drafts.isEmpty());
    EXPECT_FALSE(f.sendMessage.isEmpty());
}

TEST_F(HttpMailTest, ListsAndDownloadsTheInbox) {
    HttpMailClient client;
    client.login(servers->httpMailUrl(), freshUser(), kPassword);
    const QList<HttpMailMessage> inbox = client.inbox();
    ASSERT_EQ(inbox.size(), 2);
    EXPECT_EQ(inbox[0].subject, QStringLiteral("first"));
    EXPECT_EQ(inbox[0].from, QStringLiteral("Bob <bob@example.org>"));
    EXPECT_FALSE(inbox[0].date.isEmpty());
    EXPECT_FALSE(inbox[0].read);
    // The listed size must equal the raw byte count of the seeded message.
    EXPECT_EQ(inbox[0].size, kFirst.size());
    EXPECT_EQ(inbox[1].subject, QStringLiteral("second"));
    EXPECT_EQ(inbox[1].size, kSecond.size());
    EXPECT_EQ(client.retrieve(inbox[0].url), kFirst);
    EXPECT_EQ(client.retrieve(inbox[1].url), kSecond);
}

TEST_F(HttpMailTest, RemoveMovesIntoDeletedItems) {
    const QString user = freshUser();
    HttpMailClient client;
    client.login(servers->httpMailUrl(), user, kPassword);
    // Removing the first listed message must leave only kSecond in the server's inbox and put
    // kFirst among the deleted items. The next listing then shows one message.
    client.remove(client.inbox().at(0).url);
    EXPECT_EQ(servers->httpMailInbox(user), QList<QByteArray>{kSecond});
    EXPECT_EQ(servers->httpMailDeleted(user), QList<QByteArray>{kFirst});
    EXPECT_EQ(client.inbox().size(), 1);
}

TEST_F(HttpMailTest, SendPostsTheEnvelopeAndTheMessage) {
    const QString user = freshUser();
    HttpMailClient client;
    client.login(servers->httpMailUrl(), user, kPassword);
    // ann appears twice in the recipients. The expected envelope names her once and keeps the
    // order in which addresses were first seen.
    client.send(QStringLiteral("hal@example.org"),
                {QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org"),
                 QStringLiteral("ann@example.org")},
                kSecond);
    // The stored request holds one MAIL FROM line, one RCPT TO line per distinct recipient, an
    // empty line, and then the message unchanged.
    EXPECT_EQ(servers->httpMailSent(user), QList<QByteArray>{"MAIL FROM:<hal@example.org>\r\n"
                                                             "RCPT TO:<ann@example.org>\r\n"
                                                             "RCPT TO:<bob@example.org>\r\n"
                                                             "\r\n" +
                                                             kSecond});
}

TEST_F(HttpMailTest, RejectedLoginSaysSoWithoutThePassword) {
    HttpMailClient client;
    const QString wrong = QStringLiteral("wrong-Secret9");
    // failureOf returns the error text. The exact comparison below proves the wrong password does
    // not appear in it.
    const QString text =
        failureOf([&] { client.login(servers->httpMailUrl(), freshUser(), wrong); });
    EXPECT_EQ(text, QStringLiteral("Login failed: the server answered 401 Unauthorized."));
    EXPECT_FALSE(client.isLoggedIn());
}

TEST_F(HttpMailTest, AddressThatIsNoServiceFails) {
    HttpMailClient client;
    const QString text = failureOf([&] {
        // Appending "nothing/" points the login at a path the server does not serve. The message
        // wording here differs from the 401 case.
        client.login(servers->httpMailUrl() + QStringLiteral("nothing/"), freshUser(), kPassword);
    });
    EXPECT_EQ(text, QStringLiteral("Logging in failed: the server answered 404 Not Found."));
}

// ---- broken servers ----

QString loginFailure(int port, int timeoutSeconds = 30) {
    // The login runs through runBlocking. The user is fixed at "hal" because none of these fake
    // servers checks credentials.
    return failureOf([&] {
        runBlocking([&] {
            HttpMailClient client;
            client.setTimeoutSeconds(timeoutSeconds);
            client.login(QStringLiteral("http://127.0.0.1:%1/httpmail/").arg(port),
                         QStringLiteral("hal"), kPassword);
        });
    });
}

TEST(HttpMailFailure, RefusedConnection) {
    // Nothing listens on this port, so the connection is refused at once.
    const int port = FakeServer::closedPort();
    EXPECT_EQ(loginFailure(port), QStringLiteral("Connection refused by 127.0.0.1:%1.").arg(port));
}

TEST(HttpMailFailure, ServerThatNeverAnswersTimesOut) {
    FakeServer silent;
    // The silent server accepts the connection but never writes. The 2-second timeout keeps the
    // test short.
    EXPECT_EQ(loginFailure(silent.port(), 2),
              QStringLiteral("The connection to 127.0.0.1:%1 timed out.").arg(silent.port()));
}

// Answers each request (at the empty line ending its header) from `answer`,
// given the request line.
FakeServer::Script httpScript(std::function<FakeAnswer(const QByteArray&)> answer) {
    // The request line is held in a shared_ptr, so it survives between the script's calls, one per
    // received line, in every copy of the lambda.
    auto requestLine = std::make_shared<QByteArray>();
    return [answer, requestLine](const QByteArray& line) -> FakeAnswer {
        // A bare CRLF ends the request header, so the answer is built from the request line stored
        // earlier.
        if (line == "\r\n") {
            return answer(*requestLine);
        }
        // Only the request line carries " HTTP/1.", so header lines leave the stored value alone.
        // An empty FakeAnswer sends nothing yet.
        if (line.contains(" HTTP/1.")) {
            *requestLine = line.trimmed();
        }
        return {};
    };
}

// The hrefs are relative paths. The test at 198 shows the client turns them into absolute URLs on
// the server's host and port.
const QByteArray kFolders =
    "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\">"
    "<D:response><D:href>/httpmail/</D:href><D:propstat><D:prop>"
    "<hm:inbox>/httpmail/inbox/</hm:inbox><hm:deleteditems>/httpmail/deleted/</hm:deleteditems>"
    "<hm:sendmsg>/httpmail/sendmsg</hm:sendmsg>"
    "</D:prop></D:propstat></D:response></D:multistatus>";

// With length -1 the Content-Length is the body's real size. Otherwise the given length is
// advertised, even if the body is shorter, and the answer's second field is set to true.
FakeAnswer httpReply(const QByteArray& status, const QByteArray& body, qsizetype length = -1) {
    return {"HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
                QByteArray::number(length < 0 ? body.size() : length) + "\r\n\r\n" + body,
            length >= 0};
}

TEST(HttpMailFailure, AnswerCutInTheMiddle) {
    FakeServer fake({}, httpScript([](const QByteArray&) {
                        // Only 40 bytes are sent while the full length is promised, so the client
                        // is still waiting for data when the connection ends.
                        return httpReply("207 Multi-Status", kFolders.left(40), kFolders.size());
                    }));
    EXPECT_EQ(loginFailure(fake.port()), QStringLiteral("The server closed the connection."));
}

TEST(HttpMailFailure, ServerClosesInTheMiddleOfAMessage) {
    FakeServer fake({}, httpScript([](const QByteArray& request) {
                        // The login's PROPFIND gets the full folder list. Any other request is
                        // promised 300 bytes but receives a much shorter body.
                        if (request.startsWith("PROPFIND")) {
                            return httpReply("207 Multi-Status", kFolders);
                        }
                        return httpReply("200 OK", "Subject: half\r\n\r\nThe fi", 300);
                    }));
    // The flag shows the failure came from retrieve and not from login.
    bool loggedIn = false;
    const QString text = failureOf([&] {
        runBlocking([&] {
            HttpMailClient client;
            client.login(QStringLiteral("http://127.0.0.1:%1/httpmail/").arg(fake.port()),
                         QStringLiteral("hal"), kPassword);
            loggedIn = true;
            // The relative inbox href must be resolved against the fake server's address.
            EXPECT_EQ(client.folders().inbox,
                      QStringLiteral("http://127.0.0.1:%1/httpmail/inbox/").arg(fake.port()));
            client.retrieve(client.folders().inbox + QStringLiteral("1.eml"));
        });
    });
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(text, QStringLiteral("The server closed the connection."));
}

TEST(HttpMailFailure, AnswerThatIsNotXml) {
    FakeServer fake({}, httpScript([](const QByteArray&) {
                        // The status claims Multi-Status, but the body is truncated HTML. Only the
                        // start of the message is checked, so any parser detail after it is free.
                        return httpReply("207 Multi-Status", "<html><body>Welcome</bod");
                    }));
    const QString text = loginFailure(fake.port());
    EXPECT_TRUE(text.startsWith(QStringLiteral("The HTTPMail server's answer could not be read")))
        << text.toStdString();
}

} // namespace
