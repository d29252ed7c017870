#include "KeyringSecretStore.h"

#include <qt6keychain/keychain.h>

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

// Whether a session bus can be reached without starting one: the address
// given by the session, or the per-user bus of a systemd session. Without
// either, the Secret Service library would try to launch a bus of its own.
bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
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
    if (!sessionBusConfigured()) {
        return false;
    }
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
