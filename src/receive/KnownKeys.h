#pragma once

// The server keys of the messages one account has stored already, as a
// retrieval tests them: a message is known by the account that received it
// (`F6`) and its key (`F2`), so that two accounts whose servers hand out the
// same keys (IMAP UIDs start at 1 everywhere) never hide each other's mail.
// IMAP keys also carry the mailbox generation (UIDVALIDITY, kept in `F20`):
// when the server renumbers its Inbox, the old UIDs hide nothing. Records
// written before generations were kept (an empty `F20`) match any
// generation. Records of mail written here (whose key is their own
// Message-ID) count for nothing.

#include <QSet>
#include <QString>

namespace qm {

class TtwMailBox;

class KnownKeys {
public:
    // The keys of `account` (its `Account` name) in `mailbox`, of the
    // generation `generation` (empty for POP3 and HTTPMail).
    KnownKeys(const TtwMailBox& mailbox, const QString& account, const QString& generation = {});

    bool contains(const QString& key) const { return m_keys.contains(key); }
    // A key stored during the retrieval.
    void insert(const QString& key) { m_keys.insert(key); }

private:
    QSet<QString> m_keys;
};

} // namespace qm
