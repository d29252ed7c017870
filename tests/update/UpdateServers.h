/*
 * Runs a Python script, whose path comes from QM_UPDATE_SERVER_SCRIPT, as a child process that
 * serves a folder over HTTP, HTTPS or FTP. The constructor builds the script arguments for the
 * kind (for HTTPS after making a certificate and key with openssl in a temp folder), starts the
 * process and blocks until the script prints its first line, "READY <port>", keeping the port. url
 * and hostPath are built from that port. Start failures are reported with ADD_FAILURE and leave
 * the port at 0; the destructor terminates the process and kills it if it lingers.
 */
#pragma once

// Servers for the update tests: a folder served over HTTP, over HTTPS with a
// freshly made self-signed certificate, or over FTP, each on a 127.0.0.1
// port the system picks, stopped when the object goes.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/prctl.h>
#include <csignal>

namespace qm::test {

class UpdateServer {
public:
    enum class Kind { Http, Https, Ftp };

    // Serves `folder`. For HTTPS a certificate for "localhost" and
    // 127.0.0.1 is made first (certificatePath()).
    UpdateServer(Kind kind, const QString& folder, const QString& user = QStringLiteral("ann"),
                 const QString& password = QStringLiteral("secret"))
        : m_kind(kind) {
        // The script path comes first; python3 runs with -u so the READY line is written
        // unbuffered and reaches the pipe at once.
        QStringList args{QStringLiteral(QM_UPDATE_SERVER_SCRIPT)};
        switch (kind) {
        case Kind::Http:
            args << QStringLiteral("http") << folder;
            break;
        case Kind::Https:
            makeCertificate();
            args << QStringLiteral("https") << folder << certificatePath() << keyPath();
            break;
        case Kind::Ftp:
            args << QStringLiteral("ftp") << folder << user << password;
            break;
        }
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{QStringLiteral("-u")} + args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The child gets SIGTERM if the test process dies, so the server does not outlive a
        // crashed test; prctl is Linux-only.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start();
        if (!m_process.waitForStarted()) {
            ADD_FAILURE() << "cannot start the update server";
            return;
        }
        // Waits, up to 30 s per wait, until a whole line is readable; the loop also ends when
        // waiting fails, leaving readLine empty so the READY check fails.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        // For a line "READY 54321" the port becomes 54321; value() returns empty for missing
        // words, so a short line fails here or yields port 0 instead of going out of range.
        if (words.value(0) != "READY") {
            ADD_FAILURE() << "the update server did not start: "
                          << m_process.readAllStandardError().toStdString();
            return;
        }
        m_port = words.value(1).toInt();
    }
    // SIGTERM first, with up to 5 s to exit, then SIGKILL.
    ~UpdateServer() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/" and so on.
    QString url() const {
        const char* scheme = m_kind == Kind::Http ? "http" : m_kind == Kind::Https ? "https" : "ftp";
        return QStringLiteral("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(m_port);
    }
    // Without the scheme, the way the component's `URLPath` holds it.
    QString hostPath() const { return QStringLiteral("127.0.0.1:%1/").arg(m_port); }
    QString certificatePath() const { return m_certs.filePath(QStringLiteral("cert.pem")); }
    QString keyPath() const { return m_certs.filePath(QStringLiteral("key.pem")); }

private:
    void makeCertificate() {
        const int rc = QProcess::execute(
            QStringLiteral("/usr/bin/openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
             QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
             QStringLiteral("-keyout"), keyPath(), QStringLiteral("-out"), certificatePath()});
        ASSERT_EQ(rc, 0) << "openssl made no certificate";
    }

    Kind m_kind;
    // Holds cert.pem and key.pem; the folder is removed with the object.
    QTemporaryDir m_certs;
    QProcess m_process;
    int m_port = 0;
};

} // namespace qm::test
