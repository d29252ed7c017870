#pragma once

// A message put into the mailbox as a retrieval would leave it: its entry
// appended to the mail file and a record with the fields the list shows.

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"

namespace qm::test {

inline qsizetype storeMessage(Engine& e, const QString& key, const QByteArray& source,
                              const QString& account = QString()) {
    const EntryLocation at =
        AppendMessage(e.mailFilePath(), QStringLiteral("x@y.org"), splitLines(source));
    const MailMessage m = MailMessage::fromSource(source);
    TMailMessageItem r;
    r.F0 = key;
    r.F6 = account;
    r.F7 = m.From();
    r.F9 = m.Subject();
    r.F11 = toDateTimeValue(m.Date().toLocalTime());
    r.F12 = r.F11;
    r.F15 = at.offset;
    r.F10 = at.length;
    return e.mailbox.addMessage(r);
}

} // namespace qm::test
