#pragma once

// Server certificates that do not verify are put to the user once per host
// and port in a run: the answer Yes pins that certificate's public key for
// the rest of the run, No fails the connection.

#include "MailSettings.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace qm {

// What is wrong with `chain` (leaf first) for `host`, in plain words, one
// problem a line; empty when it verifies against the system's trusted
// certificates.
QString certificateProblems(const QList<QSslCertificate>& chain, const QString& host);

// The public-key pin of a certificate in the form libcurl takes:
// "sha256//" + base64 of the SHA-256 of its SubjectPublicKeyInfo.
QByteArray publicKeyPin(const QSslCertificate& certificate);

// The certificates the user accepted in this run, by host and port.
// Thread-safe: clients run on worker threads.
class AcceptedCertificates {
public:
    // The pin accepted for host:port, empty when none.
    static QByteArray pinFor(const QString& host, int port);
    static void accept(const QString& host, int port, const QByteArray& pin);
    // Forgets every accepted certificate (tests).
    static void clear();
};

// A certificate handler for clients running on a worker thread: the
// question goes to `prompts` on the main thread (with `question` as its
// closing words, e.g. "Do you wish to proceed?") and the answer comes back
// to the handshake. `prompts` must outlive every connection using it.
CertificateHandler certificateQuestionOnMainThread(Prompts& prompts, const QString& question);

// Asks through `settings.certificate` whether to go on with `chain` whose
// problems are `problems`; remembers a Yes. False when there is no handler.
bool askAboutCertificate(const MailSettings& settings, const QList<QSslCertificate>& chain,
                         const QString& problems);

} // namespace qm
