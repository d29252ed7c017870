#pragma once

// The check-mail cycle: every active account's mail is retrieved, then the
// junk engine's housekeeping runs (expiry, verification notices, saving
// the permission list, compaction). Also the check timer and the user's
// switches that suspend or inactivate the junk engine.

#include "platform/DateTime.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

namespace qm {

class Engine;

// The cycle, as the Check commands and the timer start it. Does nothing
// while the mailbox is busy.
void mmCheckMailClick(Engine& engine);

// The Send Mail command: the send cycle, then a check when the profile asks
// for one after sending.
void mmSendMailClick(Engine& engine);

// Retrieves the mail of every active account in profile order by its
// server type; an error in one account does not stop the others.
void CheckAllAccounts(Engine& engine);

// The status text after a cycle: "No new messages", "You have 1 new
// message", "You have %d new messages", or "Error retreiving messages"
// when the last retrieval failed; then, each after a dash, what the
// retrievals left on a server for a reason of the server's making.
QString CheckResultText(Engine& engine);

// The durations of the "Suspend For" items, in minutes, in menu order.
inline constexpr std::array<int, 11> kSuspendMinutes = {1, 2, 3, 5, 10, 15, 20, 30, 45, 60, 120};

// Suspends the junk engine for `minutes` from `now`: until then all mail
// is filed to the inbox.
void setSuspend(Engine& engine, int minutes, double now = nowValue());
// Ends a suspension at once.
void clearSuspend(Engine& engine);
// True while a suspension set earlier is still running at `now` (the menus
// show no check otherwise).
bool isSuspended(const Engine& engine, double now = nowValue());
// Switches the junk engine off or back on; true when it is now inactive
// (the "Inactivate" check mark).
bool toggleInactivate(Engine& engine);

// The check timer of the main window. Enabled at the end of start-up, its
// first tick comes 2 seconds later; every tick sets the interval to
// `CheckMinutes` minutes, stays enabled only with `CheckEvery`, runs a
// cycle when the engine's `CheckOnNextTick` is set and then sets that to
// `CheckEvery`.
class CheckTimer : public QObject {
    Q_OBJECT
public:
    explicit CheckTimer(Engine& engine, QObject* parent = nullptr);

    // When the profile is applied at start-up: check on the first tick
    // when `CheckStartup` is set.
    void applyProfile();
    // At the end of start-up: the first tick comes after 2 seconds.
    void start();
    // When the settings are saved: on or off after `CheckEvery`; a new
    // interval takes effect from the following tick.
    void settingsSaved();

    bool isActive() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

    // Tests: the first tick after `firstTickMs` and `msPerMinute` for each
    // minute of `CheckMinutes`; `check` runs instead of the cycle.
    void setTestHooks(int firstTickMs, int msPerMinute, std::function<void()> check);

public Q_SLOTS:
    // The tick handler.
    void tick();

Q_SIGNALS:
    // A tick that starts a cycle, just before it runs.
    void checking();

private:
    Engine& m_engine;
    QTimer m_timer;
    int m_firstTickMs = 2000;
    int m_msPerMinute = 60000;
    std::function<void()> m_check;
};

} // namespace qm
