/*
 * Keeps, for the whole run, one table from lowercased "host:port" to the public-key pin the user
 * accepted, guarded by a single mutex shared by every reader and writer. askAboutCertificate puts
 * the question through the settings' handler and, on a Yes, stores the pin of the chain's first
 * certificate. pinFor later hands that pin back to sessions that connect to the same host and
 * port.
 */
#include "CertificateCheck.h"

#include "platform/Worker.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QSslError>
#include <QSslKey>

namespace qm {

namespace {
QMutex g_lock;
QHash<QString, QByteArray>& accepted() {
    static QHash<QString, QByteArray> pins;
    return pins;
}
// The host is lowercased so that differently cased spellings share one entry: ("Mail.Example.org",
// 995) becomes "mail.example.org:995".
QString keyOf(const QString& host, int port) {
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}
} // namespace

QString certificateProblems(const QList<QSslCertificate>& chain, const QString& host) {
    if (chain.isEmpty()) {
        return QStringLiteral("The server sent no certificate.");
    }
    QStringList lines;
    for (const QSslError& e : QSslCertificate::verify(chain, host)) {
        // Errors with the same text are listed once, so the user does not read the same line
        // twice.
        if (!lines.contains(e.errorString())) {
            lines << e.errorString();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray publicKeyPin(const QSslCertificate& certificate) {
    // Only the public key is hashed, not the whole certificate, so a certificate reissued for the
    // same key gives the same pin.
    const QByteArray spki = certificate.publicKey().toDer();
    return QByteArrayLiteral("sha256//") +
           QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toBase64();
}

QByteArray AcceptedCertificates::pinFor(const QString& host, int port) {
    QMutexLocker lock(&g_lock);
    return accepted().value(keyOf(host, port));
}

void AcceptedCertificates::accept(const QString& host, int port, const QByteArray& pin) {
    QMutexLocker lock(&g_lock);
    accepted().insert(keyOf(host, port), pin);
}

void AcceptedCertificates::clear() {
    QMutexLocker lock(&g_lock);
    accepted().clear();
}

CertificateHandler certificateQuestionOnMainThread(Prompts& prompts, const QString& question) {
    return [&prompts, question](const CertificateQuestion& asked) {
        CertificateQuestion q = asked;
        q.question = question;
        return callOnMainThread([&] { return prompts.acceptCertificate(q); });
    };
}

bool askAboutCertificate(const MailSettings& settings, const QList<QSslCertificate>& chain,
                         const QString& problems) {
    if (!settings.certificate || chain.isEmpty()) {
        return false;
    }
    CertificateQuestion q;
    q.host = settings.host;
    q.port = settings.port;
    q.problems = problems;
    if (!settings.certificate(q)) {
        return false;
    }
    // The leaf (first) certificate's key is pinned, because that is the key the session compares.
    AcceptedCertificates::accept(settings.host, settings.port, publicKeyPin(chain.first()));
    return true;
}

} // namespace qm
