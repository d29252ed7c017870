/*
 * Sends read receipts and decides when one goes out. SendReturnReceipt finds the account by name,
 * opens an SMTP or HTTP-mail connection by that account's kind, builds the receipt and sends it on
 * a blocking worker. A failed transmission is dropped without a message. AnswerReceiptRequest runs
 * when a record's message is shown: it clears the record's request first, skips Junk and senders
 * that are not accepted, and either sends at once or asks the user. ReceiptGoesBackToTheSender
 * makes that choice.
 */
#include "Receipts.h"

#include "Compose.h"
#include "Connections.h"

#include "core/Engine.h"
#include "permissions/Address.h"
#include "permissions/Classifier.h"
#include "mailkit/AddressList.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"
#include "mailkit/SmtpClient.h"
#include "platform/Error.h"
#include "platform/Worker.h"

#include <QRegularExpression>

namespace qm {

namespace {

enum Text {
    mbAskReceipt = 60,
    mbReceiptBody = 65,
    capReturnReceipt = 30,
};

bool holdsAddress(const QString& text) {
    static const QRegularExpression address(
        QStringLiteral("[A-Z0-9._%-]+@[A-Z0-9.-]+\\.[A-Z]{2,63}"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::InvertedGreedinessOption);
    return address.match(text.toUpper()).hasMatch();
}

} // namespace

void SendReturnReceipt(Engine& engine, const QString& receiptTo, const QString& subject,
                       const QString& accountName) {
    const SendingGuard sending(engine);
    if (!sending.acquired() || !holdsAddress(receiptTo)) {
        return;
    }
    // The first account with a matching name wins; its index is what ConnectSmtp and
    // ConnectHttpMail take.
    int index = -1;
    for (qsizetype i = 0; i < engine.profile.Accounts.size(); ++i) {
        if (engine.profile.Accounts[i].Account == accountName) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0) {
        return;
    }
    const TAccount& account = engine.profile.Accounts[index];
    const ConnectionKind kind = connectionKindFor(account);
    SmtpClient smtp;
    HttpMailClient http;
    // SMTP kinds go through ConnectSmtp, and only ckHttpMail goes through ConnectHttpMail; any
    // other kind returns without sending.
    if (isSmtp(kind) ? !ConnectSmtp(engine, index, smtp)
                     : kind != ckHttpMail || !ConnectHttpMail(engine, index, http)) {
        return;
    }
    try {
        MessageBuilder receipt;
        receipt.clear();
        // When setBodies fails, nothing is sent and no error is raised.
        if (receipt.setBodies(engine.texts.mb(mbReceiptBody), QString(), {}, {})) {
            const QString from =
                account.Name + QLatin1String(" <") + account.Address + QLatin1Char('>');
            receipt.setFrom(from);
            // A separate Reply-To address still carries the account's display name.
            receipt.setReplyTo(account.ReplyTo.isEmpty() ? from
                                                         : account.Name + QLatin1String(" <") +
                                                               account.ReplyTo + QLatin1Char('>'));
            receipt.setToList(splitRecipients(receiptTo));
            receipt.setSubject(engine.texts.cap(capReturnReceipt) + QLatin1Char(' ') + subject);
            receipt.setPriority(MailPriority::Normal);
            receipt.setCharSet(CharsetFromSetting(engine.profile.CharSet));
            receipt.setMessageID(MessageBuilder::newMessageId(account.Address));
            // An answer made by the program, not by the user: no
            // auto-responder may answer it in turn (RFC 3834 section 5).
            receipt.addField("Auto-Submitted", QStringLiteral("auto-replied"));
            // Envelope and data come from the built message, so the recipients are those set by
            // setToList.
            const QString sender = receipt.envelopeSender();
            const QStringList recipients = receipt.envelopeRecipients();
            const QByteArray data = receipt.transmittedSource();
            if (isSmtp(kind)) {
                runBlocking([&]() { smtp.send(sender, recipients, data); });
            } else {
                runBlocking([&]() { http.send(sender, recipients, data); });
            }
        }
    } catch (const Error&) {
        // A receipt that cannot go out is not worth an error box.
    }
    // Runs whether the receipt was sent, skipped or failed; only the SMTP client needs closing.
    closeQuietly(smtp);
}

bool ReceiptGoesBackToTheSender(const MailMessage& message) {
    // The comparison of RFC 8098 section 2.1: the addr-spec alone, the
    // local part exactly, the domain without regard to case.
    const QList<Mailbox> asked = parseMailboxes(message.ReadReceiptTo());
    QString returnPath = message.header("Return-Path").trimmed();
    if (returnPath.startsWith(QLatin1Char('<')) && returnPath.endsWith(QLatin1Char('>'))) {
        returnPath = returnPath.mid(1, returnPath.size() - 2).trimmed();
    }
    if (asked.size() != 1 || returnPath.isEmpty()) {
        return false;
    }
    const QString address = asked.first().address;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    const qsizetype returnAt = returnPath.lastIndexOf(QLatin1Char('@'));
    return at > 0 && returnAt > 0 && address.left(at) == returnPath.left(returnAt) &&
           address.mid(at + 1).compare(returnPath.mid(returnAt + 1), Qt::CaseInsensitive) == 0;
}

void AnswerReceiptRequest(Engine& engine, qsizetype position, const MailMessage& message) {
    if (position < 0 || position >= engine.mailbox.MailItems.size()) {
        return;
    }
    const qint32 request = engine.mailbox.MailItems[position].F18;
    // Only 1 may be sent without asking; 2 always asks. Any other value leaves the record
    // unchanged.
    if (request != 1 && request != 2) {
        return;
    }
    // Answered or declined once, whatever happens next.
    engine.mailbox.MailItems[position].F18 = 0;
    const QString account = engine.mailbox.MailItems[position].F6;
    // These cases return after the request was cleared, so the record never asks again.
    if (engine.mailbox.MailItems[position].F0 == keys::Junk ||
        !IsAcceptedSender(engine, ExtractAddress(message.From()).trimmed().toLower())) {
        return;
    }
    // Automatic only where the receipt goes back to where the message came
    // from; otherwise anyone could learn through someone else's message
    // that this address reads its mail. Then the user is asked.
    bool send = request == 1 && ReceiptGoesBackToTheSender(message);
    if (!send) {
        engine.prompts.beep();
        send = engine.prompts.confirm(engine.texts.mb(mbAskReceipt));
    }
    if (send) {
        SendReturnReceipt(engine, message.ReadReceiptTo(), message.Subject(), account);
    }
}

} // namespace qm
