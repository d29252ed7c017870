/*
 * Writes update-log lines and expands placeholders in message-table texts. formatMessage walks the
 * pattern once and consumes one argument for each placeholder it recognises.
 */
#include "UpdateLog.h"

#include "platform/PrivateFiles.h"

#include <QFile>
#include <QLocale>

namespace qm {

void UpdateLog::Log(const QString& text) const {
    if (!enabled || m_path.isEmpty()) {
        return;
    }
    // The file is opened again for each line, so no handle stays open between calls. When the open
    // fails, the line is dropped without any report.
    QFile file(m_path);
    if (openPrivate(file, QIODevice::WriteOnly | QIODevice::Append)) {
        file.write(text.toUtf8() + "\r\n");
    }
}

QString formatMessage(const QString& pattern, const QList<QVariant>& args) {
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A '%' that is the last character of the pattern is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int precision = -1;
        // precision stays -1 when no '.' follows the '%'. With "%.d", precision becomes 0.
        if (pattern[j] == QLatin1Char('.')) {
            precision = 0;
            ++j;
            while (j < pattern.size() && pattern[j].isDigit()) {
                precision = precision * 10 + pattern[j].digitValue();
                ++j;
            }
        }
        // A pattern that ends inside a placeholder, such as "...%.2", is copied unchanged from the
        // '%' onward.
        if (j >= pattern.size()) {
            out += pattern.mid(i);
            break;
        }
        const QChar kind = pattern[j].toLower();
        // Past the last argument, args.value yields an invalid QVariant. That converts to an empty
        // text, or to zero for "%d" and "%n".
        const QVariant arg = args.value(next);
        if (kind == QLatin1Char('s')) {
            out += arg.toString();
        } else if (kind == QLatin1Char('d')) {
            // precision sets the field width, padded with '0'. "%.2d" with 5 gives "05", while
            // "%d" (width 0) gives "5".
            out += QStringLiteral("%1").arg(arg.toLongLong(), std::max(precision, 0), 10,
                                            QLatin1Char('0'));
        } else if (kind == QLatin1Char('n')) {
            out += QLocale().toString(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
        } else {
            // An unknown letter is copied literally and does not consume an argument.
            out += pattern.mid(i, j - i + 1);
            i = j;
            continue;
        }
        ++next;
        i = j;
    }
    return out;
}

} // namespace qm
