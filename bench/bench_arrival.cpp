// The whole arrival path — retrieve, classify, store in the mail file and
// the index, run the filters — for 5,000 new messages of a realistic mix
// from the local dovecot over POP3 and over IMAP, next to Debian's fetchers
// fetching the same messages. Then a check that finds nothing new with
// 10,000 messages left on the server and 100,000 records in the index.

#include "BenchSupport.h"
#include "PeerFetchers.h"

#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/Imap4Client.h"
#include "mailkit/Pop3Client.h"
#include "receive/Retrieval.h"
#include "store/Permissions.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

// Appends 72-byte lines (70 copies of `c` plus CRLF) until `size` is reached, so the result is
// rounded up to a whole line: size 1000 gives 14 lines, 1008 bytes, and size 0 gives nothing.
QByteArray body(int size, char c) {
    QByteArray b;
    while (b.size() < size) {
        b += QByteArray(70, c) + "\r\n";
    }
    return b;
}

// Plain text, text with an HTML alternative, a message with an attachment,
// mailing-list mail and the odd bounce; known and unknown senders.
QList<QByteArray> mix(int n, qint64* total) {
    QList<QByteArray> out;
    // A fixed seed makes the mix the same on every run. mix(10000) below therefore starts with the
    // same messages as mix(5000).
    QRandomGenerator rng(11);
    *total = 0;
    for (int i = 0; i < n; ++i) {
        // Every tenth message gets a 20,000-byte body. The rest draw 1000 to 8999 bytes, since
        // bounded(8000) returns 0 to 7999.
        const int size = i % 10 == 0 ? 20000 : 1000 + static_cast<int>(rng.bounded(8000));
        // One in three comes from one of 50 senders at known.example, the domain Profile grants a
        // permission for. All others have a sender unique to the message.
        const QByteArray sender = i % 3 == 0
                                      ? "friend" + QByteArray::number(i % 50) + "@known.example"
                                      : "stranger" + QByteArray::number(i) + "@else.example";
        QByteArray head = "From: Sender " + QByteArray::number(i) + " <" + sender +
                          ">\r\nTo: ann@example.com\r\nSubject: message " + QByteArray::number(i) +
                          "\r\nDate: Mon, 2 Dec 2024 10:00:00 +0100\r\nMessage-ID: <" +
                          QByteArray::number(i) + "@bench>\r\nMIME-Version: 1.0\r\n";
        QByteArray m;
        // i % 5 picks the kind: 0 plain text, 1 alternative parts of half the size each, 2 an
        // attachment, 3 list mail, 4 plain text or a bounce.
        switch (i % 5) {
        case 0:
            m = head + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body(size, 'a');
            break;
        case 1:
            m = head +
                "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n"
                "Content-Type: text/plain\r\n\r\n" +
                body(size / 2, 'b') + "--b\r\nContent-Type: text/html\r\n\r\n<p>" +
                body(size / 2, 'c') + "</p>\r\n--b--\r\n";
            break;
        case 2:
            m = head +
                "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                "Content-Type: text/plain\r\n\r\nsee attached\r\n--m\r\n"
                "Content-Type: application/octet-stream; name=data.bin\r\n"
                "Content-Disposition: attachment; filename=data.bin\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
                body(size, 'Q') + "--m--\r\n";
            break;
        case 3:
            m = head +
                "List-Id: <bench.lists.example>\r\nPrecedence: list\r\n"
                "Content-Type: text/plain\r\n\r\n" +
                body(size, 'l');
            break;
        default:
            // i % 50 == 4 always falls in the i % 5 == 4 case, so one message in 50 is a bounce,
            // and it has no Date or Message-ID.
            m = i % 50 == 4 ? "From: MAILER-DAEMON@mx.example\r\nTo: ann@example.com\r\n"
                              "Subject: Undelivered Mail Returned to Sender\r\n\r\n" +
                                  body(size, 'd')
                            : head + "Content-Type: text/plain\r\n\r\n" + body(size, 'e');
        }
        *total += m.size();
        out << m;
    }
    return out;
}

// Each Profile has its own temporary folder and engine. Members are destroyed in reverse order, so
// the engine is gone before the folder is removed.
struct Profile {
    QTemporaryDir dir;
    test::ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;

    Profile(const QString& serverType, int port) {
        engine = std::make_unique<Engine>(test::profileFoldersIn(dir.path()), prompts);
        engine->LoadMailbox();
        TAccount& a = engine->profile.Accounts.append();
        a.Account = QStringLiteral("Bench");
        a.Address = QStringLiteral("ann@example.com");
        a.ServerType = serverType;
        a.Server = QStringLiteral("127.0.0.1");
        a.Port = port;
        a.UserName = QStringLiteral("ann");
        a.Password = ScramblePassword(QStringLiteral("secret"));
        a.Remember = true;
        a.Active = true;
        // Leaving the messages on the server means the IMAP run and the outside fetchers that
        // follow find the same n messages the POP3 run took.
        a.LeaveOnServer = true;
        AddPermission(engine->permissions, ptDomain, QStringLiteral("known.example"));
        engine->MailboxBusy = true; // as inside a check
    }
};

// Times one retrieval of account 0 into a fresh profile. The rates use the seeded `n` and `bytes`,
// not what was stored, so the stored count is printed beside them: 5000 messages in 2.5 s show as
// 2000 messages/s.
void arrival(const char* what, const QString& type, int port, int n, qint64 bytes) {
    Profile p(type, port);
    QElapsedTimer t;
    t.start();
    if (type == QStringLiteral("POP3")) {
        RetrievePop3(*p.engine, 0);
    } else {
        RetrieveImap4(*p.engine, 0);
    }
    const double s = seconds(t);
    std::printf("%-40s %6.2f s  %7.0f messages/s  %6.1f MB/s  (%lld stored)\n", what, s, n / s,
                bytes / 1e6 / s, static_cast<long long>(p.engine->mailbox.MailItems.size()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A first argument that is not a number gives 0 messages.
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    test::TestServers servers;
    servers.startDovecot();
    servers.addUser(QStringLiteral("ann"), QStringLiteral("secret"));
    qint64 total = 0;
    servers.seed(QStringLiteral("ann"), mix(n, &total));
    std::printf("%d new messages, %.1f MB, on the local dovecot\n", n, total / 1e6);

    // A second argument "POP3" or "IMAP4" runs only that arrival path (for
    // profiling).
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    // POP3 runs before IMAP4. Each gets its own empty profile, so the second does not see the
    // first's mail.
    if (only.isEmpty() || only == QStringLiteral("POP3")) {
        arrival("Quillmar arrival path, POP3", QStringLiteral("POP3"), servers.pop3Port(), n,
                total);
    }
    if (only.isEmpty() || only == QStringLiteral("IMAP4")) {
        arrival("Quillmar arrival path, IMAP4", QStringLiteral("IMAP4"), servers.imapPort(), n,
                total);
    }
    if (!only.isEmpty()) {
        return 0;
    }

    const QString folder = servers.folder();
    const QString user = QStringLiteral("ann");
    const QString password = QStringLiteral("secret");
    qint64 bytes = 0;
    // The fetcher call in each argument runs before the lambda body, so `bytes` already holds that
    // fetcher's output size when the rate is printed.
    auto peer = [&](const char* what, double s) {
        std::printf("%-40s %6.2f s  %7.0f messages/s  %6.1f MB/s\n", what, s, n / s,
                    bytes / 1e6 / s);
    };
    peer("mpop POP3, into an mbox", mpop(folder, servers.pop3Port(), user, password, &bytes));
    peer("fetchmail POP3, into a batch file",
         fetchmail(folder, QStringLiteral("POP3"), servers.pop3Port(), user, password, &bytes));
    peer("mbsync IMAP, into a maildir", mbsync(folder, servers.imapPort(), user, password, &bytes));
    peer("fetchmail IMAP, into a batch file",
         fetchmail(folder, QStringLiteral("IMAP"), servers.imapPort(), user, password, &bytes));

    // Nothing new: 10,000 messages kept on the server, all known, and an
    // index of 100,000 records.
    servers.addUser(QStringLiteral("kept"), QStringLiteral("secret"));
    qint64 keptBytes = 0;
    servers.seed(QStringLiteral("kept"), mix(10000, &keptBytes));
    for (const char* type : {"POP3", "IMAP4"}) {
        const QString serverType = QString::fromLatin1(type);
        const int port =
            serverType == QStringLiteral("POP3") ? servers.pop3Port() : servers.imapPort();
        // UserName is switched to "kept" after construction, so this profile reads the
        // 10,000-message mailbox.
        Profile p(serverType, port);
        p.engine->profile.Accounts[0].UserName = QStringLiteral("kept");
        // The first retrieval stores all kept messages, so the timed one below finds nothing new.
        serverType == QStringLiteral("POP3") ? RetrievePop3(*p.engine, 0)
                                             : RetrieveImap4(*p.engine, 0);
        // Pads the index with records up to 100,000, each with its own F2 value. An index already
        // that large gets none.
        for (int i = p.engine->mailbox.MailItems.size(); i < 100000; ++i) {
            TMailMessageItem r;
            r.F0 = keys::Inbox;
            r.F2 = QStringLiteral("old-%1").arg(i);
            p.engine->mailbox.addMessage(r);
        }
        QElapsedTimer t;
        t.start();
        serverType == QStringLiteral("POP3") ? RetrievePop3(*p.engine, 0)
                                             : RetrieveImap4(*p.engine, 0);
        const double check = seconds(t);
        // The server's own part: logging in and listing the same messages.
        MailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.userName = QStringLiteral("kept");
        s.password = QStringLiteral("secret");
        t.restart();
        if (serverType == QStringLiteral("POP3")) {
            Pop3Client c;
            c.open(s);
            c.uidList();
            c.count();
            c.close();
        } else {
            Imap4Client c;
            c.open(s);
            const int count = c.selectInbox();
            // uid(0) is asked only when the mailbox holds at least one message.
            if (count > 0) {
                c.uid(0);
            }
            c.close();
        }
        const double server = seconds(t);
        std::printf("check finding nothing new over %-5s (10,000 on the server, %lld records): "
                    "%.3f s, of which the server's listing %.3f s: %.3f s beyond it\n",
                    type, static_cast<long long>(p.engine->mailbox.MailItems.size()), check, server,
                    check - server);
    }
    return 0;
}
