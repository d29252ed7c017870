#pragma once

// Colours as the profile stores them: a Windows RGB integer, red in the low
// byte, then green and blue. A value with its high byte set names one of the
// desktop's own colours rather than a colour of its own.

#include <QColor>

namespace qm {

// The colour `value` stands for; invalid for a desktop colour, which the
// caller takes from the palette.
inline QColor colorFromStored(qint32 value) {
    const auto v = quint32(value);
    if (v & 0xFF000000u) {
        return {};
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

inline qint32 storedFromColor(const QColor& color) {
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}

} // namespace qm
