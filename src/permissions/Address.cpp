#include "Address.h"

#include "core/SharedRegex.h"

namespace qm {

QString ExtractAddress(const QString& text) {
    // Both patterns run ungreedy: ".*<" eats one "<"-ended piece at a time,
    // so everything up to the last "<" goes; ">.*" takes each ">" alone.
    static const QRegularExpression upToBracket(QStringLiteral(".*<"), SharedRegex::kOptions);
    static const QRegularExpression closing(QStringLiteral(">.*"), SharedRegex::kOptions);
    QString s = text;
    s.replace(upToBracket, QString());
    s.replace(closing, QString());
    return s;
}

} // namespace qm
