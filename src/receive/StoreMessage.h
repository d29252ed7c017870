#pragma once

// Storing one downloaded message, the same for every retrieval: the entry
// in the mail file, the index record, the classification, the new-mail
// count, the filter rules and the message list.

#include <QByteArray>
#include <QString>

namespace qm {

class Engine;
class MailFileWriter;
class MailMessage;
class TAccount;
class TMailMessageItem;
struct EntryLocation;

struct StoreOptions {
    // HTTPMail keeps no double quote in the To text (`F8`).
    bool unquotedTo = false;
    // The generation of the server key (`F20`): the IMAP Inbox's UIDVALIDITY.
    QString generation;
};

// The index record of `message`, stored at `where` at local time
// `storedAt` (`F12`): what the message itself says (priority, attachments,
// From, To, subject, date sent) and where its entry lies. `from` is the
// message's From text. Folder, identity, account, read state and the
// receipt to answer are the caller's to set.
TMailMessageItem StoredMessageRecord(const MailMessage& message, const QString& from,
                                     const EntryLocation& where, double storedAt);

// Appends `source` (the message exactly as the server sent it; `message`
// is its parsed form) to `file` and adds its index record with server key
// `key`, received by `account` (the retrieval's own copy: the profile may
// change while the retrieval waits for the server), which is account
// `accountIndex` of the profile. Returns the record's position. Raises the
// mail file's write errors (nothing is added then).
qsizetype StoreDownloadedMessage(Engine& engine, MailFileWriter& file, const MailMessage& message,
                                 const QByteArray& source, const QString& key,
                                 const TAccount& account, int accountIndex,
                                 const StoreOptions& options = {});

} // namespace qm
