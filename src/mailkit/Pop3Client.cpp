#include "Pop3Client.h"

#include "CurlSession.h"
#include "platform/Error.h"

#include <algorithm>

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

QList<Pop3Uid> Pop3Client::uidList() {
    // RFC 1939 §7: one "msg-number unique-id" line per message; the unique
    // id is 1 to 70 printable characters.
    const QByteArray answer = command("UIDL", {}, true);
    QList<Pop3Uid> uids;
    for (const QByteArray& line : answer.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        bool ok = false;
        const int number = parts.at(0).toInt(&ok);
        if (!ok || number < 1 || parts.at(1).isEmpty()) {
            continue;
        }
        uids.append({number - 1, QString::fromLatin1(parts.at(1))});
    }
    // Servers list in number order; a hostile one need not.
    std::stable_sort(uids.begin(), uids.end(),
                     [](const Pop3Uid& a, const Pop3Uid& b) { return a.index < b.index; });
    const auto repeated =
        std::unique(uids.begin(), uids.end(),
                    [](const Pop3Uid& a, const Pop3Uid& b) { return a.index == b.index; });
    uids.erase(repeated, uids.end());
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
    return messageCommand({}, number(i)); // the URL's path makes curl send RETR n
}

QByteArray Pop3Client::headers(int i) {
    return messageCommand("TOP " + number(i) + " 0", {}); // RFC 1939 §7
}

QByteArray Pop3Client::messageCommand(const QByteArray& request, const QByteArray& path) {
    if (!m_session) {
        throw Error(QStringLiteral("Not connected to the POP3 server."));
    }
    CurlSession& session = *m_session;
    session.setBodyLimit(m_messageLimit);
    try {
        QByteArray answer = command(request, path, true);
        session.setBodyLimit(kDefaultDownloadLimit);
        return answer;
    } catch (const DownloadTooLarge&) {
        // The rest of the answer is still on its way: the session cannot
        // be used again.
        m_session.reset();
        throw;
    } catch (...) {
        session.setBodyLimit(kDefaultDownloadLimit);
        throw;
    }
}

void Pop3Client::remove(int i) {
    command("DELE " + number(i), {}, false);
}

} // namespace qm
