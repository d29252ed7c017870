// The plain-text preview: what the highlighter makes of each kind of line,
// the preview font from the profile, and clicks on addresses.

#include "store/Profile.h"
#include "ui/PreviewHighlighter.h"
#include "ui/PreviewText.h"
#include "ui/StoredColor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace qm;
using Kind = PreviewHighlighter::AddressKind;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// When an assertion on two QUrl values fails, gtest uses this overload to print the URL as text in
// angle brackets.
void PrintTo(const QUrl& u, std::ostream* os) {
    *os << '<' << u.toString().toStdString() << '>';
}
// An invalid colour prints as "(none)", so a failed colour check shows when the highlighter set no
// foreground at all.
void PrintTo(const QColor& c, std::ostream* os) {
    *os << (c.isValid() ? c.name().toStdString() : std::string("(none)"));
}

namespace {

// A default-constructed QColor is invalid. Expected looks use it for "no foreground brush",
// because lookOf returns QColor() in that case.
const QColor kNone;
// The quote cases trace the cycle: one level gives green, two maroon, three blue, four purple,
// five navy, and six returns to green.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kFuchsia(0xFF, 0x00, 0xFF);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// How a run of characters looks.
struct Look {
    bool bold = false;
    QColor color; // invalid: the view's own text colour
    bool underline = false;
    bool italic = false;
};
// All flags are false and the colour is invalid, which is how lookOf reads a character the
// highlighter left unformatted.
const Look kPlain{};
// With no colour given, a header name expects bold in the view's own colour. Inside a quote the
// case passes the quote colour, as in bold(kGreen).
Look bold(QColor color = kNone) {
    return {true, color, false, false};
}
Look colored(QColor color) {
    return {false, color, false, false};
}
// Underlined and coloured is the link look expected for web, mail, news and file addresses. The
// gopher case instead spells out italic silver with no underline.
Look link(QColor color) {
    return {false, color, true, false};
}

// The test finds the span with indexOf, so it is checked only where it first occurs. For example,
// "> see " matches at position 0.
struct Span {
    QString text; // its first occurrence in the line
    Look look;
};

// Runs need not cover the whole line. Characters outside every span are not checked, such as "Bob"
// and " <" around the address.
struct LineCase {
    QString line;
    QList<Span> runs;
};

// The format the highlighter gave the character at `pos`.
QTextCharFormat formatAt(const QTextBlock& block, int pos) {
    QTextCharFormat f;
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (pos >= r.start && pos < r.start + r.length) {
            f = r.format;
        }
    }
    return f;
}

Look lookOf(const QTextCharFormat& f) {
    // The colour counts only when the format sets a foreground brush. An untouched run therefore
    // compares equal to kNone instead of to a default black brush.
    return {f.fontWeight() == QFont::Bold,
            f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(),
            f.fontUnderline(), f.fontItalic()};
}

TEST(PreviewHighlighter, FormatsHeaderNamesQuotesAndAddresses) {
    // Letter case and position decide headers. "Cc:" is bold but "CC:" and "from:" are plain.
    // "To:" after a space is bold, but "X-Original-To:" is plain as a whole. "Sent:" after "<" is
    // bold, but after "(" it is plain. Inside a quote, the header keeps bold and takes the quote
    // colour.
    const LineCase cases[] = {
        // Header names: bold where they begin a word, letter case counts.
        {"From: Bob <bob@example.org>",
         {{"From:", bold()}, {"Bob", kPlain}, {"bob@example.org", link(kBlue)}}},
        {"Subject: Hello", {{"Subject:", bold()}, {"Hello", kPlain}}},
        {"Reply-To: x", {{"Reply-To:", bold()}}},
        {"X-Original-To: x", {{"X-Original-To:", kPlain}}},
        {"Content-Transfer-Encoding: 8bit", {{"Content-Transfer-Encoding:", bold()}}},
        {"X-MimeOLE: Produced", {{"X-MimeOLE:", bold()}}},
        {"Return-path: <a@b.c>", {{"Return-path:", bold()}}},
        {"Envelope-to: a", {{"Envelope-to:", bold()}}},
        {"cc: Ann", {{"cc:", bold()}}},
        {"Cc: Ann", {{"Cc:", bold()}}},
        {"CC: Ann", {{"CC:", kPlain}}},
        {"from: Ann", {{"from:", kPlain}}},
        {"Date:Mon, 1 Jan", {{"Date:", bold()}, {"Mon", kPlain}}},
        {"Write To: the office", {{"Write", kPlain}, {"To:", bold()}}},
        {"(Sent: yesterday)", {{"Sent:", kPlain}}},
        {"<Sent: yesterday>", {{"Sent:", bold()}}},
        // Quote levels by the number of ">" and "|".
        {"> one", {{"> one", colored(kGreen)}}},
        {">> two", {{">> two", colored(kMaroon)}}},
        {"> > two spaced", {{"> > two spaced", colored(kMaroon)}}},
        {"|>| three", {{"|>| three", colored(kBlue)}}},
        {">>>> four", {{">>>> four", colored(kPurple)}}},
        {">>>>> five", {{">>>>> five", colored(kNavy)}}},
        {">>>>>> six", {{">>>>>> six", colored(kGreen)}}},
        {"  > indented", {{"  > indented", colored(kGreen)}}},
        {"a > b", {{"a > b", kPlain}}},
        {"> From: Ann", {{"From:", bold(kGreen)}, {"Ann", colored(kGreen)}}},
        // Addresses by kind; the punctuation that ends a sentence stays out.
        {"See http://example.org/a?b=1. Next",
         {{"See", kPlain}, {"http://example.org/a?b=1", link(kBlue)}, {". Next", kPlain}}},
        {"www.example.org/x", {{"www.example.org/x", link(kBlue)}}},
        {"(https://example.org/p_(x)) end",
         {{"(", kPlain}, {"https://example.org/p_(x)", link(kBlue)}, {") end", kPlain}}},
        {"mailto:ann@example.org", {{"mailto:ann@example.org", link(kBlue)}}},
        {"news:comp.lang.c++", {{"news:comp.lang.c++", link(kRed)}}},
        {"file:///tmp/a.txt", {{"file:///tmp/a.txt", link(kFuchsia)}}},
        {"gopher://example.org/1", {{"gopher://example.org/1", {false, kSilver, false, true}}}},
        {"> see https://x.org", {{"> see ", colored(kGreen)}, {"https://x.org", link(kBlue)}}},
        {"no address: here", {{"no address: here", kPlain}}},
    };

    // One view serves every case. setText replaces the whole document, so firstBlock is always the
    // current line.
    PreviewText view;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        view.setText(c.line);
        const QTextBlock block = view.document()->firstBlock();
        // This guards that the line came through as a single unchanged block before any position
        // in it is compared.
        ASSERT_EQ(block.text(), c.line);
        for (const Span& run : c.runs) {
            SCOPED_TRACE(run.text.toStdString());
            // ASSERT_GE stops a span that is mistyped in the table, which would otherwise be
            // checked from index -1.
            const qsizetype start = c.line.indexOf(run.text);
            ASSERT_GE(start, 0);
            // Checking every character catches a format that ends early. A link that stopped
            // before "?b=1" would fail at that exact index.
            for (qsizetype i = start; i < start + run.text.size(); ++i) {
                const Look look = lookOf(formatAt(block, int(i)));
                ASSERT_EQ(look.bold, run.look.bold) << "at " << i;
                ASSERT_EQ(look.color, run.look.color) << "at " << i;
                ASSERT_EQ(look.underline, run.look.underline) << "at " << i;
                ASSERT_EQ(look.italic, run.look.italic) << "at " << i;
            }
        }
    }
}

TEST(PreviewHighlighter, FindsAddressesAndWhatTheyOpen) {
    struct Found {
        QString text;
        Kind kind;
        QString url;
    };
    struct AddressCase {
        QString line;
        QList<Found> found;
    };
    const AddressCase cases[] = {
        {"nothing here", {}},
        {"http://a.example/x, https://b.example/y; and ftp://c.example/z!",
         {{"http://a.example/x", Kind::Web, "http://a.example/x"},
          {"https://b.example/y", Kind::Web, "https://b.example/y"},
          {"ftp://c.example/z", Kind::Web, "ftp://c.example/z"}}},
        {"go to www.example.org.", {{"www.example.org", Kind::Web, "http://www.example.org"}}},
        {"write bob.smith+x@mail.example.org, please",
         {{"bob.smith+x@mail.example.org", Kind::Mail, "mailto:bob.smith+x@mail.example.org"}}},
        {"<mailto:ann@example.org?subject=hi>",
         {{"mailto:ann@example.org?subject=hi", Kind::Mail, "mailto:ann@example.org?subject=hi"}}},
        {"user@localhost is no address", {}},
        {"http://user@host.example/ once",
         {{"http://user@host.example/", Kind::Web, "http://user@host.example/"}}},
        {"news://news.example/comp.lang nntp:alt.test",
         {{"news://news.example/comp.lang", Kind::News, "news://news.example/comp.lang"},
          {"nntp:alt.test", Kind::News, "nntp:alt.test"}}},
        {"\"file:///home/ann/notes.txt\"",
         {{"file:///home/ann/notes.txt", Kind::File, "file:///home/ann/notes.txt"}}},
        {"telnet://host.example:23",
         {{"telnet://host.example:23", Kind::Other, "telnet://host.example:23"}}},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto found = PreviewHighlighter::addressesIn(c.line);
        // The count is asserted first, so the indexed loop never reads past the expected list.
        ASSERT_EQ(found.size(), c.found.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(c.line.mid(found[i].start, found[i].length), c.found[i].text);
            EXPECT_EQ(found[i].kind, c.found[i].kind);
            // Both sides are compared as QUrl, so the expected string is parsed the same way as
            // the found URL.
            EXPECT_EQ(found[i].url, QUrl(c.found[i].url));
        }
    }
}

// The stored integer keeps red in its lowest byte. For example, 0x123456 gives red 0x56, green
// 0x34 and blue 0x12, and storedFromColor packs it back the same way.
TEST(PreviewText, ColourOfTheProfileIsRedInTheLowByte) {
    EXPECT_EQ(colorFromStored(0), QColor(0, 0, 0));
    EXPECT_EQ(colorFromStored(0x0000FF), QColor(0xFF, 0, 0));
    EXPECT_EQ(colorFromStored(0x00FF00), QColor(0, 0xFF, 0));
    EXPECT_EQ(colorFromStored(0xFF0000), QColor(0, 0, 0xFF));
    EXPECT_EQ(colorFromStored(0x123456), QColor(0x56, 0x34, 0x12));
    // A system colour (clWindowText) leaves the palette's colour.
    EXPECT_FALSE(colorFromStored(qint32(0xFF000008)).isValid());
    EXPECT_EQ(storedFromColor(QColor(0x56, 0x34, 0x12)), 0x123456);
}

// A positive size is in points and a negative one is a height in pixels, so -16 gives pixelSize
// 16. Each style flag sets one font property. The stored colour becomes the palette's Text role.
TEST(PreviewText, FontFollowsTheProfile) {
    TtwProfile profile;
    profile.CompFontName = QStringLiteral("DejaVu Sans Mono");
    profile.CompFontSize = 12;
    // The low byte 0x80 is red, so the expected palette colour is QColor(0x80, 0, 0).
    profile.CompFontColor = 0x000080; // maroon
    profile.CompFontStyle = fsBold | fsItalic;
    PreviewText view;
    view.applyProfileFont(profile);
    EXPECT_EQ(view.font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(view.font().pointSize(), 12);
    EXPECT_TRUE(view.font().bold());
    EXPECT_TRUE(view.font().italic());
    EXPECT_FALSE(view.font().underline());
    EXPECT_FALSE(view.font().strikeOut());
    EXPECT_EQ(view.palette().color(QPalette::Text), QColor(0x80, 0, 0));

    profile.CompFontSize = -16; // a height in pixels
    profile.CompFontStyle = fsUnderline | fsStrikeOut;
    // This value makes colorFromStored invalid, so this second apply must put back the
    // application's text colour rather than keep the maroon set above.
    profile.CompFontColor = qint32(0xFF000008);
    view.applyProfileFont(profile);
    EXPECT_EQ(view.font().pixelSize(), 16);
    EXPECT_FALSE(view.font().bold());
    EXPECT_TRUE(view.font().underline());
    EXPECT_TRUE(view.font().strikeOut());
    EXPECT_EQ(view.palette().color(QPalette::Text),
              QApplication::palette(&view).color(QPalette::Text));
}

// "\r\n", "\r" and "\n" each end a line, giving four blocks and no '\r' in the text. The 400 x's
// are wider than 300 pixels, so without wrapping the horizontal scroll bar gets a range.
TEST(PreviewText, IsReadOnlyWithUnwrappedLinesAndALeftMargin) {
    PreviewText view;
    view.resize(300, 200);
    // The view must be shown and exposed before the document is laid out and the scroll bar
    // maximum and cursor rectangles hold real values.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setText(QStringLiteral("first\r\nsecond\rthird\n") + QString(400, QLatin1Char('x')));
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_EQ(view.blockCount(), 4);
    EXPECT_FALSE(view.toPlainText().contains(QLatin1Char('\r')));
    EXPECT_EQ(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // The first character starts six pixels inside the frame.
    QTextCursor start(view.document());
    // cursorRect is in viewport coordinates. Mapping it to the view and subtracting the frame
    // width leaves only the margin.
    const int x = view.viewport()->mapTo(&view, view.cursorRect(start).topLeft()).x();
    EXPECT_EQ(x - view.frameWidth(), PreviewText::kLeftMargin);
}

// The link opener records URLs instead of opening them, so each test can compare exactly what a
// click would open, and in what order.
class PreviewTextClicks : public ::testing::Test {
protected:
    void SetUp() override {
        m_view.resize(500, 200);
        m_view.setLinkOpener([this](const QUrl& url) { m_opened.append(url); });
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        m_view.setText(QStringLiteral("Visit http://example.org/x today\n"
                                      "or write to bob@example.org"));
    }

    // The middle of the character at `offset` into the first `text`.
    QPoint pointOf(const QString& text, int offset = 2) {
        // The cursor comes back with the first match selected. The offset is counted from the
        // start of that selection.
        QTextCursor c = m_view.document()->find(text);
        c.setPosition(c.selectionStart() + offset);
        const QRect before = m_view.cursorRect(c);
        c.movePosition(QTextCursor::NextCharacter);
        const QRect after = m_view.cursorRect(c);
        // Taking x halfway between the caret before and after the character lands inside the
        // glyph, not on a border the hit test could give to a neighbour. For example, lefts of 40
        // and 48 give 44.
        return QPoint((before.left() + after.left()) / 2, before.center().y());
    }

    PreviewText m_view;
    QList<QUrl> m_opened;
};

TEST_F(PreviewTextClicks, ASingleClickOnAnAddressOpensIt) {
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, pointOf("http://example.org/x"));
    // Offset 10 falls inside "example.org". The click opens the address with "mailto:" added, even
    // though the text has no scheme.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, pointOf("bob@example.org", 10));
    EXPECT_EQ(m_opened, (QList<QUrl>{QUrl(QStringLiteral("http://example.org/x")),
                                     QUrl(QStringLiteral("mailto:bob@example.org"))}));
}

TEST_F(PreviewTextClicks, ClicksBesideAnAddressAndDragsOpenNothing) {
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, pointOf("Visit"));
    // Forty pixels right of the final "y" in "today" is past the end of the first line, so the
    // click lands on no character.
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, pointOf("today", 4) + QPoint(40, 0));
    // A right click on an address must open nothing; the test expects a single left click to be
    // the only trigger.
    QTest::mouseClick(m_view.viewport(), Qt::RightButton, {}, pointOf("http://example.org/x"));
    // Selecting text by dragging over an address.
    QTest::mousePress(m_view.viewport(), Qt::LeftButton, {}, pointOf("http://example.org/x", 0));
    // Press and release are both on the address, but the pointer moves between them. The result
    // must be a selection, not an opened link.
    QTest::mouseMove(m_view.viewport(), pointOf("http://example.org/x", 15));
    QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, pointOf("http://example.org/x", 15));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_view.textCursor().hasSelection());
}

// Moving the pointer alone, with no button, switches the viewport cursor. Moving onto plain text
// switches it back.
TEST_F(PreviewTextClicks, PointerBecomesAHandOverAnAddress) {
    QTest::mouseMove(m_view.viewport(), pointOf("http://example.org/x"));
    EXPECT_EQ(m_view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(m_view.viewport(), pointOf("Visit"));
    EXPECT_NE(m_view.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
