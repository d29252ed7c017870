#pragma once

// A POP3 session (RFC 1939): open, list, retrieve, delete, close.
// Messages are numbered from 0 here; the commands use number + 1.
// Blocking; one client is used by one thread at a time. Every failure throws
// qm::Error with a text for the user that never holds the password.

#include "MailSettings.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace qm {

class CurlSession;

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

    QStringList uidList(); // UIDL: one unique id per message, in server order
    int count();           // STAT: how many messages
    qint64 size(int i);    // LIST i+1: the message's size in octets
    // RETR i+1: the message source exactly as the server holds it (dot
    // stuffing undone, RFC 1939 §3; the terminating line not included).
    QByteArray retrieve(int i);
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
    std::unique_ptr<CurlSession> m_session;
};

} // namespace qm
