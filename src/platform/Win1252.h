#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// Windows-1252, the 8-bit code page of the files written by earlier versions
// (object stream tags 6 and 12, language files). Bytes 0x80..0x9F carry the
// typographic characters of that page; the five bytes it leaves undefined map
// to the C1 control of the same value, as the Windows converter does, so that
// decoding never fails and encoding gives the same bytes back.
QString fromWin1252(const char* data, qsizetype size);
inline QString fromWin1252(const QByteArray& bytes) {
    return fromWin1252(bytes.constData(), bytes.size());
}

// Encodes text in Windows-1252. Characters the code page cannot hold become
// '?'; `lossless` (when given) tells whether every character could be held.
QByteArray toWin1252(const QString& text, bool* lossless = nullptr);

// True when every character of the text lies in 7-bit ASCII.
bool isAscii(QStringView text);

} // namespace qm
