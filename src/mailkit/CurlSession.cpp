/*
 * Wraps one curl easy handle for a POP3, SMTP or HTTP session. The constructor fixes the port,
 * installs the body, header and debug callbacks, and applies any pin accepted earlier. perform
 * then runs one transfer, collecting the body, the server's reply lines and the number of commands
 * sent. On a verification failure it settles the certificate and runs the transfer once more.
 * Other failures become a message with credentials masked, or a ServerRefusal when the server
 * answered a command with an error. For POP3, every transfer must travel over the same connection.
 */
#include "CurlSession.h"

#include "GMimeSession.h"
#include "MailKit.h"

#include "CertificateCheck.h"
#include "platform/Error.h"

#include <cerrno>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>

namespace qm {

namespace {

// call_once runs curl_global_init a single time, even when sessions start on several threads at
// once.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Scheme {
    const char* plain;
    const char* secure;
    int plainPort;
    int securePort; // where "automatic" means TLS from the first byte
};

// Http, and any value the switch does not handle, falls through to the http/https pair.
Scheme schemeOf(CurlProtocol protocol) {
    switch (protocol) {
    case CurlProtocol::Pop3:
        return {"pop3", "pop3s", 110, 995}; // RFC 8314 §3.3
    case CurlProtocol::Smtp:
        return {"smtp", "smtps", 25, 465}; // RFC 8314 §3.3
    case CurlProtocol::Http:
        break;
    }
    return {"http", "https", 80, 443};
}

// A configured port wins. With port 0, SMTP gives 465 under Implicit and 25 under every other
// mode.
int effectivePort(CurlProtocol protocol, const MailSettings& s) {
    if (s.port > 0) {
        return s.port;
    }
    const Scheme scheme = schemeOf(protocol);
    return s.tls == TlsMode::Implicit ? scheme.securePort : scheme.plainPort;
}

// Automatic means TLS from the first byte only on the scheme's secure port. POP3 on 995 is pop3s;
// POP3 on 110 stays plain and must upgrade with STARTTLS (see applyCommonOptions).
bool implicitTls(CurlProtocol protocol, const MailSettings& s) {
    return s.tls == TlsMode::Implicit ||
           (s.tls == TlsMode::Automatic &&
            effectivePort(protocol, s) == schemeOf(protocol).securePort);
}

} // namespace

void initializeMailKit() {
    initialiseCurlOnce();
    gmime::parserOptions();
}

CurlSession::CurlSession(CurlProtocol protocol, MailSettings settings, bool login)
    : m_protocol(protocol), m_settings(std::move(settings)) {
    initialiseCurlOnce();
    // The port is resolved before the pin lookup below, so a port left at 0 and the explicit
    // default port look up the same entry; baseUrl and address use this port too.
    m_settings.port = effectivePort(m_protocol, m_settings);
    m_curl = curl_easy_init();
    if (!m_curl) {
        throw Error(QStringLiteral("The network library could not be started."));
    }
    applyCommonOptions(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlSession::onBody);
    // The handle keeps this pointer for every callback, so the session must stay at this address
    // while the handle lives.
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &CurlSession::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    // The debug hook only counts the commands sent (to tell a refused
    // greeting from a refused command) and spots QUIT; it keeps nothing of
    // what they hold, so no credential is ever recorded.
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &CurlSession::onDebug);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    // curl calls the debug function only in verbose mode, so this is what makes onDebug run.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    // curl writes its detailed reason into this buffer; perform empties it before each transfer.
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
    if (login && !m_settings.userName.isEmpty()) {
        // curl copies string options, so the temporary byte arrays from toUtf8 may go away after
        // each call.
        curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_settings.userName.toUtf8().constData());
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_settings.password.toUtf8().constData());
        if (m_settings.secureAuthentication && m_protocol != CurlProtocol::Http) {
            // The secure-authentication setting asks for NTLM on POP3 and SMTP only; HTTP ignores
            // it.
            curl_easy_setopt(m_curl, CURLOPT_LOGIN_OPTIONS, "AUTH=NTLM");
        }
    }
    // A key the user accepted earlier in this run is trusted from the first connect, so the
    // question is not asked again.
    const QByteArray pin = AcceptedCertificates::pinFor(m_settings.host, m_settings.port);
    if (!pin.isEmpty()) {
        pinKey(pin);
    }
}

CurlSession::~CurlSession() {
    curl_easy_cleanup(m_curl);
}

void CurlSession::applyCommonOptions(CURL* curl) const {
    // Zero or negative timeouts become one second.
    const long seconds = qMax(1, m_settings.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // clients run on worker threads
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
    // A connection fails when nothing moves for `seconds`, however long a
    // big transfer takes as a whole; so no CURLOPT_TIMEOUT.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With a 30-second timeout, the transfer fails once fewer than 1 byte per second arrive for 30
    // seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    switch (m_protocol) {
    case CurlProtocol::Pop3:
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
        break;
    case CurlProtocol::Smtp:
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        break;
    case CurlProtocol::Http:
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        break;
    }
    // With implicit TLS the secure scheme in the URL already encrypts, and HTTP gets TLS only from
    // an https URL; so only plain POP3 and SMTP URLs reach this switch.
    if (m_protocol != CurlProtocol::Http && !implicitTls(m_protocol, m_settings)) {
        switch (m_settings.tls) {
        case TlsMode::None:
        case TlsMode::Implicit:
            // No STARTTLS is attempted; the session stays unencrypted.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
            break;
        case TlsMode::Automatic:
        case TlsMode::StartTls:
            // A server, or anyone in between, that leaves STARTTLS out of
            // its capabilities gets no login: curl stops before any.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            break;
        }
    }
}

QByteArray CurlSession::baseUrl() const {
    const Scheme scheme = schemeOf(m_protocol);
    QString host = m_settings.host;
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal
    }
    return QByteArray(implicitTls(m_protocol, m_settings) ? scheme.secure : scheme.plain) + "://" +
           host.toUtf8() + ':' + QByteArray::number(m_settings.port);
}

QString CurlSession::address() const {
    return m_settings.host + QLatin1Char(':') + QString::number(m_settings.port);
}

// The limit is checked before appending, and a limit of 0 or less means none. With a 10 MB limit
// and 9.5 MB held, a 1 MB chunk is refused and m_overLimit is set; perform then throws
// DownloadTooLarge.
size_t CurlSession::onBody(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlSession*>(self);
    const qsizetype n = qsizetype(size * count);
    if (s->m_bodyLimit > 0 && s->m_body.size() + n > s->m_bodyLimit) {
        s->m_overLimit = true;
        return 0; // curl ends the transfer with CURLE_WRITE_ERROR
    }
    s->m_body.append(data, n);
    return size * count;
}

size_t CurlSession::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<CurlSession*>(self);
    s->m_partialLine.append(data, qsizetype(size * count));
    // Data is held in m_partialLine until a chunk ends in a newline. CR and LF are stripped, and
    // empty lines are not kept.
    if (s->m_partialLine.endsWith('\n')) {
        QByteArray line = s->m_partialLine;
        s->m_partialLine.clear();
        while (line.endsWith('\n') || line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            s->m_lines << line;
        }
    }
    return size * count;
}

int CurlSession::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* s = static_cast<CurlSession*>(self);
    if (type == CURLINFO_HEADER_OUT) {
        ++s->m_commandsSent;
        // curl ends a session that failed with QUIT inside the same
        // transfer; its reply must not hide the one that failed.
        if (s->m_protocol != CurlProtocol::Http && s->m_quitAt < 0 && size >= 4 &&
            qstrnicmp(data, "QUIT", 4) == 0) {
            // The index is the number of reply lines held when QUIT went out, so failedReply takes
            // the line just before it.
            s->m_quitAt = s->m_lines.size();
        }
    }
    // curl requires 0 from a debug callback.
    return 0;
}

// Polls with no wait. Nothing readable means the connection is still open. If something is
// readable, one byte is peeked without consuming it: data means open, 0 means the server closed
// it, and EAGAIN means nothing is actually there.
bool CurlSession::connectionAlive() const {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD) {
        return false;
    }
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return true; // nothing pending: still open
    }
    if (p.revents & (POLLERR | POLLNVAL)) {
        return false;
    }
    char c;
    const ssize_t n = ::recv(socket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void CurlSession::perform() {
    // Message numbers and deletions in POP3 belong to one session, so a dropped or renewed
    // connection is an error there.
    const bool oneSession = m_protocol == CurlProtocol::Pop3;
    if (oneSession && m_connected && !connectionAlive()) {
        throw Error(QStringLiteral("The server closed the connection."));
    }
    // Every per-transfer field is reset, so the callbacks' results and the error buffer describe
    // only this transfer.
    auto run = [this] {
        m_body.clear();
        m_lines.clear();
        m_partialLine.clear();
        m_commandsSent = 0;
        m_quitAt = -1;
        m_overLimit = false;
        m_error[0] = 0;
        return curl_easy_perform(m_curl);
    };
    CURLcode code = run();
    // A key pinned earlier in the run that no longer matches sends the
    // connection through the question again, like any unverified one.
    if (code == CURLE_PEER_FAILED_VERIFICATION ||
        (m_pinned && code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)) {
        // settleCertificate either throws or changes the verification options. The transfer then
        // runs exactly once more, and a second failure goes to the error path below.
        settleCertificate();
        code = run();
    }
    if (code != CURLE_OK) {
        // This is checked first because a refused write appears to curl as a plain write error.
        // squeeze releases the memory of the partial body.
        if (m_overLimit) {
            m_body.clear();
            m_body.squeeze();
            throw DownloadTooLarge(
                QStringLiteral("The server %1 sent more than %2 MB in one answer; the transfer "
                               "was stopped.")
                    .arg(address())
                    .arg(m_bodyLimit / (1024 * 1024)));
        }
        const QByteArray reply = failedReply();
        // A refused login or a refused greeting (no commands sent yet) stays a plain Error. Only
        // an error reply to a command becomes ServerRefusal.
        if (code != CURLE_LOGIN_DENIED && m_commandsSent > 0 && !reply.isEmpty() &&
            isErrorReply(reply)) {
            throw ServerRefusal(failureText(code));
        }
        throw Error(failureText(code));
    }
    long connects = 0;
    // NUM_CONNECTS counts the new connections this transfer opened, so after the first transfer
    // any nonzero count means curl reconnected.
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects);
    if (oneSession && m_connected && connects > 0) {
        // curl reconnected behind our back: the deletions of the old
        // session are lost and the numbering may differ.
        throw Error(QStringLiteral("The server closed the connection."));
    }
    // Set only after a successful transfer, so a failed first connect is not later taken for a
    // lost session.
    m_connected = true;
}

bool CurlSession::isErrorReply(const QByteArray& line) const {
    switch (m_protocol) {
    case CurlProtocol::Pop3:
        return line.startsWith("-ERR");
    case CurlProtocol::Smtp:
        // SMTP codes 4xx (transient) and 5xx (permanent) are refusals.
        return line.startsWith('4') || line.startsWith('5');
    case CurlProtocol::Http:
        break;
    }
    return false;
}

QString CurlSession::withoutCredentials(const QByteArray& text) const {
    QString out = QString::fromUtf8(text);
    const QString& password = m_settings.password;
    if (password.isEmpty()) {
        return out;
    }
    const QByteArray p = password.toUtf8();
    // Besides the plain password, base64 forms of it are masked as they appear in an AUTH
    // exchange. For the password "pw", both "pw" and "cHc=" become "****".
    const QByteArray plainBlob = '\0' + m_settings.userName.toUtf8() + '\0' + p; // RFC 4616
    for (const QByteArray& secret :
         {p, p.toBase64(), plainBlob.toBase64(),
          plainBlob.mid(m_settings.userName.toUtf8().size()).toBase64()}) {
        out.replace(QString::fromUtf8(secret), QStringLiteral("****"));
    }
    return out;
}

// The reply that made the transfer fail: the last one, or the one before
// the QUIT that curl sends after a failure.
QByteArray CurlSession::failedReply() const {
    // When QUIT was the first thing recorded (m_quitAt 0), value(-1) yields an empty reply.
    return m_quitAt < 0 ? lastReply() : m_lines.value(m_quitAt - 1);
}

QString CurlSession::failureText(CURLcode code) const {
    const QByteArray reply = failedReply();
    const QString replyText = withoutCredentials(reply);
    const bool refused = !reply.isEmpty() && isErrorReply(reply);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server %1 could not be found.").arg(m_settings.host);
    case CURLE_COULDNT_CONNECT: {
        long err = 0;
        curl_easy_getinfo(m_curl, CURLINFO_OS_ERRNO, &err);
        // A refused connection gets a short message. Other errors use the system's error text, or
        // curl's own text when no errno was recorded.
        if (err == ECONNREFUSED) {
            return QStringLiteral("Connection refused by %1.").arg(address());
        }
        return QStringLiteral("Could not connect to %1: %2")
            .arg(address(), err ? systemErrorText(int(err)) : QString::fromUtf8(m_error));
    }
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The connection to %1 timed out.").arg(address());
    case CURLE_LOGIN_DENIED:
        // A login refused with an error reply quotes the server, credentials masked. Otherwise the
        // server offered no mechanism curl could use.
        if (refused) {
            return QStringLiteral("Login failed: %1").arg(replyText);
        }
        return m_settings.secureAuthentication
                   ? QStringLiteral("Login failed: the server does not offer secure password "
                                    "authentication (NTLM).")
                   : QStringLiteral("Login failed: the server offers no login method this "
                                    "program can use.");
    case CURLE_USE_SSL_FAILED:
        return noEncryptionText(address());
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("The secure connection (TLS) to %1 could not be set up: %2")
            .arg(address(), QString::fromUtf8(m_error));
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The server's certificate was not accepted.\n%1")
            .arg(QString::fromUtf8(m_error));
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return QStringLiteral("The server's certificate changed while connecting; the connection "
                              "was closed.");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
        // No command sent means the server's greeting itself was the error reply.
        if (refused && m_commandsSent == 0) {
            return QStringLiteral("The server %1 refused the connection: %2")
                .arg(address(), replyText);
        }
        if (refused) {
            return QStringLiteral("The server answered: %1").arg(replyText);
        }
        if (code == CURLE_WEIRD_SERVER_REPLY && !reply.isEmpty()) {
            return QStringLiteral("The server sent an answer this program does not understand: %1")
                .arg(replyText);
        }
        return QStringLiteral("The server closed the connection.");
    default:
        break;
    }
    // Any other code uses curl's detailed reason, credentials masked, or curl's generic text when
    // the buffer is empty.
    const QString reason =
        m_error[0] ? withoutCredentials(m_error) : QString::fromUtf8(curl_easy_strerror(code));
    return QStringLiteral("The connection to %1 failed: %2").arg(address(), reason);
}

} // namespace qm
