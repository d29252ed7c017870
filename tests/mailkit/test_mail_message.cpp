// The message object: address helpers, parsing real-world shapes (nested
// multiparts, encoded words in many charsets, RFC 2231 names, raw 8-bit
// headers, damaged encodings, bounces, HTML-only mail), inputs that must
// not crash it, and messages built and read back.

#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"

#include "support/StrictMessageCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <optional>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Without this overload GoogleTest has no printer for QByteArray and shows a failing value as a
// dump of the object's own bytes; this prints the contents between quotes instead, with any NUL or
// control bytes written out as they are.
void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

using namespace qm;
using qm::test::TempFolder;

namespace {

// Reads a sample message from the folder named by the QM_MAIL_FIXTURES macro, which is joined to
// the file name. A file that cannot be opened records a nonfatal failure that names it and gives
// empty bytes, so the test goes on and fails on its own checks.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(QM_MAIL_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The tables below hold non-ASCII text as UTF-8 char literals, such as "Zoë" or "Привет"; this
// turns each into a QString so the comparisons run on decoded characters and not on bytes.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A message of the given header lines (joined with CR LF) and body.
QByteArray message(const QByteArray& headers, const QByteArray& body = "Body.\r\n") {
    // The headers come without a line end of their own: message("Subject: x") gives "Subject:
    // x\r\n\r\nBody.\r\n", the CR LF ending the last field followed by the empty line that starts
    // the body.
    return headers + "\r\n\r\n" + body;
}

// A name that passes cannot point outside the folder it is saved in: it is neither "." nor "..",
// it has no forward or back slash, and it holds no character below 0x20.
void expectSafeName(const QString& name) {
    EXPECT_NE(name, QLatin1String("."));
    EXPECT_NE(name, QLatin1String(".."));
    EXPECT_FALSE(name.contains(QLatin1Char('/'))) << qPrintable(name);
    EXPECT_FALSE(name.contains(QLatin1Char('\\'))) << qPrintable(name);
    // Each offending character records its own failure with the whole name attached, so a report
    // shows every bad position.
    for (const QChar c : name) {
        EXPECT_GE(c.unicode(), 0x20) << qPrintable(name);
    }
}

// Calls every accessor once: none may crash on any input.
void touchEverything(const MailMessage& m) {
    (void)m.headerLines();
    (void)m.sourceLines();
    (void)m.From();
    (void)m.ReplyTo();
    (void)m.Subject();
    (void)m.ToList();
    (void)m.CCList();
    (void)m.BCCList();
    (void)m.Date();
    (void)m.MessageID();
    (void)m.Priority();
    (void)m.ReadReceiptTo();
    (void)m.CharSet();
    (void)m.topLevelParts();
    // lines() is called too because it works on the decoded text, which a malformed part may leave
    // in odd shapes.
    for (const MailPart& p : m.textParts()) {
        (void)p.lines();
    }
    // Attachment names are checked here and not only read, so every input run through this helper
    // also proves its file names harmless.
    for (const MailAttachment& a : m.attachments()) {
        expectSafeName(a.fileName());
    }
}

} // namespace

// --- Address helpers ----------------------------------------------------------

TEST(AddressHelpers, DisplayPartIsTheTextBeforeTheFirstAngleBracketUntrimmed) {
    // DisplayPart returns everything before the first '<' with spaces kept, the whole text when
    // there is no '<', and an empty string when '<' comes first; a second bracketed address is
    // ignored.
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"Ann Example <ann@example.org>", "Ann Example "},
        {"ann@example.org", "ann@example.org"},
        {"<ann@example.org>", ""},
        {" Ann  <a@x> <b@y>", " Ann  "},
        {"", ""},
    };
    // Each row's input is streamed into the failure message so a failing row can be told from the
    // others.
    for (const auto& row : rows) {
        EXPECT_EQ(DisplayPart(u(row.text)), u(row.expected)) << row.text;
    }
}

// Rows trace the replacements in order: quotes are removed, each ',' becomes ", ", then each pair
// of spaces becomes one, in one left-to-right pass. "a@x, b@y" turns into "a@x,  b@y" and back to
// one space; "a@x,  b@y" turns into three spaces, of which the pass merges only the first pair,
// leaving two.
TEST(AddressHelpers, CleanAddressTextMakesOnePassOfEachReplacement) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"\"Smith, John\" <js@example.org>", "Smith, John <js@example.org>"},
        {"a@x,b@y", "a@x, b@y"},
        {"a@x, b@y", "a@x, b@y"},   // ", " grew to ",  " and shrank back
        {"a@x,  b@y", "a@x,  b@y"}, // three spaces: one pass leaves two
        {"x   y", "x  y"},
        {"\"\"", ""},
    };
    // The input goes with each failure so the row is known.
    for (const auto& row : rows) {
        EXPECT_EQ(CleanAddressText(u(row.text)), u(row.expected)) << row.text;
    }
}

// With a '<' the name is the text before it, trimmed and stripped of one pair of double or single
// quotes with backslash escapes undone, and the address is the trimmed text inside the brackets;
// anything after '>' is dropped. Without '<' the text before '(' is the name and the bracket's
// content the address. An unclosed bracket or no bracket at all gives no value.
TEST(AddressHelpers, SplitNameAndAddressFollowsTheSendersRule) {
    const struct {
        const char* text;
        bool ok;
        const char* name;
        const char* address;
    } rows[] = {
        {"Ann Example <ann@example.org>", true, "Ann Example", "ann@example.org"},
        {"\"Smith, John\" <js@example.org>", true, "Smith, John", "js@example.org"},
        {"'Ann' <a@x>", true, "Ann", "a@x"},
        {"\"O\\\"Brien\" <ob@x>", true, "O\"Brien", "ob@x"},
        {" Ann\t<  a@x  >", true, "Ann", "a@x"},
        {"<a@x>", true, "", "a@x"},
        {"Ann <a@x> trailing", true, "Ann", "a@x"},
        // Without "<" the round bracket splits, whatever it holds.
        {"a@x (Ann)", true, "a@x", "Ann"},
        {"Ann <a@x", false, "", ""},
        {"Ann (a@x", false, "", ""},
        {"a@x", false, "", ""},
        {"", false, "", ""},
    };
    // ASSERT ends the whole test at the first row whose success differs, so the field checks below
    // never read an empty optional.
    for (const auto& row : rows) {
        const auto split = splitNameAndAddress(u(row.text));
        ASSERT_EQ(split.has_value(), row.ok) << row.text;
        if (split) {
            EXPECT_EQ(split->name, u(row.name)) << row.text;
            EXPECT_EQ(split->address, u(row.address)) << row.text;
        }
    }
}

// Commas and semicolons split only outside double or single quotes; empty pieces and surrounding
// whitespace go. An apostrophe inside a word such as O'Brien opens no quote, a quote that is never
// closed does not swallow the rest of the list, and a backslash-escaped quote stays inside its
// quoted name.
TEST(AddressHelpers, SplitAddressListCutsOnlyOutsideQuotes) {
    const struct {
        const char* text;
        QStringList expected;
    } rows[] = {
        {"a@b, Name <c@d>; e@f", {"a@b", "Name <c@d>", "e@f"}},
        {"\"Smith, John\" <js@x>, b@y", {"\"Smith, John\" <js@x>", "b@y"}},
        {"'Smith; John' <js@x>; b@y", {"'Smith; John' <js@x>", "b@y"}},
        {"O'Brien <ob@x>, c@d", {"O'Brien <ob@x>", "c@d"}},
        {", privacy@x", {"privacy@x"}},
        {"a@b,, ;\t,c@d,", {"a@b", "c@d"}},
        {"\"unclosed, a@b", {"\"unclosed", "a@b"}},
        {"\"a \\\" b, c\" <x@y>, z@w", {"\"a \\\" b, c\" <x@y>", "z@w"}},
        {"", {}},
    };
    // QStringList compares element by element, so both the count and each piece's exact text are
    // checked.
    for (const auto& row : rows) {
        EXPECT_EQ(splitAddressList(u(row.text)), row.expected) << row.text;
    }
}

// Address fields GMime cannot read fall back to the program's own split,
// at every check that downloads such a message and every preview: 2 MB of
// unclosed quotes or of apostrophes must be read in one pass (each used to
// cost a rescan or a copy of the piece, which took minutes at this size).
TEST(AddressHelpers, HostileAddressFieldsSplitInOnePass) {
    // Exactly 2 MiB, a multiple of both unit lengths, so the repeated unit fills it with no
    // remainder.
    const qsizetype size = 2 * 1024 * 1024;
    // Neither unit contains a comma or semicolon outside quotes, so each field stays a single
    // piece whatever its length.
    const struct {
        const char* what;
        QByteArray unit;
        qsizetype pieces;
    } rows[] = {
        {"unclosed quotes and backslashes", "\"\\", 1},
        {"apostrophes inside words", "a'b ", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The 2-byte unit repeats 1,048,576 times and the 4-byte unit 524,288 times, both giving
        // 2,097,152 bytes.
        QByteArray raw = row.unit.repeated(size / row.unit.size());
        // The splitter is run on its own first, then again through a whole message where the same
        // text fills both the To and the Cc field.
        EXPECT_EQ(splitAddressList(QString::fromLatin1(raw)).size(), row.pieces);
        // Subject follows the two huge fields, so reading it back shows the parser got past them.
        const MailMessage m = MailMessage::fromSource("From: a@x\r\nTo: " + raw + "\r\nCc: " + raw +
                                                      "\r\nSubject: big\r\n\r\nbody\r\n");
        EXPECT_EQ(m.Subject(), QStringLiteral("big"));
        EXPECT_EQ(m.ToList().size(), row.pieces);
        EXPECT_EQ(m.CCList().size(), row.pieces);
    }
}

// Elements are joined with a bare ',' and an element is wrapped in double quotes when it holds
// characters such as a space, tab, comma or quote; a quote inside is doubled, so say "hi" becomes
// ""hi"". An empty element stays empty and an empty list gives an empty string.
TEST(AddressHelpers, CommaTextQuotesOnlyElementsThatNeedIt) {
    const struct {
        QStringList items;
        const char* expected;
    } rows[] = {
        {{"a@b", "c@d"}, "a@b,c@d"},
        {{"Ann <a@b>"}, "\"Ann <a@b>\""},
        {{"say \"hi\" <a@b>"}, "\"say \"\"hi\"\" <a@b>\""},
        {{"x,y"}, "\"x,y\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"", "a"}, ",a"},
        {{}, ""},
    };
    // The expected text serves as the row's label in failure output.
    for (const auto& row : rows) {
        EXPECT_EQ(commaText(row.items), u(row.expected)) << row.expected;
    }
}

// Takes the raw header bytes: encoded words and raw 8-bit Latin-1 names are decoded, "addr (Name)"
// is rewritten as "Name <addr>", a group opens into its members while an empty group gives
// nothing, quoted names keep their quotes, and a folded value reads as one line.
TEST(AddressHelpers, ParseAddressHeaderDecodesNamesAndOpensGroups) {
    const struct {
        QByteArray raw;
        QStringList expected;
    } rows[] = {
        {"Ann <a@x>, b@y", {"Ann <a@x>", "b@y"}},
        {"\"Smith, John\" <js@x>", {"\"Smith, John\" <js@x>"}},
        {"=?iso-8859-1?q?J=F6rg?= <j@x>", {u("Jörg <j@x>")}},
        {"Zo\xeb <z@x>", {u("Zoë <z@x>")}},
        {"a@x (Ann Example)", {"Ann Example <a@x>"}},
        {"undisclosed-recipients:;", {}},
        {"Team: a@x, B <b@x>;, c@x", {"a@x", "B <b@x>", "c@x"}},
        {"a@x,\r\n b@y", {"a@x", "b@y"}},
        {"", {}},
    };
    // The raw bytes label each failing row.
    for (const auto& row : rows) {
        EXPECT_EQ(parseAddressHeader(row.raw), row.expected) << row.raw.constData();
    }
}

// Only the bare address of each entry is kept, in order of first appearance; "a@x (Ann)" and "A@X"
// both repeat the first entry's address, the second differing only in case, so both go, and the
// group entry gives its one member.
TEST(AddressHelpers, BareAddressesKeepOrderAndDropRepeats) {
    EXPECT_EQ(bareAddresses(
                  {"Ann <a@x>", "\"Smith, John\" <js@x>", "b@y", "a@x (Ann)", "A@X", "Team: c@z;"}),
              QStringList({"a@x", "js@x", "b@y", "c@z"}));
}

// --- Parsing: header fields ----------------------------------------------------

TEST(ParseHeaders, SubjectsDecodeInEveryCharset) {
    // Rows show the rules: adjacent encoded words join without the space between them, an unknown
    // charset is read as UTF-8, raw 8-bit bytes are read as UTF-8 when valid and as Latin-1
    // otherwise, an encoded word that never closes stays literal, and unfolding removes only the
    // CR LF, so two spaces remain.
    const struct {
        QByteArray raw;
        const char* expected;
    } rows[] = {
        {"=?iso-8859-1?q?Caf=E9?=", "Café"},
        {"=?utf-8?b?4oKs?= 5", "€ 5"},
        {"=?koi8-r?b?8NLJ18XU?=", "Привет"},
        {"=?windows-1251?b?z/Do4uXy?=", "Привет"},
        {"=?iso-8859-7?b?xevr5+3p6tw=?=", "Ελληνικά"},
        {"=?iso-2022-jp?b?GyRCRnxLXDhsGyhC?=", "日本語"},
        {"=?gb2312?b?xOO6ww==?=", "你好"},
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},           // space between words goes
        {"=?x-no-such-charset?q?na=C3=AFve?=", "naïve"}, // unknown: UTF-8 tried
        {"Caf\xe9 au lait", "Café au lait"},             // raw 8-bit Latin-1
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Grüße"}, // raw 8-bit UTF-8
        {"=?utf-8?q?never closed", "=?utf-8?q?never closed"},
        {"Folded\r\n  across lines", "Folded  across lines"},
    };
    // Each raw value becomes the only header of a minimal message built by message().
    for (const auto& row : rows) {
        const MailMessage m = MailMessage::fromSource(message("Subject: " + row.raw));
        EXPECT_EQ(m.Subject(), u(row.expected)) << row.raw.constData();
    }
}

// The fields are tried in a fixed order whatever their order in the header: Importance, then
// X-Priority (1 or 2 High, 3 Normal, 4 or 5 Low), then X-MSMail-Priority. So "Importance: Normal"
// beats "X-Priority: 1", and "X-Priority: banana" says nothing and lets the next field decide;
// with none, Normal.
TEST(ParseHeaders, PriorityComesFromTheFirstFieldThatSaysSomething) {
    const struct {
        QByteArray headers;
        MailPriority expected;
    } rows[] = {
        {"Subject: none", MailPriority::Normal},
        {"Importance: High", MailPriority::High},
        {"Importance: low", MailPriority::Low},
        {"X-Priority: 1 (Highest)", MailPriority::High},
        {"X-Priority: 2", MailPriority::High},
        {"X-Priority: 3", MailPriority::Normal},
        {"X-Priority: 4", MailPriority::Low},
        {"X-Priority: 5 (Lowest)", MailPriority::Low},
        {"X-MSMail-Priority: High", MailPriority::High},
        {"X-MSMail-Priority: Low", MailPriority::Low},
        {"X-Priority: 1\r\nImportance: Normal", MailPriority::Normal},
        {"X-Priority: 5\r\nX-MSMail-Priority: High", MailPriority::Low},
        {"X-Priority: banana\r\nX-MSMail-Priority: High", MailPriority::High},
    };
    // The headers label a failing row.
    for (const auto& row : rows) {
        EXPECT_EQ(MailMessage::fromSource(message(row.headers)).Priority(), row.expected)
            << row.headers.constData();
    }
}

// The offset is compared apart from the instant because QDateTime equality compares only the
// moment in time, and the test demands that the sender's offset survive, such as +0200 as 7200
// seconds. A trailing zone comment like "(EDT)" is ignored, and GMT gives offset 0.
TEST(ParseHeaders, DateKeepsItsOffsetAndIsInvalidWhenUnreadable) {
    const struct {
        QByteArray headers;
        std::optional<QDateTime> expected;
    } rows[] = {
        {"Date: Tue, 01 Jul 2003 10:52:37 +0200",
         QDateTime(QDate(2003, 7, 1), QTime(10, 52, 37), QTimeZone(7200))},
        {"Date: 1 Jan 2020 00:00:00 GMT", QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone(0))},
        {"Date: Fri,  4 May 2001 14:05:44 -0400 (EDT)",
         QDateTime(QDate(2001, 5, 4), QTime(14, 5, 44), QTimeZone(-4 * 3600))},
        {"Date: not a date at all", std::nullopt},
        {"Subject: no date", std::nullopt},
    };
    // An unreadable or missing Date field yields an invalid QDateTime, not a default date.
    for (const auto& row : rows) {
        const QDateTime date = MailMessage::fromSource(message(row.headers)).Date();
        if (!row.expected) {
            EXPECT_FALSE(date.isValid()) << row.headers.constData();
            continue;
        }
        // ASSERT stops the test before the offsets of an invalid date are compared.
        ASSERT_TRUE(date.isValid()) << row.headers.constData();
        EXPECT_EQ(date.toSecsSinceEpoch(), row.expected->toSecsSinceEpoch());
        EXPECT_EQ(date.offsetFromUtc(), row.expected->offsetFromUtc());
    }
}

// headerLines() keeps the source's header lines unchanged except for their CR LF: a continuation
// line stays separate, encoded words stay encoded, repeated fields and padding spaces stay, and it
// ends at the empty line, so "Not-A-Header" in the body is not a field. header() decodes, matches
// names regardless of case and returns the first of two repeated fields.
TEST(ParseHeaders, HeaderLinesStayAsInTheSourceAndLookupIgnoresCase) {
    const MailMessage m = MailMessage::fromSource(
        "Subject: one\r\n two\r\nX-Custom: =?utf-8?q?J=C3=B6rg?=\r\nx-custom: second\r\n"
        "Message-ID:  <id.1@example.org> \r\nDisposition-Notification-To: Ann <a@x>\r\n"
        "\r\nBody\r\nNot-A-Header: here\r\n");
    EXPECT_EQ(m.headerLines(),
              QList<QByteArray>(
                  {"Subject: one", " two", "X-Custom: =?utf-8?q?J=C3=B6rg?=", "x-custom: second",
                   "Message-ID:  <id.1@example.org> ", "Disposition-Notification-To: Ann <a@x>"}));
    EXPECT_EQ(m.Subject(), QStringLiteral("one two"));
    EXPECT_EQ(m.header("X-CUSTOM"), u("Jörg"));
    EXPECT_EQ(m.MessageID(), QStringLiteral("<id.1@example.org>"));
    EXPECT_EQ(m.ReadReceiptTo(), QStringLiteral("Ann <a@x>"));
    EXPECT_TRUE(m.hasHeader("message-id"));
    EXPECT_FALSE(m.hasHeader("Not-A-Header"));
    EXPECT_TRUE(m.header("Not-A-Header").isEmpty());
}

// --- Parsing: sample messages -------------------------------------------------

TEST(ParseSamples, NestedMultipartFindsTextAtEveryDepth) {
    // Tree layout checked below: a multipart/alternative holding a text part and a
    // multipart/related (HTML plus an inline image), followed by a PDF attachment at top level.
    const QByteArray source = fixture("nested_multipart_text_below_top_level.eml");
    const MailMessage m = MailMessage::fromSource(source);
    EXPECT_TRUE(m.isParsed());
    EXPECT_TRUE(m.isMultipart());
    EXPECT_EQ(m.source(), source);
    EXPECT_EQ(m.From(), QStringLiteral("Ann Example <ann@example.org>"));
    EXPECT_EQ(m.ToList(), QStringList({"Bob <bob@example.net>"}));
    EXPECT_EQ(m.MessageID(), QStringLiteral("<nested.1@example.org>"));
    EXPECT_EQ(m.CharSet(), QStringLiteral("us-ascii"));

    const QList<MailPart> top = m.topLevelParts();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].kind, MailPart::Kind::Multipart);
    EXPECT_EQ(top[0].contentType, QStringLiteral("multipart/alternative"));
    // subParts is compared with an unsigned literal because its size type differs from the
    // qsizetype of QList.
    ASSERT_EQ(top[0].subParts.size(), 2u);
    EXPECT_EQ(top[0].subParts[0].kind, MailPart::Kind::Text);
    EXPECT_EQ(top[0].subParts[1].contentType, QStringLiteral("multipart/related"));
    ASSERT_EQ(top[0].subParts[1].subParts.size(), 2u);
    EXPECT_TRUE(top[0].subParts[1].subParts[0].isHtml());
    EXPECT_EQ(top[0].subParts[1].subParts[1].kind, MailPart::Kind::Attachment);
    EXPECT_EQ(top[1].kind, MailPart::Kind::Attachment);
    // The value 1 matches report.pdf's position in attachments() further down, where the inline
    // image deeper in the tree comes first.
    EXPECT_EQ(top[1].attachment, 1);

    // textParts() flattens the tree depth-first, so the plain part from the alternative comes
    // before the HTML part nested in the related one.
    const QList<MailPart> texts = m.textParts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].contentType, QStringLiteral("text/plain"));
    EXPECT_EQ(texts[0].lines(), QStringList({"Plain text at depth two."}));
    EXPECT_TRUE(texts[1].isHtml());
    EXPECT_TRUE(texts[1].text.contains(u("café <img src=\"cid:logo@example.org\">")));

    // attachments() also flattens in tree order and includes inline parts, which is why the logo
    // is first and isInline() tells the two apart.
    const QList<MailAttachment> files = m.attachments();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName(), QStringLiteral("logo.gif"));
    EXPECT_EQ(files[0].contentId(), QStringLiteral("logo@example.org"));
    EXPECT_TRUE(files[0].isInline());
    EXPECT_TRUE(files[0].data().startsWith("GIF89a"));
    EXPECT_EQ(files[0].size(), 42);
    EXPECT_EQ(files[1].fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(files[1].contentType(), QStringLiteral("application/pdf"));
    EXPECT_FALSE(files[1].isInline());
    EXPECT_TRUE(files[1].data().startsWith("%PDF-1.4\n"));
}

// One fixture carries encoded words in several charsets within a single subject, in display names
// and in the To list, plus a UTF-8 body.
TEST(ParseSamples, EncodedWordsInSeveralCharsetsDecode) {
    const MailMessage m =
        MailMessage::fromSource(fixture("encoded_word_subject_several_charsets.eml"));
    EXPECT_EQ(m.Subject(), u("Café€ and Привет日本語"));
    EXPECT_EQ(m.From(), u("Jörg Müller <joerg@example.de>"));
    EXPECT_EQ(m.ToList(),
              QStringList({u("Вася <vasya@example.ru>"), u("山田 <yamada@example.jp>")}));
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_EQ(m.textParts()[0].text, u("Body in UTF-8: Grüße.\n"));
    EXPECT_EQ(m.CharSet(), QStringLiteral("utf-8"));
}

// Parameter values split into numbered segments are joined and percent-decoded; the third name
// shows encoded-word syntax inside a parameter is decoded as well. The binary contents check that
// data() returns exact bytes.
TEST(ParseSamples, Rfc2231FileNamesJoinTheirSegments) {
    const MailMessage m = MailMessage::fromSource(fixture("rfc2231_filename_in_segments.eml"));
    const QList<MailAttachment> files = m.attachments();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].fileName(), u("€ Rechnung für März.txt"));
    EXPECT_EQ(files[0].data(), QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_EQ(files[1].fileName(), u("a very long file name that was split in two.bin"));
    EXPECT_EQ(files[1].data(), QByteArray("\xff"));
    EXPECT_EQ(files[2].fileName(), u("résumé.doc")); // RFC 2047 inside a parameter
    EXPECT_EQ(files[2].size(), 1);
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_EQ(m.textParts()[0].lines(), QStringList({"See the files."}));
}

// Headers with raw 8-bit bytes and a body with no declared charset both decode to the same
// accented text as Latin-1.
TEST(ParseSamples, Raw8BitHeadersAndBodyWithoutCharsetDecode) {
    const MailMessage m = MailMessage::fromSource(fixture("raw_8bit_latin1_headers.eml"));
    EXPECT_EQ(m.Subject(), u("Café crème brûlée"));
    EXPECT_EQ(m.From(), u("René François <rene@example.fr>"));
    EXPECT_EQ(m.ToList(), QStringList({u("Zoë <zoe@example.fr>")}));
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_EQ(m.textParts()[0].text, u("Crème brûlée sans charset.\n"));
}

// A damaged base64 attachment does not fail the message: the bytes decodable before the damage
// come back, and the size stays small, below 64.
TEST(ParseSamples, BrokenBase64GivesWhatCanBeDecoded) {
    const MailMessage m = MailMessage::fromSource(fixture("broken_base64_attachment.eml"));
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_EQ(m.textParts()[0].lines(), QStringList({"The attachment below is damaged."}));
    ASSERT_EQ(m.attachments().size(), 1);
    EXPECT_EQ(m.attachments()[0].fileName(), QStringLiteral("damaged.bin"));
    EXPECT_TRUE(m.attachments()[0].data().startsWith("Hello world"))
        << m.attachments()[0].data().constData();
    EXPECT_LT(m.attachments()[0].size(), 64);
}

// A bounce has three top-level parts; its report is a message/delivery-status attachment and the
// original mail a message/rfc822 attachment, whose text must not surface among the bounce's text
// parts.
TEST(ParseSamples, BounceKeepsTheOriginalAsAnAttachment) {
    const MailMessage m = MailMessage::fromSource(fixture("bounce_with_original_attached.eml"));
    EXPECT_TRUE(m.From().toLower().contains(QLatin1String("mailer-daemon")));
    EXPECT_EQ(m.ToList(), QStringList({"ann@example.org"}));
    const QList<MailPart> top = m.topLevelParts();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].kind, MailPart::Kind::Text);
    EXPECT_EQ(top[1].kind, MailPart::Kind::Attachment);
    EXPECT_EQ(top[2].kind, MailPart::Kind::Attachment);

    ASSERT_EQ(m.textParts().size(), 1); // the original's text is not the bounce's
    EXPECT_TRUE(m.textParts()[0].text.contains(QLatin1String("<nobody@example.net>")));

    const QList<MailAttachment> files = m.attachments();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].contentType(), QStringLiteral("message/delivery-status"));
    EXPECT_TRUE(files[0].data().contains("Status: 5.1.1"));
    EXPECT_EQ(files[1].contentType(), QStringLiteral("message/rfc822"));
    // The attached original is parsed as a message in its own right from the attachment's bytes.
    const MailMessage original = MailMessage::fromSource(files[1].data());
    EXPECT_EQ(original.Subject(), QStringLiteral("Original subject"));
    EXPECT_EQ(original.MessageID(), QStringLiteral("<original.1@example.org>"));
    ASSERT_EQ(original.textParts().size(), 1);
    EXPECT_EQ(original.textParts()[0].lines(),
              QStringList({"The original text must stay inside the attachment."}));
}

// A mail whose only body is HTML is not multipart, has one top-level text part, and its
// windows-1252 charset decodes characters such as curly quotes and the euro sign.
TEST(ParseSamples, HtmlOnlyMailIsOneHtmlBody) {
    const MailMessage m = MailMessage::fromSource(fixture("html_only_no_plain_part.eml"));
    EXPECT_FALSE(m.isMultipart());
    EXPECT_FALSE(m.hasAttachments());
    ASSERT_EQ(m.topLevelParts().size(), 1);
    EXPECT_EQ(m.topLevelParts()[0].kind, MailPart::Kind::Text);
    ASSERT_EQ(m.textParts().size(), 1);
    const MailPart& html = m.textParts()[0];
    EXPECT_TRUE(html.isHtml());
    EXPECT_EQ(html.charset, QStringLiteral("windows-1252"));
    EXPECT_EQ(html.lines(),
              QStringList({u("<html><body><p>“Quoted” <a href=\"http://example.com/\">"
                             "link</a> € 5</p></body></html>")}));
    EXPECT_EQ(m.CharSet(), QStringLiteral("windows-1252"));
}

// Names built to climb out of a folder come back with separators replaced by '_' and still unique,
// so saving all of them in one temporary folder gives exactly four files there.
TEST(ParseSamples, AttachmentNamesNeverLeaveTheirFolder) {
    const MailMessage m = MailMessage::fromSource(fixture("attachment_names_escape_folder.eml"));
    QStringList names;
    for (const MailAttachment& a : m.attachments()) {
        expectSafeName(a.fileName());
        names << a.fileName();
    }
    EXPECT_EQ(names, QStringList({".._.._.bashrc", "_", "C:_win_evil__.exe", "_etc_passwd"}));

    TempFolder folder;
    for (const MailAttachment& a : m.attachments()) {
        ASSERT_TRUE(a.saveToFile(QDir(folder.path()).filePath(a.fileName())));
    }
    // QDir::Hidden is needed because ".._.._.bashrc" begins with a dot and would otherwise be left
    // out of the listing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// Rows show the rules: "." and ".." become "_" while "..." stays, slashes and control characters
// including 0x7f become '_', and the UTF-8 length is cut to 255 bytes with the extension kept. 300
// 'x' plus ".pdf" keeps 251 'x' for 255 bytes; 200 'é' (two bytes each) plus ".txt" keeps 125 for
// 254 bytes, since 126 would make 256, so no character is split.
TEST(ParseSamples, SafeFileNameTable) {
    const struct {
        QString name;
        QString expected;
    } rows[] = {
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"a/b\\c", "a_b_c"},
        {u("tab\tnew\nline\x7f"), "tab_new_line_"},
        {"", ""},
        {QString(300, QLatin1Char('x')) + ".pdf", QString(251, QLatin1Char('x')) + ".pdf"},
        {QString(200, QChar(0x00e9)) + ".txt", QString(125, QChar(0x00e9)) + ".txt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MailAttachment::safeFileName(row.name), row.expected) << qPrintable(row.name);
        // The byte limit is checked on every row, including those whose names are short.
        EXPECT_LE(MailAttachment::safeFileName(row.name).toUtf8().size(), 255);
    }
}

// Three parts whose declared charset is unknown or wrong still decode: UTF-8 under a made-up name,
// Latin-1 labelled us-ascii, and Windows quote characters labelled iso-8859-1. CharSet() reports
// the declared name as written, not the one used to decode.
TEST(ParseSamples, UnknownAndWrongCharsetsFallBack) {
    const MailMessage m = MailMessage::fromSource(fixture("unknown_charset_falls_back.eml"));
    const QList<MailPart> texts = m.textParts();
    ASSERT_EQ(texts.size(), 3);
    // The line end before a boundary belongs to the boundary.
    EXPECT_EQ(texts[0].text, u("UTF-8 under an unknown name: naïve"));
    EXPECT_EQ(texts[1].text, u("Latin-1 under us-ascii: naïve"));
    EXPECT_EQ(texts[2].text, u("Windows quotes under iso-8859-1: “yes”"));
    EXPECT_EQ(m.CharSet(), QStringLiteral("x-made-up-charset"));
}

// A leading mbox "From " line is not counted among the header lines, so exactly three fields
// remain and parsing starts after it.
TEST(ParseSamples, MboxFromLineIsNotAHeader) {
    const MailMessage m = MailMessage::fromSource(fixture("mbox_from_line_before_headers.eml"));
    EXPECT_EQ(m.headerLines().size(), 3);
    EXPECT_EQ(m.From(), QStringLiteral("Ann Example <ann@example.org>"));
    EXPECT_EQ(m.Subject(), QStringLiteral("After an mbox separator"));
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_EQ(m.textParts()[0].lines(), QStringList({"Body."}));
}

// The fixture uses CR LF line ends, so splitting on LF and chopping one byte strips the CR from
// each line; the empty element after the final LF is removed first.
TEST(ParseSamples, LinesFromTheMailFileParseLikeTheSource) {
    const QByteArray source = fixture("nested_multipart_text_below_top_level.eml");
    QList<QByteArray> lines = source.split('\n');
    lines.removeLast(); // after the final line end
    for (QByteArray& line : lines) {
        line.chop(1);
    }
    // fromLines() joins the lines with CR LF again, which is why its source() equals the file byte
    // for byte and both ways of reading give the same texts and attachments.
    const MailMessage fromLines = MailMessage::fromLines(lines);
    const MailMessage fromSource = MailMessage::fromSource(source);
    EXPECT_EQ(fromLines.source(), source);
    EXPECT_EQ(fromLines.sourceLines(), lines);
    EXPECT_EQ(fromLines.Subject(), fromSource.Subject());
    ASSERT_EQ(fromLines.textParts().size(), fromSource.textParts().size());
    for (int i = 0; i < fromLines.textParts().size(); ++i) {
        EXPECT_EQ(fromLines.textParts()[i].text, fromSource.textParts()[i].text);
    }
    ASSERT_EQ(fromLines.attachments().size(), fromSource.attachments().size());
    for (int i = 0; i < fromLines.attachments().size(); ++i) {
        EXPECT_EQ(fromLines.attachments()[i].data(), fromSource.attachments()[i].data());
    }
}

// --- Parsing: inputs that must not break it ----------------------------------

TEST(ParseRobustness, UnreadableInputStillGivesHeaderLinesAndText) {
    // Each row is input the parser cannot structure: empty, a lone line end, a first line with no
    // colon, and control bytes with LF-only line ends. Header lines are still listed, and when
    // isParsed() is false the body is shown as one text part with LF line ends and 8-bit bytes
    // read as Latin-1.
    const struct {
        QByteArray source;
        QList<QByteArray> headerLines;
        const char* text; // of the only text part, when the structure is unreadable
    } rows[] = {
        {"", {}, ""},
        {"\r\n", {}, ""},
        {"no colon on this line\r\nSubject: x\r\n\r\nthe body\r\n",
         {"no colon on this line", "Subject: x"},
         "the body\n"},
        {"garbage\x01\x02\n\nCr\xe8me\n", {"garbage\x01\x02"}, "Crème\n"},
    };
    for (const auto& row : rows) {
        const MailMessage m = MailMessage::fromSource(row.source);
        touchEverything(m);
        EXPECT_EQ(m.source(), row.source);
        EXPECT_EQ(m.headerLines(), row.headerLines) << row.source.constData();
        // Only an unparsed message is held to the single fallback text part; a parsed one is
        // checked just for its header lines.
        if (!m.isParsed()) {
            ASSERT_EQ(m.textParts().size(), 1);
            EXPECT_EQ(m.textParts()[0].text, u(row.text));
        }
    }
}

// A multipart whose boundary never appears, and a Content-Type with no subtype, are both shown as
// one text/plain part carrying the body, with no attachments.
TEST(ParseRobustness, TextIsShownWhenTheStructureIsWrong) {
    const struct {
        QByteArray source;
        const char* text;
    } rows[] = {
        // The boundary named in the header never appears.
        {"Content-Type: multipart/mixed; boundary=\"lost\"\r\n\r\nText without a boundary.\r\n",
         "Text without a boundary.\n"},
        // Not "type/subtype": read as text/plain (RFC 2045 5.2).
        {"Content-Type: text; charset=us-ascii\r\n\r\nBare text type.\r\n", "Bare text type.\n"},
    };
    for (const auto& row : rows) {
        const MailMessage m = MailMessage::fromSource(row.source);
        ASSERT_EQ(m.textParts().size(), 1) << row.source.constData();
        EXPECT_EQ(m.textParts()[0].contentType, QStringLiteral("text/plain"));
        EXPECT_EQ(m.textParts()[0].text, u(row.text));
        EXPECT_FALSE(m.hasAttachments());
    }
}

// Each source must parse, every accessor must run via touchEverything, and source() must return
// the bytes unchanged. The rows cover broken boundaries, an empty charset over bad base64, empty
// and nested message/rfc822 parts, broken segmented parameters, uuencode, junk address lists,
// 100,000 empty lines and a 200,000-byte subject.
TEST(ParseRobustness, OddStructuresDoNotCrash) {
    QByteArray everyByte;
    // char(i) wraps values above 127 into negative chars, which still stores each byte value 0 to
    // 255 once.
    for (int i = 0; i < 256; ++i) {
        everyByte += char(i);
    }
    const QList<QByteArray> sources = {
        everyByte,
        everyByte.repeated(4) + "\r\n\r\n" + everyByte,
        "Subject: only a header",
        "Subject: a\0b\r\nFrom: c\0d\r\nDate: Tue\0\r\n\r\nx",
        "Content-Type: multipart/mixed; boundary=\"x\"\r\n\r\n--x\r\n",
        "Content-Type: multipart/mixed\r\n\r\nno boundary at all\r\n",
        "Content-Type: multipart/mixed; boundary=\"\"\r\n\r\n--\r\n\r\n----\r\n",
        "Content-Type: text/plain; charset=\r\nContent-Transfer-Encoding: base64\r\n\r\n%%%\r\n",
        "Content-Type: message/rfc822\r\n\r\n",
        "Content-Type: message/rfc822\r\n\r\nContent-Type: message/rfc822\r\n\r\n",
        "Content-Type: application/octet-stream; name*0*=bad''%ZZ; name*9=x\r\n\r\nx",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: x-uuencode\r\n\r\nbegin 644 "
        "f\r\n#86)C\r\n`\r\nend\r\n",
        "To: \"unterminated <a@x>, ,,, <>, @, a@, @b\r\nCc: ;;;:::\r\n\r\n",
        QByteArray(100000, '\n'),
        "Subject: " + QByteArray(200000, 'x') + "\r\n\r\n",
    };
    for (const QByteArray& source : sources) {
        const MailMessage m = MailMessage::fromSource(source);
        touchEverything(m);
        EXPECT_EQ(m.source(), source);
    }
}

// Cutting the fixture at every byte, from empty to whole, gives every truncation a message can
// suffer in transit.
TEST(ParseRobustness, EveryPrefixOfANestedMessageParses) {
    const QByteArray source = fixture("nested_multipart_text_below_top_level.eml");
    for (qsizetype n = 0; n <= source.size(); ++n) {
        const MailMessage m = MailMessage::fromSource(source.left(n));
        touchEverything(m);
        qint64 total = 0;
        for (const MailAttachment& a : m.attachments()) {
            total += a.size();
        }
        // Decoded attachment bytes can never outnumber the source bytes they came from, so their
        // total is held to the prefix length; ASSERT stops at the first failing prefix instead of
        // reporting thousands.
        ASSERT_LE(total, n) << "prefix " << n;
    }
}

TEST(ParseRobustness, DeepNestingStopsOpeningPartsAtTheLimit) {
    // nested(levels) gives levels+1 multiparts in a chain: the top one with boundary b0, then one
    // per loop pass with boundary b(i+1), and the text part inside the last. For levels 2: b0
    // holds b1, b1 holds b2, b2 holds the text, closed by --b2--, --b1--, --b0--.
    const auto nested = [](int levels) {
        QByteArray m = "Subject: deep\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
        for (int i = 0; i < levels; ++i) {
            m += "--b" + QByteArray::number(i) + "\r\nContent-Type: multipart/mixed; boundary=b" +
                 QByteArray::number(i + 1) + "\r\n\r\n";
        }
        m += "--b" + QByteArray::number(levels) +
             "\r\nContent-Type: text/plain\r\n\r\ndeepest text\r\n";
        // The closing delimiters run from the innermost boundary outward, so each multipart is
        // closed before the one around it.
        for (int i = levels; i >= 0; --i) {
            m += "--b" + QByteArray::number(i) + "--\r\n";
        }
        return m;
    };
    // At kMaxDepth - 1 levels the text is still reached; from kMaxDepth on the multipart past the
    // limit is kept unopened as one multipart/mixed attachment and no text is found. The 2000 and
    // 20000 rows show far deeper input still parses and keeps its subject.
    const struct {
        int levels;
        bool textFound;
    } rows[] = {{10, true},
                {MailMessage::kMaxDepth - 1, true},
                {MailMessage::kMaxDepth, false},
                {2000, false},
                {20000, false}};
    for (const auto& row : rows) {
        const MailMessage m = MailMessage::fromSource(nested(row.levels));
        touchEverything(m);
        EXPECT_EQ(m.Subject(), QStringLiteral("deep"));
        if (row.textFound) {
            ASSERT_EQ(m.textParts().size(), 1) << row.levels;
            EXPECT_EQ(m.textParts()[0].lines(), QStringList({"deepest text"}));
            EXPECT_FALSE(m.hasAttachments());
        } else {
            EXPECT_TRUE(m.textParts().isEmpty()) << row.levels;
            ASSERT_EQ(m.attachments().size(), 1) << row.levels;
            EXPECT_EQ(m.attachments()[0].contentType(), QStringLiteral("multipart/mixed"));
        }
    }
}

// --- Building -------------------------------------------------------------------

namespace {

// One file to attach or embed: the file name it is saved under, its exact bytes, and for embedded
// images the content ID the HTML refers to.
struct FileSpec {
    QString name;
    QByteArray data;
    QString contentId; // embedded images only
};

// One build case: charset is the one requested, usedCharset the one the builder must actually
// choose, and topType the prefix the top Content-Type must begin with.
struct BuildCase {
    const char* name = "";
    QString text = {};
    QString html = {};
    QList<FileSpec> attachments = {};
    QList<FileSpec> images = {};
    QString charset = {};
    QString usedCharset = {};
    QString topType = {};
    QString subject = {};
    QString from = {};
    QString replyTo = {};
    QStringList to = {};
    QStringList cc = {};
    QStringList bcc = {};
    MailPriority priority = MailPriority::Normal;
    QString receipt = {};
    QString messageId = {};
};

// 512 bytes, every value from 0 to 255 twice, so a binary attachment that loses or changes any
// byte value fails the read-back.
QByteArray everyByteTwice() {
    QByteArray bytes;
    for (int i = 0; i < 512; ++i) {
        bytes += char(i % 256);
    }
    return bytes;
}

// Keeps the header fields up to and including the CR LF that ends the last one, but not the empty
// line. With no empty line indexOf gives -1, and the result is just the first byte.
QByteArray headerBlock(const QByteArray& source) {
    return source.left(source.indexOf("\r\n\r\n") + 2);
}

// Field names in the order they appear, continuation lines skipped.
QList<QByteArray> fieldNames(const QByteArray& source) {
    QList<QByteArray> names;
    for (const QByteArray& line : headerBlock(source).split('\n')) {
        if (!line.isEmpty() && line.at(0) != ' ' && line.at(0) != '\t' && line.contains(':')) {
            names << line.left(line.indexOf(':'));
        }
    }
    return names;
}

// Every LF must follow a CR and every CR must precede an LF; the source must end with CR LF.
// ASSERT here returns only from this helper, so the first stray byte ends the scan while the
// calling test goes on.
void expectCrlfOnly(const QByteArray& source) {
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source.at(i) == '\n') {
            ASSERT_TRUE(i > 0 && source.at(i - 1) == '\r') << "bare LF at " << i;
        } else if (source.at(i) == '\r') {
            ASSERT_TRUE(i + 1 < source.size() && source.at(i + 1) == '\n') << "bare CR at " << i;
        }
    }
    EXPECT_TRUE(source.endsWith("\r\n"));
    // Splitting on LF leaves each line's CR on it, so a line passes at up to 1000 bytes including
    // that CR.
    for (const QByteArray& line : source.split('\n')) {
        EXPECT_LE(line.size(), 1000); // RFC 5322: 998 and CR LF
    }
}

} // namespace

TEST(BuildMessage, EveryFieldAndPartReadsBackUnchanged) {
    // A subject long enough that it cannot fit a header line in one piece once encoded.
    const QString longSubject =
        u("Überweisung für die Ferienwohnung am Bodensee - bitte bis Freitag bestätigen, "
          "sonst verfällt die Reservierung für März");
    const BuildCase cases[] = {
        {.name = "plain ASCII",
         .text = "Hello\nWorld",
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "text/plain",
         .subject = "Hi",
         .from = "Ann Example <ann@example.org>",
         .to = {"bob@example.net"}},
        {.name = "Latin-1 text stays Latin-1",
         .text = u("Grüße aus Köln\r\nZweite Zeile\r\n"),
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "text/plain",
         .subject = u("Grüße"),
         .from = u("Jörg Müller <joerg@example.de>"),
         .to = {u("Zoë Ünal <zoe@example.org>")}},
        {.name = "a character Latin-1 lacks makes it UTF-8",
         .text = u("Price: 5 €"),
         .charset = "iso-8859-1",
         .usedCharset = "utf-8",
         .topType = "text/plain",
         .subject = u("€"),
         .from = "a@example.org",
         .to = {"b@example.org"}},
        {.name = "KOI8-R",
         .text = u("Привет, мир"),
         .charset = "koi8-r",
         .usedCharset = "koi8-r",
         .topType = "text/plain",
         .subject = u("Привет"),
         .from = u("Вася <vasya@example.ru>"),
         .to = {"b@example.org"}},
        {.name = "no charset chosen",
         .text = u("日本語"),
         .charset = "",
         .usedCharset = "utf-8",
         .topType = "text/plain",
         .subject = u("件名"),
         .from = "a@example.org",
         .to = {"b@example.org"}},
        {.name = "HTML alternative",
         .text = "Plain version",
         .html = "<html><body><p>HTML version</p></body></html>",
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "multipart/alternative",
         .subject = "Both",
         .from = "a@example.org",
         .to = {"b@example.org"},
         .cc = {"c@example.org"}},
        {.name = "attachments",
         .text = "See attached.",
         .attachments = {{"bytes.bin", everyByteTwice(), {}},
                         {u("Zürich plan für März.txt"), "line 1\r\nline 2\n", {}},
                         {u("Sehr langer Dateiname für die Jahresabrechnung der "
                            "Wohnungseigentümergemeinschaft Überlingen 2024.pdf"),
                          "%PDF-1.4\n",
                          {}},
                         {"empty.dat", QByteArray(), {}}},
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "multipart/mixed",
         .subject = "Files",
         .from = "a@example.org",
         .to = {"b@example.org"}},
        {.name = "embedded images",
         .text = "Text",
         .html = "<p><img src=\"cid:pic1@quillmar\"></p>",
         .images = {{"pic.gif",
                     QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///"
                                            "yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"),
                     "pic1@quillmar"}},
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "multipart/alternative",
         .subject = "Picture",
         .from = "a@example.org",
         .to = {"b@example.org"}},
        {.name = "everything",
         .text = u("Grüße\n\n-- \nAnn\n") + QString(1500, QLatin1Char('x')) + "\n",
         .html = u("<p>Grüße</p><img src=\"cid:logo\">"),
         .attachments = {{"data.bin", everyByteTwice(), {}}},
         .images = {{"logo.gif",
                     QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///"
                                            "yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"),
                     "logo"}},
         .charset = "iso-8859-1",
         .usedCharset = "iso-8859-1",
         .topType = "multipart/mixed",
         .subject = longSubject,
         .from = u("\"Müller, Jörg\" <joerg@example.de>"),
         .replyTo = u("Jörg Müller <replies@example.de>"),
         .to = {u("Zoë <zoe@example.org>"), "bob@example.net"},
         .cc = {"Carol Example <carol@example.org>"},
         .bcc = {"hidden@example.org", u("Geheim Ärger <secret@example.org>")},
         .priority = MailPriority::High,
         .receipt = u("\"Müller, Jörg\" <joerg@example.de>"),
         .messageId = "<built.1@example.org>"},
    };

    // Attachment and image files are written into this folder because setBodies() takes file
    // paths, not bytes.
    TempFolder folder;
    // A fixed date with a +01:00 offset makes each build repeatable and lets the offset be checked
    // after reading back.
    const QDateTime date(QDate(2024, 3, 9), QTime(16, 45, 12), QTimeZone(3600));
    // Every built message is kept for the strict check that runs once after the loop.
    QList<qm::test::CheckedMessage> built;
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList attachmentPaths;
        // Each attachment path is added before its bytes are written, so last() is the file just
        // named.
        for (const FileSpec& f : c.attachments) {
            attachmentPaths << folder.file(f.name);
            qm::test::writeAll(attachmentPaths.last(), f.data);
        }
        QList<EmbeddedImage> images;
        for (const FileSpec& f : c.images) {
            images << EmbeddedImage{folder.file(f.name), f.contentId};
            qm::test::writeAll(images.last().path, f.data);
        }
        MessageBuilder b;
        QString error;
        // A false return fills error, which is printed so a failing case shows why.
        ASSERT_TRUE(b.setBodies(c.text, c.html, attachmentPaths, images, &error))
            << qPrintable(error);
        b.setFrom(c.from);
        b.setReplyTo(c.replyTo);
        b.setToList(c.to);
        b.setCCList(c.cc);
        b.setBCCList(c.bcc);
        b.setSubject(c.subject);
        b.setDate(date);
        b.setPriority(c.priority);
        b.setReadReceiptTo(c.receipt);
        b.setMessageID(c.messageId);
        b.setCharSet(c.charset);

        const QByteArray source = b.source();
        // The source is saved before the checks below, so the strict check still sees this message
        // if an ASSERT later ends the test.
        built << qm::test::CheckedMessage{source};
        expectCrlfOnly(source);
        // A second call must give identical bytes; with the date fixed nothing may vary between
        // builds.
        EXPECT_EQ(b.source(), source) << "built once";
        // The builder's line list, joined again by fromLines(), must reproduce the same bytes.
        EXPECT_EQ(MailMessage::fromLines(b.sourceLines()).source(), source);
        EXPECT_EQ(b.usedCharSet(), c.usedCharset);

        const MailMessage m = MailMessage::fromSource(source);
        EXPECT_TRUE(m.isParsed());
        EXPECT_EQ(m.From(), c.from);
        EXPECT_EQ(m.ReplyTo(), c.replyTo);
        // Reply-To and, below, Message-ID appear only when a value was given; an empty value
        // leaves the field out.
        EXPECT_EQ(m.hasHeader("Reply-To"), !c.replyTo.isEmpty());
        EXPECT_EQ(m.ToList(), c.to);
        EXPECT_EQ(m.CCList(), c.cc);
        EXPECT_EQ(m.BCCList(), c.bcc);
        EXPECT_EQ(m.Subject(), c.subject);
        EXPECT_EQ(m.Date().toSecsSinceEpoch(), date.toSecsSinceEpoch());
        EXPECT_EQ(m.Date().offsetFromUtc(), 3600);
        EXPECT_EQ(m.MessageID(), c.messageId);
        EXPECT_EQ(m.hasHeader("Message-ID"), !c.messageId.isEmpty());
        EXPECT_EQ(m.Priority(), c.priority);
        EXPECT_EQ(m.ReadReceiptTo(), c.receipt);
        EXPECT_EQ(m.CharSet(), c.usedCharset);
        EXPECT_EQ(m.header("MIME-Version"), QStringLiteral("1.0"));
        // The builder always writes MIME-Version and a fixed producer field.
        EXPECT_EQ(m.header("X-MimeOLE"), QStringLiteral("Produced By Quillmar 1.12.68"));
        EXPECT_EQ(m.isMultipart(), c.topType.startsWith(QLatin1String("multipart/")));
        EXPECT_TRUE(m.header("Content-Type").startsWith(c.topType))
            << qPrintable(m.header("Content-Type"));

        const QList<MailPart> texts = m.textParts();
        // Each case has a plain text part and, when HTML was given, an HTML part after it.
        ASSERT_EQ(texts.size(), c.html.isEmpty() ? 1 : 2);
        // A MailPart serves only to reuse its lines() splitting on the expected text, after CR LF
        // has been turned to LF as the parser does for text.
        MailPart expectedText;
        expectedText.text = c.text;
        expectedText.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(texts[0].contentType, QStringLiteral("text/plain"));
        EXPECT_EQ(texts[0].lines(), expectedText.lines());
        EXPECT_EQ(texts[0].charset, c.usedCharset);
        if (!c.html.isEmpty()) {
            EXPECT_TRUE(texts[1].isHtml());
            // Trimmed because the parsed HTML part may carry a line end the input did not.
            EXPECT_EQ(texts[1].text.trimmed(), c.html);
        }

        const QList<MailAttachment> files = m.attachments();
        // attachments() lists the embedded images first, then the attached files, so index i below
        // picks from images while i is smaller than their count and from attachments after.
        ASSERT_EQ(files.size(), c.images.size() + c.attachments.size());
        for (int i = 0; i < files.size(); ++i) {
            const bool image = i < c.images.size();
            const FileSpec& f = image ? c.images[i] : c.attachments[i - c.images.size()];
            EXPECT_EQ(files[i].fileName(), f.name);
            EXPECT_EQ(files[i].data(), f.data) << qPrintable(f.name);
            EXPECT_EQ(files[i].contentId(), f.contentId);
            // Embedded images are inline; attached files are not.
            EXPECT_EQ(files[i].isInline(), image);
        }
        if (!c.images.isEmpty()) {
            EXPECT_EQ(files[0].contentType(), QStringLiteral("image/gif"));
        }
        // Attachments are the top-level parts after the body.
        if (!c.attachments.isEmpty()) {
            const QList<MailPart> top = m.topLevelParts();
            ASSERT_EQ(top.size(), 1 + c.attachments.size());
            EXPECT_NE(top[0].kind, MailPart::Kind::Attachment);
            EXPECT_EQ(top.last().kind, MailPart::Kind::Attachment);
        }
    }
    // All messages are judged together after the loop, and every fault found is listed in one
    // failure.
    const QStringList faults = qm::test::strictMessageFaults(built);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The setters run in a different order than the fields come out, so the order tested is the
// builder's own, and a bare Message-ID is given angle brackets.
TEST(BuildMessage, FieldsComeInTheProgramsOrder) {
    MessageBuilder b;
    ASSERT_TRUE(b.setBodies("x", "<p>x</p>", {}, {}));
    b.setMessageID("id@example.org");
    b.setFrom("a@example.org");
    b.setReplyTo("r@example.org");
    b.setToList({"t@example.org"});
    b.setCCList({"c@example.org"});
    b.setBCCList({"b@example.org"});
    b.setSubject("s");
    b.setPriority(MailPriority::Low);
    b.setReadReceiptTo("a@example.org");
    EXPECT_EQ(fieldNames(b.source()),
              QList<QByteArray>({"Message-ID", "From", "Reply-To", "To", "Cc", "Bcc", "Subject",
                                 "Date", "MIME-Version", "Content-Type", "Importance", "X-Priority",
                                 "X-MSMail-Priority", "X-MimeOLE", "Disposition-Notification-To"}));
    EXPECT_TRUE(b.source().startsWith("Message-ID: <id@example.org>\r\n"));
}

// Every priority writes X-Priority and X-MSMail-Priority, but Importance only when the priority is
// not Normal; each must also read back as the same priority.
TEST(BuildMessage, PriorityWritesItsThreeFields) {
    const struct {
        MailPriority priority;
        const char* importance; // nullptr: no field
        const char* xPriority;
        const char* msMail;
    } rows[] = {
        {MailPriority::Low, "Low", "5", "Low"},
        {MailPriority::Normal, nullptr, "3", "Normal"},
        {MailPriority::High, "High", "1", "High"},
    };
    for (const auto& row : rows) {
        MessageBuilder b;
        b.setFrom("a@example.org");
        b.setToList({"b@example.org"});
        b.setPriority(row.priority);
        const MailMessage m = MailMessage::fromSource(b.source());
        EXPECT_EQ(m.hasHeader("Importance"), row.importance != nullptr);
        if (row.importance) {
            EXPECT_EQ(m.header("Importance"), QLatin1String(row.importance));
        }
        EXPECT_EQ(m.header("X-Priority"), QLatin1String(row.xPriority));
        EXPECT_EQ(m.header("X-MSMail-Priority"), QLatin1String(row.msMail));
        EXPECT_EQ(m.Priority(), row.priority);
    }
}

// Twelve long blind-copy entries make the Bcc field long enough to be folded across lines, and the
// body holds a line that looks like a Bcc field but must stay.
TEST(BuildMessage, TransmittedCopyDropsOnlyTheBccField) {
    MessageBuilder b;
    ASSERT_TRUE(b.setBodies("Body with a line\nBcc: not a field, just text\n", {}, {}, {}));
    b.setFrom("Ann <ann@example.org>");
    b.setToList({"Bob <bob@example.net>", "ann@example.org"});
    b.setCCList({"carol@example.org"});
    QStringList manyBcc;
    for (int i = 0; i < 12; ++i) {
        manyBcc << QStringLiteral("Blind Copy Recipient %1 <blind%1@example.org>").arg(i);
    }
    b.setBCCList(manyBcc);
    const QByteArray stored = b.source();
    const QByteArray sent = b.transmittedSource();

    EXPECT_EQ(MailMessage::fromSource(stored).BCCList(), manyBcc);
    const MailMessage transmitted = MailMessage::fromSource(sent);
    EXPECT_FALSE(transmitted.hasHeader("Bcc"));
    EXPECT_FALSE(sent.contains("blind"));
    EXPECT_TRUE(sent.contains("Bcc: not a field, just text\r\n")); // the body is untouched
    // Nothing else changed: the stored copy is the transmitted one plus the
    // folded Bcc field.
    QByteArray bccField = headerBlock(stored);
    bccField = bccField.mid(bccField.indexOf("Bcc: "));
    qsizetype end = 0;
    // Steps from line end to line end while the next line begins with space or tab, that is, while
    // it continues the field. For "Bcc: a,\r\n b\r\nSubject" the first end lands on ' ', so the
    // loop runs again and stops before "Subject".
    do {
        end = bccField.indexOf("\r\n", end) + 2;
    } while (bccField.at(end) == ' ' || bccField.at(end) == '\t');
    bccField.truncate(end);
    EXPECT_GT(bccField.count("\r\n"), 1) << "a list this long is folded";
    QByteArray withoutBcc = stored;
    // Removing the whole folded field from the stored copy must give exactly the transmitted
    // bytes.
    withoutBcc.replace(bccField, "");
    EXPECT_EQ(sent, withoutBcc);

    QStringList expected = {"bob@example.net", "ann@example.org", "carol@example.org"};
    for (int i = 0; i < 12; ++i) {
        expected << QStringLiteral("blind%1@example.org").arg(i);
    }
    EXPECT_EQ(b.envelopeRecipients(), expected);
    EXPECT_EQ(b.envelopeSender(), QStringLiteral("ann@example.org"));
}

// Optional fields with empty values are left out, but Subject is always written and Date defaults
// to the current time, checked within a day of now.
TEST(BuildMessage, EmptyValuesLeaveTheirFieldsOut) {
    MessageBuilder b;
    b.setFrom("a@example.org");
    b.setToList({"b@example.org"});
    const MailMessage m = MailMessage::fromSource(b.source());
    for (const char* field :
         {"Message-ID", "Reply-To", "Cc", "Bcc", "Disposition-Notification-To", "Importance"}) {
        EXPECT_FALSE(m.hasHeader(field)) << field;
    }
    EXPECT_TRUE(m.hasHeader("Subject"));
    EXPECT_TRUE(m.Date().isValid());
    EXPECT_LE(qAbs(m.Date().secsTo(QDateTime::currentDateTime())), 24 * 3600);
}

// Each value carries a line break followed by a would-be field; read back from the transmitted
// copy, neither field exists, the subject still starts with its text, and the smuggled address
// never reaches the envelope.
TEST(BuildMessage, LineBreaksInValuesCannotAddFields) {
    MessageBuilder b;
    b.setFrom("a@example.org\r\nBcc: evil@example.com");
    b.setToList({"b@example.org\nX-Injected: yes"});
    b.setSubject("Hello\r\nBcc: evil@example.com");
    const MailMessage m = MailMessage::fromSource(b.transmittedSource());
    EXPECT_FALSE(m.hasHeader("X-Injected"));
    EXPECT_FALSE(m.hasHeader("Bcc"));
    EXPECT_TRUE(m.Subject().startsWith(QLatin1String("Hello")));
    EXPECT_FALSE(b.envelopeRecipients().contains(QStringLiteral("evil@example.com")));
}

// A comma inside a display name would split the recipient in two when read back, so the builder
// puts the name in quotes, leaving one recipient and one envelope address.
TEST(BuildMessage, NameWithACommaStaysOneRecipient) {
    MessageBuilder b;
    b.setFrom("Smith, John <js@example.org>");
    b.setToList({"Smith, Jane <jane@example.org>"});
    const MailMessage m = b.message();
    EXPECT_EQ(m.ToList(), QStringList({"\"Smith, Jane\" <jane@example.org>"}));
    EXPECT_EQ(b.envelopeRecipients(), QStringList({"jane@example.org"}));
    const auto sender = splitNameAndAddress(m.From());
    ASSERT_TRUE(sender.has_value());
    EXPECT_EQ(sender->name, QStringLiteral("Smith, John"));
    EXPECT_EQ(sender->address, QStringLiteral("js@example.org"));
}

// A missing attachment or embedded image makes setBodies() fail with the path in the error, and
// the bodies set before stay as they were.
TEST(BuildMessage, UnreadableFileLeavesTheBodiesAsTheyWere) {
    TempFolder folder;
    MessageBuilder b;
    ASSERT_TRUE(b.setBodies("first", {}, {}, {}));
    const QString missing = folder.file("missing.pdf");
    QString error;
    EXPECT_FALSE(b.setBodies("second", {}, {missing}, {}, &error));
    EXPECT_TRUE(error.contains(missing)) << qPrintable(error);
    EXPECT_FALSE(b.setBodies("third", {}, {}, {EmbeddedImage{missing, "x"}}, &error));
    ASSERT_EQ(b.message().textParts().size(), 1);
    EXPECT_EQ(b.message().textParts()[0].lines(), QStringList({"first"}));
}

// Every setter change rebuilds the message, and clear() returns to an empty subject, Normal
// priority, the iso-8859-1 charset and a single text/plain part.
TEST(BuildMessage, ChangesRebuildAndClearResets) {
    MessageBuilder b;
    b.setSubject("one");
    EXPECT_EQ(b.message().Subject(), QStringLiteral("one"));
    b.setSubject("two");
    EXPECT_EQ(b.message().Subject(), QStringLiteral("two"));
    b.setPriority(MailPriority::High);
    b.setCharSet("koi8-r");
    b.clear();
    const MailMessage m = b.message();
    EXPECT_TRUE(m.Subject().isEmpty());
    EXPECT_EQ(m.Priority(), MailPriority::Normal);
    EXPECT_EQ(m.CharSet(), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(m.topLevelParts().size(), 1);
    EXPECT_EQ(m.topLevelParts()[0].contentType, QStringLiteral("text/plain"));
}

// --- Real-world corpora ----------------------------------------------------------

namespace {

// Counts across one corpus: files read, and files with at least one text part that is not blank.
struct CorpusStats {
    int files = 0;
    int withText = 0;
};

// What must hold for any message read from disk.
void checkCorpusFile(const QString& path, CorpusStats* stats) {
    SCOPED_TRACE(qPrintable(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray source = file.readAll();
    const MailMessage m = MailMessage::fromSource(source);
    touchEverything(m);
    ++stats->files;
    EXPECT_EQ(m.source(), source);

    const QList<QByteArray> headers = m.headerLines();
    // Looks only at lines that start a field, names matched regardless of case; a value that
    // begins only on a continuation line counts as empty.
    const auto rawHas = [&](const char* field) {
        for (const QByteArray& line : headers) {
            if (line.toLower().startsWith(QByteArray(field) + ':') &&
                !line.mid(qsizetype(strlen(field)) + 1).trimmed().isEmpty()) {
                return true;
            }
        }
        return false;
    };
    if (rawHas("from")) {
        EXPECT_FALSE(m.From().trimmed().isEmpty());
    }
    if (rawHas("subject")) {
        EXPECT_FALSE(m.Subject().trimmed().isEmpty());
    }
    // A single text body with something in it is never read as empty.
    if (m.isParsed() && !m.isMultipart() && m.textParts().size() == 1) {
        const QByteArray body = source.mid(source.indexOf("\n\n") + 2);
        if (!body.trimmed().isEmpty() && source.contains("\n\n")) {
            EXPECT_FALSE(m.textParts()[0].text.trimmed().isEmpty());
        }
    }
    // A file counts once, at its first text part that is not blank.
    for (const MailPart& text : m.textParts()) {
        if (!text.text.trimmed().isEmpty()) {
            ++stats->withText;
            break;
        }
    }
    qint64 total = 0;
    for (const MailAttachment& a : m.attachments()) {
        expectSafeName(a.fileName());
        total += a.size();
    }
    // Decoding only shrinks; an attached message comes back about as long.
    EXPECT_LE(total, source.size() + 1024);

    // Reading for filing sees the same fields and the same parts, only
    // nothing decoded.
    const MailMessage filed = MailMessage::forFiling(source);
    EXPECT_EQ(filed.headerLines(), m.headerLines());
    EXPECT_EQ(filed.From(), m.From());
    EXPECT_EQ(filed.ToList(), m.ToList());
    EXPECT_EQ(filed.Subject(), m.Subject());
    EXPECT_EQ(filed.MessageID(), m.MessageID());
    EXPECT_EQ(filed.Date(), m.Date());
    EXPECT_EQ(filed.Priority(), m.Priority());
    EXPECT_EQ(filed.isParsed(), m.isParsed());
    EXPECT_EQ(filed.isMultipart(), m.isMultipart());
    ASSERT_EQ(filed.topLevelParts().size(), m.topLevelParts().size());
    for (qsizetype i = 0; i < m.topLevelParts().size(); ++i) {
        EXPECT_EQ(filed.topLevelParts()[i].kind, m.topLevelParts()[i].kind) << i;
        EXPECT_EQ(filed.topLevelParts()[i].contentType, m.topLevelParts()[i].contentType) << i;
    }
    EXPECT_EQ(filed.attachments().size(), m.attachments().size());
    for (const MailAttachment& a : filed.attachments()) {
        EXPECT_EQ(a.size(), 0);
    }
}

// Lists only files, never folders, sorted by name so the order of checks and reports stays the
// same from run to run.
QStringList filesIn(const QString& folder, const QStringList& patterns) {
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name)) {
        paths << dir.filePath(name);
    }
    return paths;
}

} // namespace

// The corpus path is fixed; when the folder is absent the test is skipped, not failed.
TEST(Corpus, PythonEmailTestDataParses) {
    const QString folder = QStringLiteral("/usr/lib/python3.11/test/test_email/data");
    if (!QFileInfo(folder).isDir()) {
        GTEST_SKIP() << "Python's email test data is not installed (libpython3.11-testsuite)";
    }
    CorpusStats stats;
    // Every file in the folder is read, non-message files included, so they must not crash the
    // parser either.
    for (const QString& path : filesIn(folder, {"*"})) { // images too: they must not crash
        checkCorpusFile(path, &stats);
    }
    // A floor on the number of files read guards against a folder that exists but has lost most of
    // its contents.
    EXPECT_GE(stats.files, 47);

    // Every message shows some text, except these, which have none to show.
    const QStringList noText = {
        "msg_06.txt",  "msg_11.txt", "msg_46.txt", // only an attached message
        "msg_28.txt",  "msg_30.txt",               // a digest of attached messages
        "msg_08.txt",  "msg_09.txt", "msg_12.txt", // empty text parts
        "msg_12a.txt", "msg_18.txt", "msg_24.txt", // empty bodies
        "msg_35.txt",                              // no empty line: all header
        "msg_37.txt",                              // text/x-* parts are files
    };
    // hasText must equal the file's absence from the list, so both a message losing its text and a
    // listed one gaining text fail.
    for (const QString& path : filesIn(folder, {"msg_*.txt"})) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const MailMessage m = MailMessage::fromSource(file.readAll());
        bool hasText = false;
        for (const MailPart& text : m.textParts()) {
            hasText = hasText || !text.text.trimmed().isEmpty();
        }
        EXPECT_EQ(hasText, !noText.contains(QFileInfo(path).fileName())) << qPrintable(path);
    }

    // EXPECT rather than ASSERT because a lambda returning a value cannot use ASSERT; an unopened
    // file parses as an empty message and fails the checks that follow.
    const auto load = [&](const char* name) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return MailMessage::fromSource(file.readAll());
    };
    {
        const MailMessage m = load("msg_01.txt");
        // A From value in the "address (comment)" form is returned as written, not rewritten.
        EXPECT_EQ(m.From(), QStringLiteral("bbb@ddd.com (John X. Doe)"));
        EXPECT_EQ(m.ToList(), QStringList({"bbb@zzz.org"}));
        EXPECT_EQ(m.Subject(), QStringLiteral("This is a test message"));
        EXPECT_EQ(m.MessageID(), QStringLiteral("<15090.61304.110929.45684@aaa.zzz.org>"));
        EXPECT_EQ(
            m.Date().toSecsSinceEpoch(),
            QDateTime(QDate(2001, 5, 4), QTime(18, 5, 44), QTimeZone::utc()).toSecsSinceEpoch());
        ASSERT_EQ(m.textParts().size(), 1);
        EXPECT_EQ(m.textParts()[0].lines(),
                  QStringList({"", "Hi,", "", "Do you like this message?", "", "-Me"}));
        // With no '<', the round-bracket rule makes the text before '(' the name, so the name here
        // is the address.
        const auto split = splitNameAndAddress(m.From());
        ASSERT_TRUE(split.has_value());
        EXPECT_EQ(split->name, QStringLiteral("bbb@ddd.com"));
    }
    {
        // One text part and one image attachment, whose decoded size and leading bytes must match.
        const MailMessage m = load("msg_07.txt");
        EXPECT_EQ(m.From(), QStringLiteral("Barry <barry@digicool.com>"));
        EXPECT_EQ(m.ToList(), QStringList({"Dingus Lovers <cravindogs@cravindogs.com>"}));
        ASSERT_EQ(m.textParts().size(), 1);
        EXPECT_TRUE(m.textParts()[0].text.contains(QLatin1String("This is the dingus fish.")));
        ASSERT_EQ(m.attachments().size(), 1);
        EXPECT_EQ(m.attachments()[0].fileName(), QStringLiteral("dingusfish.gif"));
        EXPECT_EQ(m.attachments()[0].contentType(), QStringLiteral("image/gif"));
        EXPECT_EQ(m.attachments()[0].size(), 3512);
        EXPECT_TRUE(m.attachments()[0].data().startsWith("GIF87a"));
    }
    {
        // Inline text parts that carry file names still count as text, not as attachments.
        const MailMessage m = load("msg_04.txt"); // inline text parts with file names
        EXPECT_EQ(m.textParts().size(), 2);
        EXPECT_FALSE(m.hasAttachments());
    }
    {
        // A multipart whose boundary never comes still shows its body as text.
        const MailMessage m = load("msg_17.txt"); // a multipart whose boundary never comes
        ASSERT_EQ(m.textParts().size(), 1);
        EXPECT_TRUE(m.textParts()[0].text.contains(QLatin1String("This is the dingus fish.")));
    }
    {
        // A Content-Type with no subtype is read as text with no attachment.
        const MailMessage m = load("msg_14.txt"); // "Content-Type: text" without a subtype
        ASSERT_EQ(m.textParts().size(), 1);
        EXPECT_FALSE(m.hasAttachments());
    }
    {
        // A bounce is multipart and shows at least one text part.
        const MailMessage m = load("msg_16.txt"); // a bounce
        EXPECT_TRUE(m.From().toLower().contains(QLatin1String("postmaster@")));
        EXPECT_TRUE(m.isMultipart());
        EXPECT_FALSE(m.textParts().isEmpty());
    }
}

// Skipped when no sample files are found; every sample that is present must show some text.
TEST(Corpus, SpamAssassinSamplesParse) {
    const QString folder = QStringLiteral("/usr/share/doc/spamassassin/examples");
    const QStringList files = filesIn(folder, {"sample-*.txt"});
    if (files.isEmpty()) {
        GTEST_SKIP() << "spamassassin's sample mails are not installed";
    }
    CorpusStats stats;
    for (const QString& path : files) {
        checkCorpusFile(path, &stats);
    }
    EXPECT_EQ(stats.withText, stats.files);

    QFile spam(folder + QStringLiteral("/sample-spam.txt"));
    ASSERT_TRUE(spam.open(QIODevice::ReadOnly));
    // One known sample is read in full: its sender, its subject and a single text part holding the
    // sample's marker line.
    const MailMessage m = MailMessage::fromSource(spam.readAll());
    EXPECT_EQ(m.From(), QStringLiteral("Sender <sender@example.net>"));
    EXPECT_EQ(m.Subject(), QStringLiteral("Test spam mail (GTUBE)"));
    ASSERT_EQ(m.textParts().size(), 1);
    EXPECT_TRUE(m.textParts()[0].text.contains(
        QLatin1String("XJS*C4JDBQADN1.NSBN3*2IDNEN*GTUBE-STANDARD-ANTI-UBE-TEST-EMAIL*C.34X")));
}
