/*
 * Tests the hand-over between a first instance and later starts over a local socket whose name
 * lies in the folder named by XDG_RUNTIME_DIR. Each test points that variable at its own temporary
 * folder. The other end is a peer program run as a child process, an in-process SingleInstance, or
 * a RawClient that writes packets byte by byte. The server answers each packet with a
 * little-endian 32-bit value: 1 for handled packets and 0 for unknown messages or wrong data
 * kinds. It reports joined arguments through commandLineReceived, activations through
 * activationRequested and bad data through protocolError, all recorded by Reports. Both ends may
 * live in one process, so every wait spins the event loop with QTest::qWaitFor rather than
 * blocking.
 */
#include "shell/SingleInstance.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using qm::SingleInstance;

namespace {

// Upper bound in milliseconds for each wait; it is only used up when something fails, since
// qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 30000;
// The exact text protocolError must carry when a copy-data packet arrives with a kind other than
// the arguments kind.
const QString kWrongKindText = QStringLiteral("Invalid data structure passed in WM_COPYDATA");

// The peer program (single_instance_peer.cpp) as the other instance.
class Peer {
public:
    // The start is not awaited here; waitForLine, waitForExit and exitCode wait later by spinning
    // the event loop.
    explicit Peer(const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PEER_PATH), arguments);
    }
    // A peer still running is first given the chance to end when its input closes, and is killed
    // only if that wait times out, so no child outlives its test.
    ~Peer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel(); // a listening peer ends on this
            if (!waitForExit()) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    // Runs the event loop (this process may be the peer's first instance)
    // until the peer has printed `line`; false if it ends without doing so.
    bool waitForLine(const QString& line) {
        // hasLine is checked again after the wait, because the wait also ends when the peer exits;
        // a peer that exits without printing the line gives false.
        return QTest::qWaitFor(
                   [&] { return hasLine(line) || m_process.state() == QProcess::NotRunning; },
                   kWaitMs) &&
               hasLine(line);
    }
    bool hasLine(const QString& line) { return lines().contains(line); }
    QStringList lines() {
        // readAllStandardOutput drains what it returns, so output builds up in m_output and each
        // call sees every line printed so far, without empty ones.
        m_output += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForExit() {
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, kWaitMs);
    }
    // The exit code of a peer that ended normally, -1 otherwise.
    int exitCode() {
        // Waits for the exit first; a timeout or a crash both give -1, so a test expecting 0 fails
        // in either case.
        if (!waitForExit() || m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }

    // Ends the peer the way a crash would: its socket file stays behind.
    void killHard() {
        // Input is not closed first, so the peer never gets the chance to remove its socket file.
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A client speaking the packet protocol directly, to send what a well-behaved
// second start never would. It never blocks, so the first instance may live
// in this same process.
class RawClient {
public:
    explicit RawClient(const QString& serverName) {
        m_socket.connectToServer(serverName);
        // The connection is awaited by spinning the event loop, so a server in this same process
        // can accept it in the meantime.
        if (!QTest::qWaitFor([&] { return m_socket.state() == QLocalSocket::ConnectedState; },
                             kWaitMs)) {
            ADD_FAILURE() << "cannot connect to " << qPrintable(serverName);
        }
    }
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next `count` answers; fewer if they do not all come.
    QList<qint32> answers(int count) {
        // Each answer is 4 bytes; the wait also stops when the server hangs up, leaving fewer
        // answers.
        const qint64 wanted = qint64(count) * 4;
        if (!QTest::qWaitFor([&] { return m_socket.bytesAvailable() >= wanted || !isConnected(); },
                             kWaitMs)) {
            ADD_FAILURE() << "no answer in time";
        }
        QList<qint32> result;
        // Only whole 4-byte answers are read; a partial one stays in the socket.
        while (result.size() < count && m_socket.bytesAvailable() >= 4) {
            const QByteArray bytes = m_socket.read(4);
            result << qFromLittleEndian<qint32>(bytes.constData());
        }
        return result;
    }
    bool waitForHangUp() {
        return QTest::qWaitFor([&] { return !isConnected(); }, kWaitMs);
    }

private:
    QLocalSocket m_socket;
};

// Each test gets its own runtime folder, so that runs never meet each other's
// instances and may run in parallel.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The previous value is saved so TearDown can restore it, or unset the variable if it was
    // unset; isNull tells unset apart from set but empty.
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override {
        if (m_savedRuntime.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        }
    }

    // The socket file the server is expected to create in the test's runtime folder; tests check
    // whether it exists.
    QString serverPath() const {
        return m_runtime.filePath(QStringLiteral("Desk.SingleApp.Quillmar"));
    }

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
};

// Spies on everything a first instance reports.
struct Reports {
    // The spies connect when they are built, so signals sent before then are not recorded; each
    // test builds Reports right after listen.
    explicit Reports(SingleInstance& instance)
        : commands(&instance, &SingleInstance::commandLineReceived),
          activations(&instance, &SingleInstance::activationRequested),
          errors(&instance, &SingleInstance::protocolError) {}
    // The first argument of each commandLineReceived emission, in the order they arrived.
    QStringList commandTexts() const {
        QStringList texts;
        for (const QList<QVariant>& call : commands) {
            texts << call.at(0).toString();
        }
        return texts;
    }
    QSignalSpy commands;
    QSignalSpy activations;
    QSignalSpy errors;
};

struct HandOverCase {
    const char* name;
    QStringList arguments;
    QString joined;
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.name;
}

// Each HandOverCase runs in both directions: once with this process as the first instance and once
// as the start that hands over.
class HandOverTest : public SingleInstanceTest,
                     public ::testing::WithParamInterface<HandOverCase> {};

} // namespace

TEST_F(SingleInstanceTest, ServerNameIsPerUserSession) {
    // Both the static name and the name held by a default-built instance resolve to the path
    // inside this test's runtime folder.
    EXPECT_EQ(SingleInstance::defaultServerName(), serverPath());
    EXPECT_EQ(SingleInstance().serverName(), serverPath());
}

TEST_F(SingleInstanceTest, PacketsAreLaidOutLittleEndian) {
    const QByteArray packet = SingleInstance::argumentsPacket(
        {QStringLiteral("-compose"), QStringLiteral("mailto:a@b.c")});
    // 8 + 1 + 12 + 1 + 1 = 23 bytes: each argument ends with a NUL and one more NUL closes the
    // list, after a 12-byte header.
    const QByteArray data("-compose\0mailto:a@b.c\0\0", 23);
    EXPECT_EQ(packet, QByteArray("\x4A\0\0\0\xAB\x1D\x1F\xDE\x17\0\0\0", 12) + data);
    // An activation is a header with no data after it.
    EXPECT_EQ(SingleInstance::packet(SingleInstance::kActivateMessage, 0),
              QByteArray("\x0F\x04\0\0\0\0\0\0\0\0\0\0", 12));
}

TEST_P(HandOverTest, SecondStartHandsItsArgumentsToThisInstance) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    Reports reports(first);

    // The peer's first argument picks what it does; the rest are the arguments of the start being
    // tested.
    Peer second(QStringList{QStringLiteral("start")} + GetParam().arguments);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.hasLine(QStringLiteral("handed-over")));
    EXPECT_EQ(reports.commandTexts(), QStringList{GetParam().joined});
    // A hand-over with arguments also brings the first instance exactly one activation.
    EXPECT_EQ(reports.activations.size(), 1);
    EXPECT_EQ(reports.errors.size(), 0);
}

TEST_P(HandOverTest, ThisStartHandsItsArgumentsToARunningInstance) {
    Peer first({QStringLiteral("start")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("listening")));

    SingleInstance second;
    EXPECT_TRUE(second.handOver(GetParam().arguments));
    // The peer prints each report as a line, and the full list below checks their order and that
    // nothing else came.
    EXPECT_TRUE(first.waitForLine(QStringLiteral("command:") + GetParam().joined));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("activate")));
    EXPECT_EQ(first.lines(), (QStringList{QStringLiteral("listening"),
                                          QStringLiteral("command:") + GetParam().joined,
                                          QStringLiteral("activate")}));
}

// The cases cover one argument, a space inside an argument, and non-ASCII text, checking that
// arguments are joined with single spaces and that the text survives the trip unchanged.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HandOverTest,
    ::testing::Values(
        HandOverCase{"MailtoLink",
                     {QStringLiteral("mailto:someone@example.com")},
                     QStringLiteral("mailto:someone@example.com")},
        HandOverCase{"ComposeWithSpaces",
                     {QStringLiteral("-compose"), QStringLiteral("mailto:a@b.c?subject=x y")},
                     QStringLiteral("-compose mailto:a@b.c?subject=x y")},
        HandOverCase{"NonAscii",
                     {QStringLiteral("mailto:j\u00F6rg@example.de?subject=Gr\u00FC\u00DFe \u20AC")},
                     QStringLiteral("mailto:j\u00F6rg@example.de?subject=Gr\u00FC\u00DFe \u20AC")}),
    [](const ::testing::TestParamInfo<HandOverCase>& p) { return p.param.name; });

TEST_F(SingleInstanceTest, SecondStartWithoutArgumentsOnlyBringsTheFirstToTheFront) {
    {
        SingleInstance first;
        ASSERT_TRUE(first.listen());
        Reports reports(first);
        Peer second({QStringLiteral("start")});
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.hasLine(QStringLiteral("handed-over")));
        EXPECT_EQ(reports.activations.size(), 1);
        EXPECT_EQ(reports.commands.size(), 0);
    }
    Peer first({QStringLiteral("start")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("listening")));
    // An empty list still counts as handed over; only an activation reaches the first instance.
    EXPECT_TRUE(SingleInstance().handOver({}));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("activate")));
    EXPECT_EQ(first.lines(),
              (QStringList{QStringLiteral("listening"), QStringLiteral("activate")}));
}

TEST_F(SingleInstanceTest, WithoutAFirstInstanceTheStartBecomesIt) {
    SingleInstance lone;
    // With no listener a hand-over fails, and the failed attempt leaves no socket file behind.
    EXPECT_FALSE(lone.handOver({QStringLiteral("mailto:a@b.c")}));
    EXPECT_FALSE(lone.handOver({}));
    EXPECT_FALSE(QFileInfo::exists(serverPath()));

    Peer first({QStringLiteral("start"), QStringLiteral("mailto:first@b.c")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("listening")));
    // The same object that failed above succeeds once a first instance listens, so a failure
    // leaves nothing in it that blocks later use.
    EXPECT_TRUE(lone.handOver({QStringLiteral("mailto:later@b.c")}));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("command:mailto:later@b.c")));
}

TEST_F(SingleInstanceTest, SocketOfAKilledInstanceDoesNotStopTheNext) {
    {
        Peer crashed({QStringLiteral("start")});
        ASSERT_TRUE(crashed.waitForLine(QStringLiteral("listening")));
        crashed.killHard();
    }
    // Ending the peer in the block kills it if it has not ended on its own by then.
    ASSERT_TRUE(QFileInfo::exists(serverPath())) << "a killed instance leaves its socket";
    // A leftover socket file with nobody serving it does not count as a running instance.
    EXPECT_FALSE(SingleInstance().handOver({QStringLiteral("mailto:a@b.c")}));

    SingleInstance first;
    // Listening must succeed even though the killed instance's socket file is still there.
    ASSERT_TRUE(first.listen());
    Reports reports(first);
    Peer second({QStringLiteral("start"), QStringLiteral("mailto:a@b.c")});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(reports.commandTexts(), QStringList{QStringLiteral("mailto:a@b.c")});
}

TEST_F(SingleInstanceTest, ListeningLeavesARunningInstanceAlone) {
    Peer first({QStringLiteral("start")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("listening")));

    SingleInstance further;
    // A second listen fails while the first instance serves, and leaves it serving, as the
    // hand-overs that follow show.
    EXPECT_FALSE(further.listen());
    EXPECT_FALSE(further.isListening());
    EXPECT_TRUE(SingleInstance().handOver({QStringLiteral("mailto:still@b.c")}));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("command:mailto:still@b.c")));

    Peer another({QStringLiteral("handover"), QStringLiteral("mailto:again@b.c")});
    EXPECT_EQ(another.exitCode(), 0);
    EXPECT_TRUE(first.waitForLine(QStringLiteral("command:mailto:again@b.c")));
}

TEST_F(SingleInstanceTest, WrongDataKindIsAnsweredWithZeroAndServingGoesOn) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    Reports reports(first);

    RawClient client(first.serverName());
    ASSERT_TRUE(client.isConnected());
    // The kind 0x12345678 is not the arguments kind, so the packet is answered 0, reported as an
    // error, and gives no command.
    client.send(SingleInstance::packet(SingleInstance::kCopyDataMessage, 0x12345678,
                                       QByteArray("mailto:x\0\0", 10)));
    EXPECT_EQ(client.answers(1), QList<qint32>{0});
    ASSERT_EQ(reports.errors.size(), 1);
    EXPECT_EQ(reports.errors.at(0).at(0).toString(), kWrongKindText);
    EXPECT_EQ(reports.commands.size(), 0);

    client.send(SingleInstance::argumentsPacket({QStringLiteral("mailto:same@b.c")}));
    EXPECT_EQ(client.answers(1), QList<qint32>{1}) << "the connection stays usable";

    Peer later({QStringLiteral("start"), QStringLiteral("mailto:later@b.c")});
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(reports.commandTexts(),
              (QStringList{QStringLiteral("mailto:same@b.c"), QStringLiteral("mailto:later@b.c")}));
    // The later peer's hand-over adds no error to the one counted above.
    EXPECT_EQ(reports.errors.size(), 1);
}

// A raw byte stream with the answers expected in order, the joined command texts, and counts of
// activations and errors.
struct PacketCase {
    const char* name;
    QByteArray bytes;
    QList<qint32> answers;
    QStringList commands;
    int activations;
    int errors;
};

void PrintTo(const PacketCase& c, std::ostream* os) {
    *os << c.name;
}

class PacketTest : public SingleInstanceTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketTest, EveryPacketGetsItsAnswer) {
    const PacketCase& c = GetParam();
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    Reports reports(first);

    RawClient client(first.serverName());
    ASSERT_TRUE(client.isConnected());
    client.send(c.bytes);
    // Waits for as many answers as the case expects; answers beyond that number are not checked.
    EXPECT_EQ(client.answers(int(c.answers.size())), c.answers);
    EXPECT_EQ(reports.commandTexts(), c.commands);
    EXPECT_EQ(reports.activations.size(), c.activations);
    EXPECT_EQ(reports.errors.size(), c.errors);
    // A packet's outcome in these cases never closes the connection.
    EXPECT_TRUE(client.isConnected());
}

namespace {
// Built once at namespace scope, above the cases that use them in this file, so they are
// initialized before the cases copy them.
const QByteArray kActivate = SingleInstance::packet(SingleInstance::kActivateMessage, 0);
const QByteArray kMailto = SingleInstance::argumentsPacket({QStringLiteral("mailto:a@b.c")});
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Protocol, PacketTest,
    ::testing::Values(
        PacketCase{"Activation", kActivate, {1}, {}, 1, 0},
        PacketCase{"UnknownMessage", SingleInstance::packet(0x0010, 0), {0}, {}, 0, 0},
        PacketCase{"UnknownMessageDataIsSkipped",
                   SingleInstance::packet(0x0010, 7, QByteArray("\x4A\0\0\0", 4)) + kActivate,
                   {0, 1},
                   {},
                   1,
                   0},
        PacketCase{"WrongKindDataIsSkipped",
                   SingleInstance::packet(SingleInstance::kCopyDataMessage, 0, kActivate) + kMailto,
                   {0, 1},
                   {QStringLiteral("mailto:a@b.c")},
                   0,
                   1},
        PacketCase{"EmptyArgumentList", SingleInstance::argumentsPacket({}), {1}, {""}, 0, 0},
        PacketCase{"MissingFinalNul",
                   SingleInstance::packet(SingleInstance::kCopyDataMessage,
                                          SingleInstance::kArgumentsKind,
                                          QByteArray("-compose\0mailto:a@b.c", 21)),
                   {1},
                   {QStringLiteral("-compose mailto:a@b.c")},
                   0,
                   0},
        PacketCase{"SeveralPacketsInOneWrite",
                   kMailto + kActivate + kMailto,
                   {1, 1, 1},
                   {QStringLiteral("mailto:a@b.c"), QStringLiteral("mailto:a@b.c")},
                   1,
                   0}),
    [](const ::testing::TestParamInfo<PacketCase>& p) { return p.param.name; });

TEST_F(SingleInstanceTest, OversizedPacketsEndTheirConnectionOnly) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    Reports reports(first);

    RawClient greedy(first.serverName());
    ASSERT_TRUE(greedy.isConnected());
    QByteArray header =
        SingleInstance::packet(SingleInstance::kCopyDataMessage, SingleInstance::kArgumentsKind);
    // Overwrites the 32-bit length field at byte offset 8 with one byte more than kMaxPayload; the
    // server hangs up without answering and without reading the data.
    qToLittleEndian<quint32>(SingleInstance::kMaxPayload + 1, header.data() + 8);
    greedy.send(header + QByteArray(4096, 'x'));
    EXPECT_TRUE(greedy.waitForHangUp());
    EXPECT_TRUE(greedy.answers(1).isEmpty());

    RawClient huge(first.serverName());
    // The largest quint32 length is also refused by hanging up, with no data sent at all.
    qToLittleEndian<quint32>(0xFFFFFFFF, header.data() + 8);
    huge.send(header);
    EXPECT_TRUE(huge.waitForHangUp());

    // The largest allowed packet still gets through.
    RawClient largest(first.serverName());
    // The payload is the argument, its NUL and the closing NUL, so kMaxPayload - 2 ASCII
    // characters give exactly kMaxPayload bytes.
    const QString longArgument(int(SingleInstance::kMaxPayload) - 2, QLatin1Char('a'));
    const QByteArray packet = SingleInstance::argumentsPacket({longArgument});
    ASSERT_EQ(packet.size(), SingleInstance::kHeaderSize + qsizetype(SingleInstance::kMaxPayload));
    largest.send(packet);
    EXPECT_EQ(largest.answers(1), QList<qint32>{1});
    ASSERT_EQ(reports.commands.size(), 1);
    EXPECT_EQ(reports.commandTexts().at(0), longArgument);

    // After dropping two connections the server still serves new ones.
    Peer second({QStringLiteral("start"), QStringLiteral("mailto:a@b.c")});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(reports.commands.size(), 2);
}

TEST_F(SingleInstanceTest, StalledClientsDoNotHoldUpOthers) {
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    Reports reports(first);

    const QByteArray packet = SingleInstance::argumentsPacket({QStringLiteral("mailto:slow@b.c")});
    RawClient slow(first.serverName());
    // Three clients stop at different points in a packet; the third hangs up when its block ends.
    slow.send(packet.left(7)); // not even a whole header
    RawClient slower(first.serverName());
    slower.send(packet.left(20)); // a header and part of the data
    {
        RawClient gone(first.serverName());
        gone.send(packet.left(15)); // and hangs up
    }

    // A fresh hand-over completes while three partial packets are pending, so the server reads
    // each connection on its own.
    Peer second({QStringLiteral("start"), QStringLiteral("mailto:fast@b.c")});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.hasLine(QStringLiteral("handed-over")));
    EXPECT_EQ(reports.commandTexts(), QStringList{QStringLiteral("mailto:fast@b.c")});

    // Once finished, each stalled packet is handled as if it had been sent in one piece, and the
    // answers arrive in the order the packets are completed.
    slower.send(packet.mid(20));
    EXPECT_EQ(slower.answers(1), QList<qint32>{1});
    slow.send(packet.mid(7));
    EXPECT_EQ(slow.answers(1), QList<qint32>{1});
    EXPECT_EQ(reports.commandTexts(),
              (QStringList{QStringLiteral("mailto:fast@b.c"), QStringLiteral("mailto:slow@b.c"),
                           QStringLiteral("mailto:slow@b.c")}));
    // The half packet left by the client that hung up causes no protocol error.
    EXPECT_EQ(reports.errors.size(), 0);
}

TEST_F(SingleInstanceTest, PeerStalledByAHalfPacketStillServesOthers) {
    Peer first({QStringLiteral("start")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("listening")));
    RawClient stalled(serverPath());
    ASSERT_TRUE(stalled.isConnected());
    // This time the stalled server is the peer process, holding a partial packet while the
    // hand-over below comes in.
    stalled.send(SingleInstance::argumentsPacket({QStringLiteral("mailto:x@b.c")}).left(14));

    EXPECT_TRUE(SingleInstance().handOver({QStringLiteral("mailto:y@b.c")}));
    EXPECT_TRUE(first.waitForLine(QStringLiteral("command:mailto:y@b.c")));
}
