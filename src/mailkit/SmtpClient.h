#pragma once

// An SMTP session (RFC 5321) that sends one or more messages on one
// connection. Blocking; one client is used by one thread at a time. Every
// failure throws qm::Error with a text for the user that never holds the
// password.

#include "MailSettings.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace qm {

class CurlSession;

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
    // and Bcc together; duplicates are sent once). A refused sender or
    // recipient fails the whole message.
    void send(const QString& from, const QStringList& recipients, const QByteArray& source);

    // QUIT and disconnect.
    void close();

private:
    static size_t readSource(char* buffer, size_t size, size_t count, void* self);

    std::unique_ptr<CurlSession> m_session;
    QString m_mechanism;
    QByteArray m_source;
    qsizetype m_sent = 0;
};

} // namespace qm
