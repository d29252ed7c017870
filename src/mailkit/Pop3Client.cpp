#include "Pop3Client.h"

#include "CurlSession.h"
#include "platform/Error.h"

namespace qm {

namespace {

QByteArray number(int i) {
    if (i < 0) {
        throw Error(QStringLiteral("There is no message %1 on the server.").arg(i + 1));
    }
    return QByteArray::number(i + 1);
}

} // namespace

Pop3Client::Pop3Client() = default;

Pop3Client::~Pop3Client() = default;

void Pop3Client::open(const MailSettings& settings) {
    close();
    m_session = std::make_unique<CurlSession>(CurlProtocol::Pop3, settings);
    try {
        // curl connects, upgrades and logs in before the first command; NOOP
        // (RFC 1939 §5) is a command that changes nothing.
        command("NOOP", {}, false);
    } catch (...) {
        m_session.reset();
        throw;
    }
}

void Pop3Client::close() {
    m_session.reset(); // curl_easy_cleanup sends QUIT (RFC 1939 §6)
}

QByteArray Pop3Client::command(const QByteArray& request, const QByteArray& path, bool multiLine) {
    if (!m_session) {
        throw Error(QStringLiteral("Not connected to the POP3 server."));
    }
    CURL* curl = m_session->handle();
    curl_easy_setopt(curl, CURLOPT_URL, (m_session->baseUrl() + '/' + path).constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                     request.isEmpty() ? nullptr : request.constData());
    // Without NOBODY curl waits for a multi-line answer; the single-line
    // "+OK" then arrives in the header callback.
    curl_easy_setopt(curl, CURLOPT_NOBODY, multiLine ? 0L : 1L);
    m_session->perform();
    // curl ends a listing at the server's EOF as it does at the closing
    // ".": an EOF now means the answer was cut short.
    if (multiLine && !m_session->connectionAlive()) {
        throw Error(QStringLiteral("The server closed the connection before the answer was "
                                   "complete."));
    }
    return m_session->body();
}

QByteArray Pop3Client::okLine() const {
    const QByteArray line = m_session->lastReply();
    if (!line.startsWith("+OK")) {
        throw Error(QStringLiteral("The server sent an answer this program does not understand: %1")
                        .arg(m_session->withoutCredentials(line)));
    }
    return line;
}

QStringList Pop3Client::uidList() {
    // RFC 1939 §7: one "msg-number unique-id" line per message.
    QStringList uids;
    for (const QByteArray& line : command("UIDL", {}, true).split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() >= 2) {
            uids << QString::fromLatin1(parts.at(1));
        }
    }
    return uids;
}

int Pop3Client::count() {
    command("STAT", {}, false);
    const QByteArray line = okLine();
    const QList<QByteArray> parts = line.simplified().split(' '); // "+OK nn mm" (RFC 1939 §5)
    bool ok = false;
    const int n = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
    if (!ok) {
        throw Error(QStringLiteral("The server sent an answer this program does not understand: %1")
                        .arg(m_session->withoutCredentials(line)));
    }
    return n;
}

qint64 Pop3Client::size(int i) {
    command("LIST " + number(i), {}, false);
    const QByteArray line = okLine();
    const QList<QByteArray> parts = line.simplified().split(' '); // "+OK msg octets" (§5)
    bool ok = false;
    const qint64 octets = parts.size() >= 3 ? parts.at(2).toLongLong(&ok) : 0;
    if (!ok) {
        throw Error(QStringLiteral("The server sent an answer this program does not understand: %1")
                        .arg(m_session->withoutCredentials(line)));
    }
    return octets;
}

QByteArray Pop3Client::retrieve(int i) {
    return command({}, number(i), true); // the URL's path makes curl send RETR n
}

QByteArray Pop3Client::headers(int i) {
    return command("TOP " + number(i) + " 0", {}, true); // RFC 1939 §7
}

void Pop3Client::remove(int i) {
    command("DELE " + number(i), {}, false);
}

} // namespace qm
