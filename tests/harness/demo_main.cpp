// The demo: mail servers on 127.0.0.1 with sample mail, a profile that reads
// from them, and the program started on it. Everything is removed when the
// program ends.
//
//   quillmar_demo PROGRAM HELP_FOLDER
#include "DemoProfile.h"
#include "TestServers.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quillmar_demo PROGRAM HELP_FOLDER\n");
        return 2;
    }
    try {
        QTemporaryDir folder;
        qm::test::TestServers servers;
        const qm::test::DemoSetup demo =
            qm::test::makeDemo(servers, folder.path(), args[1], args[2]);
        std::printf("Demo servers on 127.0.0.1: POP3 %d, IMAP %d, SMTP %d\n"
                    "Demo program folder: %s\n"
                    "Press Check (Alt+C) to fetch the new mail. Close Quillmar to end the demo.\n",
                    servers.pop3Port(), servers.imapPort(), servers.smtpPort(),
                    qPrintable(demo.programFolder));
        std::fflush(stdout);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        // The demo profile's passwords must not reach the user's keyring,
        // where they would outlive the demo: the program runs with the bus
        // address pointing nowhere, so no keyring answers and they stay in
        // the throw-away profile.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent"));
        program.setProcessEnvironment(environment);
        program.start(demo.programFolder + QStringLiteral("quillmar"), {});
        if (!program.waitForStarted(30000)) {
            std::fprintf(stderr, "Quillmar did not start: %s\n", qPrintable(program.errorString()));
            return 1;
        }
        program.waitForFinished(-1);
        return program.exitCode();
    } catch (const qm::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
