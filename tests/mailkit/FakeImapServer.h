#pragma once

// A scripted IMAP server for what dovecot cannot be made to do: it answers
// each command line with bytes of the test's choosing. Runs on its own
// thread, since the client under test blocks the test's thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace qm::test {

// Answers each command line with bytes of the test's choosing; setting
// *hangUp closes the connection once they are sent. Runs on its own thread,
// since the client under test blocks the test's thread.
class FakeImapServer : public QThread {
public:
    using Reply =
        std::function<QByteArray(const QByteArray& tag, const QByteArray& command, bool* hangUp)>;

    explicit FakeImapServer(QByteArray greeting, Reply reply = {})
        : m_greeting(std::move(greeting)), m_reply(std::move(reply)) {
        QMutexLocker lock(&m_lock);
        start();
        while (m_port == 0) {
            m_ready.wait(&m_lock);
        }
    }
    ~FakeImapServer() override {
        quit();
        wait();
    }

    quint16 port() const { return m_port; }
    QList<QByteArray> commands() const {
        QMutexLocker lock(&m_lock);
        return m_commands;
    }

    // After the reply to a command that starts with `command`, `chunk` is
    // sent again and again for as long as the client reads: an answer that
    // never ends.
    void sendEndlessAfter(const QByteArray& command, const QByteArray& chunk) {
        QMutexLocker lock(&m_lock);
        m_endlessAfter = command;
        m_endlessChunk = chunk;
    }

    // A reply for the commands every script answers alike.
    static QByteArray ordinary(const QByteArray& tag, const QByteArray& command) {
        if (command.startsWith("LOGIN")) {
            return tag + " OK Logged in\r\n";
        }
        if (command.startsWith("SELECT")) {
            return "* 1 EXISTS\r\n" + tag + " OK [READ-WRITE] Select completed\r\n";
        }
        if (command.startsWith("LOGOUT")) {
            return "* BYE Logging out\r\n" + tag + " OK Logout completed\r\n";
        }
        return tag + " BAD Not in this script\r\n";
    }

protected:
    void run() override {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                serve(socket);
            }
        });
        {
            QMutexLocker lock(&m_lock);
            m_port = server.serverPort();
            m_ready.wakeAll();
        }
        exec();
    }

private:
    // A greeting that does not end its line is cut short: the connection
    // closes after it.
    void serve(QTcpSocket* socket) {
        socket->write(m_greeting);
        if (!m_greeting.isEmpty() && !m_greeting.endsWith("\r\n")) {
            socket->disconnectFromHost();
            return;
        }
        auto pending = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            pending->append(socket->readAll());
            for (qsizetype end = pending->indexOf("\r\n"); end >= 0;
                 end = pending->indexOf("\r\n")) {
                const QByteArray line = pending->left(end);
                pending->remove(0, end + 2);
                {
                    QMutexLocker lock(&m_lock);
                    m_commands << line;
                }
                const qsizetype space = line.indexOf(' ');
                const QByteArray tag = line.left(space);
                const QByteArray command = line.mid(space + 1);
                bool hangUp = false;
                socket->write(m_reply ? m_reply(tag, command, &hangUp) : ordinary(tag, command));
                if (hangUp) {
                    socket->disconnectFromHost();
                    return;
                }
                QByteArray endless;
                {
                    QMutexLocker lock(&m_lock);
                    if (!m_endlessAfter.isEmpty() && command.startsWith(m_endlessAfter)) {
                        endless = m_endlessChunk;
                    }
                }
                if (!endless.isEmpty()) {
                    keepSending(socket, endless);
                    return;
                }
            }
        });
    }

    static void keepSending(QTcpSocket* socket, const QByteArray& chunk) {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        const auto topUp = [socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 256 * 1024) {
                socket->write(chunk);
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    const QByteArray m_greeting;
    const Reply m_reply;
    QByteArray m_endlessAfter;
    QByteArray m_endlessChunk;
    mutable QMutex m_lock;
    QWaitCondition m_ready;
    quint16 m_port = 0;
    QList<QByteArray> m_commands;
};

} // namespace qm::test
