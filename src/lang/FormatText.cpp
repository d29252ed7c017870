/*
 * Scans the pattern once, copying each character and replacing each "%s" or "%d" with the next
 * argument. For example, "%s of %d%%" with args ["3"] gives "3 of %". A "%" before any other
 * character, or at the very end, is copied as it stands.
 */
#include "FormatText.h"

namespace qm {

QString formatText(const QString& pattern, const QStringList& args) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar k = pattern[i + 1];
            if (k == QLatin1Char('s') || k == QLatin1Char('d')) {
                if (next < args.size()) {
                    out += args[next];
                }
                // The counter advances even when no argument is left, so every later placeholder
                // also expands to nothing.
                ++next;
                ++i;
                continue;
            }
            if (k == QLatin1Char('%')) {
                out += k;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace qm
