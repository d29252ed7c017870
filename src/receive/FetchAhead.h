#pragma once

// Downloads the wanted messages of a retrieval on a worker thread ahead of
// the storing: while messages are classified, stored and filtered on the
// main thread, the next ones are on their way, up to a few messages or
// megabytes. The client is used only by the worker while this object
// lives; destroying it stops the worker after the download in flight.
// Waiting here keeps the events dispatched (a question to the user from
// the worker, the windows).

#include "mailkit/MailMessage.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

// A message the worker downloaded and parsed, ready to be taken.
struct Fetched {
    bool skipped = false;     // not downloaded: left on the server untouched
    bool headersOnly = false; // the server gave only its headers
    QString note;             // why it was skipped, when the user should know
    QByteArray source;
    MailMessage message;

    // `source` parsed.
    static Fetched parsed(QByteArray source, bool headersOnly = false);
    static Fetched skip(QString note = {});
};

class FetchAhead {
public:
    using Fetch = std::function<Fetched(int)>;

    // Starts fetching the items `wanted`, in order, with `fetch`.
    FetchAhead(QList<int> wanted, Fetch fetch);
    ~FetchAhead();
    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // Whether item `i` is the next one wanted.
    bool nextIs(int i) const { return m_taken < m_wanted.size() && m_wanted[m_taken] == i; }

    // The next wanted message. Whatever was downloaded before a failure is
    // handed out first; then the failure is raised.
    Fetched next();

private:
    static constexpr size_t kMaxMessages = 16;
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

    void produce();
    void wakeLocked();
    void waitUntil(const std::function<bool()>& ready);

    QList<int> m_wanted;
    Fetch m_fetch;
    qsizetype m_taken = 0;

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<Fetched> m_ready;
    qsizetype m_readyBytes = 0;
    bool m_stop = false;
    bool m_done = false;
    bool m_waiting = false;
    std::exception_ptr m_failure;

    QObject m_wake; // lives on the calling thread; wake-ups are queued to it
    QEventLoop m_loop;
    std::thread m_worker; // last: starts once everything above exists
};

} // namespace qm
