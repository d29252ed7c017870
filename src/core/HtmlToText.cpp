#include "HtmlToText.h"

#include <QRegularExpression>

#include <QHash>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The removals below are the program's patterns, caseless and ungreedy:
//   "<style[\s\S]*</style>", "<defang[\s\S]*</defang>",
//   "<script[\s\S]*</script>", "<!--[\s\S]*-->",
//   "<[/\?!]?([a-z][^@]*|img[\s\S]*|a [\s\S]*)?>" and "<body [\s\S]*?>".
// They are carried out by scanning instead of a backtracking matcher: on
// hostile text (thousands of "<b" before an "@", or of "<a " without any
// ">") the matcher retries from every "<" to the end of the text, which
// takes minutes for a body of a megabyte. The scans give the same result
// in one pass.

// Every run from `open` to the nearest `close` after it removed, left to
// right ("[\s\S]*" between them is ungreedy).
QString removeBlocks(const QString& text, QLatin1String open, QLatin1String close) {
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        const qsizetype end =
            start < 0 ? -1 : text.indexOf(close, start + open.size(), Qt::CaseInsensitive);
        if (end < 0) {
            // No later opening has a closing after it either.
            if (from == 0) {
                return text;
            }
            out += QStringView(text).sliced(from);
            return out;
        }
        out += QStringView(text).sliced(from, start - from);
        from = end + close.size();
    }
}

// "[a-z]" without regard to case: the ASCII letters, and the two signs
// that fold to one of them (KELVIN SIGN to "k", LONG S to "s").
bool isNameLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == 0x212A || u == 0x017F;
}

bool startsWithAt(const QString& text, qsizetype at, QLatin1String word) {
    return QStringView(text)
        .sliced(std::min(at, text.size()))
        .startsWith(word, Qt::CaseInsensitive);
}

// For every position, the index of the first ">" at or after it, and of
// the first ">" or "@" at or after it; the text's size when there is none.
struct NextStops {
    std::vector<qsizetype> gt;
    std::vector<qsizetype> gtOrAt;
    explicit NextStops(const QString& text) : gt(size_t(text.size()) + 1), gtOrAt(gt.size()) {
        const qsizetype n = text.size();
        gt[size_t(n)] = gtOrAt[size_t(n)] = n;
        for (qsizetype i = n - 1; i >= 0; --i) {
            const QChar c = text.at(i);
            gt[size_t(i)] = c == u'>' ? i : gt[size_t(i) + 1];
            gtOrAt[size_t(i)] = c == u'>' || c == u'@' ? i : gtOrAt[size_t(i) + 1];
        }
    }
};

// The end (index of its ">") of the tag starting with the "<" at `p`, or
// -1 when the tag pattern does not match there. The alternatives in the
// pattern's order: a letter and a run without "@" up to the first ">";
// "img" or "a " and anything up to the first ">"; nothing before ">".
qsizetype tagEnd(const QString& text, const NextStops& next, qsizetype p) {
    const qsizetype n = text.size();
    qsizetype r = p + 1;
    if (r < n && (text.at(r) == u'/' || text.at(r) == u'?' || text.at(r) == u'!')) {
        ++r; // without it, what follows could not start a tag name or end one
    }
    if (r >= n) {
        return -1;
    }
    if (isNameLetter(text.at(r))) {
        const qsizetype stop = next.gtOrAt[size_t(r) + 1];
        if (stop < n && text.at(stop) == u'>') {
            return stop;
        }
    }
    if (startsWithAt(text, r, QLatin1String("img"))) {
        const qsizetype gt = next.gt[size_t(r) + 3];
        return gt < n ? gt : -1;
    }
    if (startsWithAt(text, r, QLatin1String("a "))) {
        const qsizetype gt = next.gt[size_t(r) + 2];
        return gt < n ? gt : -1;
    }
    return text.at(r) == u'>' ? r : -1;
}

QString removeTags(const QString& text) {
    const NextStops next(text);
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    qsizetype p = text.indexOf(u'<');
    while (p >= 0) {
        const qsizetype end = tagEnd(text, next, p);
        if (end < 0) {
            p = text.indexOf(u'<', p + 1);
            continue;
        }
        out += QStringView(text).sliced(from, p - from);
        from = end + 1;
        p = text.indexOf(u'<', from);
    }
    out += QStringView(text).sliced(from);
    return out;
}

// "<body " up to the last ">" after it ("[\s\S]*?" is greedy here).
QString removeBody(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("<body "), 0, Qt::CaseInsensitive);
    if (start < 0) {
        return text;
    }
    const qsizetype last = text.lastIndexOf(u'>');
    if (last < start + 6) {
        return text;
    }
    return text.left(start) + text.mid(last + 1);
}

QString stripScripts(const QString& text) {
    return removeBlocks(text, QLatin1String("<script"), QLatin1String("</script>"));
}

QString& replaceLiteral(QString& text, const char* from, const QString& to) {
    return text.replace(QLatin1String(from), to, Qt::CaseInsensitive);
}

// The entities beyond the few decoded by name below, so that quotes, dashes
// and accented letters of ordinary HTML mail read as themselves. Numeric
// ones are taken as well; "&#169;" and "&amp;" are left to the steps that
// follow, as is anything that names no character.
void decodeOtherEntities(QString& s) {
    static const QHash<QString, char16_t> named = {
        {QStringLiteral("ldquo"), u'\u201C'},  {QStringLiteral("rdquo"), u'\u201D'},
        {QStringLiteral("lsquo"), u'\u2018'},  {QStringLiteral("rsquo"), u'\u2019'},
        {QStringLiteral("sbquo"), u'\u201A'},  {QStringLiteral("bdquo"), u'\u201E'},
        {QStringLiteral("laquo"), u'\u00AB'},  {QStringLiteral("raquo"), u'\u00BB'},
        {QStringLiteral("mdash"), u'\u2014'},  {QStringLiteral("ndash"), u'\u2013'},
        {QStringLiteral("hellip"), u'\u2026'}, {QStringLiteral("bull"), u'\u2022'},
        {QStringLiteral("middot"), u'\u00B7'}, {QStringLiteral("euro"), u'\u20AC'},
        {QStringLiteral("pound"), u'\u00A3'},  {QStringLiteral("yen"), u'\u00A5'},
        {QStringLiteral("cent"), u'\u00A2'},   {QStringLiteral("trade"), u'\u2122'},
        {QStringLiteral("reg"), u'\u00AE'},    {QStringLiteral("deg"), u'\u00B0'},
        {QStringLiteral("times"), u'\u00D7'},  {QStringLiteral("sect"), u'\u00A7'},
        {QStringLiteral("auml"), u'\u00E4'},   {QStringLiteral("ouml"), u'\u00F6'},
        {QStringLiteral("uuml"), u'\u00FC'},   {QStringLiteral("Auml"), u'\u00C4'},
        {QStringLiteral("Ouml"), u'\u00D6'},   {QStringLiteral("Uuml"), u'\u00DC'},
        {QStringLiteral("szlig"), u'\u00DF'},  {QStringLiteral("eacute"), u'\u00E9'},
        {QStringLiteral("egrave"), u'\u00E8'}, {QStringLiteral("ecirc"), u'\u00EA'},
        {QStringLiteral("agrave"), u'\u00E0'}, {QStringLiteral("aacute"), u'\u00E1'},
        {QStringLiteral("ccedil"), u'\u00E7'}, {QStringLiteral("ntilde"), u'\u00F1'},
        {QStringLiteral("oacute"), u'\u00F3'}, {QStringLiteral("iacute"), u'\u00ED'},
        {QStringLiteral("uacute"), u'\u00FA'}, {QStringLiteral("Eacute"), u'\u00C9'},
    };
    static const QRegularExpression entity(
        QStringLiteral("&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|([A-Za-z]{2,8}));"));
    QString out;
    out.reserve(s.size());
    qsizetype last = 0;
    for (auto it = entity.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        char32_t c = 0;
        if (m.hasCaptured(1)) {
            c = char32_t(m.captured(1).toUInt());
        } else if (m.hasCaptured(2)) {
            c = char32_t(m.captured(2).toUInt(nullptr, 16));
        } else {
            c = named.value(m.captured(3), 0);
        }
        const bool decodable =
            c > 0 && c != 169 && c != U'&' && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!decodable) {
            continue;
        }
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += QString::fromUcs4(&c, 1);
        last = m.capturedEnd();
    }
    if (last > 0) {
        out += QStringView(s).mid(last);
        s = std::move(out);
    }
}

} // namespace

QString HtmlToText(const QString& text) {
    QString s = removeBlocks(text, QLatin1String("<style"), QLatin1String("</style>"));
    s = removeBlocks(s, QLatin1String("<defang"), QLatin1String("</defang>"));
    s = stripScripts(s);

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
    decodeOtherEntities(s); // before "&amp;", so "&amp;ldquo;" stays as written
    replaceLiteral(s, "&amp;", QStringLiteral("&"));
    replaceLiteral(s, "&nbsp;", QStringLiteral(" "));
    replaceLiteral(s, "&#169;", QStringLiteral("(c)"));
    replaceLiteral(s, "&copy;", QStringLiteral("(c)"));

    s = removeBlocks(s, QLatin1String("<!--"), QLatin1String("-->"));
    // A tag: "<", an optional "/", "?" or "!", then a name and anything
    // without "@" (so "<bob@example.org>" stays), or an image or anchor tag
    // with anything in it, up to ">". An empty "<>" goes too.
    s = removeTags(s);
    s = removeBody(s);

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
    return stripScripts(html);
}

QString BlockImages(const QString& html) {
    QString s = html;
    return s.replace(QLatin1String("src="), QLatin1String("srcx="), Qt::CaseInsensitive);
}

} // namespace qm
