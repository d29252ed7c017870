#pragma once

// The texts of the status bar and the tray icon, from the engine's state.

#include <QString>

namespace qm {

class Engine;

// Panel 0: the retrieval error, else the new-message count in words (empty
// while none has been reported yet), followed by the Screener's news.
QString NewMessagesText(const Engine& engine);

// What the Screener has to tell after a check: the new senders waiting in
// it, and the day's summary of held mail about to expire; empty when
// nothing.
QString ScreenerNewsText(const Engine& engine);
// Panel 4: "Current: %d, %d", unread and all records of the folder shown.
QString CurrentCountsText(const Engine& engine);
// Panel 5: "Total: %d, %d", unread and all records outside "_msPurge".
QString TotalCountsText(const Engine& engine);
// Unread records in the inbox.
qint64 InboxUnread(const Engine& engine);
// The tray hint: `panel0`, " and", a line break, the unread inbox count and
// "unread message(s) in your Inbox.".
QString TrayHintText(const Engine& engine, const QString& panel0);

} // namespace qm
