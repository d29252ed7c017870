/*
 * Turns the three signals into an event-loop call through a self-pipe: the handler writes one byte
 * to a non-blocking pipe, and a notifier on its read end calls `onSignal`. A second call, or a
 * failed pipe2, installs nothing.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {
int g_pipe[2] = {-1, -1};

void onSignalRaised(int) {
    const char c = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}
} // namespace

void installTerminationHandler(std::function<void()> onSignal) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(onSignal)] {
                         char buffer[16];
                         // Empties the pipe, so signals that arrive before one wake-up end in a
                         // single handler call.
                         while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
                         }
                         handler();
                     });
    struct sigaction sa = {};
    sa.sa_handler = onSignalRaised;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace qm
