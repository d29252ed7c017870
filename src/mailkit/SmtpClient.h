#pragma once

// An SMTP session (RFC 5321) that sends one or more messages on one
// connection. Blocking; one client is used by one thread at a time. Every
// failure throws qm::Error with a text for the user that never holds the
// password.

#include "MailSettings.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace qm {

class CurlSession;

// One message refused for good, by the server (a 5xx answer to its MAIL,
// RCPT or DATA command, RFC 5321 section 4.2.1) or by the client before
// anything was sent (an address no server may be given). The session is
// fine: the next message can go on it. Any other failure of send() is an
// Error about the connection.
class SmtpRefusal : public Error {
public:
    using Error::Error;
};

class SmtpClient {
public:
    SmtpClient();
    ~SmtpClient(); // closes the session (QUIT)
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Limits the login to one SASL mechanism ("PLAIN", "LOGIN", "CRAM-MD5",
    // "NTLM"); empty (the default) takes the strongest the server offers.
    // Takes effect at the next open().
    void setMechanism(const QString& mechanism) { m_mechanism = mechanism; }

    // Connects, sets up TLS as `settings.tls` says and, with `useEhlo` and a
    // user name, logs in (RFC 4954): NTLM when `secureAuthentication` is
    // set. Without `useEhlo` no credentials are sent. An open session is
    // closed first.
    void open(const MailSettings& settings, bool useEhlo);
    bool isOpen() const { return m_session != nullptr; }

    // Sends `source` (the transmitted copy: CR LF lines, no Bcc field, not
    // dot-stuffed) from `from` to every address of `recipients` (To, Cc
    // and Bcc together, bare addresses; duplicates are sent once). A
    // refused sender or recipient fails the whole message. Every address
    // must pass isValidAddress() and, with a local part beyond ASCII, the
    // server must offer SMTPUTF8; else the message is refused (SmtpRefusal)
    // before anything is sent. A session the server closed (as after a
    // refused message) is opened again first.
    void send(const QString& from, const QStringList& recipients, const QByteArray& source);

    // What the server offered in its EHLO answer (RFC 5321 section 4.1.1.1).
    bool offersSmtpUtf8() const { return m_smtpUtf8; } // RFC 6531
    bool offers8BitMime() const { return m_8bitMime; } // RFC 6152

    // QUIT and disconnect.
    void close();

private:
    static size_t readSource(char* buffer, size_t size, size_t count, void* self);

    void readCapabilities();

    std::unique_ptr<CurlSession> m_session;
    QString m_mechanism;
    bool m_smtpUtf8 = false;
    bool m_8bitMime = false;
    QByteArray m_source;
    qsizetype m_sent = 0;
};

} // namespace qm
