#pragma once

// How a long import or export talks to whoever started it: progress as
// "done of total" and a switch that stops it at the next message. Both are
// used from the thread the work runs on.

#include "platform/WorkControl.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace qm {

struct TransferControl {
    // Told after each message (or contact); called on the working thread.
    std::function<void(qint64 done, qint64 total)> progress;
    // Set from any thread to stop the work at its next step.
    const std::atomic<bool>* cancelFlag = nullptr;
    // A window's work control: hears the percentage, and its switch stops
    // the work like `cancelFlag`.
    WorkControl* work = nullptr;

    bool cancelled() const {
        return (cancelFlag && cancelFlag->load()) || (work && work->cancelled.load());
    }
    void report(qint64 done, qint64 total) const {
        if (progress) {
            progress(done, total);
        }
        if (work && total > 0) {
            work->report(static_cast<int>(done * 100 / total));
        }
    }
};

} // namespace qm
