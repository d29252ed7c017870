#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm {

namespace detail {
template <class R> struct Outcome {
    std::optional<R> value;
    std::exception_ptr failure;
};
template <> struct Outcome<void> { std::exception_ptr failure; };
} // namespace detail

// A blocking call (network, long file work) started on a worker thread; the
// calling thread goes on with other work and collects the result with
// wait(). The work must not touch engine state: read what it needs before,
// apply what it returns after. Destroying an uncollected call waits for it,
// so whatever the work uses outlives it.
template <class R> class BackgroundCall {
public:
    template <class F>
    explicit BackgroundCall(F&& work)
        : m_future(QtConcurrent::run([work = std::forward<F>(work)]() mutable {
              detail::Outcome<R> out;
              try {
                  if constexpr (std::is_void_v<R>) {
                      work();
                  } else {
                      out.value.emplace(work());
                  }
              } catch (...) {
                  out.failure = std::current_exception();
              }
              return out;
          })) {}
    ~BackgroundCall() {
        if (m_future.isValid()) {
            m_future.waitForFinished();
        }
    }
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // Waits for the call while the calling thread keeps dispatching its
    // events in a local event loop, so the windows stay alive; returns the
    // call's result or rethrows its exception. Called once.
    R wait() {
        if (!m_future.isFinished()) {
            QFutureWatcher<detail::Outcome<R>> watcher;
            QEventLoop loop;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(m_future);
            if (!watcher.isFinished()) {
                loop.exec(QEventLoop::AllEvents);
            }
        }
        m_future.waitForFinished();
        detail::Outcome<R> out = m_future.takeResult();
        if (out.failure) {
            std::rethrow_exception(out.failure);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*out.value);
        }
    }

private:
    QFuture<detail::Outcome<R>> m_future;
};

// Runs a blocking call on a worker thread and waits for it with the events
// dispatched (see BackgroundCall). Re-entrance is the caller's guard
// (MailboxBusy).
template <class F> auto runBlocking(F&& work) -> std::invoke_result_t<F> {
    return BackgroundCall<std::invoke_result_t<F>>(std::forward<F>(work)).wait();
}

// Runs `f` on the application's main thread and waits for it (a question to
// the user raised inside a worker, e.g. a certificate during a TLS
// handshake). Called on the main thread it simply runs `f`.
template <class F> auto callOnMainThread(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        return f();
    }
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            app, [&]() { result.emplace(f()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

} // namespace qm
