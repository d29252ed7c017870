// A second program for the single-instance tests, so that both ends of the
// hand-over run in separate processes as they do for real.
//
//   single_instance_peer start [ARG...]
//       What the mail program does at start-up: hand ARGs to a running
//       instance ("handed-over", exit 0), or else become the instance
//       ("listening", or "listen-failed" and exit 2). While listening it
//       prints "command:<joined>", "activate" and "error:<text>" for what
//       arrives, and ends when its standard input closes.
//   single_instance_peer handover [ARG...]
//       Only the hand-over: exit 0 when it succeeded, 1 otherwise.
#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: single_instance_peer start|handover [ARG...]\n", stderr);
        return 64;
    }
    const QString mode = arguments.takeFirst();

    qm::SingleInstance instance;
    if (mode == QLatin1String("handover")) {
        return instance.handOver(arguments) ? 0 : 1;
    }
    if (mode != QLatin1String("start")) {
        return 64;
    }
    if (instance.handOver(arguments)) {
        say(QStringLiteral("handed-over"));
        return 0;
    }
    if (!instance.listen()) {
        say(QStringLiteral("listen-failed"));
        return 2;
    }
    QObject::connect(&instance, &qm::SingleInstance::commandLineReceived,
                     [](const QString& joined) { say(QStringLiteral("command:") + joined); });
    QObject::connect(&instance, &qm::SingleInstance::activationRequested,
                     [] { say(QStringLiteral("activate")); });
    QObject::connect(&instance, &qm::SingleInstance::protocolError,
                     [](const QString& text) { say(QStringLiteral("error:") + text); });

    // The test closes our standard input to end us; a test that dies closes
    // it as well, so no peer is left behind.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    say(QStringLiteral("listening"));
    return QCoreApplication::exec();
}
