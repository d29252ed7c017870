/*
 * Turns the raw bytes of an HTML file into text by trying, in turn, a byte-order mark, a charset
 * named by a <meta> element, and a check that the bytes are valid UTF-8, with Windows-1252 as the
 * last resort. A named charset is first folded to the label browsers use for it and then decoded
 * by gmime::toUnicode.
 */
#include "HtmlCharset.h"

#include "GMimeSession.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace qm {

namespace {

bool isValidUtf8(const QByteArray& bytes) {
    // Stateless keeps no state between calls, so a sequence cut off at the end of the bytes counts
    // as an error and is not held back waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unused = decoder(bytes);
    return !decoder.hasError();
}

// The charset label of a <meta charset> or <meta http-equiv content>
// element near the top (the HTML standard's prescan looks at 1024 bytes).
QByteArray declaredCharset(const QByteArray& bytes) {
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9._:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to exactly one character, so the pattern sees every byte of the head
    // whatever the file's real encoding is.
    const QString head = QString::fromLatin1(bytes.left(1024));
    const QRegularExpressionMatch m = meta.match(head);
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

} // namespace

QString decodeHtmlFile(const QByteArray& bytes) {
    // A mark decides the encoding on its own, and it is stripped before decoding so it never shows
    // up as a character in the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    }
    QByteArray charset = declaredCharset(bytes);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" ||
        charset == "ascii" || charset == "iso8859-1") {
        charset = "windows-1252";
    } else if (charset.startsWith("utf-16") || charset == "utf8") {
        charset = "utf-8";
    }
    if (!charset.isEmpty()) {
        return gmime::toUnicode(bytes, charset);
    }
    if (isValidUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    return gmime::toUnicode(bytes, "windows-1252");
}

} // namespace qm
