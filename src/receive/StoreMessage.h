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

struct StoreOptions {
    // HTTPMail keeps no double quote in the To text (`F8`).
    bool unquotedTo = false;
};

// Appends `source` (the message exactly as the server sent it; `message`
// is its parsed form) to `file` and adds its index record with server key
// `key` for account `accountIndex`. Returns the record's position. Raises
// the mail file's write errors (nothing is added then).
qsizetype StoreDownloadedMessage(Engine& engine, MailFileWriter& file, const MailMessage& message,
                                 const QByteArray& source, const QString& key, int accountIndex,
                                 StoreOptions options = {});

} // namespace qm
