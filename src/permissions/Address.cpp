#include "Address.h"

#include "core/SharedRegex.h"

namespace qm {

namespace {
// The program's patterns ".*<" (or ".*@") then ">.*", both ungreedy: the
// first takes everything up to the last mark, the second each ">" alone,
// so text after a ">" stays. On a single line a scan gives the same result
// in a fraction of the time, which counts when every held message is
// looked at for each verification reply; across line breaks (where "."
// stops) the patterns themselves run.
QString stripUpTo(const QString& text, QChar mark, const QRegularExpression& upToMark) {
    QString s;
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        static const QRegularExpression closing(QStringLiteral(">.*"), SharedRegex::kOptions);
        s = text;
        s.replace(upToMark, QString());
        s.replace(closing, QString());
        return s;
    }
    s = text.mid(text.lastIndexOf(mark) + 1);
    s.remove(QLatin1Char('>'));
    return s;
}
} // namespace

QString ExtractAddress(const QString& text) {
    static const QRegularExpression upToBracket(QStringLiteral(".*<"), SharedRegex::kOptions);
    return stripUpTo(text, QLatin1Char('<'), upToBracket);
}

QString ExtractDomain(const QString& text) {
    static const QRegularExpression upToAt(QStringLiteral(".*@"), SharedRegex::kOptions);
    return stripUpTo(text, QLatin1Char('@'), upToAt);
}

} // namespace qm
