#pragma once

// What the repair makes of one message found in the mail file: a fresh entry
// for the new mail file and a fresh index record pointing to it.

#include "store/MailFile.h"
#include "store/MailboxIndex.h"

#include <QByteArray>
#include <QString>

namespace qm {
class MailMessage;
class TtwProfile;
} // namespace qm

namespace qm::boxmend {

struct FoundMessage;

// The entry: a new separator line for `from` stamped `storedAt`, then the
// message's lines; a message whose last line is not empty gets two empty
// lines more, so that every entry ends in empty lines as appended ones do.
// Separator-shaped lines not yet quoted are quoted.
QByteArray rebuiltEntry(const QString& from, const FoundMessage& message, double storedAt);

// The account a message most likely came through, from its To list as comma
// text: the first account of the profile, unless some account's server (in
// lower case) contains the domain part of that text (after its first "@"
// up to its first ","), in which case the last such account. "Default" when
// the profile has no accounts. A text without "@" or with an empty domain
// part matches no server.
QString guessAccount(const TtwProfile& profile, const QString& toCommaText);

// The record of a rebuilt entry: unread in the inbox, identity the
// Message-ID, the fields the message list shows taken from `message`, both
// dates the Date header's, no label, flag or note.
TMailMessageItem rebuiltRecord(const MailMessage& message, const TtwProfile& profile,
                               EntryLocation at);

} // namespace qm::boxmend
