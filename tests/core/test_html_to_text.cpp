// The conversion of message bodies to plain text, and the neutralisers
// applied to HTML before it is shown.

#include "core/HtmlToText.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iterator>

#include <string>

// Readable failure messages, line ends shown as escapes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"'
         << QString(text)
                .replace(u'\r', QLatin1String("\\r"))
                .replace(u'\n', QLatin1String("\\n"))
                .toStdString()
         << '"';
}

using namespace qm;

namespace {

// Builds a gtest parameter name from a row's description: every byte that is not a letter or digit
// becomes an underscore, so "break tags in any case" becomes "break_tags_in_any_case". The cast to
// unsigned char keeps std::isalnum defined for bytes above 127.
std::string rowName(const char* name) {
    std::string s(name);
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return s;
}

// One conversion case. The description also names the test instance, the input is HTML in UTF-8,
// and expected is the whole output, including the "\r\n" that every expected text in this table
// starts with, even for an empty body.
struct Row {
    const char* name;
    const char* input;
    const char* expected;
};

// Lets gtest name a failing parameter by its description instead of dumping the struct's bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Rows show the order of the steps: in "ampersand decoded last", "&amp;lt;b&amp;gt;" becomes
// "&lt;b&gt;" and stays that way, because &amp; is decoded after &lt; and &gt;. In "escaped tag
// decoded then removed", the decoded "<b>" is removed as a tag.
const Row kHtmlToTextRows[] = {
    {"empty body", "", "\r\n"},
    {"escaped tag decoded then removed", "&lt;b&gt;word&lt;/b&gt;", "\r\nword"},
    {"break between words", "one<br>two", "\r\none\r\ntwo"},
    {"break tags in any case", "a<BR>b<Br>c</BR>d<P>e</tr>f", "\r\na\r\nb\r\nc\r\nd\r\ne\r\nf"},
    {"self-closing break and paragraph with attributes", "a<br/>b<p class=x>c", "\r\nabc"},
    {"address in angle brackets stays", "Ann <ann@example.org> wrote",
     "\r\nAnn <ann@example.org> wrote"},
    {"bold tags and empty brackets go", "<b>bold</b> and <> end", "\r\nbold and end"},
    {"each style block ends at its own close",
     "<style>p{}</style>keep<STYLE type=x>q{}</style> this", "\r\nkeep this"},
    {"script and defang blocks", "a<script>x()</script>b<defang>c</defang>d<SCRIPT>y</Script>e",
     "\r\nabde"},
    {"comments", "a<!-- one -->b<!-- two -->c", "\r\nabc"},
    {"image and anchor tags go even with an at sign",
     "<img src=\"x@y.org\">pic <a href=\"mailto:ann@example.org\">Ann</a>", "\r\npic Ann"},
    {"body tag with an at sign runs to the last bracket",
     "<body class=a@b>hi <ann@example.org> there", "\r\nthere"},
    {"entities", "&quot;q&QUOT; &apos;a&apos; &gt;&lt; &nbsp;x &copy; &#169;",
     "\r\n\"q\" 'a' >< x (c) (c)"},
    {"ampersand decoded last", "&amp;lt;b&amp;gt;", "\r\n&lt;b&gt;"},
    {"quotes, dashes, letters and numbers of ordinary mail",
     "&ldquo;Gr&uuml;&szlig;e&rdquo; &ndash; 5&euro; &#8217;s &#x263A; &amp;ldquo; &bogus; &#0;",
     "\r\n\u201CGr\u00FC\u00DFe\u201D \u2013 5\u20AC \u2019s \u263A &ldquo; &bogus; &#0;"},
    {"blank-line runs become one blank line", "a\r\n\r\n\r\n\r\n\r\nb\r\n\r\nc",
     "\r\na\r\n\r\nb\r\n\r\nc"},
    {"space runs and tabs", "a     b\tc \t d", "\r\na bc d"},
    {"line start loses its space", "a\r\n   b", "\r\na\r\nb"},
    {"leading blanks and control characters", "\r\n\r\n \x01\tx", "\r\nx"},
};

class HtmlToTextRows : public ::testing::TestWithParam<Row> {};

TEST_P(HtmlToTextRows, Converts) {
    const Row& r = GetParam();
    EXPECT_EQ(HtmlToText(QString::fromUtf8(r.input)), QString::fromUtf8(r.expected));
}

// The fourth argument names each instance after its row, so rowName must give a distinct,
// identifier-safe name for every row.
INSTANTIATE_TEST_SUITE_P(Rows, HtmlToTextRows, ::testing::ValuesIn(kHtmlToTextRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(HtmlNeutralisers, StripScriptsRemovesEachScriptUpToItsOwnClose) {
    EXPECT_EQ(StripScripts(QStringLiteral(
                  "<p>a</p><script>x()</script><p>b</p><SCRIPT src=y></Script><p>c</p>")),
              QStringLiteral("<p>a</p><p>b</p><p>c</p>"));
    // A script start with no closing tag is left in place rather than being removed to the end of
    // the text.
    EXPECT_EQ(StripScripts(QStringLiteral("<script>never closed")),
              QStringLiteral("<script>never closed"));
}

TEST(HtmlNeutralisers, BlockImagesRenamesEverySourceAttribute) {
    // Only the attribute name changes, to lowercase "srcx" whatever case it had. Double, single or
    // no quoting around the value is kept as it was.
    EXPECT_EQ(BlockImages(QStringLiteral("<IMG SRC=\"a.png\"><img Src='b.png'><img src=c>")),
              QStringLiteral("<IMG srcx=\"a.png\"><img srcx='b.png'><img srcx=c>"));
}

// The removal steps as the program's regular-expression options read
// them, run on random text built from the pieces that matter to them: the
// conversion must remove exactly what they remove, in one pass.
QString removalsByPattern(QString s) {
    // Every pattern runs case-insensitively and with inverted greediness, so "[\s\S]*" takes the
    // shortest span and a "*?" becomes greedy. Each removal sees the text already cut by the
    // earlier ones, so the order of the calls matters.
    const auto remove = [&s](const char* pattern) {
        s.remove(QRegularExpression(QString::fromLatin1(pattern),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::InvertedGreedinessOption));
    };
    // Style blocks go first, so a tag inside a style block is removed with its block instead of on
    // its own. Because of the inverted greediness, "<style>p{}</style>keep<style>q{}</style>"
    // keeps "keep".
    remove(R"(<style[\s\S]*</style>)");
    remove(R"(<!--[\s\S]*-->)");
    remove(R"(<[/\?!]?([a-z][^@]*|img[\s\S]*|a [\s\S]*)?>)");
    remove(R"(<body [\s\S]*?>)");
    return s;
}

TEST(HtmlToText, RemovesWhatThePatternsMatchOnRandomText) {
    // No piece holds an entity, a line break, a tab or a run of blanks, so
    // the other steps change nothing but the start of the text.
    const char* const pieces[] = {"<", ">",   "@",      "a ",       "img",    "b",    "/",
                                  "!", "?",   "<style", "</style>", "<body ", "<!--", "-->",
                                  "x", "<a ", "<img",   "<B",       "\u212A", "1"};
    // A fixed seed makes every run build the same 3000 texts, so a failure can be reproduced from
    // the text printed with it.
    QRandomGenerator random(1234);
    for (int round = 0; round < 3000; ++round) {
        // The leading "y" comes before any "<", so no pattern can remove it. The text also never
        // starts with a blank or control character, which the conversion would strip.
        QString text = QStringLiteral("y");
        // Each text gets 1 to 29 pieces, because the upper bound of bounded is exclusive.
        const int count = int(random.bounded(1, 30));
        for (int i = 0; i < count; ++i) {
            text += QString::fromUtf8(pieces[random.bounded(int(std::size(pieces)))]);
        }
        QString expected = removalsByPattern(text);
        expected.remove(0, expected.indexOf(QLatin1Char('y')));
        // ASSERT stops the loop at the first mismatch and prints the generated input alongside it.
        ASSERT_EQ(HtmlToText(text), QStringLiteral("\r\n") + expected) << text.toStdString();
    }
}

TEST(HtmlToText, HostileTextIsConvertedInOnePass) {
    // Thousands of tag starts that never end: each would otherwise be
    // retried to the end of the text.
    const QString starts = QStringLiteral("<b").repeated(200000) + QStringLiteral("@ x >");
    // Every "<b" is followed by more "<b" and then "@ x >". "[^@]" cannot cross the at sign, so no
    // tag ever closes and the text comes out unchanged after the leading line break.
    EXPECT_EQ(HtmlToText(starts), QStringLiteral("\r\n") + starts);
    const QString anchors = QStringLiteral("<a x").repeated(100000);
    // No ">" appears anywhere in this text, so none of the "<a x" starts can close, and the output
    // must equal the input.
    EXPECT_EQ(HtmlToText(anchors), QStringLiteral("\r\n") + anchors);
}

} // namespace
