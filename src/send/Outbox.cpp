#include "Outbox.h"

#include "Connections.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"
#include "mailkit/SmtpClient.h"
#include "platform/Error.h"
#include "platform/Worker.h"
#include "store/MailFile.h"
#include "ui/lang/FormatText.h"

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

// What goes to the server for a stored message: never its Bcc field (the
// blind copies would show to every recipient); a forward copy is addressed
// to its forward address alone.
struct Transmission {
    QString sender;
    QStringList recipients;
    QByteArray data;
};

Transmission transmissionOf(const QList<QByteArray>& lines, const TMailMessageItem& record) {
    QByteArray source = lines.join("\r\n");
    source += "\r\n";
    const MailMessage message = MailMessage::fromSource(source);
    Transmission t;
    t.sender = bareAddresses({message.From()}).value(0);
    if (record.F0 == keys::Forward) {
        t.recipients = bareAddresses({record.F14});
        t.data = withHeaderFields(source, {"To", "Cc", "Bcc"}, {"To: " + record.F14.toUtf8()});
    } else {
        t.recipients = bareAddresses(message.ToList() + message.CCList() + message.BCCList());
        t.data = withHeaderFields(source, {"Bcc"});
    }
    return t;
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
    QString account;
    bool first = true;
    ConnectionKind kind = ckNone;
    int sent = 0;

    auto& items = engine.mailbox.MailItems;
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
        const Transmission t = transmissionOf(lines, items[i]);
        if (items[i].F0 == keys::Forward) {
            engine.ForwardPending = false;
        }
        view.setStatusText(0, engine.texts.sb(sbSending));
        try {
            if (t.recipients.isEmpty()) {
                throw Error(QStringLiteral("The message has no recipient."));
            }
            if (isSmtp(kind)) {
                runBlocking([&]() { smtp.send(t.sender, t.recipients, t.data); });
            } else {
                runBlocking([&]() { http.send(t.sender, t.recipients, t.data); });
            }
        } catch (const Error& e) {
            engine.prompts.beep();
            engine.prompts.error(e.message());
            view.setStatusText(0, engine.texts.sb(sbSendError));
            closeQuietly(smtp);
            return;
        }
        ++sent;
        items[i].F0 = items[i].F16 ? keys::Sent : keys::Purge;
        items[i].F1 = true;
        try {
            engine.SaveIndex();
        } catch (const Error& e) {
            // Sent, but the index could not record it: stop before more
            // mail goes out that a restart would send again.
            engine.prompts.error(e.message());
            view.setStatusText(0, engine.texts.sb(sbSendError));
            closeQuietly(smtp);
            return;
        }
        if (engine.CurrentFolder == keys::Outbox || engine.CurrentFolder == keys::Sent) {
            view.FillGrid(engine.CurrentFolder);
        }
        view.refreshFolderTree();
    }
    closeQuietly(smtp);
    view.setStatusText(0, engine.texts.sb(sent > 0 ? sbSent : sbNothingToSend));
}

} // namespace qm
