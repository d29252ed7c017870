#pragma once

// What every mail client of the kit is told before it connects.

#include "platform/Prompts.h"

#include <QString>

#include <functional>

namespace qm {

enum class TlsMode {
    None,      // plain connection
    Automatic, // implicit TLS on the protocol's TLS port, else STARTTLS (required):
               // never a plain login, whatever the server offers (RFC 8314 §3, RFC 3207 §4)
    Implicit,  // TLS from the first byte
    StartTls,  // plain, then STARTTLS (required)
};

// Asked when a server's certificate does not verify: Yes continues with that
// certificate, No fails the connection. Called on the client's own thread;
// the caller decides how to reach the user (see certificateQuestionOnMainThread).
using CertificateHandler = std::function<bool(const CertificateQuestion&)>;

// The failure of a connection that was to be encrypted on a server that did
// not offer encryption (no STARTTLS): the connection ends before anything is
// sent, the login least of all.
inline QString noEncryptionText(const QString& server) {
    return QStringLiteral("The server %1 did not offer encryption (STARTTLS), which this account "
                          "requires; nothing was sent to it, the password least of all.")
        .arg(server);
}

struct MailSettings {
    QString host;
    int port = 0;
    TlsMode tls = TlsMode::None;
    QString userName;
    QString password;
    bool secureAuthentication = false; // NTLM ("secure password authentication")
    int timeoutSeconds = 60;           // without progress, the connection fails
    CertificateHandler certificate;    // none: an unverified certificate fails
};

} // namespace qm
