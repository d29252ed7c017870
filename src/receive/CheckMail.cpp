/*
 * Runs a mail-check cycle. mmCheckMailClick resets the cycle's counters and, while MailboxBusy is
 * held, has CheckAllAccounts fetch each active account in profile order. It then does the
 * follow-up work the profile asks for (sound, junk expiry, notices, outbox, compaction) and writes
 * a summary to the status bar. CheckTimer runs the cycle on a schedule and marks it unattended.
 * The suspend helpers keep a junk pause in the profile as a time in days.
 */
#include "CheckMail.h"

#include "Retrieval.h"

#include "core/Engine.h"
#include "core/ServerTypes.h"
#include "core/StatusTexts.h"
#include "lang/FormatText.h"
#include "mailbox/MailboxOperations.h"
#include "mailbox/Screener.h"
#include "permissions/Expiry.h"
#include "platform/Error.h"
#include "send/Notices.h"
#include "send/Outbox.h"
#include "store/Permissions.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qm {

namespace {

// These are indices into the engine's status texts, read with engine.texts.sb.
enum Text {
    sbNoNewMessages = 2,
    sbRetrievalError = 5,
};

// Turns minutes into fractions of a day, the unit of JunkSuspend and of the now values passed in.
constexpr double kMinutesPerDay = 24.0 * 60.0;

// Runs `step`; a failure it raises is told and the cycle goes on.
template <class F> void tellFailure(Engine& engine, F&& step) {
    try {
        step();
    } catch (const Error& e) {
        engine.prompts.error(e.message());
    }
}

} // namespace

void CheckAllAccounts(Engine& engine) {
    for (qsizetype i = 0; i < engine.profile.Accounts.size(); ++i) {
        // This is checked before each account, so a shutdown stops the cycle between accounts but
        // not inside one.
        if (engine.ShuttingDown) {
            break;
        }
        const TAccount& account = engine.profile.Accounts[i];
        if (!account.Active) {
            continue;
        }
        const int index = static_cast<int>(i);
        // The retrieval clears RetrievalFailed once it has its password:
        // an account skipped for the lack of one leaves the state as it was.
        try {
            switch (receivingProtocolFor(account)) {
            case ReceivingProtocol::Pop3:
                RetrievePop3(engine, index);
                break;
            case ReceivingProtocol::Imap4:
                RetrieveImap4(engine, index);
                break;
            case ReceivingProtocol::HttpMail:
                RetrieveHttpMail(engine, index);
                break;
            case ReceivingProtocol::None:
                break;
            }
        } catch (const Error&) {
            // The retrievals handle their own errors; whatever still comes
            // out ends this account only.
            engine.RetrievalFailed = true;
            // Status field 0 gets the generic error text, and the loop goes on with the next
            // account.
            engine.view->setStatusText(0, engine.texts.sb(sbRetrievalError));
        }
    }
    // A row is selected only when the Inbox is shown and ShownMessage is below 0, so a message
    // already on display stays shown.
    if (engine.CurrentFolder == keys::Inbox && engine.ShownMessage < 0) {
        engine.view->SelectFirstRow();
    }
}

namespace {

// After a cycle the count is never "none reported yet".
QString resultText(Engine& engine) {
    if (engine.NewInboxCount < 0 && !engine.RetrievalFailed) {
        return engine.texts.sb(sbNoNewMessages);
    }
    return NewMessagesText(engine);
}

} // namespace

QString CheckResultText(Engine& engine) {
    QString text = resultText(engine);
    // Each note is appended after a dash, as in "<result> — <note 1> — <note 2>".
    for (const QString& note : std::as_const(engine.RetrievalNotes)) {
        text += QStringLiteral(" \u2014 ") + note;
    }
    return text;
}

void mmCheckMailClick(Engine& engine) {
    // Any mailbox work already in progress makes this return at once, with nothing reset.
    if (engine.MailboxBusy) {
        return;
    }
    MailView& view = *engine.view;
    view.setTrayAnimation(true);
    // Reset before the cycle so that the counts, senders and notes afterwards describe this cycle
    // only.
    engine.NewInboxCount = 0;
    engine.NewHeldSenders.clear();
    engine.ExpiringHeldSenders = 0;
    engine.RetrievalNotes.clear();
    // Verification replies and notices rest on the profile's code: it
    // exists before the first message is looked at.
    if (engine.permissions.Code.isEmpty()) {
        engine.permissions.Code = MakeVerificationCode();
    }
    {
        BusyGuard busy(engine.MailboxBusy);
        struct CycleEnd {
            Engine& e;
            ~CycleEnd() {
                // end is destroyed before busy, so the index is saved and the cursor restored
                // while MailboxBusy is still held, whether the scope ends normally or by an
                // exception. tellFailure keeps a save Error from leaving the destructor.
                tellFailure(e, [this]() { e.SaveIndex(); });
                e.view->setBusyCursor(false);
            }
        } end{engine};
        view.setBusyCursor(true);
        CheckAllAccounts(engine);
    }

    if (engine.NewInboxCount > 0 && engine.profile.PlaySound) {
        view.playSound(engine.profile.Sound);
    }
    if (engine.profile.JunkDeleteAfter) {
        ExpireJunk(engine, nowValue());
        view.refreshFolderTree();
    }
    if (engine.profile.JunkSendNotice) {
        SendVerificationNotices(engine);
    }
    // Saved after expiry and notices; a failure is told without stopping the outbox and compaction
    // that follow.
    tellFailure(engine, [&engine]() { engine.SavePermissions(); });
    if (engine.ForwardPending) {
        SendOutbox(engine);
    }
    if (engine.profile.JunkDeletePerm && engine.profile.JunkCompact) {
        // Purged records are in no folder, so the rows keep their order:
        // the same row shows the same message afterwards.
        const int row = view.selectedRow();
        MailboxOperations(engine).CompactMailbox(false);
        const int rows = view.rowCount();
        if (row >= 0 && rows > 0) {
            // The row is clamped to the new count, so row 12 of a list that now has 10 rows shows
            // row 9.
            view.ShowRow(std::min(row, rows - 1));
        }
    }

    NoteScreenerNews(engine);
    view.setTrayAnimation(false);
    view.setStatusText(0, CheckResultText(engine));
    view.UpdateStatus();
    view.UpdateTray();
    // std::exchange reads and clears the flag in one step, so each request gives one offer.
    if (std::exchange(engine.OfferKnownPeople, false)) {
        view.offerKnownPeople();
    }
}

void mmSendMailClick(Engine& engine) {
    SendOutbox(engine);
    if (engine.profile.CheckAfterSending) {
        mmCheckMailClick(engine);
    }
}

void setSuspend(Engine& engine, int minutes, double now) {
    // A pause of 90 minutes adds 90 / 1440 = 0.0625 days to now.
    engine.profile.JunkSuspend = now + minutes / kMinutesPerDay;
}

void clearSuspend(Engine& engine) {
    engine.profile.JunkSuspend = 0;
}

bool isSuspended(const Engine& engine, double now) {
    return now < engine.profile.JunkSuspend;
}

bool toggleInactivate(Engine& engine) {
    engine.profile.JunkActivate = !engine.profile.JunkActivate;
    // Returns true when the toggle has just switched JunkActivate off.
    return !engine.profile.JunkActivate;
}

CheckTimer::CheckTimer(Engine& engine, QObject* parent)
    : QObject(parent), m_engine(engine), m_check([&engine]() { mmCheckMailClick(engine); }) {
    m_timer.setInterval(m_firstTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CheckTimer::tick);
}

void CheckTimer::applyProfile() {
    // This arms the first tick only; afterwards tick replaces the flag with CheckEvery.
    m_engine.CheckOnNextTick = m_engine.profile.CheckStartup;
}

void CheckTimer::start() {
    m_timer.start(m_firstTickMs);
}

void CheckTimer::settingsSaved() {
    if (!m_engine.profile.CheckEvery) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        // start() with no argument keeps the interval that tick last set, or the first-tick
        // interval before any tick.
        m_timer.start();
    }
}

void CheckTimer::setTestHooks(int firstTickMs, int msPerMinute, std::function<void()> check) {
    m_firstTickMs = firstTickMs;
    m_msPerMinute = msPerMinute;
    m_timer.setInterval(firstTickMs);
    if (check) {
        m_check = std::move(check);
    }
}

void CheckTimer::tick() {
    // CheckMinutes below 1 counts as 1. At 60000 ms per minute, 10 minutes gives 600000 ms, and a
    // product beyond int's range is clamped to its maximum.
    const int minutes = std::max(1, static_cast<int>(m_engine.profile.CheckMinutes));
    const qint64 ms = static_cast<qint64>(minutes) * m_msPerMinute;
    m_timer.setInterval(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    // The timer stops here when periodic checks are off, but a check armed for this tick still
    // runs.
    if (!m_engine.profile.CheckEvery) {
        m_timer.stop();
    }
    if (m_engine.CheckOnNextTick) {
        Q_EMIT checking();
        // The check is marked unattended while it runs, and the earlier value is put back
        // afterwards.
        const bool before = std::exchange(m_engine.Unattended, true);
        m_check();
        m_engine.Unattended = before;
    }
    m_engine.CheckOnNextTick = m_engine.profile.CheckEvery;
}

} // namespace qm
