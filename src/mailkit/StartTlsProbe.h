#pragma once

// Whether a POP3 or IMAP4 server offers encryption (STARTTLS) on a plain
// port, asked without logging in: for the account dialog's Test of an
// account that does not use TLS, so the user learns what the server could
// do.

#include <QString>

#include <optional>

namespace qm {

enum class PlainProtocol { Pop3, Imap4 };

// Connects to host:port, reads the greeting, asks for the capabilities
// (POP3 CAPA, RFC 2449; IMAP4 CAPABILITY, RFC 3501 §6.1.1) and says goodbye;
// true when STLS (RFC 2595 §4) or STARTTLS (RFC 3501 §6.2.1) is among
// them. Nothing when the server could not be asked (no connection, no
// answer within `timeoutSeconds`, an answer not understood). Blocking: run
// it on a worker.
std::optional<bool> offersStartTls(PlainProtocol protocol, const QString& host, int port,
                                   int timeoutSeconds);

} // namespace qm
