#include "platform/AppLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::AppLock;

namespace {

// The tests run this program a second time as the other process; this
// variable tells that copy what to do (see AppLockChild.Run).
constexpr char kChildModeVariable[] = "QM_TEST_APP_LOCK_CHILD";

// Another process running this test program in child mode. It answers one
// line and lives until its standard input closes or it is killed.
class ChildProcess {
public:
    explicit ChildProcess(const QByteArray& mode) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildModeVariable), QString::fromUtf8(mode));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=AppLockChild.Run")});
    }
    ~ChildProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    // The child's answer: "held", "busy" or "ready"; empty if it gave none.
    QByteArray answer() {
        // The child needs nothing from this process, so a blocking wait on its
        // output is enough.
        for (;;) {
            m_output += m_process.readAllStandardOutput();
            if (const char* found = answerIn(m_output)) {
                return found;
            }
            if (!m_process.waitForReadyRead(30000)) {
                m_output += m_process.readAllStandardOutput();
                const char* found = answerIn(m_output);
                return found ? QByteArray(found) : QByteArray();
            }
        }
    }

    // Ends the child the hard way: no destructor or exit handler runs.
    void killHard() {
        m_process.kill(); // SIGKILL
        ASSERT_TRUE(m_process.waitForFinished(30000));
        ASSERT_EQ(m_process.exitStatus(), QProcess::CrashExit);
    }

private:
    static const char* answerIn(const QByteArray& output) {
        // GoogleTest writes its own lines to the same output.
        for (const char* candidate : {"held", "busy", "ready"}) {
            if (output.split('\n').contains(candidate)) {
                return candidate;
            }
        }
        return nullptr;
    }

    QProcess m_process;
    QByteArray m_output;
};

// Gives each test its own runtime folder, so that runs never see each
// other's locks, and restores the environment afterwards.
class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedTemp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override {
        restore("XDG_RUNTIME_DIR", m_savedRuntime);
        restore("TMPDIR", m_savedTemp);
    }
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    QByteArray m_savedTemp;
};

} // namespace

// Not a test on its own: the part of the two-process tests that runs in the
// other process.
TEST(AppLockChild, Run) {
    const QByteArray mode = qgetenv(kChildModeVariable);
    if (mode.isEmpty()) {
        GTEST_SKIP() << "runs only as the second process of the AppLockTest cases";
    }
    std::unique_ptr<AppLock> lock;
    if (mode.startsWith("hold:")) {
        lock = std::make_unique<AppLock>(QString::fromUtf8(mode.mid(5)));
        std::puts(lock->acquire() ? "held" : "busy");
    } else if (mode.startsWith("run:")) {
        // As the mail program holds its lock.
        lock = std::make_unique<AppLock>(QString::fromUtf8(mode.mid(4)), qm::kAppMutexMode);
        std::puts(lock->acquire() ? "held" : "busy");
    } else {
        std::puts("ready");
    }
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}

TEST_F(AppLockTest, TheProgramLockLivesInTheRuntimeFolder) {
    EXPECT_STREQ(qm::kAppMutexName, "QuillmarAppMutex");
    EXPECT_EQ(qm::userRuntimeFolder(), m_runtime.path());
    EXPECT_EQ(AppLock::lockFilePath(QString::fromLatin1(qm::kAppMutexName)),
              m_runtime.filePath(QStringLiteral("QuillmarAppMutex.lock")));
}

TEST_F(AppLockTest, OneHolderAtATimeWithinAProcess) {
    const QString name = QString::fromLatin1(qm::kAppMutexName);
    EXPECT_FALSE(AppLock::isHeld(name));
    {
        AppLock first(name);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.acquire()) << "taking a held lock again keeps it";
        EXPECT_TRUE(first.isAcquired());
        EXPECT_TRUE(AppLock::isHeld(name));
        EXPECT_TRUE(AppLock::isHeld(name)) << "a probe must not take the lock away";

        AppLock second(name);
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.isAcquired());

        AppLock other(QStringLiteral("AnotherLock"));
        EXPECT_TRUE(other.acquire()) << "locks of different names are independent";
    }
    EXPECT_FALSE(AppLock::isHeld(name)) << "destroying the holder releases the lock";
    AppLock again(name);
    EXPECT_TRUE(again.acquire());
}

TEST_F(AppLockTest, HeldByAnotherProcessUntilItIsKilled) {
    const QString name = QString::fromLatin1(qm::kAppMutexName);
    ChildProcess holder("hold:" + name.toUtf8());
    ASSERT_EQ(holder.answer(), "held");

    EXPECT_TRUE(AppLock::isHeld(name));
    AppLock mine(name);
    EXPECT_FALSE(mine.acquire());
    EXPECT_TRUE(AppLock::isHeld(name)) << "failed attempts and probes leave the holder alone";

    holder.killHard();
    EXPECT_FALSE(AppLock::isHeld(name)) << "the lock must die with its holder";
    EXPECT_TRUE(mine.acquire());
}

TEST_F(AppLockTest, AnotherProcessCannotTakeALockHeldHere) {
    const QString name = QString::fromLatin1(qm::kAppMutexName);
    {
        AppLock mine(name);
        ASSERT_TRUE(mine.acquire());
        ChildProcess rival("hold:" + name.toUtf8());
        EXPECT_EQ(rival.answer(), "busy");
    }
    ChildProcess later("hold:" + name.toUtf8());
    EXPECT_EQ(later.answer(), "held");
}

// Every running copy of the mail program holds the lock, and the repair
// tool's test sees it as long as any one of them runs.
TEST_F(AppLockTest, EveryRunningCopyHoldsTheProgramLockAndIsSeenUntilTheLastEnds) {
    const QString name = QString::fromLatin1(qm::kAppMutexName);
    ChildProcess first("run:" + name.toUtf8());
    ASSERT_EQ(first.answer(), "held");
    ChildProcess second("run:" + name.toUtf8());
    ASSERT_EQ(second.answer(), "held") << "a second copy must hold the lock too";
    {
        AppLock third(name, qm::kAppMutexMode);
        EXPECT_TRUE(third.acquire()) << "and so must a copy in this process";
    }
    EXPECT_TRUE(AppLock::isHeld(name));
    AppLock exclusive(name);
    EXPECT_FALSE(exclusive.acquire()) << "no exclusive holder while copies run";

    first.killHard();
    EXPECT_TRUE(AppLock::isHeld(name)) << "the second copy still runs";
    second.killHard();
    EXPECT_FALSE(AppLock::isHeld(name));
    EXPECT_TRUE(exclusive.acquire());
    ChildProcess late("run:" + name.toUtf8());
    EXPECT_EQ(late.answer(), "busy") << "an exclusive holder keeps copies out";
}

TEST_F(AppLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    const QString name = QString::fromLatin1(qm::kAppMutexName);
    auto mine = std::make_unique<AppLock>(name);
    ASSERT_TRUE(mine->acquire());
    ChildProcess started("idle");
    ASSERT_EQ(started.answer(), "ready");

    mine.reset();
    EXPECT_FALSE(AppLock::isHeld(name)) << "the started program inherited the lock";
}

// Without a usable runtime folder the lock goes to a private folder under the
// temp folder; one that is not this user's own is not used.
TEST_F(AppLockTest, FallsBackToAPrivateTempFolder) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A file where the runtime folders should be makes both unusable.
    const QString notAFolder = temp.filePath(QStringLiteral("not-a-folder"));
    ASSERT_TRUE(QFile(notAFolder).open(QIODevice::WriteOnly));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notAFolder));
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(
        QFile(temp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)))
            .open(QIODevice::WriteOnly));

    const QString expected = temp.filePath(QStringLiteral("quillmar-%1").arg(::getuid()));
    ASSERT_EQ(qm::userRuntimeFolder(), expected);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        AppLock lock(QString::fromLatin1(qm::kAppMutexName));
        EXPECT_TRUE(lock.acquire());
        EXPECT_TRUE(QFileInfo::exists(expected + QStringLiteral("/QuillmarAppMutex.lock")));
    }

    // Opened up by someone: closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(expected).constData(), 0755), 0);
    ASSERT_EQ(qm::userRuntimeFolder(), expected);
    ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted in its place is refused rather than followed.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    ASSERT_TRUE(QFile::link(m_runtime.path(), expected));
    EXPECT_TRUE(qm::userRuntimeFolder().isEmpty());
    AppLock refused(QString::fromLatin1(qm::kAppMutexName));
    EXPECT_FALSE(refused.acquire());
}
