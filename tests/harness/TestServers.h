#pragma once

// Real mail servers for the tests, on 127.0.0.1 ports the system picks,
// under a temporary folder of their own, stopped when the object goes.
//
//   TestServers servers;                      // nothing started yet
//   servers.startDovecot();                   // POP3 + IMAP, plain / STARTTLS / TLS
//   servers.addUser("ann", "secret");
//   servers.seed("ann", {message1, message2});
//   ... connect a client to servers.pop3Port() ...
//   servers.flags("ann") -> per message: {"\\Seen", ...}
//
//   servers.startSmtp();                      // AUTH PLAIN LOGIN CRAM-MD5, STARTTLS, TLS
//   servers.smtpReceived() -> envelopes and data as the server got them
//
//   servers.startHttpMail();                  // the HTTPMail protocol, for the one client
//                                             // that has no real server any more
//
// A test that cannot start a server fails with the server's own output.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qm::test {

struct ReceivedMail {
    QString mailFrom;      // the envelope sender
    QStringList rcptTo;    // the envelope recipients
    QByteArray data;       // the message as delivered (dot-unstuffed)
    bool tls = false;      // the session was encrypted
    QString authUser;      // who logged in ("" when nobody did)
    QString authMechanism; // "PLAIN", "LOGIN", "CRAM-MD5" or ""
    bool smtpUtf8 = false; // MAIL FROM asked for SMTPUTF8 (RFC 6531)
};

class TestServers {
public:
    TestServers();
    ~TestServers();
    TestServers(const TestServers&) = delete;
    TestServers& operator=(const TestServers&) = delete;

    // The self-signed certificate every TLS port presents (PEM), made for
    // "localhost" and 127.0.0.1; tests that must verify can trust it.
    QByteArray certificatePem() const;
    QString folder() const; // the servers' temporary folder

    // ---- dovecot: POP3 and IMAP ----
    void startDovecot();
    int pop3Port() const;  // plain, STARTTLS offered
    int pop3sPort() const; // implicit TLS
    int imapPort() const;  // plain, STARTTLS offered
    int imapsPort() const; // implicit TLS
    // Users log in with PLAIN, LOGIN, CRAM-MD5, APOP or USER/PASS.
    void addUser(const QString& user, const QString& password);
    // Puts messages (each a whole RFC 822 source, CR LF or LF) in the
    // user's INBOX, in order, unread.
    void seed(const QString& user, const QList<QByteArray>& messages);
    // The flags of each message of the user's INBOX, in order, as dovecot
    // reports them (e.g. "\\Seen", "\\Deleted"); an expunged message is gone.
    QList<QStringList> flags(const QString& user) const;
    // How many messages the user's INBOX holds.
    int messageCount(const QString& user) const;
    // Makes the user's INBOX anew, empty, with UIDVALIDITY `uidValidity`:
    // UIDs start at 1 again, as after a server's mailbox was rebuilt.
    void renumberInbox(const QString& user, quint32 uidValidity);

    // ---- aiosmtpd: SMTP ----
    void startSmtp();
    int smtpPort() const;  // plain, STARTTLS offered, AUTH after STARTTLS or plain (tests choose)
    int smtpsPort() const; // implicit TLS
    // Plain, without SMTPUTF8. On every port a recipient whose local part
    // starts with "refused" gets 550, one starting with "later" 450.
    int smtpAsciiPort() const;
    // Logins the SMTP server accepts (any other fails with 535).
    void addSmtpUser(const QString& user, const QString& password);
    // Every message received so far, in order.
    QList<ReceivedMail> smtpReceived() const;

    // ---- the HTTPMail test server ----
    void startHttpMail();
    // The service address a client logs in at (PROPFIND), e.g.
    // "http://127.0.0.1:PORT/httpmail/".
    QString httpMailUrl() const;
    void addHttpMailUser(const QString& user, const QString& password);
    // Puts messages in the user's inbox.
    void seedHttpMail(const QString& user, const QList<QByteArray>& messages);
    // Messages still in the inbox, moved to deleted items, and sent (POSTed).
    QList<QByteArray> httpMailInbox(const QString& user) const;
    QList<QByteArray> httpMailDeleted(const QString& user) const;
    QList<QByteArray> httpMailSent(const QString& user) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qm::test
