#pragma once

// Text in a named charset, for the files other programs write (address
// books that name their charset per field) through the same converters the
// messages use.

#include <QByteArray>
#include <QString>

namespace qm {

// `bytes` in `charset` as Unicode. An unknown or empty charset, or bytes
// that are not valid in it, fall back to UTF-8, Windows-1252 and ISO-8859-1
// in that order.
QString decodeCharsetText(const QByteArray& bytes, const QByteArray& charset);

} // namespace qm
