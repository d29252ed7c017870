// The harness itself: each server starts, takes a login and does one round
// trip with a bare client, and the harness reads back what the server holds.
#include "harness/TestServers.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

using qm::test::TestServers;

namespace {

// Shared timeout in milliseconds (30 seconds) for connecting, for each wait for data, for the TLS
// handshake and for each HTTP transfer, so a hung server fails the test instead of stalling it.
constexpr int kIoMs = 30000; // bound on one reply; a healthy server is far quicker

// Waits until a whole line is buffered and returns it with its line ending. On a timeout it
// returns an empty array, and every caller reads that as the end of the reply.
QByteArray readLine(QAbstractSocket& s) {
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(kIoMs)) {
            return {};
        }
    }
    return s.readLine();
}

// Sends one command and returns every line up to the one starting `end`.
QByteArray command(QAbstractSocket& s, const QByteArray& line, const QByteArray& end) {
    // Every protocol here ends a command with CRLF, so only the bare command text is passed in.
    s.write(line + "\r\n");
    QByteArray all;
    for (;;) {
        const QByteArray reply = readLine(s);
        all += reply;
        // An empty `end` matches any line, because startsWith("") is true. So the POP3 calls,
        // which pass "", return only the first reply line. An empty reply (timeout) also stops the
        // loop, so a silent server cannot keep it spinning.
        if (reply.isEmpty() || reply.startsWith(end)) {
            return all;
        }
    }
}

// Collects one SMTP reply, which may span several lines. A line whose fourth byte is '-' says more
// follows. For example, "250-STARTTLS" then "250 CRAM-MD5" stops after the second line. Lines
// shorter than four bytes also end the reply.
QByteArray smtpReply(QAbstractSocket& s) {
    QByteArray all;
    for (QByteArray line = readLine(s); !line.isEmpty(); line = readLine(s)) {
        all += line;
        if (line.size() < 4 || line[3] != '-') {
            break;
        }
    }
    return all;
}

// Sends one SMTP command and returns its whole reply, continuation lines included.
QByteArray smtp(QAbstractSocket& s, const QByteArray& line) {
    s.write(line + "\r\n");
    return smtpReply(s);
}

// Replaces the CA list of the default configuration with the harness's own certificate. The
// handshake then verifies the server's certificate chain against that certificate.
void trust(QSslSocket& s, const TestServers& servers) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslCertificate::fromData(servers.certificatePem()));
    s.setSslConfiguration(config);
}

// The subjects "number 1..3" let the tests check message order. The seconds of the Date header
// follow i, so message 1 is dated 12:00:01 +0200, which is 10:00:01 UTC.
QList<QByteArray> threeMessages() {
    QList<QByteArray> messages;
    for (int i = 1; i <= 3; ++i) {
        messages.append(
            QByteArray("From: a@example.org\r\nTo: ann@example.org\r\nSubject: number ") +
            QByteArray::number(i) + "\r\nDate: Sat, 01 May 2004 12:00:0" + QByteArray::number(i) +
            " +0200\r\n\r\nBody " + QByteArray::number(i) + "\r\n");
    }
    return messages;
}

// Logs in on the loopback address and returns true only if the greeting, USER and PASS all answer
// +OK. The || chain short-circuits, so PASS is never sent after a failed USER.
bool pop3Login(int port, const QByteArray& user, const QByteArray& password,
               QByteArray* stat = nullptr, QByteArray* greeting = nullptr) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // The greeting is read only after a successful connect; otherwise it stays empty and the login
    // fails at the +OK check.
    const QByteArray hello = s.waitForConnected(kIoMs) ? readLine(s) : QByteArray();
    if (greeting != nullptr) {
        *greeting = hello;
    }
    if (!hello.startsWith("+OK") || !command(s, "USER " + user, "").startsWith("+OK") ||
        !command(s, "PASS " + password, "").startsWith("+OK")) {
        return false;
    }
    // STAT is sent only after a successful login, so `stat` is left untouched on failure.
    if (stat != nullptr) {
        *stat = command(s, "STAT", "");
    }
    // QUIT ends the session, so the server closes the mailbox before the caller inspects it.
    command(s, "QUIT", "");
    return true;
}

} // namespace

TEST(TestServers, DovecotServesSeededMailOverPop3AndImap) {
    TestServers servers;
    servers.startDovecot();
    servers.addUser(QStringLiteral("ann"), QStringLiteral("secret"));
    // Seeding writes straight into the server's store; messageCount then reads back what the
    // server holds, without going through a client.
    servers.seed(QStringLiteral("ann"), threeMessages());
    EXPECT_EQ(servers.messageCount(QStringLiteral("ann")), 3);

    QByteArray stat;
    QByteArray greeting;
    ASSERT_TRUE(pop3Login(servers.pop3Port(), "ann", "secret", &stat, &greeting));
    // A STAT reply is "+OK <count> <size>", so the trailing space pins the count to exactly 3.
    EXPECT_TRUE(stat.startsWith("+OK 3 ")) << stat.constData();
    // A greeting with an angle-bracketed timestamp is what lets a client use APOP.
    EXPECT_TRUE(greeting.contains('<')) << "no APOP timestamp: " << greeting.constData();
    EXPECT_FALSE(pop3Login(servers.pop3Port(), "ann", "wrong"));

    // IMAP over implicit TLS, checking the certificate against localhost.
    QSslSocket s;
    // The configuration must be in place before connectToHostEncrypted starts the handshake.
    trust(s, servers);
    s.connectToHostEncrypted(QStringLiteral("localhost"), quint16(servers.imapsPort()));
    ASSERT_TRUE(s.waitForEncrypted(kIoMs)) << s.errorString().toStdString();
    EXPECT_TRUE(readLine(s).startsWith("* OK"));
    // Ending on the tag "a1 " gathers the untagged lines and stops at the tagged completion line.
    EXPECT_TRUE(command(s, "a1 LOGIN ann secret", "a1 ").contains("a1 OK"));
    const QByteArray select = command(s, "a2 SELECT INBOX", "a2 ");
    EXPECT_TRUE(select.contains("* 3 EXISTS")) << select.constData();
    // BODY.PEEK leaves \Seen unset, so the only flag found later comes from the STORE below.
    const QByteArray fetch = command(s, "a3 FETCH 1:3 (BODY.PEEK[HEADER.FIELDS (SUBJECT)])", "a3 ");
    // Comparing positions checks that messages come back in seeded order.
    EXPECT_LT(fetch.indexOf("number 1"), fetch.indexOf("number 2"));
    EXPECT_LT(fetch.indexOf("number 2"), fetch.indexOf("number 3"));
    EXPECT_TRUE(command(s, "a4 STORE 2 +FLAGS (\\Seen)", "a4 ").contains("a4 OK"));
    command(s, "a5 LOGOUT", "a5 ");

    // One flag list per message, in message order, read from the server's store after LOGOUT.
    const QList<QStringList> flags = servers.flags(QStringLiteral("ann"));
    ASSERT_EQ(flags.size(), 3);
    EXPECT_EQ(flags[0], QStringList());
    EXPECT_EQ(flags[1], QStringList{QStringLiteral("\\Seen")});
    EXPECT_EQ(flags[2], QStringList());

    // A later seed goes after the first.
    servers.seed(QStringLiteral("ann"), {"Subject: four\r\n\r\nfour\r\n"});
    EXPECT_EQ(servers.messageCount(QStringLiteral("ann")), 4);
    // Message 2 keeps its \Seen flag after the append, so a later seed adds after the existing
    // mail instead of rewriting it.
    EXPECT_EQ(servers.flags(QStringLiteral("ann")).value(1), QStringList{QStringLiteral("\\Seen")});
}

TEST(TestServers, SmtpRecordsEnvelopeDataTlsAndLogin) {
    TestServers servers;
    servers.startSmtp();
    servers.addSmtpUser(QStringLiteral("sam"), QStringLiteral("pass"));

    QTcpSocket plain;
    plain.connectToHost(QStringLiteral("127.0.0.1"), quint16(servers.smtpPort()));
    ASSERT_TRUE(plain.waitForConnected(kIoMs));
    // The greeting is the first reply and must be read before EHLO, or the replies would be off by
    // one.
    EXPECT_TRUE(smtpReply(plain).startsWith("220"));
    const QByteArray ehlo = smtp(plain, "EHLO client.example");
    EXPECT_TRUE(ehlo.contains("STARTTLS")) << ehlo.constData();
    EXPECT_TRUE(ehlo.contains("CRAM-MD5")) << ehlo.constData();
    // AUTH PLAIN is an empty authorisation id, the user and the password, each separated by NUL.
    // The explicit length (8 here, 9 below) is needed because the char* constructor would stop at
    // the first NUL.
    EXPECT_TRUE(
        smtp(plain, "AUTH PLAIN " + QByteArray("\0sam\0bad", 8).toBase64()).startsWith("535"));
    EXPECT_TRUE(
        smtp(plain, "AUTH PLAIN " + QByteArray("\0sam\0pass", 9).toBase64()).startsWith("235"));
    EXPECT_TRUE(smtp(plain, "MAIL FROM:<sam@example.org>").startsWith("250"));
    EXPECT_TRUE(smtp(plain, "RCPT TO:<ann@example.org>").startsWith("250"));
    EXPECT_TRUE(smtp(plain, "RCPT TO:<bob@example.org>").startsWith("250"));
    EXPECT_TRUE(smtp(plain, "DATA").startsWith("354"));
    // smtp() adds the final CRLF, which turns the trailing "." into the end-of-data line. The
    // dot-stuffed "..dot" must be stored as ".dot", as checked below.
    EXPECT_TRUE(smtp(plain, "Subject: hi\r\n\r\n..dot\r\nend\r\n.").startsWith("250"));
    smtp(plain, "QUIT");

    // Implicit TLS with CRAM-MD5 (RFC 2195).
    QSslSocket tls;
    trust(tls, servers);
    tls.connectToHostEncrypted(QStringLiteral("localhost"), quint16(servers.smtpsPort()));
    ASSERT_TRUE(tls.waitForEncrypted(kIoMs)) << tls.errorString().toStdString();
    EXPECT_TRUE(smtpReply(tls).startsWith("220"));
    smtp(tls, "EHLO client.example");
    // The 334 reply carries the base64 challenge after the four-byte "334 " prefix.
    const QByteArray challenge = smtp(tls, "AUTH CRAM-MD5");
    ASSERT_TRUE(challenge.startsWith("334 ")) << challenge.constData();
    // CRAM-MD5 answers with the HMAC-MD5 of the decoded challenge, keyed with the password. The
    // client sends "user hexdigest" in base64.
    const QByteArray digest = QMessageAuthenticationCode::hash(
        QByteArray::fromBase64(challenge.mid(4).trimmed()), "pass", QCryptographicHash::Md5);
    EXPECT_TRUE(smtp(tls, ("sam " + digest.toHex()).toBase64()).startsWith("235"));
    // The empty reverse-path is recorded as an empty string, as checked below.
    EXPECT_TRUE(smtp(tls, "MAIL FROM:<>").startsWith("250"));
    EXPECT_TRUE(smtp(tls, "RCPT TO:<ann@example.org>").startsWith("250"));
    EXPECT_TRUE(smtp(tls, "DATA").startsWith("354"));
    // The raw 8-bit byte must reach the store unchanged.
    EXPECT_TRUE(smtp(tls, "Subject: two\r\n\r\n\xe9\r\n.").startsWith("250"));
    smtp(tls, "QUIT");

    // Received mail is listed in delivery order: the plain session first, then the TLS one.
    const QList<qm::test::ReceivedMail> got = servers.smtpReceived();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].mailFrom, QStringLiteral("sam@example.org"));
    EXPECT_EQ(got[0].rcptTo,
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bob@example.org")}));
    EXPECT_EQ(got[0].data, QByteArray("Subject: hi\r\n\r\n.dot\r\nend\r\n"));
    EXPECT_FALSE(got[0].tls);
    EXPECT_EQ(got[0].authUser, QStringLiteral("sam"));
    EXPECT_EQ(got[0].authMechanism, QStringLiteral("PLAIN"));
    EXPECT_EQ(got[1].mailFrom, QString());
    EXPECT_EQ(got[1].data, QByteArray("Subject: two\r\n\r\n\xe9\r\n"));
    EXPECT_TRUE(got[1].tls);
    EXPECT_EQ(got[1].authMechanism, QStringLiteral("CRAM-MD5"));
}

namespace {

// `status` stays 0 when the reply has no HTTP status, such as when the connection fails, because
// toInt of an invalid variant is 0.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// Sends any verb (PROPFIND and MOVE included) with Basic authorisation built from "user:password".
// It blocks in a local event loop until the reply finishes or the transfer timeout ends it.
HttpReply http(QNetworkAccessManager& net, const QByteArray& verb, const QString& url,
               const QByteArray& login,
               const QList<std::pair<QByteArray, QByteArray>>& headers = {},
               const QByteArray& body = {}) {
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kIoMs);
    request.setRawHeader("Authorization", "Basic " + login.toBase64());
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply = net.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, `finished` was emitted before the connect. exec() would
    // then wait forever.
    if (!reply->isFinished()) {
        loop.exec();
    }
    HttpReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply->readAll()};
    // The manager keeps ownership, so the reply is handed back for deferred deletion rather than
    // deleted while signals may still be queued.
    reply->deleteLater();
    return result;
}

// Returns the text between the first `open` and the next `close` after it. For "<a>x</a>" with
// "<a>" and "</a>", from is 0 and to is 4, giving mid(3, 1) = "x". It returns empty if either tag
// is missing.
QString between(const QByteArray& xml, const QByteArray& open, const QByteArray& close) {
    const qsizetype from = xml.indexOf(open);
    const qsizetype to = xml.indexOf(close, from);
    return from < 0 || to < 0
               ? QString()
               : QString::fromUtf8(xml.mid(from + open.size(), to - from - open.size()));
}

} // namespace

TEST(TestServers, HttpMailListsFetchesMovesAndSends) {
    TestServers servers;
    // Here the user exists before the server starts, unlike the other tests.
    servers.addHttpMailUser(QStringLiteral("hal"), QStringLiteral("pw"));
    servers.startHttpMail();
    servers.seedHttpMail(QStringLiteral("hal"), threeMessages().mid(0, 2));

    QNetworkAccessManager net;
    const QByteArray propfind = "PROPFIND";
    // A wrong password must be refused with 401 before any folder is shown.
    EXPECT_EQ(http(net, propfind, servers.httpMailUrl(), "hal:nope").status, 401);
    // Depth 0 asks only for the root's own properties; 207 is Multi-Status.
    const HttpReply root = http(net, propfind, servers.httpMailUrl(), "hal:pw", {{"Depth", "0"}});
    ASSERT_EQ(root.status, 207) << root.body.constData();
    // The folder URLs come from the root reply, not built by hand, so later requests use whatever
    // addresses the server hands out.
    const QString inbox = between(root.body, "<hm:inbox>", "</hm:inbox>");
    const QString deleted = between(root.body, "<hm:deleteditems>", "</hm:deleteditems>");
    const QString sendmsg = between(root.body, "<hm:sendmsg>", "</hm:sendmsg>");
    ASSERT_TRUE(inbox.startsWith(QStringLiteral("http://127.0.0.1:"))) << root.body.constData();

    const HttpReply list = http(net, propfind, inbox, "hal:pw", {{"Depth", "1"}});
    ASSERT_EQ(list.status, 207);
    // Depth 1 lists one response per message; only two of the three messages were seeded.
    EXPECT_EQ(list.body.count("<D:response>"), 2);
    EXPECT_TRUE(list.body.contains("<hm:subject>number 2</hm:subject>")) << list.body.constData();
    // The +0200 Date of message 1 is reported in UTC: 12:00:01 becomes 10:00:01Z.
    EXPECT_TRUE(list.body.contains("<hm:date>2004-05-01T10:00:01Z</hm:date>"));
    EXPECT_TRUE(list.body.contains("<hm:read>0</hm:read>"));
    // The first href in the listing is the first seeded message, which the GET below compares
    // against.
    const QString first = between(list.body, "<D:href>", "</D:href>");

    const HttpReply get = http(net, "GET", first, "hal:pw", {{"Accept", "message/rfc822"}});
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, threeMessages()[0]);
    // MOVE takes the target folder from the Destination header; 201 means the message was created
    // there.
    EXPECT_EQ(http(net, "MOVE", first, "hal:pw", {{"Destination", deleted.toUtf8()}}).status, 201);

    // The posted body holds envelope lines, a blank line and then the message. The sent folder
    // keeps all of it, envelope included, as checked below.
    const QByteArray posted = "MAIL FROM:<hal@example.org>\r\nRCPT TO:<ann@example.org>\r\n\r\n"
                              "Subject: out\r\n\r\nsent\r\n";
    EXPECT_EQ(
        http(net, "POST", sendmsg, "hal:pw", {{"Content-Type", "message/rfc822"}}, posted).status,
        201);

    // After the move, only the second seeded message is left in the inbox.
    EXPECT_EQ(servers.httpMailInbox(QStringLiteral("hal")), QList<QByteArray>{threeMessages()[1]});
    EXPECT_EQ(servers.httpMailDeleted(QStringLiteral("hal")),
              QList<QByteArray>{threeMessages()[0]});
    EXPECT_EQ(servers.httpMailSent(QStringLiteral("hal")), QList<QByteArray>{posted});
}

TEST(TestServers, TwoInstancesRunSideBySide) {
    TestServers one;
    TestServers two;
    one.startDovecot();
    two.startDovecot();
    one.addUser(QStringLiteral("ann"), QStringLiteral("one"));
    two.addUser(QStringLiteral("ann"), QStringLiteral("two"));
    // Each instance needs its own folder and ports, or the two Dovecot servers would collide.
    EXPECT_NE(one.folder(), two.folder());
    EXPECT_NE(one.pop3Port(), two.pop3Port());
    EXPECT_TRUE(pop3Login(one.pop3Port(), "ann", "one"));
    EXPECT_TRUE(pop3Login(two.pop3Port(), "ann", "two"));
    // Instance two holds only its own password, so one instance's users never leak into the other.
    EXPECT_FALSE(pop3Login(two.pop3Port(), "ann", "one"));
}

// Users added while dovecot runs are seen at once, however fast they come.
TEST(TestServers, UsersAddedAfterStartCanBeSeeded) {
    qm::test::TestServers servers;
    servers.startDovecot();
    // Each user is seeded right after being added, with no wait between them.
    for (int i = 0; i < 5; ++i) {
        const QString user = QStringLiteral("user%1").arg(i);
        servers.addUser(user, QStringLiteral("pw"));
        servers.seed(user, {QByteArray("Subject: x\r\n\r\nbody\r\n")});
        EXPECT_EQ(servers.messageCount(user), 1);
    }
}
