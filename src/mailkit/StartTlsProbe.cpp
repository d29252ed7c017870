/*
 * Probes a plain POP3 or IMAP4 port for STARTTLS under one deadline that every wait shares.
 * offersStartTls connects and then hands the socket and the deadline to askPop3 or askImap4. These
 * read the server's lines through nextLine, send the capability request and scan the answer. On a
 * clear answer they send QUIT or LOGOUT and return yes or no; for anything they do not understand
 * they return nothing. Before offersStartTls returns, the socket is given time to flush and is
 * then disconnected.
 */
#include "StartTlsProbe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace qm {

namespace {

// The next line of the server's answer, without its line end; nothing when
// none comes before the deadline.
std::optional<QByteArray> nextLine(QTcpSocket& socket, const QDeadlineTimer& deadline) {
    // Loops because one readyRead may bring only part of a line. Each wait gets what is left of
    // the shared deadline, but at least 1 ms, so an almost expired deadline never turns into 0 or
    // into Qt's -1 (no timeout).
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QAbstractSocket::ConnectedState ||
            !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            return std::nullopt;
        }
    }
    // A capability line is short; a server that sends more is not answering.
    return socket.readLine(4096).trimmed();
}

bool hasWord(const QByteArray& line, const QByteArray& word) {
    for (const QByteArray& w : line.toUpper().split(' ')) {
        // A word followed by ']' also matches, as in a bracketed response code that lists
        // capabilities.
        if (w == word || w == word + ']') {
            return true;
        }
    }
    return false;
}

std::optional<bool> askPop3(QTcpSocket& socket, const QDeadlineTimer& deadline) {
    const std::optional<QByteArray> greeting = nextLine(socket, deadline);
    if (!greeting || !greeting->startsWith("+OK")) {
        return std::nullopt;
    }
    socket.write("CAPA\r\n");
    const std::optional<QByteArray> status = nextLine(socket, deadline);
    if (!status) {
        return std::nullopt;
    }
    if (!status->startsWith("+OK")) {
        return false; // no CAPA: no STLS either (RFC 2595 §4 needs CAPA)
    }
    bool offered = false;
    // A CAPA list that runs past 200 lines without its closing "." is treated as not understood,
    // even if the deadline still has time.
    for (int lines = 0; lines < 200; ++lines) {
        const std::optional<QByteArray> line = nextLine(socket, deadline);
        if (!line) {
            return std::nullopt;
        }
        if (*line == ".") {
            socket.write("QUIT\r\n");
            return offered;
        }
        // Only a line that is STLS alone counts, in any case; nextLine has already trimmed its
        // line end.
        offered = offered || line->toUpper() == "STLS";
    }
    return std::nullopt;
}

std::optional<bool> askImap4(QTcpSocket& socket, const QDeadlineTimer& deadline) {
    const std::optional<QByteArray> greeting = nextLine(socket, deadline);
    if (!greeting || !greeting->startsWith("* ")) {
        return std::nullopt;
    }
    socket.write("q1 CAPABILITY\r\n");
    bool offered = false;
    // Like the POP3 loop, more than 200 untagged lines without the tagged reply is treated as not
    // understood.
    for (int lines = 0; lines < 200; ++lines) {
        const std::optional<QByteArray> line = nextLine(socket, deadline);
        if (!line) {
            return std::nullopt;
        }
        if (line->startsWith("* CAPABILITY ")) {
            // Assigned rather than or-ed, so a later CAPABILITY line replaces what an earlier one
            // said.
            offered = hasWord(*line, "STARTTLS");
        } else if (line->startsWith("q1 ")) {
            socket.write("q2 LOGOUT\r\n");
            return offered;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> offersStartTls(PlainProtocol protocol, const QString& host, int port,
                                   int timeoutSeconds) {
    // One deadline covers connecting and every read. A timeout below one second is raised to one,
    // so 0 gives 1000 ms.
    const QDeadlineTimer deadline(qMax(1, timeoutSeconds) * 1000);
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
        return std::nullopt;
    }
    const std::optional<bool> offered =
        protocol == PlainProtocol::Pop3 ? askPop3(socket, deadline) : askImap4(socket, deadline);
    // Gives QUIT or LOGOUT up to one second to be written before the disconnect.
    socket.waitForBytesWritten(1000);
    socket.disconnectFromHost();
    return offered;
}

} // namespace qm
