/*
 * A local HTTP server for tests. The server listens on a port the system picks, and url() builds
 * addresses on it. Each new connection adds one to `connections`, and each of its reads goes to
 * serve(). serve() collects a request's bytes until the header is complete, records the path and
 * replies once, then hangs up. Tests read `connections` and `paths` directly, and can call reset()
 * between steps.
 */
#pragma once

// A small HTTP server on 127.0.0.1 that answers every GET with a body
// fitting the path's extension and records each connection and path: what
// an HTML view made the network see.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace qm::test {

// Builds a width×height red image encoded as PNG in memory. The server sends a 3×2 one for any
// path ending in ".png".
inline QByteArray pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class CountingServer : public QObject {
public:
    CountingServer() {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort().
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none are left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                // With the socket as the context, this connection is dropped once deleteLater
                // frees the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Only the counters are cleared: sockets still open keep being served and will add their paths
    // afterwards.
    void reset() {
        connections = 0;
        paths.clear();
    }

    int connections = 0;
    QStringList paths;

private:
    void serve(QTcpSocket* socket) {
        // The first read creates an empty buffer for the socket. A request can come in several
        // pieces, so bytes pile up here until the blank line ending the header arrives.
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        // For "GET /a.png HTTP/1.1" the split gives the path "/a.png" at index 1. A request line
        // without a space gives an empty path through value(1).
        const QList<QByteArray> firstLine = request.left(request.indexOf("\r\n")).split(' ');
        // The entry is removed before the reply so the hash never holds a socket that deleteLater
        // is about to free.
        m_pending.remove(socket);
        const QString path = QString::fromLatin1(firstLine.value(1));
        paths.append(path);
        QByteArray type = "text/html";
        QByteArray body = "<html><body>remote</body></html>";
        // The type is chosen by the ending of the path; "/" or "/page.html" get the HTML body.
        if (path.endsWith(QLatin1String(".png"))) {
            type = "image/png";
            body = pngBytes(3, 2);
        } else if (path.endsWith(QLatin1String(".css"))) {
            type = "text/css";
            body = "body { color: red }";
        } else if (path.endsWith(QLatin1String(".woff"))) {
            type = "font/woff";
            body = "not really a font";
        } else if (path.endsWith(QLatin1String(".js"))) {
            type = "text/javascript";
            body = "document.title = 'remote script';";
        }
        // The exact Content-Length and "Connection: close" tell the client where the body ends.
        // The wildcard Access-Control-Allow-Origin header lets a page from another origin read the
        // reply.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                      "\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace qm::test
