// The updater program and a whole update of a built program: old version,
// check, download, updater, new version started again.

#include "UpdateServers.h"

#include "support/TempFolder.h"

#include "platform/AppLock.h"
#include "update/InstallInfo.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// Runs a program to its end and returns its standard output.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    if (exitCode) {
        *exitCode = p.exitCode();
    }
    return p.readAllStandardOutput();
}

// Waits (without a time limit on the assertion itself, only a generous
// bound so that a broken build fails instead of hanging) until `ready`.
bool eventually(const std::function<bool()>& ready) {
    QDeadlineTimer deadline(120000);
    while (!ready()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

QString copyProgram(const QString& from, const QString& to) {
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return to;
}

} // namespace

TEST(UpdaterProgram, WithoutParametersItOnlyTellsWhatItIs) {
    int code = -1;
    QProcess p;
    p.start(QStringLiteral(QM_UPDATER_PATH), {});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().startsWith("Updater v1.01\nSelf-updating application for Patchwell."));
    (void)code;
}

TEST(UpdaterProgram, CopiesTheFilesNotesSuccessAndRestarts) {
    TempFolder folder;
    const QString program = copyProgram(QStringLiteral(QM_TEST_APP_V1), folder.file("app"));
    writeAll(folder.file("new-data"), "new data");
    writeAll(folder.file("data"), "old data");
    const QString info = folder.file("update1.pwi");
    writeInstallInfo(info, "1.1.0", "2024-02-02 00:00:00",
                     {folder.file("new-data"), folder.file("data"), folder.file("new-data2"),
                      folder.file("sub/added")});
    writeAll(folder.file("new-data2"), "added");
    int code = -1;
    // Close flag "0": it starts at once; launch "1" restarts `app --version`.
    run(QStringLiteral(QM_UPDATER_PATH), {program, info, "0", "1", "0", "+--version", "+"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readAll(folder.file("data")), QByteArray("new data"));
    EXPECT_EQ(readAll(folder.file("sub/added")), QByteArray("added"));
    EXPECT_FALSE(QFileInfo::exists(folder.file("new-data")));
    EXPECT_TRUE(readInstallInfo(info)->completed);
    // The original stays until the restarted program has started.
    EXPECT_EQ(readAll(keptOriginalPath(folder.file("data"))), QByteArray("old data"));

    // Only the two header lines: still "Completed".
    writeInstallInfo(info, "1.1.0", "2024-02-02 00:00:00", {});
    run(QStringLiteral(QM_UPDATER_PATH), {program, info, "0", "0", "0", "+", "+"}, &code);
    EXPECT_TRUE(readInstallInfo(info)->completed);
}

TEST(UpdaterProgram, KilledHalfWayLeavesAProgramThatStarts) {
    TempFolder folder;
    const QString program = copyProgram(QStringLiteral(QM_TEST_APP_V1), folder.file("app"));
    copyProgram(QStringLiteral(QM_TEST_APP_V2), folder.file("app-new"));
    // The second source is a pipe: the updater blocks on it once it has
    // replaced the program, and is killed there.
    const QString pipe = folder.file("stuck");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    writeAll(folder.file("data"), "old data");
    const QString info = folder.file("update1.pwi");
    writeInstallInfo(info, "1.1.0", "2024-02-02 00:00:00",
                     {folder.file("app-new"), program, pipe, folder.file("data")});
    QProcess updater;
    updater.start(QStringLiteral(QM_UPDATER_PATH), {program, info, "0", "0", "0", "+", "+"});
    ASSERT_TRUE(updater.waitForStarted());
    // Opening the pipe for writing waits until the updater reads it.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ::kill(pid_t(updater.processId()), SIGKILL);
    updater.waitForFinished();
    ::close(fd);
    EXPECT_FALSE(readInstallInfo(info)->completed);
    EXPECT_EQ(readAll(folder.file("data")), QByteArray("old data"));

    // Whatever the kill left, the program starts.
    int code = -1;
    EXPECT_EQ(run(program, {"--version"}, &code).trimmed(), QByteArray("1.1.0"));
    EXPECT_EQ(code, 0);
    // Its start-up puts back what the unfinished update replaced.
    const QString temp = folder.file("update/");
    QDir().mkpath(temp);
    QFile::rename(info, temp + "update1.pwi");
    run(program, {"--url", "127.0.0.1:1/", "--key", QString(64, QLatin1Char('0'))}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run(program, {"--version"}).trimmed(), QByteArray("1.0.0"));
}

TEST(FullUpdate, OldVersionChecksInstallsAndComesBackNew) {
    TempFolder home, site, keys;
    const QString folder = home.file("program/");
    QDir().mkpath(folder);
    const QString program = copyProgram(QStringLiteral(QM_TEST_APP_V1), folder + "update_test_app");
    QDir().mkpath(site.file("release"));
    copyProgram(QStringLiteral(QM_TEST_APP_V2), site.file("release/update_test_app"));
    QDir().mkpath(site.file("release/lang"));
    QDir().mkpath(folder + "lang");
    writeAll(site.file("release/lang/German.lng"), "[main]\n");
    writeAll(folder + "lang/German.lng", "old\n");

    // The maker's key pair and the signed release, made by the maker's tool.
    const QString secret = keys.file("secret.key");
    const QByteArray publicKey =
        run(QStringLiteral(QM_SIGN_TOOL), {"keygen", secret}).trimmed();
    ASSERT_EQ(publicKey.size(), 64);
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    int code = -1;
    run(QStringLiteral(QM_SIGN_TOOL),
        {"sign", secret, site.file("release"), site.file("update1.inf"), "1.1.0",
         "2024-02-02 00:00:00", "http://", http.hostPath() + "release/", "Better."},
        &code);
    ASSERT_EQ(code, 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", home.file("run"));
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    QDir().mkpath(home.file("run"));
    ::chmod(QFile::encodeName(home.file("run")).constData(), 0700);
    run(program, {"--url", http.hostPath(), "--key", QString::fromLatin1(publicKey), "--check"},
        &code, env);
    ASSERT_EQ(code, 0) << readAll(folder + "prompts.log").toStdString();

    // The updater waits for the program's end, installs, and starts it again.
    ASSERT_TRUE(eventually([&] { return readAll(folder + "started.log").count('\n') >= 2; }))
        << readAll(folder + "started.log").toStdString();
    EXPECT_EQ(readAll(folder + "started.log"),
              QByteArray("started 1.0.0 recorded 1.0.0\nstarted 1.1.0 recorded 1.1.0\n"));
    EXPECT_EQ(run(program, {"--version"}).trimmed(), QByteArray("1.1.0"));
    EXPECT_EQ(readAll(folder + "lang/German.lng"), QByteArray("[main]\n"));
    EXPECT_FALSE(QFileInfo::exists(keptOriginalPath(program))); // dropped after the restart
    QSettings ini(home.file("config/quillmar/update.ini"), QSettings::IniFormat);
    ini.beginGroup("SOFTWARE/UpdateTestApp/Patchwell/update1");
    // The restarted program records its own version and the one the update brought.
    EXPECT_EQ(ini.value("InstallVersion").toString().toStdString(), "1.1.0");
    EXPECT_EQ(ini.value("CheckedVersion").toString(), QStringLiteral("1.1.0"));
    EXPECT_EQ(ini.value("CheckedDate").toString(), QStringLiteral("2024-02-02 00:00:00"));
    const QByteArray log = readAll(folder + "pw.log");
    EXPECT_TRUE(log.contains("Launching updater.")) << log.toStdString();
    EXPECT_TRUE(readAll(folder + "prompts.log").contains("confirm: A newer version of this software was released.\nBetter."));
}
