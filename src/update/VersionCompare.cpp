/*
 * Splits version texts into four dot-separated parts and compares two versions part by part: whole
 * numbers by value, anything else as lower-case text.
 */
#include "VersionCompare.h"

namespace qm {

std::array<QString, 4> SplitVersion(const QString& text) {
    std::array<QString, 4> parts;
    // The added "." makes the last part end at a dot like the others; "1.2" becomes "1.2.", giving
    // "1" and "2", and the two parts with no dot left become "0".
    QString rest = text + QLatin1Char('.');
    for (QString& part : parts) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) {
            part = QStringLiteral("0");
            continue;
        }
        part = rest.left(dot);
        rest = rest.mid(dot + 1);
    }
    return parts;
}

namespace {

// A whole number of decimal digits only (no sign, no spaces).
bool wholeNumber(const QString& s, quint64* value) {
    // Texts longer than 18 digits are not taken as numbers, so toULongLong cannot overflow; they
    // compare as text instead.
    if (s.isEmpty() || s.size() > 18) {
        return false;
    }
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    *value = s.toULongLong();
    return true;
}

} // namespace

bool isNewerVersion(const QString& announced, const QString& installed) {
    const auto a = SplitVersion(announced);
    const auto b = SplitVersion(installed);
    for (size_t i = 0; i < a.size(); ++i) {
        quint64 na = 0;
        quint64 nb = 0;
        int order = 0;
        if (wholeNumber(a[i], &na) && wholeNumber(b[i], &nb)) {
            order = na < nb ? -1 : (na > nb ? 1 : 0);
        } else {
            // Used when either side is not a plain number: "2b" against "10" compares "2b" with
            // "10" as text, and "2" sorts after "1", so "2b" counts as newer.
            order = a[i].toLower().compare(b[i].toLower());
        }
        if (order != 0) {
            return order > 0;
        }
    }
    return false;
}

} // namespace qm
