#pragma once

// The IMAP4 client of the mail kit: reads the Inbox of one account.
//
//   Imap4Client imap;
//   imap.open(settings);              // connect, TLS as asked, log in
//   int total = imap.selectInbox();   // SELECT "INBOX"
//   for (int n = 0; n < total; ++n) {
//       imap.uid(n); imap.size(n);    // answered from one FETCH of all messages
//       QByteArray source = imap.retrieve(n);  // BODY.PEEK[]: \Seen stays off
//       imap.markDeleted(n);          // STORE +FLAGS.SILENT (\Deleted)
//   }
//   imap.closeMailbox();              // CLOSE: the server expunges the marked messages
//   imap.close();                     // LOGOUT
//
// Messages are numbered from 0 here; on the wire they are sequence numbers
// from 1 (RFC 3501 section 2.3.1.2).
//
// Every call blocks until the server has answered or the time-out of the
// settings has passed without progress, so the client belongs on a worker
// thread. One instance is used by one thread at a time. Failures throw
// qm::Error with a text for the user; no text carries the password. After a
// failure that broke the connection, every call but close() fails at once.

#include "MailErrors.h"
#include "MailSettings.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

namespace qm {

// One message of the Inbox listing.
struct ImapListed {
    int index = 0;   // 0-based sequence number
    quint32 uid = 0; // 0 when the server gave none (or gave 0, which is no UID)
    qint64 size = 0; // RFC822.SIZE, octets
    bool operator==(const ImapListed&) const = default;
};

class Imap4Client {
public:
    Imap4Client();
    ~Imap4Client(); // disconnects (LOGOUT when the connection still works)
    Imap4Client(const Imap4Client&) = delete;
    Imap4Client& operator=(const Imap4Client&) = delete;

    // Connects to settings.host:port, sets up TLS as settings.tls asks
    // (Automatic: implicit TLS on port 993, elsewhere STARTTLS when the
    // server offers it), has an unverified certificate accepted through
    // settings.certificate (or a key accepted earlier in the run), then logs
    // in: LOGIN, or AUTHENTICATE NTLM with settings.secureAuthentication.
    // Throws on any failure, leaving the client closed.
    void open(const MailSettings& settings);
    bool isOpen() const;

    // Selects "INBOX" (read-write) and returns how many messages it holds
    // (the server's EXISTS; nothing is set aside for them yet).
    int selectInbox();
    // The UIDVALIDITY of the selected Inbox (RFC 3501 section 2.3.1.1): UIDs
    // keep their meaning only while it stays the same. 0 when the server
    // named none.
    quint32 uidValidity() const;

    // UID and size of every message of the selected Inbox, in one FETCH
    // (RFC 3501 section 6.4.5), as the server answered: in sequence order,
    // each sequence number once, only numbers the Inbox holds. A message
    // the server gave no UID has uid 0.
    QList<ImapListed> listing();

    // The unique identifier of message n (0-based) in decimal, and its size
    // in octets (RFC822.SIZE). The first call after selectInbox() fetches
    // both for every message in one command; later calls are answered from
    // that list.
    QString uid(int n);
    qint64 size(int n);

    // The whole source of message n, byte for byte as the server holds it.
    // Fetched with BODY.PEEK[], so the message stays unseen (RFC 3501 6.4.5).
    QByteArray retrieve(int n);

    // Adds \Deleted to message n; the message goes at closeMailbox().
    void markDeleted(int n);

    // The same by UID (UID FETCH, UID STORE; RFC 3501 section 6.4.8), which
    // stays right when another client expunges meanwhile. retrieveUid()
    // throws ServerRefusal when the server refuses, DownloadTooLarge past
    // the message limit (the connection is then closed).
    QByteArray retrieveUid(quint32 uid);
    void markDeletedUid(quint32 uid);

    // The most octets one message download may bring; any other answer is
    // held to kDefaultDownloadLimit.
    void setMessageLimit(qint64 bytes);

    // CLOSE: leaves the Inbox, and the server removes the messages marked
    // deleted (RFC 3501 section 6.4.2).
    void closeMailbox();

    // LOGOUT and disconnect. Never throws; does nothing when not open.
    // Closing without closeMailbox() leaves marked messages on the server.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qm
