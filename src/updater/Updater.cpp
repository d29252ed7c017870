/*
 * Runs the updater from its command line. When asked, it first waits for the program to give up
 * its application lock, then reads the installation information file. It then either runs a setup
 * program or moves each downloaded file over its destination, putting the replaced originals back
 * at the first failure. On success it notes completion in that file, and after any install attempt
 * it can start the program again. Exit codes: 0 installed, 1 information unreadable, 2 program did
 * not end, 3 install failed.
 */
#include "Updater.h"

#include "platform/AppLock.h"
#include "update/InstallInfo.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>

namespace qm {

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The program holds the application lock for as long as it runs; the
// kernel drops it together with the process.
bool waitForProgramEnd() {
    // Checks the lock every 20 ms for at most kUpdaterWaitSeconds (600 s).
    QDeadlineTimer deadline{std::chrono::seconds(kUpdaterWaitSeconds)};
    while (AppLock::isHeld(QString::fromLatin1(kAppMutexName))) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Parameters 6 and 7 carry a "+" before their text so they are never empty.
QString afterPlus(const QString& parameter) {
    // Drops the leading "+": "+/S" gives "/S". A missing argument gives an empty text.
    return parameter.mid(1);
}

} // namespace

int runUpdater(const QStringList& args) {
    if (args.isEmpty()) {
        say(QStringLiteral("Updater v1.01\nSelf-updating application for Patchwell. "
                           "The mail program starts it to install a downloaded update; "
                           "it is not meant to be run by hand."));
        return 0;
    }
    // Argument order: program path, information file, mode, launch flag, close flag, launch
    // parameters, setup parameters; absent ones are empty.
    const QString program = args.value(0);
    const QString infoPath = args.value(1);
    const QString mode = args.value(2);
    const QString launch = args.value(3);
    const QString close = args.value(4);
    const QString launchParams = afterPlus(args.value(5));
    const QString setupParams = afterPlus(args.value(6));

    if (close == QLatin1String("1") && !waitForProgramEnd()) {
        say(QStringLiteral("The program %1 did not end within %2 seconds; nothing was "
                           "installed.")
                .arg(program)
                .arg(kUpdaterWaitSeconds));
        return 2;
    }
    const std::optional<InstallInfo> info = readInstallInfo(infoPath);
    if (!info) {
        say(QStringLiteral("Cannot read the installation information file %1; nothing was "
                           "installed.")
                .arg(infoPath));
        return 1;
    }

    bool success = true;
    if (mode == QLatin1String("1")) {
        // In setup mode the first remaining entry of the information file names the setup program.
        // Success needs a normal exit with code 0, and the wait has no time limit.
        const QString setup = info->rest.value(0);
        QProcess process;
        process.setProgram(setup);
        process.setArguments(QProcess::splitCommand(setupParams));
        process.start();
        success = process.waitForStarted() && process.waitForFinished(-1) &&
                  process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    } else {
        const auto pairs = info->pairs();
        // Every pair takes two entries, so an odd or short list counts as malformed and no file is
        // touched.
        if (pairs.size() * 2 != info->rest.size()) {
            say(QStringLiteral("The installation information file %1 is malformed; nothing "
                               "was installed.")
                    .arg(infoPath));
            success = false;
        }
        // When the file is malformed, the loop runs over an empty list.
        for (const auto& [source, destination] : success ? pairs : decltype(pairs){}) {
            const QString failure = replaceFile(source, destination);
            if (!failure.isEmpty()) {
                // A half-installed version may not start: every file goes
                // back to what it was.
                say(failure + QStringLiteral("; the files replaced so far were put back."));
                restoreKeptOriginals(pairs);
                success = false;
                break;
            }
        }
        if (success) {
            // The downloaded sources are removed only after every replacement succeeded.
            for (const auto& pair : pairs) {
                QFile::remove(pair.first);
            }
        }
    }
    // Completion is noted only on success; if that note cannot be written, it is reported but the
    // exit code stays 0.
    if (success && !appendCompleted(infoPath)) {
        say(QStringLiteral("Cannot note the completed installation in %1.").arg(infoPath));
    }
    if (launch == QLatin1String("1")) {
        // The restart is detached and its result is ignored; it also happens after a failed
        // install.
        QProcess::startDetached(program, QProcess::splitCommand(launchParams));
    }
    return success ? 0 : 3;
}

} // namespace qm
