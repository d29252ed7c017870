#include "HtmlToText.h"

#include "SharedRegex.h"

#include <QRegularExpression>

namespace qm {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Patterns run with the program's matcher options, so "[\s\S]*" takes the
// shortest run and "[\s\S]*?" the longest.
QRegularExpression pattern(const char* text) {
    return QRegularExpression(QString::fromLatin1(text), SharedRegex::kOptions);
}

const QRegularExpression& scriptElement() {
    static const QRegularExpression re = pattern(R"(<script[\s\S]*</script>)");
    return re;
}

QString& replaceLiteral(QString& text, const char* from, const QString& to) {
    return text.replace(QLatin1String(from), to, Qt::CaseInsensitive);
}

} // namespace

QString HtmlToText(const QString& text) {
    static const QRegularExpression style = pattern(R"(<style[\s\S]*</style>)");
    static const QRegularExpression defang = pattern(R"(<defang[\s\S]*</defang>)");
    static const QRegularExpression comment = pattern(R"(<!--[\s\S]*-->)");
    // A tag: "<", an optional "/", "?" or "!", then a name and anything
    // without "@" (so "<bob@example.org>" stays), or an image or anchor tag
    // with anything in it, up to ">". An empty "<>" goes too.
    static const QRegularExpression tag = pattern(R"(<[/\?!]?([a-z][^@]*|img[\s\S]*|a [\s\S]*)?>)");
    static const QRegularExpression body = pattern(R"(<body [\s\S]*?>)");

    QString s = text;
    s.remove(style);
    s.remove(defang);
    s.remove(scriptElement());

    // Entities are decoded before tags are removed: an escaped tag in the
    // text goes as a tag.
    replaceLiteral(s, "<p>", kCrLf);
    replaceLiteral(s, "<br>", kCrLf);
    replaceLiteral(s, "</br>", kCrLf);
    replaceLiteral(s, "</tr>", kCrLf);
    replaceLiteral(s, "&quot;", QStringLiteral("\""));
    replaceLiteral(s, "&apos;", QStringLiteral("'"));
    replaceLiteral(s, "&gt;", QStringLiteral(">"));
    replaceLiteral(s, "&lt;", QStringLiteral("<"));
    replaceLiteral(s, "&amp;", QStringLiteral("&"));
    replaceLiteral(s, "&nbsp;", QStringLiteral(" "));
    replaceLiteral(s, "&#169;", QStringLiteral("(c)"));
    replaceLiteral(s, "&copy;", QStringLiteral("(c)"));

    s.remove(comment);
    s.remove(tag);
    s.remove(body);

    s.remove(QLatin1Char('\t'));
    const QLatin1String twoSpaces("  ");
    while (s.contains(twoSpaces)) {
        s.replace(twoSpaces, QLatin1String(" "));
    }
    s.replace(QLatin1String("\r\n "), kCrLf);
    const QLatin1String threeBreaks("\r\n\r\n\r\n");
    while (s.contains(threeBreaks)) {
        s.replace(threeBreaks, QLatin1String("\r\n\r\n"));
    }

    qsizetype start = 0;
    while (start < s.size() && s.at(start).unicode() <= 32) {
        ++start;
    }
    return kCrLf + s.mid(start);
}

QString StripScripts(const QString& html) {
    QString s = html;
    return s.remove(scriptElement());
}

QString BlockImages(const QString& html) {
    QString s = html;
    return s.replace(QLatin1String("src="), QLatin1String("srcx="), Qt::CaseInsensitive);
}

} // namespace qm
