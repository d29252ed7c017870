#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace qm {

// Keeps one running instance per user session. A second start hands its
// command line to the first one over a local socket and ends.
//
// Every packet on the socket is three little-endian uint32 values (message id,
// data kind, byte count) followed by that many bytes; the first instance
// answers each packet with one little-endian int32. The ids and the data kind
// are those of the window messages the hand-over used to travel in, so both
// ends agree with older builds.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // "Copy data": the payload is the arguments, each as UTF-8 followed by a
    // NUL, then one more NUL. Answered with 1, or 0 for another data kind.
    static constexpr std::uint32_t kCopyDataMessage = 0x004A;
    static constexpr std::uint32_t kArgumentsKind = 0xDE1F1DAB;
    // "Come to the front"; kind and count are 0. Answered with 1.
    static constexpr std::uint32_t kActivateMessage = 1039;
    // Larger byte counts make the first instance drop the connection.
    static constexpr std::uint32_t kMaxPayload = 1024 * 1024;
    static constexpr int kHeaderSize = 12;

    // `serverName` is the full path of the socket.
    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<user runtime folder>/Desk.SingleApp.Quillmar"; empty when the user has
    // no usable runtime folder.
    static QString defaultServerName();
    const QString& serverName() const { return m_serverName; }

    // Second-start side. If an instance listens, hands it `arguments` (the
    // program name excluded) and asks it to come to the front. True when the
    // arguments were accepted (answer 1), or, with no arguments, when the front
    // request was answered with 1. False when nobody listens, nobody answers
    // within a few seconds, or the answer is not 1. Blocks meanwhile.
    bool handOver(const QStringList& arguments);

    // First-instance side. Starts listening; a socket left behind by a crashed
    // instance is replaced, a live one is left alone. False when listening is
    // impossible, e.g. because another instance already listens.
    bool listen();
    bool isListening() const;

    // The packet bytes for `arguments` (header included), as handOver() sends.
    static QByteArray argumentsPacket(const QStringList& arguments);
    static QByteArray packet(std::uint32_t message, std::uint32_t kind,
                             const QByteArray& data = {});

Q_SIGNALS:
    // The arguments of a second start, joined with single spaces.
    void commandLineReceived(const QString& joined);
    // A second start asks this instance to come to the front.
    void activationRequested();
    // A client sent something that cannot be handled; this instance goes on.
    void protocolError(const QString& message);

private:
    struct Connection;
    void acceptConnections();
    void serve(QLocalSocket* socket, std::shared_ptr<Connection> connection);
    // Handles one whole packet and returns the answer for it.
    std::int32_t handlePacket(std::uint32_t message, std::uint32_t kind, const QByteArray& data);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace qm
