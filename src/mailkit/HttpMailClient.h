#pragma once

// An HTTPMail client: web mail spoken as WebDAV (RFC 4918) over HTTP, with
// the folder properties of the "urn:schemas:httpmail:" namespace. Blocking;
// one client is used by one thread at a time. Every failure throws
// qm::Error with a text for the user that never holds the password.

#include "MailErrors.h"
#include "MailSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm {

class CurlSession;

// The addresses the service names at login.
struct HttpMailFolders {
    QString inbox;
    QString sentItems;
    QString deletedItems;
    QString drafts;
    QString sendMessage; // where messages are POSTed to be sent
};

// One message of a folder listing.
struct HttpMailMessage {
    QString url;
    bool read = false;
    QString from;
    QString subject;
    QString date;    // as the server gives it
    qint64 size = 0; // octets (DAV:getcontentlength)
};

class HttpMailClient {
public:
    HttpMailClient();
    ~HttpMailClient();
    HttpMailClient(const HttpMailClient&) = delete;
    HttpMailClient& operator=(const HttpMailClient&) = delete;

    // Asked when an https service's certificate does not verify; without
    // one such a connection fails.
    void setCertificateHandler(CertificateHandler handler) { m_certificate = std::move(handler); }
    void setTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }

    // PROPFIND on the service address; learns the folder addresses. A
    // wrong user name or password fails with "Login failed: …".
    void login(const QString& serviceUrl, const QString& user, const QString& password);
    bool isLoggedIn() const { return m_session != nullptr; }
    const HttpMailFolders& folders() const { return m_folders; }

    // The messages of the inbox, in the server's order.
    QList<HttpMailMessage> inbox();
    // The message's source as the server holds it. Throws DownloadTooLarge
    // past the message limit.
    QByteArray retrieve(const QString& url);
    // The most octets retrieve() takes for one message; other answers are
    // held to kDefaultDownloadLimit.
    void setMessageLimit(qint64 bytes) { m_messageLimit = bytes; }
    // Moves the message into the deleted-items folder.
    void remove(const QString& url);
    // Sends `source` from `from` to `recipients` (duplicates once) through
    // the service's send-message address.
    void send(const QString& from, const QStringList& recipients, const QByteArray& source);

private:
    QByteArray request(const char* method, const QString& url, const QList<QByteArray>& headers,
                       const QByteArray& body, const QString& doing);
    void requireLogin() const;

    std::unique_ptr<CurlSession> m_session;
    HttpMailFolders m_folders;
    CertificateHandler m_certificate;
    int m_timeoutSeconds = 60;
    qint64 m_messageLimit = kDefaultDownloadLimit;
};

} // namespace qm
