#pragma once

// The copy of a stored message that may go to any server. A message built
// by the program is already 7-bit; one that arrived (forwarded by a filter
// rule) may hold raw 8-bit header text, 8-bit bodies and lines longer than
// the 998 octets RFC 5322 section 2.1.1 allows, which submission servers and
// strict readers refuse. libcurl cannot ask for 8BITMIME (RFC 6152), so such
// content is re-encoded instead.

#include <QByteArray>

namespace qm {

// `source` (CR LF lines) as it can be transmitted: every part with 8-bit
// content or an over-long line gets a quoted-printable (text) or base64
// transfer encoding, a text part without a charset gets the one its bytes
// are in (UTF-8 when they are valid, else Windows-1252); every header field
// with 8-bit text or an over-long line is written again, its text decoded
// and encoded as the program's own fields are. With `smtpUtf8` (RFC 6532)
// header fields in valid UTF-8 may stay as they are. A message that needs
// none of this comes back byte for byte.
QByteArray transportCopy(const QByteArray& source, bool smtpUtf8);

} // namespace qm
