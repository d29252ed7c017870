#pragma once

// A POP3 session (RFC 1939): open, list, retrieve, delete, close.
// Messages are numbered from 0 here; the commands use number + 1.
// Blocking; one client is used by one thread at a time. Every failure throws
// qm::Error with a text for the user that never holds the password.

#include "MailErrors.h"
#include "MailSettings.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace qm {

class CurlSession;

// One line of the unique-id listing: the message (numbered from 0) and its
// unique id.
struct Pop3Uid {
    int index = 0;
    QString uid;
    bool operator==(const Pop3Uid&) const = default;
};

class Pop3Client {
public:
    Pop3Client();
    ~Pop3Client(); // closes the session (QUIT)
    Pop3Client(const Pop3Client&) = delete;
    Pop3Client& operator=(const Pop3Client&) = delete;

    // Connects, sets up TLS as `settings.tls` says and logs in: NTLM when
    // `secureAuthentication` is set, else the best of SASL, APOP and
    // USER/PASS the server offers. An open session is closed first.
    void open(const MailSettings& settings);
    bool isOpen() const { return m_session != nullptr; }

    // UIDL (RFC 1939 §7): each message's unique id, taken by the message
    // number its line names (not by the line's position), in number order.
    // Lines that name no valid number are left out; a number named twice
    // keeps its first id.
    QList<Pop3Uid> uidList();
    int count();        // STAT: how many messages
    qint64 size(int i); // LIST i+1: the message's size in octets
    // RETR i+1: the message source exactly as the server holds it (dot
    // stuffing undone, RFC 1939 §3; the terminating line not included).
    // Throws ServerRefusal when the server answers "-ERR" (the session is
    // then over), DownloadTooLarge past the message limit (the session is
    // over too), and a plain Error when the connection fails.
    QByteArray retrieve(int i);
    // The most octets retrieve() and headers() take for one message;
    // listings are held to kDefaultDownloadLimit.
    void setMessageLimit(qint64 bytes) { m_messageLimit = bytes; }
    QByteArray headers(int i); // TOP i+1 0: the header section and its empty line
    // DELE i+1: marks the message; the server removes it only when the
    // session ends with QUIT (RFC 1939 §6).
    void remove(int i);
    // QUIT and disconnect. Deletions take effect if the server accepts QUIT.
    void close();

private:
    // One command on the open session; `multiLine` when the answer is a
    // listing or a message (RFC 1939 §3), whose lines are returned.
    QByteArray command(const QByteArray& request, const QByteArray& path, bool multiLine);
    QByteArray okLine() const;
    // A multi-line command that answers with one message, held to the
    // message limit.
    QByteArray messageCommand(const QByteArray& request, const QByteArray& path);
    std::unique_ptr<CurlSession> m_session;
    qint64 m_messageLimit = kDefaultDownloadLimit;
};

} // namespace qm
