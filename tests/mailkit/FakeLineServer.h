#pragma once

// A broken server for the failure cases a real one will not produce: it
// greets (or not), answers each line it receives from a script, and can hang
// up in the middle of an answer. It lives on the test's thread, so the
// client under test runs through runBlocking() while the test's event loop
// serves the fake.

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <ostream>

// GoogleTest prints QStrings of failed comparisons as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qm::test {

struct FakeAnswer {
    QByteArray bytes;
    bool hangUp = false; // close the connection once `bytes` are sent
    // Sent again and again after `bytes` for as long as the client reads:
    // a server that never ends its answer.
    QByteArray endless = {};
};

class FakeServer {
public:
    using Script = std::function<FakeAnswer(const QByteArray& line)>;

    // `greeting` is sent on every connection; with `hangUpAfterGreeting` the
    // connection is closed right after it. No script: lines get no answer.
    explicit FakeServer(QByteArray greeting = {}, Script script = {},
                        bool hangUpAfterGreeting = false)
        : m_greeting(std::move(greeting)), m_script(std::move(script)),
          m_hangUpAfterGreeting(hangUpAfterGreeting) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
    }

    int port() const { return m_server.serverPort(); }
    const QList<QByteArray>& received() const { return m_received; }

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void accept() {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            if (!m_greeting.isEmpty()) {
                s->write(m_greeting);
            }
            if (m_hangUpAfterGreeting) {
                s->disconnectFromHost();
                continue;
            }
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                while (s->state() == QAbstractSocket::ConnectedState && s->canReadLine()) {
                    const QByteArray line = s->readLine();
                    m_received << line;
                    if (!m_script) {
                        continue;
                    }
                    const FakeAnswer answer = m_script(line);
                    s->write(answer.bytes);
                    if (answer.hangUp) {
                        s->disconnectFromHost(); // after the bytes are out
                    }
                    if (!answer.endless.isEmpty()) {
                        keepSending(s, answer.endless);
                        return;
                    }
                }
            });
        }
    }

    // Tops the socket's queue up with `chunk` whenever it runs low, until
    // the client goes away; nothing else is read from it any more.
    static void keepSending(QTcpSocket* s, const QByteArray& chunk) {
        QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        const auto topUp = [s, chunk] {
            while (s->state() == QAbstractSocket::ConnectedState &&
                   s->bytesToWrite() < 256 * 1024) {
                s->write(chunk);
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, topUp);
        topUp();
    }

    QTcpServer m_server;
    QByteArray m_greeting;
    Script m_script;
    bool m_hangUpAfterGreeting;
    QList<QByteArray> m_received;
};

// The text of the Error that `call` throws; a test failure when it throws none.
template <class F> QString failureOf(F&& call) {
    try {
        call();
    } catch (const qm::Error& e) {
        return e.message();
    }
    ADD_FAILURE() << "the call succeeded";
    return {};
}

} // namespace qm::test
