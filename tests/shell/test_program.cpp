// The real program, started twice from its own folder: the second start hands
// over and ends, and the first saves its profile and empties temp/ when told
// to end.

#include "platform/AppLock.h"
#include "shell/SingleInstance.h"
#include "shell/StartupProgram.h"
#include "store/MailboxIndex.h"
#include "store/PasswordDigest.h"
#include "store/Profile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace qm;
using qm::test::TempFolder;

namespace {

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(runtime.path()));
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The program finds its data beside its own file, so it runs from a
        // folder of its own.
        program = programDir.file(QStringLiteral("quillmar"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMAR_PATH), program));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void start(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        ASSERT_TRUE(p.waitForStarted(20000));
    }

    // The soft and hard core-file limits of a running process.
    static QByteArray coreLimits(qint64 pid) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        if (!limits.open(QIODevice::ReadOnly)) {
            return {};
        }
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (line.startsWith("Max core file size")) {
                const QList<QByteArray> fields = line.mid(18).simplified().split(' ');
                return fields.value(0) + ' ' + fields.value(1);
            }
        }
        return {};
    }

    bool listening() {
        QLocalSocket s;
        s.connectToServer(SingleInstance::defaultServerName());
        return s.waitForConnected(200);
    }

    TempFolder runtime;
    TempFolder programDir;
    QString program;
    QProcessEnvironment env;
};

} // namespace

TEST_F(ProgramRun, SecondStartHandsOverAndTheFirstSavesAtTheEnd) {
    QDir().mkpath(programDir.file(QStringLiteral("temp")));
    qm::test::writeAll(programDir.file(QStringLiteral("temp/shown.html")), "old");

    QProcess first;
    start(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening(); }, 60000))
        << "the first start never listened";
    // No core file can carry a password out of the program.
    EXPECT_EQ(coreLimits(first.processId()), QByteArray("0 0"));
    EXPECT_TRUE(
        QTest::qWaitFor([] { return AppLock::isHeld(QString::fromLatin1(kAppMutexName)); }, 60000));

    QProcess second;
    start(second, {QStringLiteral("-compose"), QStringLiteral("mailto:friend@example.org")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance goes on";

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    const QString profile = programDir.file(QStringLiteral("profile/default/profile.dat"));
    ASSERT_TRUE(QFile::exists(profile));
    TtwProfile saved;
    loadProfileFile(saved, profile);
    EXPECT_EQ(saved.Version, QStringLiteral("1.12.68"));
    EXPECT_FALSE(QFile::exists(programDir.file(QStringLiteral("temp/shown.html"))));
    EXPECT_FALSE(AppLock::isHeld(QString::fromLatin1(kAppMutexName)));
}

// A dialog open when the session ends (here: the mailbox password asked
// for at start-up) does not keep the program alive: it saves and ends.
TEST_F(ProgramRun, EndsOnSignalEvenWithADialogOpen) {
    QDir().mkpath(programDir.file(QStringLiteral("profile/default")));
    TtwMailBox index;
    index.TreeItems = BuiltInFolders();
    index.Password = PasswordDigest(QStringLiteral("sesame"));
    SaveToFile(index, programDir.file(QStringLiteral("profile/default/mailbox.idx")));
    QProcess run;
    start(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening(); }, 60000));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return AppLock::isHeld(QString::fromLatin1(kAppMutexName)); }, 60000));
    QTest::qWait(3000); // time for the start-up to reach its error box
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(20000)) << "still running with its dialog open";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(programDir.file(QStringLiteral("profile/default/profile.dat"))));
}

// A second start of the real program with a mailto link, as the desktop makes
// it: the running instance's start-up turns the handed-over line into one new
// message with the link's fields.
TEST_F(ProgramRun, SecondStartWithALinkAsksTheRunningInstanceForOneMessage) {
    qm::test::Program running;
    running.create();
    ASSERT_TRUE(running.startup->firstStage());
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QObject::connect(&instance, &SingleInstance::commandLineReceived, running.startup.get(),
                     &Startup::processCommandLine);
    QSignalSpy requests(running.startup.get(), &Startup::composeRequested);
    running.startup->secondStage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running.startup->mailToTimer().isActive(); }));
    EXPECT_TRUE(requests.isEmpty());

    QProcess second;
    start(second, {QStringLiteral("-compose"),
                   QStringLiteral("mailto:pat@example.org,sam@example.org?bcc=boss@example.org&"
                                  "subject=Re%3A%20caf%C3%A9&in-reply-to=%3Cm1@example.org%3E&"
                                  "attach=%2Fetc%2Fpasswd")});
    // The running instance answers from this event loop meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0][0].value<ComposeRequest>(),
              (ComposeRequest{.to = QStringLiteral("pat@example.org,sam@example.org"),
                              .bcc = QStringLiteral("boss@example.org"),
                              .subject = QStringLiteral("Re: caf\u00E9"),
                              .inReplyTo = QStringLiteral("<m1@example.org>")}));
}
