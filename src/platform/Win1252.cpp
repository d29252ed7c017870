/*
 * Converts between Windows-1252 bytes and QString at one byte per UTF-16 unit. Latin-1 covers
 * every byte except 0x80..0x9F, and kHigh supplies those in both directions.
 */
#include "Win1252.h"

#include <array>

namespace qm {
namespace {

// The code points of bytes 0x80..0x9F; the undefined ones keep their value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Scans all 32 entries in turn; -1 tells toWin1252 that the character has no byte.
int encodeHigh(char16_t c) {
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) {
            return 0x80 + i;
        }
    }
    return -1;
}

} // namespace

QString fromWin1252(const char* data, qsizetype size) {
    // Latin-1 gives each byte the code unit of the same value, so only units in 0x80..0x9F need
    // patching, each at the same index.
    QString out = QString::fromLatin1(data, size);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80 && c < 0xA0) {
            p[i] = kHigh[c - 0x80];
        }
    }
    return out;
}

QByteArray toWin1252(const QString& text, bool* lossless) {
    // Output is one byte per UTF-16 unit, so a character outside the BMP becomes two '?' bytes.
    // U+4E2D becomes a single '?' and clears lossless.
    QByteArray out(text.size(), Qt::Uninitialized);
    bool all = true;
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = s[i];
        int b;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = c;
        } else {
            b = encodeHigh(c);
        }
        if (b < 0) {
            all = false;
            b = '?';
        }
        out[i] = static_cast<char>(b);
    }
    if (lossless) {
        *lossless = all;
    }
    return out;
}

bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace qm
