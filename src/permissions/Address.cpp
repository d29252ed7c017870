#include "Address.h"

#include "core/SharedRegex.h"

namespace qm {

namespace {
// Both patterns run ungreedy: the first eats one piece ending in `mark` at
// a time, so everything up to the last `mark` goes; ">.*" takes each ">"
// alone, so text after a ">" stays.
QString stripUpTo(const QString& text, const QRegularExpression& upToMark) {
    static const QRegularExpression closing(QStringLiteral(">.*"), SharedRegex::kOptions);
    QString s = text;
    s.replace(upToMark, QString());
    s.replace(closing, QString());
    return s;
}
} // namespace

QString ExtractAddress(const QString& text) {
    static const QRegularExpression upToBracket(QStringLiteral(".*<"), SharedRegex::kOptions);
    return stripUpTo(text, upToBracket);
}

QString ExtractDomain(const QString& text) {
    static const QRegularExpression upToAt(QStringLiteral(".*@"), SharedRegex::kOptions);
    return stripUpTo(text, upToAt);
}

} // namespace qm
