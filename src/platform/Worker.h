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

// Runs a blocking call (network, long file work) on a worker thread while the
// calling thread keeps dispatching its events in a local event loop, so the
// windows stay alive; returns the call's result or rethrows its exception on
// the calling thread. The work must not touch engine state: read what it
// needs before, apply what it returns after. Re-entrance is the caller's
// guard (MailboxBusy).
template <class F> auto runBlocking(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    std::exception_ptr failure;
    auto guarded = [&]() {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                return 0;
            } else {
                return std::optional<R>(work());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if constexpr (std::is_void_v<R>) {
            return 0;
        } else {
            return std::optional<R>();
        }
    };
    using Stored = std::invoke_result_t<decltype(guarded)>;
    QFutureWatcher<Stored> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(guarded));
    if (!watcher.isFinished()) {
        loop.exec(QEventLoop::AllEvents);
    }
    watcher.waitForFinished();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<R>) {
        return std::move(*watcher.future().takeResult());
    }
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
