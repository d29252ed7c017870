#include "Outbox.h"

#include "Compose.h"
#include "Connections.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/HeaderFieldWriter.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"
#include "mailkit/SmtpClient.h"
#include "mailkit/TransportCopy.h"
#include "platform/Error.h"
#include "platform/Worker.h"
#include "store/MailFile.h"
#include "lang/FormatText.h"

#include <QDateTime>

#include <functional>

namespace qm {

namespace {

enum Text {
    sbConnecting = 0,
    sbReadError = 6,
    sbSending = 7,
    sbNothingToSend = 8,
    sbSent = 9,
    sbConnectError = 12,
    sbSendError = 13,
};

bool isQueued(const TMailMessageItem& r) {
    return r.F0 == keys::Outbox || r.F0 == keys::Forward;
}

const TAccount* accountNamed(const Engine& engine, const QString& name) {
    for (const TAccount& a : engine.profile.Accounts) {
        if (a.Account == name) {
            return &a;
        }
    }
    return nullptr;
}

QByteArray fieldLines(const QByteArray& name, const QList<AddressListItem>& items) {
    HeaderFieldWriter writer(name);
    writer.addresses(items);
    QByteArray field = writer.field();
    field.chop(1); // withHeaderFields ends every line itself
    return field.replace("\n", "\r\n");
}

QList<AddressListItem> itemsOf(const QList<Mailbox>& mailboxes) {
    QList<AddressListItem> items;
    for (const Mailbox& m : mailboxes) {
        items << AddressListItem{false, QString(), {m}};
    }
    return items;
}

// What goes to the server for a stored message: never its Bcc field (the
// blind copies would show to every recipient); a forward copy is addressed
// to its forward address alone.
//
// The envelope sender is the message's From, except for mail sent on
// behalf of someone else: a forward copy, and a redirect (which carries the
// original sender's From and Resent-From fields of its own). Those go out
// from the account's own address, as the Resent-From field says (RFC 5322
// section 3.6.6): the original sender's address would fail the SPF and
// DMARC checks of the receiving side and is refused by submission servers.
struct Transmission {
    QString sender;
    QStringList recipients;
    QByteArray data;
};

Transmission transmissionOf(const QList<QByteArray>& lines, const TMailMessageItem& record,
                            const TAccount* account, bool serverTakesUtf8) {
    QByteArray source = lines.join("\r\n");
    source += "\r\n";
    const MailMessage message = MailMessage::fromSource(source);
    const QString own = account ? account->Address.trimmed() : QString();
    Transmission t;
    if (record.F0 == keys::Forward) {
        t.sender = own.isEmpty() ? parseSender(message.From()).value(0).address : own;
        const QList<AddressListItem> to = parseRecipients(record.F14);
        t.recipients = bareAddresses({record.F14});
        const QString resentFrom = account ? FromEntryOf(*account) : own;
        const QList<QByteArray> added = {
            fieldLines("Resent-From", itemsOf(parseSender(resentFrom))),
            fieldLines("Resent-To", to),
            "Resent-Date: " + rfc5322Date(QDateTime::currentDateTime()),
            "Resent-Message-ID: " + MessageBuilder::newMessageId(own).toLatin1(),
            fieldLines("To", to),
        };
        t.data = withHeaderFields(source, {"To", "Cc", "Bcc"}, added);
    } else {
        const bool resent = message.hasHeader("Resent-From");
        t.sender = resent && !own.isEmpty() ? own : parseSender(message.From()).value(0).address;
        t.recipients = bareAddresses(message.ToList() + message.CCList() + message.BCCList());
        t.data = withHeaderFields(source, {"Bcc"});
    }
    // UTF-8 may stay in the header only when the message goes with SMTPUTF8,
    // which is asked for (by libcurl) exactly when an address needs it.
    bool smtpUtf8 = false;
    for (const QString& address : QStringList{t.sender} + t.recipients) {
        smtpUtf8 = smtpUtf8 || needsSmtpUtf8(address);
    }
    t.data = transportCopy(t.data, serverTakesUtf8 && smtpUtf8);
    return t;
}

// The first address no server may be given, with the reason; empty when
// every one is fine.
QString envelopeProblem(const Transmission& t) {
    if (t.recipients.isEmpty()) {
        return QStringLiteral("The message has no recipient.");
    }
    for (const QString& address : QStringList{t.sender} + t.recipients) {
        if (!isValidAddress(address)) {
            return QStringLiteral("\"%1\" is not a valid e-mail address; the message was not sent.")
                .arg(address);
        }
    }
    return {};
}

} // namespace

void SendOutbox(Engine& engine) {
    const SendingGuard sending(engine);
    if (engine.MailboxBusy || !sending.acquired()) {
        return;
    }
    BusyGuard busy(engine.MailboxBusy);
    MailView& view = *engine.view;
    SmtpClient smtp;
    HttpMailClient http;
    auto& items = engine.mailbox.MailItems;
    QString account;
    bool first = true;
    ConnectionKind kind = ckNone;
    int sent = 0;
    int refused = 0;

    // A message refused for good stays queued, marked with the reason, and
    // the cycle goes on: one bad recipient must not hold every later
    // message. The refusals are told once, at the end.
    QStringList refusals;
    const auto refuse = [&](qsizetype i, const QStringList& recipients, const QString& reason) {
        ++refused;
        refusals << QStringLiteral("\"%1\" to %2: %3")
                        .arg(items[i].F9, recipients.join(QStringLiteral(", ")), reason);
        if (items[i].F0 == keys::Outbox) {
            items[i].F14 = QLatin1String(kNotSentNote) + reason.simplified();
            view.refreshRows();
        }
        view.setStatusText(0, engine.texts.sb(sbSendError));
    };
    // Errors are told in a box only when someone asked for this cycle.
    const auto tell = [&](const QString& text) {
        if (engine.Unattended) {
            engine.RetrievalNotes << text;
        } else {
            engine.prompts.beep();
            engine.prompts.error(text);
        }
    };
    struct RefusalReport {
        QStringList& refusals;
        const std::function<void(const QString&)> tell;
        ~RefusalReport() {
            if (!refusals.isEmpty()) {
                tell(QStringLiteral("These messages were not sent and wait in the Outbox:\n") +
                     refusals.join(QLatin1Char('\n')));
            }
        }
    } report{refusals, tell};

    // The Message-IDs of what went out are written once, however the cycle
    // ends: answers to them are replies to the user's own mail.
    struct SentIdsWriter {
        Engine& engine;
        ~SentIdsWriter() {
            try {
                engine.SaveSentIds();
            } catch (const Error& e) {
                engine.prompts.error(e.message());
            }
        }
    } sentIdsWriter{engine};

    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!isQueued(items[i])) {
            continue;
        }
        if (first || items[i].F6 != account) {
            first = false;
            account = items[i].F6;
            view.setStatusText(0, formatText(engine.texts.sb(sbConnecting), {account}));
            kind = ConnectForSending(engine, account, smtp, http);
            if (kind == ckNone) {
                view.setStatusText(0, engine.texts.sb(sbConnectError));
                return;
            }
        }

        QList<QByteArray> lines;
        try {
            lines = ReadMessage(engine.mailFilePath(), items[i].F15, items[i].F10);
        } catch (const Error&) {
            view.setStatusText(0, engine.texts.sb(sbReadError));
            closeQuietly(smtp);
            return;
        }
        const Transmission t = transmissionOf(lines, items[i], accountNamed(engine, account),
                                              isSmtp(kind) && smtp.offersSmtpUtf8());
        if (items[i].F0 == keys::Forward) {
            engine.ForwardPending = false;
        }
        view.setStatusText(0, engine.texts.sb(sbSending));
        if (const QString problem = envelopeProblem(t); !problem.isEmpty()) {
            refuse(i, t.recipients, problem);
            continue;
        }
        try {
            if (isSmtp(kind)) {
                runBlocking([&]() { smtp.send(t.sender, t.recipients, t.data); });
            } else {
                runBlocking([&]() { http.send(t.sender, t.recipients, t.data); });
            }
        } catch (const SmtpRefusal& e) {
            refuse(i, t.recipients, e.message());
            continue;
        } catch (const Error& e) {
            // The connection failed or the server said "not now" (4xx): the
            // rest waits for the next cycle.
            tell(e.message());
            view.setStatusText(0, engine.texts.sb(sbSendError));
            closeQuietly(smtp);
            return;
        }
        ++sent;
        if (items[i].F0 == keys::Outbox) {
            engine.RememberSentId(items[i].F2);
        }
        const QString oldKey = items[i].F0;
        const bool oldRead = items[i].F1;
        if (oldKey == keys::Outbox && items[i].F14.startsWith(QLatin1String(kNotSentNote))) {
            items[i].F14.clear(); // sent after all
        }
        items[i].F0 = items[i].F16 ? keys::Sent : keys::Purge;
        items[i].F1 = true;
        try {
            engine.SaveIndex();
        } catch (const Error& e) {
            // Sent, but the index could not record it: stop before more
            // mail goes out that a restart would send again.
            tell(e.message());
            view.setStatusText(0, engine.texts.sb(sbSendError));
            closeQuietly(smtp);
            return;
        }
        if (engine.CurrentFolder == keys::Outbox || engine.CurrentFolder == keys::Sent) {
            view.FillGrid(engine.CurrentFolder);
        }
        view.recordChanged(i, oldKey, oldRead);
    }
    closeQuietly(smtp);
    view.setStatusText(0, engine.texts.sb(refused > 0 ? sbSendError
                                          : sent > 0  ? sbSent
                                                      : sbNothingToSend));
}

} // namespace qm
