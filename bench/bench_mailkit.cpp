// Downloads 5,000 messages (median 5 KB) from a local dovecot through the
// POP3 and the IMAP4 client, one connection each, keeping them on the
// server, and fetchmail fetching the same messages over the same protocol
// into a batch file, for comparison.

#include "BenchSupport.h"
#include "PeerFetchers.h"

#include "harness/TestServers.h"
#include "mailkit/Imap4Client.h"
#include "mailkit/Pop3Client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

// Builds n messages with CRLF line ends from a fixed seed, so every run sends the same data: every
// 10th aims at 20,000 bytes, the others at 1,000 to 8,999. Body lines are 70 letters plus CRLF, 72
// bytes, and the loop stops only once the target is reached, so a message can overshoot by up to
// 71 bytes. totalBytes receives the sum of the final sizes.
QList<QByteArray> messages(int n, qint64* totalBytes) {
    QList<QByteArray> out;
    QRandomGenerator rng(9);
    *totalBytes = 0;
    for (int i = 0; i < n; ++i) {
        const int size = i % 10 == 0 ? 20000 : 1000 + static_cast<int>(rng.bounded(8000));
        QByteArray m = "From: Sender " + QByteArray::number(i) + " <s" + QByteArray::number(i) +
                       "@example.org>\r\nTo: ann@example.com\r\nSubject: message " +
                       QByteArray::number(i) + "\r\nMessage-ID: <" + QByteArray::number(i) +
                       "@bench>\r\n\r\n";
        while (m.size() < size) {
            m += QByteArray(70, static_cast<char>('a' + (m.size() / 72) % 26)) + "\r\n";
        }
        *totalBytes += m.size();
        out << m;
    }
    return out;
}

// The user name and password match what main registers with addUser.
MailSettings settings(int port) {
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.userName = QStringLiteral("ann");
    s.password = QStringLiteral("secret");
    return s;
}

// Rates divide by s; n is whatever message count the caller passes, not a count measured here.
void report(const char* what, int n, qint64 bytes, double s) {
    std::printf("%-34s %6.2f s  %7.0f messages/s  %6.1f MB/s\n", what, s, n / s, bytes / 1e6 / s);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Defaults to 5,000 messages; atoi turns a non-numeric argument into 0.
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    test::TestServers servers;
    servers.startDovecot();
    servers.addUser(QStringLiteral("ann"), QStringLiteral("secret"));
    qint64 total = 0;
    servers.seed(QStringLiteral("ann"), messages(n, &total));
    std::printf("%d messages, %.1f MB on the server\n", n, total / 1e6);

    {
        QElapsedTimer t;
        t.start();
        Pop3Client pop3;
        pop3.open(settings(servers.pop3Port()));
        // The timer started before the connection, so connecting, the uid list and the count are
        // all part of the POP3 figure.
        const QList<Pop3Uid> uids = pop3.uidList();
        const int count = pop3.count();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            bytes += pop3.retrieve(i).size();
        }
        pop3.close();
        // A count that differs from n is printed, but the timing is still reported with the count
        // actually seen.
        if (uids.size() != n || count != n) {
            std::printf("POP3 saw %d messages\n", count);
        }
        report("Pop3Client (UIDL + RETR each)", count, bytes, seconds(t));
    }
    {
        QElapsedTimer t;
        t.start();
        Imap4Client imap;
        imap.open(settings(servers.imapPort()));
        const int count = imap.selectInbox();
        qint64 bytes = 0;
        for (int i = 0; i < count; ++i) {
            // The uid is asked for each message inside the timed loop, so the IMAP figure carries
            // the same per-message uid work as the POP3 run's uid list.
            imap.uid(i);
            bytes += imap.retrieve(i).size();
        }
        imap.close();
        report("Imap4Client (UIDs + BODY.PEEK each)", count, bytes, seconds(t));
    }
    const QString folder = servers.folder();
    const QString user = QStringLiteral("ann");
    const QString password = QStringLiteral("secret");
    qint64 bytes = 0;
    // Each peer tool runs against the same server folder and writes its byte total into bytes; its
    // rate is reported against n, since only the bytes come back.
    double s = mpop(folder, servers.pop3Port(), user, password, &bytes);
    report("mpop POP3, into an mbox", n, bytes, s);
    s = fetchmail(folder, QStringLiteral("POP3"), servers.pop3Port(), user, password, &bytes);
    report("fetchmail POP3, into a batch file", n, bytes, s);
    s = mbsync(folder, servers.imapPort(), user, password, &bytes);
    report("mbsync IMAP, into a maildir", n, bytes, s);
    s = fetchmail(folder, QStringLiteral("IMAP"), servers.imapPort(), user, password, &bytes);
    report("fetchmail IMAP, into a batch file", n, bytes, s);
    return 0;
}
