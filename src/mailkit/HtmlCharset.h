#pragma once

// The text of an HTML file the user picked as the body of a message. Such a
// file carries its encoding in a byte-order mark or a <meta> element, or in
// nothing at all; reading it as UTF-8 regardless turns "café €" from an
// editor that wrote Windows-1252 into replacement characters.

#include <QByteArray>
#include <QString>

namespace qm {

// `bytes` decoded by, in this order: a byte-order mark (UTF-8, UTF-16 LE or
// BE); the charset a <meta> element names in the first 1024 bytes (as
// browsers do, "iso-8859-1" and "us-ascii" mean Windows-1252, and a UTF-16
// label on a file without a mark means UTF-8); UTF-8 when the bytes are
// valid UTF-8; else Windows-1252. The mark is not part of the text.
QString decodeHtmlFile(const QByteArray& bytes);

} // namespace qm
