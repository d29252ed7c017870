#pragma once

// GMime for the mail kit's own files only: this header pulls in GMime and
// GLib, so nothing outside src/mailkit includes it, and no public header of
// the kit does.
//
// GMime is initialised once per process on first use. The parser options are
// deliberately lenient: mail in the wild carries raw 8-bit headers, encoded
// words in the middle of tokens, unquoted parameter values and addresses
// without a domain, and all of it must still be read.

#include <QByteArray>
#include <QString>

#include <gmime/gmime.h>

#include <memory>

namespace qm::gmime {

// Initialises GMime and registers all its types, once; done when the
// application starts, and by every entry point that may be the first.
void init();

// Shared, read-only after the first call; safe to use from any thread.
GMimeParserOptions* parserOptions();
// Unix line ends: the kit turns them into CR LF once the whole text is built.
GMimeFormatOptions* formatOptions();

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object) {
            g_object_unref(object);
        }
    }
};
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;

struct Free {
    void operator()(gpointer p) const { g_free(p); }
};
using CString = std::unique_ptr<char, Free>;

// Text in `charset` to Unicode. An unknown or empty charset, or bytes that
// are not valid in it, fall back to UTF-8, Windows-1252 and ISO-8859-1 in
// that order; the result is never empty for non-empty input.
QString toUnicode(const QByteArray& bytes, const QByteArray& charset);

// Unicode to `charset`; false when the charset is unknown or cannot hold
// every character of the text.
bool fromUnicode(const QString& text, const QByteArray& charset, QByteArray* out);

// An unstructured header value (unfolded) with its RFC 2047 encoded words
// and raw 8-bit runs decoded.
QString decodeHeaderText(const QByteArray& raw);

// The transfer-decoded content of a leaf part (base64, quoted-printable,
// uuencode). Broken encodings give what could be decoded.
QByteArray decodedContent(GMimePart* part);

// The object as GMime writes it (headers and content), Unix line ends.
QByteArray serialize(GMimeObject* object);
// `text` with every line end (LF, CR or CR LF) made CR LF, as messages
// travel and are stored.
QByteArray crlf(const QByteArray& text);

} // namespace qm::gmime
