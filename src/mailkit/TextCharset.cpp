/*
 * Hands the conversion and its fallbacks to the GMime session helper.
 */
#include "TextCharset.h"

#include "GMimeSession.h"

namespace qm {

QString decodeCharsetText(const QByteArray& bytes, const QByteArray& charset) {
    return gmime::toUnicode(bytes, charset);
}

} // namespace qm
