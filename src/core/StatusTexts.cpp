/*
 * Builds the status bar and tray strings from the engine's state by taking numbered texts from
 * engine.texts.sb and filling their placeholders with formatText. inboxNews and ScreenerNewsText
 * combine into NewMessagesText. The count texts scan either the mailbox's folder counts or every
 * record in MailItems. TrayHintText adds the inbox count to a panel 0 text that the caller passes
 * in.
 */
#include "StatusTexts.h"

#include "Engine.h"
#include "lang/FormatText.h"

namespace qm {

namespace {
// The text numbers handed to engine.texts.sb.
enum Text {
    sbNoNewMessages = 2,
    sbOneNewMessage = 3,
    sbNewMessages = 4,
    sbRetrievalError = 5,
    sbCurrent = 10,
    sbTotal = 11,
    sbUnreadInInbox = 19,
};

QString counts(const Engine& e, int text, qint64 unread, qint64 all) {
    return formatText(e.texts.sb(text), {QString::number(unread), QString::number(all)});
}
} // namespace

namespace {

QString inboxNews(const Engine& engine) {
    // A failed retrieval takes precedence over any count.
    if (engine.RetrievalFailed) {
        return engine.texts.sb(sbRetrievalError);
    }
    // A count of -1 gives an empty text; a count of 7 fills the sbNewMessages text with "7".
    switch (engine.NewInboxCount) {
    case -1:
        return {};
    case 0:
        return engine.texts.sb(sbNoNewMessages);
    case 1:
        return engine.texts.sb(sbOneNewMessage);
    default:
        return formatText(engine.texts.sb(sbNewMessages), {QString::number(engine.NewInboxCount)});
    }
}

} // namespace

QString ScreenerNewsText(const Engine& engine) {
    QStringList news;
    if (!engine.NewHeldSenders.isEmpty()) {
        news << engine.texts.screenerWaiting(int(engine.NewHeldSenders.size()));
    }
    if (engine.ExpiringHeldSenders > 0) {
        news << engine.texts.screenerExpiring(engine.ExpiringHeldSenders);
    }
    return news.join(QStringLiteral("; "));
}

QString NewMessagesText(const Engine& engine) {
    const QString inbox = inboxNews(engine);
    const QString screener = ScreenerNewsText(engine);
    // When either part is empty, the other is returned alone, so two empty parts give an empty
    // text; otherwise they are joined by a spaced em dash.
    if (screener.isEmpty() || inbox.isEmpty()) {
        return inbox.isEmpty() ? screener : inbox;
    }
    return inbox + QStringLiteral(" \u2014 ") + screener;
}

QString CurrentCountsText(const Engine& engine) {
    const FolderCount c = engine.mailbox.folderCounts().value(engine.CurrentFolder);
    return counts(engine, sbCurrent, c.unread, c.total);
}

QString TotalCountsText(const Engine& engine) {
    qint64 unread = 0;
    qint64 all = 0;
    for (const TMailMessageItem& r : engine.mailbox.MailItems) {
        // A record counts toward the second number unless its F0 is keys::Purge, and toward the
        // first when its F1 is also false.
        if (r.F0 != keys::Purge) {
            ++all;
            unread += r.F1 ? 0 : 1;
        }
    }
    return counts(engine, sbTotal, unread, all);
}

qint64 InboxUnread(const Engine& engine) {
    qint64 unread = 0;
    for (const TMailMessageItem& r : engine.mailbox.MailItems) {
        // Counted only when F1 is false and F0 is keys::Inbox.
        unread += (!r.F1 && r.F0 == keys::Inbox) ? 1 : 0;
    }
    return unread;
}

QString TrayHintText(const Engine& engine, const QString& panel0) {
    // The count is recomputed over every record on each call.
    return panel0 + QLatin1String(" and\n") + QString::number(InboxUnread(engine)) +
           QLatin1Char(' ') + engine.texts.sb(sbUnreadInInbox);
}

} // namespace qm
