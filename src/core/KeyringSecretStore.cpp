#include "KeyringSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace qm {

namespace {

// A key nothing is ever stored under: reading it tells whether a keyring
// answers at all ("not found" is an answer).
const QString kProbeKey = QStringLiteral("availability probe");

// A keyring that has not answered the probe by then is taken as absent, so
// that a hung service (or an event loop that does not run GLib's sources,
// which the Secret Service library needs) cannot stall the start.
constexpr int kProbeLimitMs = 10000;

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
};

// Starts `job` (which deletes itself once finished) and waits in a local
// event loop until it finishes, or until `limitMs` passed when it is not
// negative. A job left running past the limit finishes unobserved.
JobResult runJob(QKeychain::Job* job, int limitMs = -1) {
    job->setInsecureFallback(false);
    JobResult result;
    QEventLoop loop;
    QObject receiver; // ends the connection when this call returns
    QObject::connect(job, &QKeychain::Job::finished, &receiver,
                     [&result, &loop](QKeychain::Job* done) {
                         result.finished = true;
                         result.error = done->error();
                         if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
                             result.text = read->textData();
                         }
                         loop.quit();
                     });
    if (limitMs >= 0) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    }
    job->start();
    if (!result.finished) {
        loop.exec();
    }
    return result;
}

// The session bus as the Secret Service library finds it: the address the
// session gives, or the per-user bus of a systemd session. Empty when there
// is neither; the library would then try to launch a bus of its own.
QString sessionBusAddress() {
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo::exists(socket)) {
        return QStringLiteral("unix:path=") + socket;
    }
    return {};
}

// Whether a keyring is on the session bus, running or ready to be started
// by the bus. Asked with blocking calls, which dispatch no events: a start
// without a bus or without a keyring never runs a local event loop.
bool keyringOnBus(const QString& address) {
    const QString connection = QStringLiteral("quillmar-keyring-probe");
    bool found = false;
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, connection);
        if (bus.isConnected()) {
            QDBusConnectionInterface* daemon = bus.interface();
            const QStringList activatable = daemon->activatableServiceNames().value();
            for (const char* service :
                 {"org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6"}) {
                const QString name = QString::fromLatin1(service);
                found = found || activatable.contains(name) ||
                        daemon->isServiceRegistered(name).value();
            }
        }
    }
    QDBusConnection::disconnectFromBus(connection);
    return found;
}

} // namespace

KeyringSecretStore::KeyringSecretStore(QString service) : m_service(std::move(service)) {}

bool KeyringSecretStore::available() {
    if (!m_available) {
        m_available = probe();
    }
    return *m_available;
}

bool KeyringSecretStore::probe() {
    const QString address = sessionBusAddress();
    if (address.isEmpty() || !keyringOnBus(address)) {
        return false;
    }
    // The keyring is there; whether it answers through QtKeychain is asked
    // for real.
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(kProbeKey);
    const JobResult r = runJob(job, kProbeLimitMs);
    return r.finished && (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound);
}

std::optional<QString> KeyringSecretStore::read(const QString& key) {
    if (!available()) {
        return std::nullopt;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobResult r = runJob(job);
    if (r.error != QKeychain::NoError) {
        return std::nullopt;
    }
    return r.text;
}

bool KeyringSecretStore::write(const QString& key, const QString& secret) {
    if (!available()) {
        return false;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(secret);
    return runJob(job).error == QKeychain::NoError;
}

void KeyringSecretStore::remove(const QString& key) {
    if (!available()) {
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    runJob(job);
}

} // namespace qm
