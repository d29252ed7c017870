#include "support/PrivateKeyring.h"

#include "support/TempFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace qm::test {

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QByteArray kUnlockPassword = "private-keyring-password";

// Generous: a slow, shared machine under a sanitizer build. A limit to give
// up at, never a measure of anything.
constexpr int kStartLimitMs = 60000;

// The bus, left running until the program ends (see the header).
QProcess* g_bus = nullptr;

// A session bus with no service activation: nothing but the daemon started
// here can own the Secret Service name, and nothing of the desktop's is
// started on it.
QByteArray busConfig(const QString& socketFolder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           QFile::encodeName(socketFolder) +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// The child gets SIGTERM when the test program's main thread ends, however
// it ends.
void endWithTheProgram(QProcess& process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

QProcessEnvironment PrivateKeyring::daemonEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/cache"));
    // The daemon's control socket goes here, apart from any daemon of the
    // user's session.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/run"));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK",
                             "DBUS_SESSION_BUS_ADDRESS"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

void PrivateKeyring::SetUp() {
    ASSERT_TRUE(m_home.isValid());
    ASSERT_EQ(g_bus, nullptr) << "one private keyring per test program";
    for (const char* folder : {"data", "config", "cache", "run", "bus"}) {
        ASSERT_TRUE(QDir(home()).mkpath(QString::fromLatin1(folder)));
    }
    ASSERT_TRUE(QFile::setPermissions(home() + QStringLiteral("/run"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString config = home() + QStringLiteral("/bus.conf");
    writeAll(config, busConfig(home() + QStringLiteral("/bus")));

    // The bus prints its address once it listens.
    g_bus = new QProcess;
    endWithTheProgram(*g_bus);
    g_bus->setProcessEnvironment(daemonEnvironment());
    g_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(g_bus->waitForStarted(kStartLimitMs))
        << "dbus-daemon: " << g_bus->errorString().toStdString();
    while (!g_bus->canReadLine() && g_bus->state() == QProcess::Running) {
        g_bus->waitForReadyRead(kStartLimitMs);
    }
    const QByteArray address = g_bus->readLine().trimmed();
    ASSERT_FALSE(address.isEmpty())
        << "dbus-daemon gave no address: " << g_bus->readAllStandardError().toStdString();

    // Watch for the Secret Service before the daemon can take its name.
    const QString connectionName = QStringLiteral("private-keyring-setup");
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName);
        ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        QDBusServiceWatcher watcher(kSecretService, bus, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop,
                         &QEventLoop::quit);
        QObject::connect(&m_daemon, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kStartLimitMs, &loop, &QEventLoop::quit);

        // With --unlock the daemon reads a password from its input and
        // unlocks the "login" keyring with it, creating it (as the default
        // collection) when there is none: no prompt is ever needed.
        QProcessEnvironment env = daemonEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
        m_daemon.setProcessEnvironment(env);
        endWithTheProgram(m_daemon);
        m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                        QStringLiteral("--unlock")});
        ASSERT_TRUE(m_daemon.waitForStarted(kStartLimitMs))
            << "gnome-keyring-daemon: " << m_daemon.errorString().toStdString();
        m_daemon.write(kUnlockPassword);
        m_daemon.closeWriteChannel();
        if (!bus.interface()->isServiceRegistered(kSecretService)) {
            loop.exec();
        }
        ASSERT_TRUE(bus.interface()->isServiceRegistered(kSecretService))
            << "the keyring daemon did not come up: "
            << m_daemon.readAllStandardError().toStdString();
    }
    QDBusConnection::disconnectFromBus(connectionName);

    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        m_savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void PrivateKeyring::TearDown() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(kStartLimitMs);
    }
    if (m_savedAddress) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", *m_savedAddress);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace qm::test
