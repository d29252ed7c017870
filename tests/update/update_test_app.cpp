// A tiny program that keeps itself up to date the way the mail program
// does, built in two versions (QM_TEST_APP_VERSION) for the full update
// test. It notes every start in "started.log" beside itself.
//
//   update_test_app --version
//   update_test_app --url HOST/PATH/ --key HEX [--check]

#include "core/Folders.h"
#include "platform/AppLock.h"
#include "platform/Prompts.h"
#include "update/TtwPatchwell.h"
#include "update/UpdateWizard.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// Says yes to everything and keeps what it was told in "prompts.log".
class YesPrompts : public qm::Prompts {
public:
    explicit YesPrompts(QString path) : m_path(std::move(path)) {}
    void beep() override {}
    void error(const QString& t) override { note(QStringLiteral("error: ") + t); }
    void information(const QString& t) override { note(QStringLiteral("information: ") + t); }
    void warning(const QString& t) override { note(QStringLiteral("warning: ") + t); }
    // Logs the question and then always answers yes, so every confirmation on the update path goes
    // ahead.
    bool confirm(const QString& t) override {
        note(QStringLiteral("confirm: ") + t);
        return true;
    }
    // The opt-out flag is left untouched and only the question is logged.
    bool confirmWithOptOut(const QString& t, const QString&, bool*) override { return confirm(t); }
    std::optional<QString> input(const qm::InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const qm::CertificateQuestion&) override { return false; }

private:
    // Opens the file once per message and closes it when f goes out of scope, so each line is on
    // disk before the next prompt. A message is dropped if the file cannot be opened.
    void note(const QString& text) {
        QFile f(m_path);
        if (f.open(QIODevice::Append)) {
            f.write(text.toUtf8() + '\n');
        }
    }
    QString m_path;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // --version returns before the lock is taken, so tests can ask which build is installed while
    // another instance is running.
    if (args.value(0) == QLatin1String("--version")) {
        std::printf("%s\n", QM_TEST_APP_VERSION);
        return 0;
    }
    qm::AppLock lock(QString::fromLatin1(qm::kAppMutexName), qm::kAppMutexMode);
    lock.acquire();
    const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    YesPrompts prompts(folder + QStringLiteral("prompts.log"));

    qm::UpdateEnvironment env;
    env.programFolder = folder;
    env.dataFolder = folder;
    env.programPath = QCoreApplication::applicationFilePath();
    env.applicationTitle = QStringLiteral("UpdateTestApp");
    // Without --key, indexOf gives -1, so value(0) decodes the first argument as the key instead.
    env.publicKey = QByteArray::fromHex(args.value(args.indexOf(QStringLiteral("--key")) + 1).toLatin1());
    env.folderWritable = qm::isFolderWritable;
    // quit is queued to the event loop, so it only takes effect once app.exec() is running.
    env.closeProgram = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    env.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    qm::TtwPatchwell pw(env, prompts);
    pw.Schedule = qm::schNone;
    pw.URLFile = QStringLiteral("update1.inf");
    pw.setURLPath(args.value(args.indexOf(QStringLiteral("--url")) + 1));
    pw.Port = 0;
    pw.VersionNumber = QStringLiteral(QM_TEST_APP_VERSION);
    pw.setVersionDate(QStringLiteral("2024-01-01 00:00:00"));
    pw.LogFile = true;
    // The restart reuses the arguments minus --check, so the restarted program does its start-up
    // work and logs itself but does not check again.
    QStringList restart = args;
    restart.removeAll(QStringLiteral("--check"));
    pw.LaunchParams = restart.join(QLatin1Char(' '));

    pw.OnCheckTimer(); // the start-up housekeeping
    // The log line holds the built version and pw.VersionNumber as it stands after OnCheckTimer,
    // so a test can see whether start-up changed it.
    QFile started(folder + QStringLiteral("started.log"));
    if (started.open(QIODevice::Append)) {
        started.write(QStringLiteral("started %1 recorded %2\n")
                          .arg(QStringLiteral(QM_TEST_APP_VERSION), pw.VersionNumber)
                          .toUtf8());
        started.close();
    }
    if (!args.contains(QStringLiteral("--check"))) {
        return 0;
    }
    // Exit code is 0 without --check, and 10 plus the outcome's value when no install starts.
    // Otherwise the event loop runs until closeProgram quits it.
    const qm::CheckOutcome outcome = pw.wizard().Check();
    if (outcome != qm::CheckOutcome::Installing) {
        return 10 + int(outcome);
    }
    return app.exec();
}
