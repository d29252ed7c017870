// The POP3, IMAP4 and HTTPMail retrievals against the harness's servers:
// where each message is stored and how, what stays on the server, the
// messages the junk engine takes, the size limit, errors and the password
// prompt.
#include "receive/Retrieval.h"

#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailbox/Screener.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/FakeImapServer.h"
#include "mailkit/FakeLineServer.h"
#include "mailkit/MailMessage.h"
#include "mailkit/Pop3Client.h"
#include "permissions/Verification.h"
#include "platform/Worker.h"
#include "store/FilterSet.h"
#include "store/MailFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::FakeAnswer;
using qm::test::FakeImapServer;
using qm::test::FakeServer;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// Calls the per-account retrievals RetrievePop3, RetrieveImap4 and RetrieveHttpMail directly,
// outside the check cycle. They run against the harness's POP3/IMAP and HTTPMail servers, started
// once per suite, and against fake servers a test builds for itself. SetUp gives every test a
// fresh Engine on a temporary profile, one account named Home that usePop3, useImap or useHttpMail
// point at a server, and one accepted address, so kKnown is filed as wanted mail and kUnknown as a
// stranger's. Expectations read the records, the entries in the mail file, the index saved on
// disk, the permissions, the status texts and rows the view got, and what each server still holds
// or was told to delete. ScriptedPop3 lets a test give each session its own maildrop and break
// single RETR answers, to try reconnection, renumbering and broken transfers.
const QString kPassword = QStringLiteral("s3cret-Pass");

// Builds a message source whose Message-ID is the hex of its subject, so each subject gives its
// own predictable id, and whose Date header is fixed. The default body has a line that begins with
// two dots, so every exact-storage check also covers the dot-stuffing of the transfer and its
// removal.
QByteArray message(const QByteArray& from, const QByteArray& subject,
                   const QByteArray& to = "Pat Doe <pat@home.example>",
                   const QByteArray& body = "Hello Pat.\r\n..dot line\r\n") {
    return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nMessage-ID: <" +
           subject.toHex() +
           "@test.example>\r\n"
           "Date: Sat, 12 Dec 2026 10:00:00 +0000\r\n\r\n" +
           body;
}

// From an address with no permission, so the message is held as a stranger's.
const QByteArray kUnknown = message("Bob <bob@example.org>", "from bob");
// From the address SetUp accepts. Both From and To carry quoted display names, and the To name
// contains a comma, which the F7 and F8 expectations below depend on.
const QByteArray kKnown = message("\"Alice A.\" <alice@friends.example>", "from alice",
                                  "\"Doe, Pat\" <pat@home.example>");

// A message as read back from its mail-file entry: its lines and the three
// empty lines that end the entry.
QList<QByteArray> entryLines(const QByteArray& source) {
    return splitLines(source) + QList<QByteArray>{{}, {}, {}};
}

// Scripted answers, and something the test does to the profile while the
// engine waits for a password.
class MeddlingPrompts : public ScriptedPrompts {
public:
    // Runs before each scripted answer, so a test can change the profile while the Engine is
    // waiting on a prompt.
    std::function<void()> meddle;
    std::optional<QString> input(const InputRequest& request) override {
        if (meddle) {
            meddle();
        }
        return ScriptedPrompts::input(request);
    }
};

// A POP3 server of the test's making. Every session (counted by its USER
// command) sees the maildrop of its number, the last one staying; `retr`
// may answer RETR its own way; every DELE is noted as "session:uid".
class ScriptedPop3 {
public:
    // One message of a maildrop: the uid that UIDL reports and the raw source.
    struct Message {
        QByteArray uid;
        QByteArray source;
    };
    using Retr = std::function<std::optional<FakeAnswer>(int session, int number)>;

    // m_server is declared after the other members, so it is built last and its answer callback,
    // which reads them through `this`, never runs before they exist. It is also destroyed first.
    explicit ScriptedPop3(QList<QList<Message>> maildrops, Retr retr = {})
        : m_maildrops(std::move(maildrops)), m_retr(std::move(retr)),
          m_server("+OK ready\r\n", [this](const QByteArray& line) { return answer(line); }) {}

    int port() const { return m_server.port(); }
    // Counts USER commands, so a retrieval that reconnects shows up as a second session.
    int sessions() const { return m_session; }
    const QStringList& deletions() const { return m_deletions; }

private:
    // Session n sees maildrop n, clamped at both ends. Before any USER (session 0) it is the first
    // maildrop, and with two maildrops sessions 2, 3 and later all see the second.
    const QList<Message>& maildrop() const {
        return m_maildrops[qBound(0, m_session - 1, int(m_maildrops.size()) - 1)];
    }
    // The message of the number in `command` after its verb, or nullptr.
    const Message* numbered(const QByteArray& command, int* number) const {
        *number = command.split(' ').value(1).toInt();
        // The number is the command's second word. A missing or unreadable one reads as 0, which
        // is out of range like any number above the maildrop size, so the command falls through to
        // -ERR.
        return *number >= 1 && *number <= maildrop().size() ? &maildrop()[*number - 1] : nullptr;
    }

    // Lines that start with "." get another one (RFC 1939 section 3).
    static QByteArray stuffed(const QByteArray& source) {
        // The first line has no CRLF before it, so a leading dot there is doubled separately.
        // Every CRLF followed by a dot gets one more dot, so a body line "..dot line" goes out as
        // "...dot line".
        QByteArray out = source.startsWith('.') ? "." + source : source;
        return out.replace("\r\n.", "\r\n..");
    }

    FakeAnswer answer(const QByteArray& line) {
        const QByteArray command = line.trimmed();
        const QByteArray verb = command.split(' ').value(0).toUpper();
        int number = 0;
        // Offers USER, UIDL and TOP only, with no STLS and no SASL, so the client logs in with
        // USER and PASS.
        if (verb == "CAPA") {
            return {"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n"};
        }
        if (verb == "USER") {
            // Each USER starts a new session and so selects the next maildrop.
            ++m_session;
            return {"+OK\r\n"};
        }
        if (verb == "PASS" || verb == "NOOP") {
            return {"+OK\r\n"};
        }
        if (verb == "STAT") {
            // The total size is fixed at 1000, whatever the maildrop holds.
            return {"+OK " + QByteArray::number(maildrop().size()) + " 1000\r\n"};
        }
        if (verb == "UIDL") {
            QByteArray out = "+OK\r\n";
            // Lists the uids as given, so two messages can share one.
            for (int i = 0; i < maildrop().size(); ++i) {
                out += QByteArray::number(i + 1) + ' ' + maildrop()[i].uid + "\r\n";
            }
            return {out + ".\r\n"};
        }
        if (verb == "LIST" && numbered(command, &number)) {
            // Every message is listed at 500 octets, whatever its real size.
            return {"+OK " + QByteArray::number(number) + " 500\r\n"};
        }
        if (verb == "RETR" && numbered(command, &number)) {
            if (m_retr) {
                // The hook answers first; when it returns nullopt, the normal dot-stuffed reply is
                // sent.
                if (const std::optional<FakeAnswer> special = m_retr(m_session, number)) {
                    return *special;
                }
            }
            return {"+OK\r\n" + stuffed(maildrop()[number - 1].source) + ".\r\n"};
        }
        if (verb == "TOP" && numbered(command, &number)) {
            const QByteArray& source = maildrop()[number - 1].source;
            // Gives the header block up to and including the empty line, whatever line count was
            // asked for.
            return {"+OK\r\n" + stuffed(source.left(source.indexOf("\r\n\r\n") + 4)) + ".\r\n"};
        }
        if (verb == "DELE" && numbered(command, &number)) {
            // Notes the session and the uid rather than the message number, so a test can tell
            // which message was deleted even after the numbering has shifted.
            m_deletions << QStringLiteral("%1:%2").arg(m_session).arg(
                QString::fromLatin1(maildrop()[number - 1].uid));
            return {"+OK\r\n"};
        }
        if (verb == "QUIT") {
            // The true closes the connection after this answer.
            return {"+OK bye\r\n", true};
        }
        // Unknown commands and out-of-range numbers all get the same -ERR.
        return {"-ERR no such message\r\n"};
    }

    QList<QList<Message>> m_maildrops;
    Retr m_retr;
    int m_session = 0;
    QStringList m_deletions;
    FakeServer m_server;
};

// Keeps every status text and every row position the retrieval reports. It overrides only these
// two, so every other view call goes to NullMailView.
class RecordingView : public NullMailView {
public:
    QStringList status;
    QList<qsizetype> rows;
    void setStatusText(int, const QString& text) override { status << text; }
    void AddMessageRow(qsizetype p) override { rows << p; }
};

class Retrieval : public ::testing::Test {
protected:
    // One POP3/IMAP server and one HTTPMail server for the whole suite.
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startDovecot();
        servers->startHttpMail();
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }

    void SetUp() override {
        AcceptedCertificates::clear();
        static int n = 0;
        // A new user on both servers for each test (user1, user2 and so on), so every test starts
        // with empty mailboxes.
        user = QStringLiteral("user%1").arg(++n);
        servers->addUser(user, kPassword);
        servers->addHttpMailUser(user, kPassword);
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
        e->LoadMailbox();
        e->CurrentFolder = keys::Inbox;
        TAccount& a = e->profile.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Name = QStringLiteral("Pat Doe");
        a.Address = QStringLiteral("pat@home.example");
        a.Server = QStringLiteral("127.0.0.1");
        // A space on each side of the user name; every successful login below is expected in spite
        // of them.
        a.UserName = QLatin1Char(' ') + user + QLatin1Char(' ');
        a.Password = ScramblePassword(kPassword);
        // One accepted address, so kKnown is filed to the inbox and kUnknown is held.
        e->permissions.Items.append();
        e->permissions.Items[0].T1 = ptAddress;
        e->permissions.Items[0].D1 = QStringLiteral("alice@friends.example");
    }
    TAccount& account() { return e->profile.Accounts[0]; }
    void usePop3() {
        account().ServerType = QStringLiteral("POP3");
        account().Port = servers->pop3Port();
    }
    void useImap() {
        account().ServerType = QStringLiteral("IMAP4");
        account().Port = servers->imapPort();
    }
    void useHttpMail() {
        account().ServerType = QStringLiteral("HTTP");
        // For HTTPMail the server field holds the harness's URL and no port is set.
        account().Server = servers->httpMailUrl();
    }
    const TMailMessageItem& record(qsizetype i) const { return e->mailbox.MailItems[i]; }
    qsizetype records() const { return e->mailbox.MailItems.size(); }
    // Reads record i's entry back from the mail file at the place given by its F15 and F10.
    QList<QByteArray> stored(qsizetype i) const {
        return ReadMessage(e->mailFilePath(), record(i).F15, record(i).F10);
    }
    // Counts the permission items that are still ptPending.
    qsizetype pending() const {
        qsizetype n = 0;
        for (const TPermItem& item : e->permissions.Items) {
            n += item.T1 == ptPending ? 1 : 0;
        }
        return n;
    }
    bool failed() { return e->RetrievalFailed; }
    void errorInTheMiddle(bool imap);

    static TestServers* servers;
    QString user;
    TempFolder dir;
    MeddlingPrompts prompts;
    RecordingView view;
    // Declared last, so the Engine is destroyed before the view, prompts and folder it was given.
    std::unique_ptr<Engine> e;
};

TestServers* Retrieval::servers = nullptr;

// A plain POP3 retrieval. Each message is stored byte for byte, the stranger's is held and
// pending, and the accepted one goes to the inbox and is counted. The server is emptied only once
// the index is on disk.
TEST_F(Retrieval, Pop3StoresExactlyClassifiesAndEmptiesTheServerAfterSaving) {
    usePop3();
    servers->seed(user, {kUnknown, kKnown});
    // Retrieval adds to NewInboxCount, so it starts from 0 here.
    e->NewInboxCount = 0;
    RetrievePop3(*e, 0);

    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(record(0).F0, keys::Junk);
    EXPECT_TRUE(record(0).F1); // JunkMarkRead
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(stored(0), entryLines(kUnknown));
    EXPECT_EQ(record(0).F6, QStringLiteral("Home"));
    EXPECT_EQ(record(0).F7, QStringLiteral("Bob <bob@example.org>"));
    EXPECT_EQ(record(0).F9, QStringLiteral("from bob"));
    EXPECT_EQ(record(0).F3, -1);
    EXPECT_EQ(record(0).F18, 0);
    EXPECT_NE(record(0).F11, 0);
    EXPECT_FALSE(record(0).F2.isEmpty());

    EXPECT_EQ(record(1).F0, keys::Inbox);
    EXPECT_FALSE(record(1).F1);
    EXPECT_EQ(record(1).F7, QStringLiteral("Alice A. <alice@friends.example>"));
    // Each quote in the To text is doubled and the whole text is wrapped in quotes, so the
    // header's "Doe, Pat" part comes back with three quotes at the front.
    EXPECT_EQ(record(1).F8, QStringLiteral("\"\"\"Doe, Pat\"\" <pat@home.example>\""));
    EXPECT_EQ(stored(1), entryLines(kKnown));
    EXPECT_EQ(e->NewInboxCount, 1);
    // Only the inbox message, record 1, is added as a row, since the current folder is the inbox.
    EXPECT_EQ(view.rows, QList<qsizetype>{1});

    EXPECT_EQ(servers->messageCount(user), 0);
    // The index on disk already holds both records.
    TtwMailBox onDisk;
    // Reads the index file separately, to compare it field by field with the records in memory.
    LoadFromFile(onDisk, e->indexPath());
    ASSERT_EQ(onDisk.MailItems.size(), 2);
    EXPECT_EQ(onDisk.MailItems[0], record(0));
    EXPECT_EQ(onDisk.MailItems[1], record(1));
    // The profile's code exists from the first retrieval on.
    EXPECT_FALSE(e->permissions.Code.isEmpty());
}

// Left on the server, the message is seen again by the second retrieval and skipped as already
// stored.
TEST_F(Retrieval, Pop3LeaveOnServerStoresNothingTwice) {
    usePop3();
    account().LeaveOnServer = true;
    servers->seed(user, {kKnown});
    RetrievePop3(*e, 0);
    RetrievePop3(*e, 0);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(servers->messageCount(user), 1);
}

TEST_F(Retrieval, Pop3ReceiptRequestTakesTheProfileSetting) {
    usePop3();
    e->profile.ReturnReceipt = rrPrompt;
    // The first message gets a Disposition-Notification-To header, inserted just before the empty
    // line; the second has none. With ReturnReceipt at rrPrompt, F18 is expected to be 2 for the
    // first and 0 for the second.
    servers->seed(user,
                  {message("alice@friends.example", "receipt please", "pat@home.example", "x\r\n")
                       .replace("\r\n\r\n", "\r\nDisposition-Notification-To: "
                                            "alice@friends.example\r\n\r\n"),
                   kKnown});
    RetrievePop3(*e, 0);
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(record(0).F18, 2);
    EXPECT_EQ(record(1).F18, 0);
}

// A bounce is dropped without being stored, and a verification reply from the held sender releases
// his message without being stored itself.
TEST_F(Retrieval, Pop3DropsADiscardedBounceAndTakesAVerificationReply) {
    usePop3();
    servers->seed(user, {kUnknown});
    RetrievePop3(*e, 0);
    ASSERT_EQ(records(), 1);
    ASSERT_EQ(record(0).F0, keys::Junk);

    // His notice went out; he answers it.
    for (TPermItem& item : e->permissions.Items) {
        // Sets B1 on every pending item, the state the list is in once his notice has gone out.
        item.B1 = item.B1 || item.T1 == ptPending;
    }
    const QString code = VerificationCode(e->permissions.Code, QStringLiteral("bob@example.org"));
    // A bounce as it arrives: sent to the null reverse path.
    servers->seed(user, {"Return-Path: <>\r\n" +
                             message("Mail Delivery System <MAILER-DAEMON@mx.example.net>",
                                     "Undelivered", "ghost@elsewhere.example", "failed\r\n"),
                         message("Bob <bob@example.org>", "Re: from bob <" + code.toUtf8() + ">")});
    // The first new message starts with Return-Path <>, the null reverse path that marks it as a
    // bounce. The second quotes the held sender's code in its subject.
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 1); // neither is stored
    EXPECT_EQ(record(0).F0, keys::Inbox);
    // The pending entry is gone and the server is empty, so both new messages were taken off it.
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(servers->messageCount(user), 0);
}

// An answer to the user's own mail is never held, whoever sends it: the
// sender is accepted and what he had waiting comes out. An answer naming a
// Message-ID the user never sent is a stranger's mail like any other.
TEST_F(Retrieval, RepliesToSentMailAreNeverHeld) {
    usePop3();
    // Sent before the program kept a list of sent Message-IDs: still counts.
    TMailMessageItem sent;
    // Record 0 is this Sent record, so the three retrieved messages become records 1 to 3.
    sent.F0 = keys::Sent;
    sent.F2 = QStringLiteral("<0f3c9a7e41d2b8856a1e0c4d7b39f2a1.m2x@home.example>");
    e->mailbox.addMessage(sent);
    // Inserts extra header fields just before the empty line of a message() source.
    const auto answer = [](const QByteArray& from, const QByteArray& subject,
                           const QByteArray& fields) {
        return message(from, subject).replace("\r\n\r\n", "\r\n" + fields + "\r\n\r\n");
    };
    // A stranger's ordinary message, then the same sender's reply naming the sent Message-ID in
    // In-Reply-To, then a second stranger's reply. That last one has a References field folded
    // over two lines whose ids end like the sent one but match none.
    servers->seed(user, {message("Carol <carol@else.example>", "before the reply"),
                         answer("Carol <carol@else.example>", "Re: plans",
                                "In-Reply-To: <0f3c9a7e41d2b8856a1e0c4d7b39f2a1.m2x@home.example>"),
                         answer("Dan <dan@else.example>", "Re: plans too",
                                "References: <a@b.example>\r\n <guessed.m2x@home.example>")});
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 4);
    EXPECT_EQ(record(1).F0, keys::Inbox) << "released with the reply";
    EXPECT_EQ(record(2).F0, keys::Inbox);
    EXPECT_EQ(record(3).F0, keys::Junk);
    bool carolAccepted = false;
    for (const TPermItem& item : e->permissions.Items) {
        carolAccepted = carolAccepted ||
                        (item.T1 == ptAddress && item.D1 == QStringLiteral("carol@else.example"));
        EXPECT_FALSE(item.T1 == ptPending && item.D1 == QStringLiteral("carol@else.example"));
    }
    EXPECT_TRUE(carolAccepted);
    EXPECT_EQ(pending(), 1); // Dan
    // Carol waited for a moment only: the news tells of Dan alone.
    NoteScreenerNews(*e);
    // NoteScreenerNews is expected to leave out a sender who was accepted within the same
    // retrieval.
    EXPECT_EQ(e->NewHeldSenders, QSet<QString>{QStringLiteral("dan@else.example")});
    EXPECT_TRUE(e->ScreenerNewsOwed);
}

// LeaveKB counts kilobytes of 1000 bytes. A 1010-byte message is over the 1 KB limit even though
// it is under 1024 bytes, so it stays on the server.
TEST_F(Retrieval, LeaveLargeCountsKilobytesOfThousandBytes) {
    usePop3();
    account().LeaveLarge = true;
    account().LeaveKB = 1;
    const QByteArray head = message("alice@friends.example", "big", "pat@home.example", "");
    // Pads with x's so that head, filler and CRLF come to exactly 1010 bytes.
    const QByteArray big = head + QByteArray(1010 - head.size() - 2, 'x') + "\r\n";
    const QByteArray small = message("alice@friends.example", "small");
    ASSERT_EQ(big.size(), 1010); // over 1000, under 1024
    servers->seed(user, {big, small});
    RetrievePop3(*e, 0);
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(record(0).F9, QStringLiteral("small"));
    EXPECT_EQ(servers->messageCount(user), 1); // the large one stays
}

// A failed login keeps what an earlier retrieval stored, leaves the new message on the server and
// shows the error status. The password never appears in a status text.
TEST_F(Retrieval, Pop3WrongPasswordFailsAndKeepsWhatWasStored) {
    usePop3();
    servers->seed(user, {kKnown});
    RetrievePop3(*e, 0);
    ASSERT_EQ(records(), 1);
    servers->seed(user, {kUnknown});
    account().Password = ScramblePassword(QStringLiteral("wrong"));
    RetrievePop3(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(view.status.last(), QStringLiteral("Error retreiving messages"));
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(stored(0), entryLines(kKnown));
    EXPECT_EQ(servers->messageCount(user), 1);
    // The wrong password is the string "wrong", so no status text may contain it.
    for (const QString& s : view.status) {
        EXPECT_FALSE(s.contains(QStringLiteral("wrong")));
    }
    // A good retrieval clears the flag again.
    account().Password = ScramblePassword(kPassword);
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    EXPECT_EQ(records(), 2);
}

// The seeded message files of `user` in the order the server numbers them.
QStringList messageFiles(const TestServers& servers, const QString& user) {
    // Collects the file names from new and cur in the harness's maildir for `user`.
    QStringList files;
    for (const char* sub : {"new", "cur"}) {
        const QString dir = servers.folder() + QStringLiteral("/home/") + user +
                            QStringLiteral("/Maildir/") + QLatin1String(sub);
        for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            files << dir + QLatin1Char('/') + name;
        }
    }
    // Sorted by file name alone, so a file's place does not depend on which of the two folders
    // holds it.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });
    return files;
}

// The server cannot read the third of four messages: RETR, TOP and FETCH
// fail there, and dovecot drops the session. What came before is stored
// and secured, and nothing is deleted: the deletions could not be sent.
// Once the server can read the message again, the next check takes the
// rest and nothing twice; the two stored before are skipped as known, so
// they stay on the server.
void Retrieval::errorInTheMiddle(bool imap) {
    imap ? useImap() : usePop3();
    const QByteArray third = message("Carl <carl@friends.example>", "third");
    const QByteArray fourth = message("Dora <dora@friends.example>", "fourth");
    servers->seed(user, {kKnown, kUnknown, third, fourth});
    // A first session has the server note every size, so that the next
    // one lists the messages without reading them.
    {
        MailSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = servers->pop3Port();
        s.userName = user;
        s.password = kPassword;
        runBlocking([&] {
            Pop3Client pop;
            pop.open(s);
            pop.uidList();
            pop.close();
        });
    }
    const QStringList files = messageFiles(*servers, user);
    ASSERT_EQ(files.size(), 4);
    // Takes every permission away from the third message's file, so the server fails when it tries
    // to read it.
    ASSERT_TRUE(QFile::setPermissions(files[2], QFileDevice::Permissions()));
    imap ? RetrieveImap4(*e, 0) : RetrievePop3(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(view.status.last(), QStringLiteral("Error retreiving messages"));
    // Only the two messages before the unreadable one are stored.
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(stored(0), entryLines(kKnown));
    EXPECT_EQ(stored(1), entryLines(kUnknown));
    TtwMailBox onDisk;
    LoadFromFile(onDisk, e->indexPath());
    EXPECT_EQ(onDisk.MailItems.size(), 2) << "secured before any deletion";
    // All four messages are still on the server.
    EXPECT_EQ(servers->messageCount(user), 4);

    // Owner read and write are given back.
    ASSERT_TRUE(QFile::setPermissions(files[2], QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    imap ? RetrieveImap4(*e, 0) : RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 4);
    EXPECT_EQ(stored(2), entryLines(third));
    EXPECT_EQ(stored(3), entryLines(fourth));
    // 4 − 2 = 2 messages remain: the two new ones are deleted and the two stored earlier stay.
    EXPECT_EQ(servers->messageCount(user), 2);
}

TEST_F(Retrieval, Pop3ErrorInTheMiddleKeepsWhatWasStored) {
    errorInTheMiddle(false);
}

TEST_F(Retrieval, ImapErrorInTheMiddleKeepsWhatWasStored) {
    errorInTheMiddle(true);
}

TEST_F(Retrieval, Pop3HeadersOnlyMessageIsStoredButNeverDeleted) {
    // A server that refuses to hand out one message whole and hangs up,
    // but gives its headers in the next session.
    const QByteArray first =
        message("Bob <bob@example.org>", "first", "pat@home.example", "Hello Pat.\r\n");
    const QByteArray whole = kKnown;
    const QByteArray head = whole.left(whole.indexOf("\r\n\r\n") + 4);
    // Answers the same in every session: RETR 2 fails and closes the connection each time, while
    // TOP 2 0 always gives the headers.
    FakeServer fake("+OK ready\r\n", [&](const QByteArray& line) -> FakeAnswer {
        const QByteArray command = line.trimmed().toUpper();
        if (command == "CAPA") {
            return {"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n"};
        }
        if (command.startsWith("USER ") || command.startsWith("PASS ") || command == "NOOP" ||
            command.startsWith("DELE ")) {
            return {"+OK\r\n"};
        }
        if (command == "UIDL") {
            return {"+OK\r\n1 one\r\n2 two\r\n.\r\n"};
        }
        if (command == "STAT") {
            return {"+OK 2 400\r\n"};
        }
        if (command == "RETR 1") {
            return {"+OK\r\n" + first + ".\r\n"};
        }
        if (command == "RETR 2") {
            return {"-ERR too busy for that one\r\n", true};
        }
        if (command == "TOP 2 0") {
            return {"+OK\r\n" + head + ".\r\n"};
        }
        if (command == "QUIT") {
            return {"+OK bye\r\n", true};
        }
        return {"-ERR unknown command\r\n"};
    });
    usePop3();
    account().Port = fake.port();
    RetrievePop3(*e, 0);
    // Not a failure, because both messages were stored, one of them as headers only.
    EXPECT_FALSE(failed()) << view.status.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(stored(0), entryLines(first));
    EXPECT_EQ(stored(1), entryLines(head));
    // The headers-only record keeps the server's uid for that message.
    EXPECT_EQ(record(1).F2, QStringLiteral("two"));
    QList<QByteArray> deletions;
    for (const QByteArray& line : fake.received()) {
        if (line.toUpper().startsWith("DELE ")) {
            deletions << line.trimmed();
        }
    }
    // Only message 1 is deleted; the headers-only message stays on the server.
    EXPECT_EQ(deletions, QList<QByteArray>{"DELE 1"});
}

// "Use TLS" on a plain port means STARTTLS or nothing: a POP3 or IMAP server
// that does not offer it (or anyone in between who strips it) gets no
// login, and the check says which account failed and why.
TEST_F(Retrieval, ServerWithoutStartTlsGetsNoLoginAndTheAccountIsNamed) {
    // A POP3 server whose CAPA lists no STLS and that answers +OK to anything else, so a login
    // would go through if the client sent one.
    FakeServer pop("+OK ready\r\n", [](const QByteArray& line) -> FakeAnswer {
        const QByteArray command = line.trimmed().toUpper();
        if (command == "CAPA") {
            return {"+OK\r\nUSER\r\nSASL PLAIN\r\nUIDL\r\n.\r\n"};
        }
        if (command == "QUIT") {
            return {"+OK bye\r\n", true};
        }
        return {"+OK\r\n"};
    });
    // An IMAP server whose CAPABILITY lists no STARTTLS; other commands get the fake's ordinary
    // answers.
    FakeImapServer imap("* OK IMAP4rev1 ready\r\n",
                        [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
                            if (command.startsWith("CAPABILITY")) {
                                return "* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" + tag +
                                       " OK done\r\n";
                            }
                            return FakeImapServer::ordinary(tag, command);
                        });
    // UseTLS is on with these fakes' plain ports, so encryption has to come from STARTTLS or no
    // login is made.
    account().UseTLS = true;
    // The expected note is the account name followed by the no-encryption text for host:port.
    const auto noEncryption = [&](int port) {
        return QStringLiteral("Home: ") +
               noEncryptionText(QStringLiteral("127.0.0.1:%1").arg(port));
    };

    usePop3();
    account().Port = pop.port();
    RetrievePop3(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(e->RetrievalNotes, QStringList{noEncryption(pop.port())});
    // None of the four login commands may have reached the POP3 fake.
    for (const QByteArray& line : pop.received()) {
        const QByteArray command = line.trimmed().toUpper();
        EXPECT_FALSE(command.startsWith("USER") || command.startsWith("PASS") ||
                     command.startsWith("AUTH") || command.startsWith("APOP"))
            << line.toStdString();
    }

    e->RetrievalNotes.clear();
    useImap();
    account().Port = imap.port();
    RetrieveImap4(*e, 0);
    EXPECT_TRUE(failed());
    ASSERT_EQ(e->RetrievalNotes.size(), 1);
    // The IMAP note starts with the same text and may add more after it.
    EXPECT_TRUE(e->RetrievalNotes[0].startsWith(noEncryption(imap.port())))
        << e->RetrievalNotes[0].toStdString();
    for (const QByteArray& line : imap.commands()) {
        EXPECT_FALSE(line.contains("LOGIN") || line.contains("AUTHENTICATE")) << line.toStdString();
    }
    EXPECT_EQ(records(), 0);
}

// The first answer, nullopt, cancels the request, so an error is shown and the account is skipped.
// The second answer supplies the password, which logs in without being saved to the account.
TEST_F(Retrieval, PasswordPromptWhenNoneIsStored) {
    usePop3();
    account().Password.clear();
    servers->seed(user, {kKnown});
    prompts.inputs.push_back(std::nullopt); // cancelled: the account is skipped
    RetrievePop3(*e, 0);
    EXPECT_EQ(prompts.log.last(), QStringLiteral("error: Password is required to check messages."));
    EXPECT_EQ(records(), 0);

    prompts.inputs.push_back(kPassword);
    RetrievePop3(*e, 0);
    ASSERT_EQ(prompts.inputRequests.size(), 2u);
    // The second request names this account and its type, and asks with a masked field.
    EXPECT_EQ(prompts.inputRequests[1].caption, QStringLiteral("Home (POP)"));
    EXPECT_EQ(prompts.inputRequests[1].label, QStringLiteral("Please enter your password"));
    EXPECT_TRUE(prompts.inputRequests[1].masked);
    EXPECT_EQ(records(), 1);
    EXPECT_TRUE(account().Password.isEmpty()); // not stored
}

// A rule matching the subject "from alice" with a forward and a private action. The message is
// filed private, and the forward is queued as a second record.
TEST_F(Retrieval, FiltersRunOnStoredMail) {
    usePop3();
    TtwFilterName rule;
    rule.Name = QStringLiteral("alice");
    rule.UID = QStringLiteral("uid1");
    rule.Enabled = true;
    rule.AndOr = true;
    e->filters.Filters.append(rule);
    TtwFilterItem condition;
    condition.UID = rule.UID;
    condition.Part = fpMatch;
    condition.Field = ffSubject;
    condition.Operation = foContains;
    condition.Criteria = QStringLiteral("alice");
    e->filters.Items.append(condition);
    // Adds both actions to the same rule; only the forward has a target.
    for (const TtwFilterAction action : {faForward, faPrivate}) {
        TtwFilterItem item;
        item.UID = rule.UID;
        item.Part = fpPerform;
        item.Action = action;
        item.Result = action == faForward ? QStringLiteral("boss@example.net") : QString();
        e->filters.Items.append(item);
    }
    servers->seed(user, {kKnown});
    e->NewInboxCount = 0;
    RetrievePop3(*e, 0);
    ASSERT_EQ(records(), 2); // the record and the queued forward
    EXPECT_EQ(record(0).F0, keys::Private);
    EXPECT_EQ(record(1).F0, keys::Forward);
    EXPECT_TRUE(e->ForwardPending);
    EXPECT_EQ(e->NewInboxCount, 0); // filed private: not new inbox mail
    EXPECT_TRUE(view.rows.isEmpty());
}

// IMAP with LeaveOnServer: a second retrieval stores nothing twice, and no message gets the \Seen
// flag. Later a failed login expunges nothing, and the next good retrieval expunges only the new
// message.
TEST_F(Retrieval, ImapLeavesMessagesUnseenAndExpungesOnlyAtANormalEnd) {
    useImap();
    account().LeaveOnServer = true;
    servers->seed(user, {kUnknown, kKnown});
    RetrieveImap4(*e, 0);
    RetrieveImap4(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 2);
    // The records keep the IMAP UIDs, 1 and 2.
    EXPECT_EQ(record(0).F2, QStringLiteral("1"));
    EXPECT_EQ(record(1).F2, QStringLiteral("2"));
    EXPECT_EQ(record(0).F0, keys::Junk);
    EXPECT_EQ(record(1).F0, keys::Inbox);
    EXPECT_EQ(stored(1), entryLines(kKnown));
    for (const QStringList& f : servers->flags(user)) {
        EXPECT_FALSE(f.contains(QStringLiteral("\\Seen")));
    }

    // A failed retrieval marks nothing deleted.
    account().LeaveOnServer = false;
    // A third message, with LeaveOnServer now off and a wrong password set.
    const QByteArray third = message("alice@friends.example", "third");
    servers->seed(user, {third});
    account().Password = ScramblePassword(QStringLiteral("wrong"));
    RetrieveImap4(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(records(), 2);
    // 3 messages on the server: the two kept earlier plus the new one.
    EXPECT_EQ(servers->messageCount(user), 3);

    // A normal end expunges the new message; those stored before stay.
    account().Password = ScramblePassword(kPassword);
    RetrieveImap4(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 3);
    EXPECT_EQ(stored(2), entryLines(third));
    // The earlier two are known and stay; only the new one is expunged.
    EXPECT_EQ(servers->messageCount(user), 2);
    TtwMailBox onDisk;
    LoadFromFile(onDisk, e->indexPath());
    EXPECT_EQ(onDisk.MailItems.size(), 3);
}

// HTTPMail: while messages are left on the server they are stored once. After LeaveOnServer is
// turned off, only the newly stored message is moved out of the inbox.
TEST_F(Retrieval, HttpMailStoresOnceAndMovesAfterSaving) {
    useHttpMail();
    account().LeaveOnServer = true;
    servers->seedHttpMail(user, {kUnknown, kKnown});
    RetrieveHttpMail(*e, 0);
    RetrieveHttpMail(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 2);
    // F2 is expected to equal the Message-ID that message() built from the subject.
    EXPECT_EQ(record(1).F2, QStringLiteral("<") +
                                QString::fromLatin1(QByteArray("from alice").toHex()) +
                                QStringLiteral("@test.example>"));
    // Here the To text is expected without the doubled quotes seen in the POP3 case.
    EXPECT_EQ(record(1).F8, QStringLiteral("Doe, Pat <pat@home.example>"));
    EXPECT_EQ(stored(0), entryLines(kUnknown));
    EXPECT_EQ(servers->httpMailInbox(user).size(), 2);

    account().LeaveOnServer = false;
    servers->seedHttpMail(user, {message("alice@friends.example", "third")});
    RetrieveHttpMail(*e, 0);
    EXPECT_EQ(records(), 3);
    // Messages stored before are neither stored again nor moved.
    EXPECT_EQ(servers->httpMailInbox(user).size(), 2);
    // One message has been moved to the deleted folder.
    EXPECT_EQ(servers->httpMailDeleted(user).size(), 1);
    TtwMailBox onDisk;
    LoadFromFile(onDisk, e->indexPath());
    EXPECT_EQ(onDisk.MailItems.size(), 3);

    account().Password = ScramblePassword(QStringLiteral("wrong"));
    RetrieveHttpMail(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(records(), 3);
}

// Mail written here keeps its Message-ID in F2; a copy sent to oneself that
// comes back through the web-mail account is new mail all the same.
TEST_F(Retrieval, HttpMailOwnSentMessageArrivesAsNewMail) {
    // A Sent record with the same Message-ID, the same account and F13 at -1 must not make the
    // arriving copy count as already stored.
    useHttpMail();
    const QByteArray toSelf = message("Pat Doe <pat@home.example>", "note to self");
    TMailMessageItem sent;
    sent.F0 = keys::Sent;
    sent.F2 = MailMessage::fromSource(toSelf).MessageID();
    sent.F6 = QStringLiteral("Home");
    sent.F13 = -1; // written here
    e->mailbox.addMessage(sent);
    servers->seedHttpMail(user, {toSelf});
    RetrieveHttpMail(*e, 0);
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(record(1).F9, QStringLiteral("note to self"));
}

// ---- servers that change, break or lie ----

TEST_F(Retrieval, Pop3DroppedConnectionStoresNothingAndTheNextCheckGetsItWhole) {
    // One maildrop. In the first session RETR sends the +OK and 60 bytes of the message, then
    // closes the connection.
    ScriptedPop3 pop({{{"ua", kKnown}}}, [](int session, int) -> std::optional<FakeAnswer> {
        if (session == 1) {
            return FakeAnswer{"+OK\r\n" + kKnown.left(60), true};
        }
        return std::nullopt;
    });
    usePop3();
    account().Port = pop.port();
    RetrievePop3(*e, 0);
    EXPECT_TRUE(failed());
    EXPECT_EQ(records(), 0) << "no partial or headers-only copy";
    // Nothing is deleted, since nothing was stored.
    EXPECT_TRUE(pop.deletions().isEmpty());

    // The second call is session 2. The clamped maildrop still holds the message, which now comes
    // whole and is deleted by uid in that session.
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(stored(0), entryLines(kKnown));
    EXPECT_EQ(pop.deletions(), QStringList{QStringLiteral("2:ua")});
}

// The server refuses the second message and ends the session; in the new
// session a message has arrived in front of the others. Everything is
// named by unique id: the headers taken are the right message's, and only
// the stored message is deleted, by its number in the new session.
TEST_F(Retrieval, Pop3NewSessionMapsEveryMessageByItsUniqueId) {
    const QByteArray second =
        message("Bob <bob@example.org>", "second", "pat@home.example", "Kept on the server.\r\n");
    const QByteArray arrived = message("Carl <carl@friends.example>", "arrived meanwhile");
    // In session 1, RETR 2 is refused and the connection closed. Session 2's maildrop has a new
    // message at number 1, which moves the others to 2 and 3.
    ScriptedPop3 pop(
        {{{"ua", kKnown}, {"ub", second}}, {{"un", arrived}, {"ua", kKnown}, {"ub", second}}},
        [](int session, int number) -> std::optional<FakeAnswer> {
            if (session == 1 && number == 2) {
                return FakeAnswer{"-ERR too busy for that one\r\n", true};
            }
            return std::nullopt;
        });
    usePop3();
    account().Port = pop.port();
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed()) << view.status.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(stored(0), entryLines(kKnown));
    EXPECT_EQ(record(1).F2, QStringLiteral("ub"));
    // The refused message is stored as headers only, taken with TOP under its new number.
    EXPECT_EQ(stored(1), entryLines(second.left(second.indexOf("\r\n\r\n") + 4)));
    EXPECT_EQ(pop.sessions(), 2);
    // Only the message stored whole is deleted, as number 2 of session 2. The newcomer is neither
    // stored nor deleted in this retrieval.
    EXPECT_EQ(pop.deletions(), QStringList{QStringLiteral("2:ua")});
}

TEST_F(Retrieval, Pop3EndlessMessageIsLeftLikeAnOverSizeOne) {
    const QByteArray second = message("alice@friends.example", "small one");
    // In session 1, RETR 1 sends headers and then more data through FakeAnswer's third field, with
    // no closing dot line.
    ScriptedPop3 pop({{{"ua", kKnown}, {"ub", second}}},
                     [](int session, int number) -> std::optional<FakeAnswer> {
                         if (session == 1 && number == 1) {
                             return FakeAnswer{"+OK\r\nSubject: endless\r\n\r\n", false,
                                               QByteArray(1000, 'x') + "\r\n"};
                         }
                         return std::nullopt;
                     });
    usePop3();
    account().Port = pop.port();
    account().LeaveLarge = true;
    // LIST reports 500 octets, which is under 64 KB, so only the data actually received can show
    // that the message is too large.
    account().LeaveKB = 64; // the server lists it at 500 octets
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed()) << view.status.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(stored(0), entryLines(second));
    ASSERT_EQ(e->RetrievalNotes.size(), 1);
    EXPECT_TRUE(e->RetrievalNotes[0].contains(QStringLiteral("more than 64 KB")))
        << e->RetrievalNotes[0].toStdString();
    // The large message is left, and the small one is deleted in the second session.
    EXPECT_EQ(pop.deletions(), QStringList{QStringLiteral("2:ub")});
}

TEST_F(Retrieval, Pop3RepeatedUniqueIdIsToldAndLeftOnTheServer) {
    const QByteArray third = message("alice@friends.example", "third");
    // Two messages share the uid "same" and cannot be told apart by it, so both stay and only the
    // third is taken.
    ScriptedPop3 pop({{{"same", kKnown}, {"same", kUnknown}, {"uc", third}}});
    usePop3();
    account().Port = pop.port();
    // The maildrop never shrinks, so the second check sees the third message again, finds it
    // already stored, and neither stores it nor deletes it a second time.
    for (int check = 0; check < 2; ++check) {
        RetrievePop3(*e, 0);
        EXPECT_FALSE(failed());
        ASSERT_EQ(records(), 1);
        EXPECT_EQ(stored(0), entryLines(third));
    }
    ASSERT_FALSE(e->RetrievalNotes.isEmpty());
    // The note counts the two messages left behind.
    EXPECT_TRUE(
        e->RetrievalNotes[0].startsWith(QStringLiteral("Home: 2 messages were left on the server")))
        << e->RetrievalNotes[0].toStdString();
    EXPECT_EQ(pop.deletions(), QStringList{QStringLiteral("1:uc")});
}

// IMAP UIDs start at 1 in every Inbox: two accounts never hide each
// other's mail.
TEST_F(Retrieval, ImapAccountsWithTheSameUidsBothGetTheirMail) {
    // Each account's Inbox message has UID 1; the records are expected to tell them apart by
    // account.
    useImap();
    account().LeaveOnServer = true;
    const QString other = user + QStringLiteral("w");
    servers->addUser(other, kPassword);
    TAccount work = account();
    work.Account = QStringLiteral("Work");
    work.UserName = other;
    e->profile.Accounts.append(work);
    servers->seed(user, {kKnown});
    servers->seed(other, {kUnknown});
    for (int check = 0; check < 2; ++check) {
        RetrieveImap4(*e, 0);
        // Two rounds over both accounts store each message only once.
        RetrieveImap4(*e, 1);
    }
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(record(0).F2, QStringLiteral("1"));
    EXPECT_EQ(record(1).F2, QStringLiteral("1"));
    EXPECT_EQ(record(0).F6, QStringLiteral("Home"));
    EXPECT_EQ(record(1).F6, QStringLiteral("Work"));
    EXPECT_EQ(stored(1), entryLines(kUnknown));
}

// A server that rebuilt its Inbox hands out UID 1 again, under a new
// UIDVALIDITY: the new mail arrives. Records written before the generation
// was kept still count for any generation.
TEST_F(Retrieval, ImapRenumberedInboxDeliversItsNewMail) {
    useImap();
    account().LeaveOnServer = true;
    // The record's F20 is expected to hold the 1000 given to renumberInbox.
    servers->renumberInbox(user, 1000);
    servers->seed(user, {kKnown});
    RetrieveImap4(*e, 0);
    RetrieveImap4(*e, 0);
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(record(0).F2, QStringLiteral("1"));
    EXPECT_EQ(record(0).F20, QStringLiteral("1000"));
    e->mailbox.MailItems[0].F20.clear(); // as written by an earlier version
    RetrieveImap4(*e, 0);
    // With F20 empty the record still counts as the UID-1 message, so nothing is stored again.
    EXPECT_EQ(records(), 1);
    e->mailbox.MailItems[0].F20 = QStringLiteral("1000");

    servers->renumberInbox(user, 2000);
    const QByteArray after = message("Carl <carl@friends.example>", "after the rebuild");
    servers->seed(user, {after});
    // Under 2000 the UID-1 message is new mail, and it is stored with F20 set to 2000.
    RetrieveImap4(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 2);
    EXPECT_EQ(record(1).F2, QStringLiteral("1"));
    EXPECT_EQ(record(1).F20, QStringLiteral("2000"));
    EXPECT_EQ(stored(1), entryLines(after));
}

// A fake IMAP server whose FETCH lists four messages: two sharing UID 7, one with UID 0 and one
// with UID 8. Only UID 8 is fetched and stored; the others stay on the server and are told in
// notes.
TEST_F(Retrieval, ImapMessagesWithoutAUsableUidAreToldAndLeft) {
    FakeImapServer imap("* OK ready\r\n",
                        [](const QByteArray& tag, const QByteArray& command, bool*) -> QByteArray {
                            if (command.startsWith("SELECT")) {
                                // UIDVALIDITY 9, which F20 is expected to hold.
                                return "* 4 EXISTS\r\n* OK [UIDVALIDITY 9] valid\r\n" + tag +
                                       " OK [READ-WRITE] done\r\n";
                            }
                            if (command.startsWith("FETCH")) {
                                return "* 1 FETCH (UID 7 RFC822.SIZE 100)\r\n"
                                       "* 2 FETCH (UID 7 RFC822.SIZE 100)\r\n"
                                       "* 3 FETCH (UID 0 RFC822.SIZE 100)\r\n"
                                       "* 4 FETCH (UID 8 RFC822.SIZE 100)\r\n" +
                                       tag + " OK done\r\n";
                            }
                            // Only UID 8 has a body to give.
                            if (command.startsWith("UID FETCH 8 ")) {
                                return "* 4 FETCH (UID 8 BODY[] {" +
                                       QByteArray::number(kKnown.size()) + "}\r\n" + kKnown +
                                       ")\r\n" + tag + " OK done\r\n";
                            }
                            if (command.startsWith("CLOSE")) {
                                return tag + " OK closed\r\n";
                            }
                            return FakeImapServer::ordinary(tag, command);
                        });
    useImap();
    account().Port = imap.port();
    account().LeaveOnServer = true;
    for (int check = 0; check < 2; ++check) {
        RetrieveImap4(*e, 0);
        EXPECT_FALSE(failed()) << view.status.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(records(), 1);
    }
    EXPECT_EQ(record(0).F2, QStringLiteral("8"));
    EXPECT_EQ(record(0).F20, QStringLiteral("9"));
    EXPECT_EQ(stored(0), entryLines(kKnown));
    // Each check adds the same two notes, one for the shared UID and one for UID 0.
    EXPECT_EQ(e->RetrievalNotes.size(), 4); // two per check
    EXPECT_TRUE(e->RetrievalNotes.join(QLatin1Char('\n')).contains(QStringLiteral("no UID")));
    EXPECT_TRUE(e->RetrievalNotes.join(QLatin1Char('\n')).contains(QStringLiteral("same UID")));
}

// The profile may change while a retrieval waits (here while the password
// is asked for): the records name the account the retrieval started with.
TEST_F(Retrieval, StoringUsesTheRetrievalsOwnCopyOfTheAccount) {
    // While the password prompt is open, meddle replaces every account with one named Replaced;
    // the stored record must still name Home.
    usePop3();
    account().Password.clear();
    servers->seed(user, {kKnown});
    prompts.meddle = [this] {
        e->profile.Accounts.clear();
        e->profile.Accounts.append().Account = QStringLiteral("Replaced");
    };
    prompts.inputs.push_back(kPassword);
    RetrievePop3(*e, 0);
    EXPECT_FALSE(failed());
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(record(0).F6, QStringLiteral("Home"));
}

} // namespace
