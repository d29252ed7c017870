/*
 * Downloads the wanted items on a worker thread into a queue that the main thread drains: produce
 * pauses on m_room while 16 messages or 16 MB wait, and next takes the front and wakes it. The
 * main thread waits in a nested event loop that the worker ends with a queued quit, and a worker
 * failure is raised once the queue is empty.
 */
#include "FetchAhead.h"

#include "platform/Error.h"

namespace qm {

Fetched Fetched::parsed(QByteArray source, bool headersOnly) {
    Fetched f;
    f.headersOnly = headersOnly;
    f.message = MailMessage::fromSource(source);
    f.source = std::move(source);
    return f;
}

Fetched Fetched::skip(QString note) {
    Fetched f;
    f.skipped = true;
    f.note = std::move(note);
    return f;
}

FetchAhead::FetchAhead(QList<int> wanted, Fetch fetch)
    : m_wanted(std::move(wanted)), m_fetch(std::move(fetch)), m_worker([this]() { produce(); }) {}

// Stop is set under the lock so that the room wait sees it; the download in flight then ends while
// events are still dispatched, before the join.
FetchAhead::~FetchAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    waitUntil([this]() { return m_done; });
    m_worker.join();
}

Fetched FetchAhead::next() {
    waitUntil([this]() { return !m_ready.empty() || m_done; });
    std::unique_lock lock(m_mutex);
    // Empty here means the worker is done: its stored failure is raised, or else an error that the
    // list stopped short.
    if (m_ready.empty()) {
        lock.unlock();
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        throw Error(QStringLiteral("The download ended early."));
    }
    Fetched f = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= f.source.size();
    lock.unlock();
    m_room.notify_all();
    ++m_taken;
    return f;
}

void FetchAhead::produce() {
    try {
        for (const int i : std::as_const(m_wanted)) {
            {
                std::unique_lock lock(m_mutex);
                m_room.wait(lock, [this]() {
                    return m_stop || (m_ready.size() < kMaxMessages && m_readyBytes < kMaxBytes);
                });
                if (m_stop) {
                    break;
                }
            }
            Fetched f = m_fetch(i);
            std::lock_guard lock(m_mutex);
            m_readyBytes += f.source.size();
            m_ready.push_back(std::move(f));
            wakeLocked();
        }
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    std::lock_guard lock(m_mutex);
    m_done = true;
    wakeLocked();
}

// Ends the wait of the main thread, if it waits.
void FetchAhead::wakeLocked() {
    // One quit is queued per wait; because it is queued, it still ends m_loop when posted before
    // exec starts.
    if (m_waiting) {
        m_waiting = false;
        QMetaObject::invokeMethod(
            &m_wake, [this]() { m_loop.quit(); }, Qt::QueuedConnection);
    }
}

void FetchAhead::waitUntil(const std::function<bool()>& ready) {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (ready()) {
                return;
            }
            m_waiting = true;
        }
        m_loop.exec(QEventLoop::AllEvents);
    }
}

} // namespace qm
