#pragma once

// One libcurl easy handle set up the way every client of the kit needs it:
// time-outs that fail a stalled connection but never a slow one, the TLS
// mode, credentials kept out of the URL, and the certificate question when
// the server's certificate does not verify. Private to src/mailkit/: the
// clients' own headers do not include it.
//
// For POP3 and SMTP one handle is one session: every transfer reuses the
// connection the first one made, and destroying the handle sends QUIT.

#include "MailErrors.h"
#include "MailSettings.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace qm {

enum class CurlProtocol { Pop3, Smtp, Http };

class CurlSession {
public:
    // Nothing is sent before the first perform(). With `login` false the
    // credentials of `settings` are never given to curl.
    CurlSession(CurlProtocol protocol, MailSettings settings, bool login = true);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    CURL* handle() const { return m_curl; }
    // "pop3://host:port", "smtps://host:port" …: the scheme follows the TLS
    // mode. Not used for HTTP, whose URLs come whole from the server.
    QByteArray baseUrl() const;

    // Runs the transfer prepared on the handle. A certificate that does not
    // verify is settled first: a key the user accepted earlier in this run
    // goes on silently, else the user is asked (CertificateCheck.h), and on
    // Yes the transfer is made again with that key pinned. A POP3 session
    // whose connection is gone is never silently replaced by a new one.
    // Throws Error with a plain text that holds no credential:
    // ServerRefusal when the server refused a command (not the greeting or
    // the login), DownloadTooLarge past the body limit.
    void perform();

    // What the last perform() received: the body (write callback) and the
    // server's reply lines (POP3/SMTP replies, HTTP status and headers),
    // without line ends.
    const QByteArray& body() const { return m_body; }
    const QList<QByteArray>& replyLines() const { return m_lines; }
    QByteArray lastReply() const { return m_lines.isEmpty() ? QByteArray() : m_lines.last(); }

    // The most bytes one transfer may deliver as its body; beyond it the
    // transfer is cut off and perform() throws DownloadTooLarge.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    qint64 bodyLimit() const { return m_bodyLimit; }

    // True while the connection of this session is open at the far end as
    // far as the socket can tell (no EOF pending).
    bool connectionAlive() const;

    // `text` with the password (plain and base64, also inside an AUTH PLAIN
    // blob) masked: for server replies that end up in an error text.
    QString withoutCredentials(const QByteArray& text) const;

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    void applyCommonOptions(CURL* curl) const;
    void pinKey(const QByteArray& pin);
    void settleCertificate();
    QList<QSslCertificate> probeChain() const;
    QString failureText(CURLcode code) const;
    bool isErrorReply(const QByteArray& line) const;
    QByteArray failedReply() const;
    QString address() const;

    CurlProtocol m_protocol;
    MailSettings m_settings;
    CURL* m_curl = nullptr;
    QByteArray m_body;
    QList<QByteArray> m_lines;
    QByteArray m_partialLine;
    int m_commandsSent = 0;   // protocol lines sent in the current perform
    qsizetype m_quitAt = -1;  // replies received before curl sent QUIT, or -1
    bool m_connected = false; // a perform has succeeded on this handle
    bool m_pinned = false;
    qint64 m_bodyLimit = kDefaultDownloadLimit;
    bool m_overLimit = false;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace qm
