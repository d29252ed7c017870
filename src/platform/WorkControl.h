#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>

namespace qm {

// What the window holds of a long piece of file work running on a worker
// (a search, a compaction): the progress it shows and the switch that stops
// it (Esc, or the window closing).
class WorkControl {
public:
    // Told the percentage done, on the thread that made the control.
    std::function<void(int)> progress;
    // Stops the work at its next step; set from any thread.
    std::atomic<bool> cancelled{false};

    // Called by the work from any thread: passes a changed percentage on to
    // `progress` on the control's own thread. Reports still queued when the
    // control goes are dropped with it.
    void report(int percent) {
        if (!progress || percent == m_last.exchange(percent)) {
            return;
        }
        QMetaObject::invokeMethod(
            &m_home, [this, percent] { progress(percent); }, Qt::QueuedConnection);
    }

private:
    QObject m_home;
    std::atomic<int> m_last{-1};
};

} // namespace qm
