#pragma once

// Failures of the mail clients that their callers handle apart from the
// rest. Both are qm::Error, so a caller that does not care sees a plain
// failure with a text for the user.

#include "platform/Error.h"

namespace qm {

// The server answered the command with a refusal (POP3 "-ERR", IMAP "NO"
// or "BAD", an SMTP 4xx/5xx reply). Whether the session survived depends on
// the protocol: curl ends a POP3 session after a refusal.
class ServerRefusal : public Error {
public:
    using Error::Error;
};

// The server sent more than the client's download limit for one answer.
// The transfer was cut off and the connection closed: nothing of it is
// kept, and the client must be opened again before it is used.
class DownloadTooLarge : public Error {
public:
    using Error::Error;
};

// The largest answer a client takes when its caller set no limit: enough
// for any real message or listing, small enough to keep memory bounded
// against a server that never stops sending.
inline constexpr qint64 kDefaultDownloadLimit = 256LL * 1024 * 1024;

} // namespace qm
