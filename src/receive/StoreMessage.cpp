/*
 * Turns one downloaded message into a stored one. StoredMessageRecord copies what the message
 * itself says into an index record. StoreDownloadedMessage appends the source to the mail file
 * first, so a write error raises before anything is indexed, and then classifies, indexes, counts,
 * filters and shows the message. The filter step may move the record and add further records, so
 * the count and the list are settled only after it.
 */
#include "StoreMessage.h"

#include "core/Engine.h"
#include "filters/FilterEngine.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "permissions/Address.h"
#include "permissions/Classifier.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"

namespace qm {

namespace {

// True only for a multipart message that has an attachment among its top-level parts; an
// attachment nested deeper does not count.
bool hasDirectAttachment(const MailMessage& message) {
    if (!message.isMultipart()) {
        return false;
    }
    for (const MailPart& part : message.topLevelParts()) {
        if (part.kind == MailPart::Kind::Attachment) {
            return true;
        }
    }
    return false;
}

} // namespace

TMailMessageItem StoredMessageRecord(const MailMessage& message, const QString& from,
                                     const EntryLocation& where, double storedAt) {
    TMailMessageItem record;
    record.F15 = where.offset;
    // High priority gives 2; every other priority, low included, gives -1.
    record.F3 = message.Priority() == MailPriority::High ? 2 : -1;
    record.F4 = hasDirectAttachment(message);
    record.F5 = false;
    record.F7 = QString(from).remove(QLatin1Char('"'));
    record.F8 = commaText(message.ToList());
    record.F9 = message.Subject();
    record.F10 = where.length;
    const QDateTime sent = message.Date();
    // A missing or unreadable Date header gives 0 rather than a time.
    record.F11 = sent.isValid() ? toDateTimeValue(sent.toLocalTime()) : 0;
    record.F12 = storedAt;
    record.F13 = 0;
    return record;
}

qsizetype StoreDownloadedMessage(Engine& engine, MailFileWriter& file, const MailMessage& message,
                                 const QByteArray& source, const QString& key,
                                 const TAccount& account, int accountIndex,
                                 const StoreOptions& options) {
    const QString from = message.From();
    const EntryLocation where = file.append(from, splitLines(source));

    const double now = nowValue();
    TMailMessageItem record = StoredMessageRecord(message, from, where, now);
    record.F0 = ClassifyMessage(engine, message, accountIndex, now);
    record.F2 = key;
    record.F1 = record.F0 != keys::Inbox && engine.profile.JunkMarkRead;
    record.F6 = account.Account;
    if (options.unquotedTo) {
        record.F8.remove(QLatin1Char('"'));
    }
    record.F18 = message.ReadReceiptTo().isEmpty() ? 0 : qint32(engine.profile.ReturnReceipt);
    record.F20 = options.generation;
    const qsizetype position = engine.mailbox.addMessage(std::move(record));

    const bool countedNew = engine.mailbox.MailItems[position].F0 == keys::Inbox;
    if (countedNew) {
        // A negative count is first raised to 0, so a count of -3 becomes 1.
        engine.NewInboxCount = qMax(engine.NewInboxCount, 0) + 1;
    }

    QList<qsizetype> shown{position};
    if (!engine.filters.Filters.isEmpty()) {
        const FilterResult result = ApplyFilters(engine, position, message);
        if (result.forwardPending) {
            engine.ForwardPending = true;
        }
        // When a filter moves a message that was counted as new into keys::Private, that message
        // is taken out of the count again.
        if (countedNew && engine.mailbox.MailItems[position].F0 == keys::Private) {
            engine.NewInboxCount -= 1;
        }
        shown += result.addedRecords;
    }
    if (engine.mailbox.MailItems[position].F0 == keys::Junk) {
        // Junk senders are stored trimmed and lower-cased, so " Bob@X " and "bob@x" are one entry.
        engine.NewHeldSenders.insert(
            ExtractAddress(engine.mailbox.MailItems[position].F7).trimmed().toLower());
    }
    for (const qsizetype p : shown) {
        // Positions from the filters are checked before use. Only records now in the folder on
        // screen get a row, while recordsAdded hears of all of them.
        if (p >= 0 && p < engine.mailbox.MailItems.size() &&
            engine.mailbox.MailItems[p].F0 == engine.CurrentFolder) {
            engine.view->AddMessageRow(p);
        }
    }
    engine.view->recordsAdded(shown);
    return position;
}

} // namespace qm
