#pragma once

// What every mail client of the kit is told before it connects.

#include "platform/Prompts.h"

#include <QString>

#include <functional>

namespace qm {

enum class TlsMode {
    None,      // plain connection
    Automatic, // implicit TLS on the protocol's TLS port, else STARTTLS when offered
    Implicit,  // TLS from the first byte
    StartTls,  // plain, then STARTTLS (required)
};

// Asked when a server's certificate does not verify: Yes continues with that
// certificate, No fails the connection. Called on the client's own thread;
// the caller decides how to reach the user (see certificateQuestionOnMainThread).
using CertificateHandler = std::function<bool(const CertificateQuestion&)>;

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
