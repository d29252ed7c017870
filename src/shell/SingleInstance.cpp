#include "SingleInstance.h"

#include "platform/AppLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace qm {

namespace {

// How long a second start waits for the first instance at each step; a first
// instance that does not answer in this time is treated as not there.
constexpr int kAnswerTimeoutMs = 5000;
// Answers a client has not read yet; a client that sends on and never reads
// loses its connection before they pile up.
constexpr qint64 kMaxUnreadAnswers = 64 * 1024;

const char kServerFileName[] = "Desk.SingleApp.Quillmar";

QStringList decodeArguments(const QByteArray& data) {
    QStringList arguments;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nul = data.indexOf('\0', start);
        const qsizetype end = nul < 0 ? data.size() : nul;
        if (end == start) {
            break; // the empty string that ends the list
        }
        arguments << QString::fromUtf8(data.constData() + start, end - start);
        start = end + 1;
    }
    return arguments;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(deadline.remainingTime());
}

// Sends one packet and waits for its answer; nothing when none comes in time.
std::optional<qint32> exchange(QLocalSocket& socket, const QByteArray& packet) {
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    if (socket.write(packet) != packet.size()) {
        return std::nullopt;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline))) {
            return std::nullopt;
        }
    }
    while (socket.bytesAvailable() < qint64(sizeof(qint32))) {
        if (!socket.waitForReadyRead(remainingMs(deadline))) {
            return std::nullopt;
        }
    }
    char answer[sizeof(qint32)];
    if (socket.read(answer, sizeof answer) != qint64(sizeof answer)) {
        return std::nullopt;
    }
    return qFromLittleEndian<qint32>(answer);
}

// True when an instance accepts connections on `serverName`.
bool someoneListens(const QString& serverName) {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    return probe.waitForConnected(kAnswerTimeoutMs);
}

// Serialises listen() between processes: without it, two starts that both
// find a stale socket could each remove it, the later one taking away the
// socket the earlier one has just made.
class ListenGuard {
public:
    explicit ListenGuard(const QString& serverName) {
        const QByteArray path = QFile::encodeName(serverName + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            // Held only for the few steps of listen(), so waiting is short.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~ListenGuard() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ListenGuard(const ListenGuard&) = delete;
    ListenGuard& operator=(const ListenGuard&) = delete;

private:
    int m_fd = -1;
};

} // namespace

struct SingleInstance::Connection {
    QByteArray buffer; // bytes of packets not yet complete
    bool busy = false; // a packet of this connection is being handled
};

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName() {
    const QString folder = userRuntimeFolder();
    return folder.isEmpty() ? QString()
                            : folder + QLatin1Char('/') + QLatin1String(kServerFileName);
}

QByteArray SingleInstance::packet(std::uint32_t message, std::uint32_t kind,
                                  const QByteArray& data) {
    QByteArray bytes(kHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(message, bytes.data());
    qToLittleEndian<quint32>(kind, bytes.data() + 4);
    qToLittleEndian<quint32>(quint32(data.size()), bytes.data() + 8);
    return bytes + data;
}

QByteArray SingleInstance::argumentsPacket(const QStringList& arguments) {
    QByteArray data;
    for (const QString& argument : arguments) {
        data += argument.toUtf8();
        data += '\0';
    }
    data += '\0';
    return packet(kCopyDataMessage, kArgumentsKind, data);
}

bool SingleInstance::handOver(const QStringList& arguments) {
    if (m_serverName.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kAnswerTimeoutMs)) {
        return false;
    }
    const QByteArray activate = packet(kActivateMessage, 0);
    if (arguments.isEmpty()) {
        return exchange(socket, activate) == 1;
    }
    if (exchange(socket, argumentsPacket(arguments)) != 1) {
        return false;
    }
    // The command line has arrived; whether the window also comes to the
    // front does not change that this start has nothing left to do.
    exchange(socket, activate);
    return true;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::listen() {
    if (isListening()) {
        return true;
    }
    if (m_serverName.isEmpty()) {
        return false;
    }
    const ListenGuard guard(m_serverName);
    auto* server = new QLocalServer(this);
    bool listening = server->listen(m_serverName);
    // A socket file nobody answers on is what a crashed instance leaves.
    if (!listening && QFileInfo::exists(m_serverName) && !someoneListens(m_serverName)) {
        QLocalServer::removeServer(m_serverName);
        listening = server->listen(m_serverName);
    }
    if (!listening) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, connection] { serve(socket, connection); });
    }
}

void SingleInstance::serve(QLocalSocket* socket, std::shared_ptr<Connection> connection) {
    // A handler may run a nested event loop; the data that arrives meanwhile
    // waits for the outer call, so answers go out in the order of the packets.
    if (connection->busy) {
        return;
    }
    connection->busy = true;
    const QPointer<SingleInstance> self(this);
    const QPointer<QLocalSocket> alive(socket);
    QByteArray& buffer = connection->buffer;
    for (;;) {
        buffer += socket->readAll();
        if (buffer.size() < kHeaderSize) {
            break;
        }
        const char* header = buffer.constData();
        const auto message = qFromLittleEndian<quint32>(header);
        const auto kind = qFromLittleEndian<quint32>(header + 4);
        const auto count = qFromLittleEndian<quint32>(header + 8);
        if (count > kMaxPayload) {
            // Waiting for that much would let any local client make this
            // instance hold as much memory as it likes.
            socket->abort();
            socket->deleteLater();
            break;
        }
        if (buffer.size() < kHeaderSize + qsizetype(count)) {
            break;
        }
        const QByteArray data = buffer.mid(kHeaderSize, count);
        buffer.remove(0, kHeaderSize + qsizetype(count));

        const qint32 answer = handlePacket(message, kind, data);
        if (!self || !alive) {
            return; // the handler ended this instance or the connection
        }
        char bytes[sizeof(qint32)];
        qToLittleEndian<qint32>(answer, bytes);
        socket->write(bytes, sizeof bytes);
        if (socket->bytesToWrite() > kMaxUnreadAnswers) {
            socket->abort();
            socket->deleteLater();
            break;
        }
    }
    connection->busy = false;
}

std::int32_t SingleInstance::handlePacket(std::uint32_t message, std::uint32_t kind,
                                          const QByteArray& data) {
    // Nothing of this object is touched after a signal: its receiver may
    // delete it.
    switch (message) {
    case kCopyDataMessage:
        if (kind != kArgumentsKind) {
            Q_EMIT protocolError(QStringLiteral("Invalid data structure passed in WM_COPYDATA"));
            return 0;
        }
        Q_EMIT commandLineReceived(decodeArguments(data).join(QLatin1Char(' ')));
        return 1;
    case kActivateMessage:
        Q_EMIT activationRequested();
        return 1;
    default:
        return 0;
    }
}

} // namespace qm
