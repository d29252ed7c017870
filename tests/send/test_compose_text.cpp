// The texts behind composing: field placeholders of an outgoing body, and
// the wrapped and quoted text, header block, copy list, body text and
// attachment file names of a reply, forward or redirect.

#include "send/ComposeText.h"

#include "mailkit/MailMessage.h"
#include "store/AddressBook.h"
#include "support/TempFolder.h"
#include "lang/SharedTexts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>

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
// Byte arrays are decoded as UTF-8 and printed through the QString overload, so their line ends
// also show as escapes.
void PrintTo(const QByteArray& bytes, std::ostream* out) {
    PrintTo(QString::fromUtf8(bytes), out);
}

using namespace qm;
using namespace qm::test;

namespace {

// Turns a row description into a googletest parameter name, which may hold only letters, digits
// and underscores; for example, "dot dot" becomes "dot_dot". The cast to unsigned char keeps
// std::isalnum defined for bytes above 127.
std::string rowName(const char* name) {
    std::string s(name);
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return s;
}

// Day and month names in the expectations are English.
class EnglishLocale : public ::testing::Environment {
public:
    // An environment's SetUp runs before any test, so every date formatted in ExpandFields and
    // MessageHeaderBlock uses United States English.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
// Registration happens during static initialization, and googletest takes ownership of the
// environment. The pointer is kept only so the call has somewhere to run.
const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishLocale);

// The test literals are UTF-8, so they are decoded with fromUtf8; the emoji test depends on this.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// --- ExpandFields -----------------------------------------------------------

TAddress contact(const char* address, const char* first, const char* last = "",
                 const char* display = "") {
    // Fills E6, E2, E3 and E4 from the four arguments in order; the last two default to empty.
    TAddress a;
    a.E6 = q(address);
    a.E2 = q(first);
    a.E3 = q(last);
    a.E4 = q(display);
    return a;
}

// One ExpandFields case: the body with placeholders, the To line, and the body expected after
// expansion.
struct ExpandRow {
    const char* name;
    const char* body;
    const char* to;
    const char* expected;
};

// Failure output names a row by its description instead of printing raw pointers.
void PrintTo(const ExpandRow& row, std::ostream* out) {
    *out << row.name;
}

const ExpandRow kExpandRows[] = {
    {"unknown contact", "Dear [!FIRSTNAME!],", "nobody@example.org", "Dear ,"},
    {"lower and mixed case placeholders", "Hi [!firstname!] [!LastName!]", "ann@example.org",
     "Hi Ann Lee"},
    {"every contact field from the first matching contact",
     "[!DISPLAYNAME!]|[!CUSTOM1!]|[!CUSTOM2!]|[!CUSTOM3!]|[!CUSTOM4!]|[!EMAILADDR!]",
     "ann@example.org", "Ann Lee|c1|c2|c3|c4|ann@example.org"},
    {"unknown placeholder removed, spaced one kept", "a[!NICKNAME!]b[!NICK NAME!]",
     "ann@example.org", "ab[!NICK NAME!]"},
    {"first address of several", "[!FIRSTNAME!] <[!EMAILADDR!]>",
     "Ann Lee <ann@example.org>, Bob <Bob@Example.org>", "Ann <ann@example.org>"},
    {"contact match is case-sensitive", "[[!FIRSTNAME!]] [!EMAILADDR!]", "bob@example.org",
     "[] bob@example.org"},
    {"multi-label domain taken whole", "[!EMAILADDR!] [!FIRSTNAME!]",
     "Pat <pat.o-neil@a.b.example.co.uk>", "pat.o-neil@a.b.example.co.uk Pat"},
    {"sentence stop after the address", "[!EMAILADDR!].", "write to pat.o-neil@a.b.example.co.uk.",
     "pat.o-neil@a.b.example.co.uk."},
    {"long top-level domain taken whole", "[!EMAILADDR!]", "Pat <pat@studio.photography>",
     "pat@studio.photography"},
    {"no address in To", "[!EMAILADDR!][!FIRSTNAME!][!CUSTOM2!]x", "Ann Lee", "x"},
    {"replacement escapes inserted literally", "[!FIRSTNAME!] [!LASTNAME!]", "esc@example.org",
     "\\1$1\\0 $0\\\\"},
    {"sender, subject and date", "[!FROMADDR!] / [!SUBJECT!] / [!Date!]", "",
     "Me <me@home.example> \\1 / Re: $1 [x] / Tuesday, March 5, 2024"},
};

// Holds no state; each row builds a fresh address book inside the test body.
class ExpandFieldsRows : public ::testing::TestWithParam<ExpandRow> {};

TEST_P(ExpandFieldsRows, Expands) {
    TtwAddrList book;
    // Only this first ann contact gets the values c1 to c4, which the "every contact field" row
    // expects after the display name.
    TAddress ann = contact("ann@example.org", "Ann", "Lee", "Ann Lee");
    ann.E28 = q("c1");
    ann.E29 = q("c2");
    ann.E30 = q("c3");
    ann.E31 = q("c4");
    book.Addresses.append(ann);
    // A second contact with the same address comes later. Rows expecting "Ann" and "Lee" therefore
    // show that the first match wins.
    book.Addresses.append(contact("ann@example.org", "Second", "Ann", "Other Ann"));
    book.Addresses.append(contact("Bob@Example.org", "Bob"));
    book.Addresses.append(contact("pat.o-neil@a.b.example.co.uk", "Pat"));
    // Values full of backslash and dollar sequences check that contact fields are inserted as
    // literal text, not as regex back-references.
    book.Addresses.append(contact("esc@example.org", "\\1$1\\0", "$0\\\\"));

    const ExpandRow& r = GetParam();
    // The sender and subject carry \1 and $1 as well, so the last row checks that they are
    // inserted literally too. 5 March 2024 was a Tuesday, which gives the expected long date.
    EXPECT_EQ(ExpandFields(q(r.body), q(r.to), q("Me <me@home.example> \\1"), q("Re: $1 [x]"), book,
                           QDate(2024, 3, 5)),
              q(r.expected));
}

// Each instance is named after its row description, so a failing case can be found in the output.
INSTANTIATE_TEST_SUITE_P(Rows, ExpandFieldsRows, ::testing::ValuesIn(kExpandRows),
                         [](const auto& row) { return rowName(row.param.name); });

// --- WrapText / QuoteText ---------------------------------------------------

TEST(WrapText, CutsALongWordIntoWidthMinusOnePiecesWithoutLosingAny) {
    // Builds a 100-character word that cycles through a to z and has no space to break at.
    QString word;
    for (int i = 0; i < 100; ++i) {
        word += QChar(u'a' + i % 26);
    }
    // At width 20 the expected pieces are 19 characters each. Five pieces take 95 characters and
    // leave 5 for a sixth line, and joining the lines must give back the word unchanged.
    const QStringList lines = WrapText(word, 20).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].size(), 19) << i;
    }
    EXPECT_EQ(lines.join(QString()), word);
}

TEST(WrapText, KeepsTheLastLineAndWrapsItOnlyWhenLongerThanTheWidth) {
    // Text that already fits comes back unchanged, line ends included.
    EXPECT_EQ(WrapText(q("one\r\ntwo"), 10), q("one\r\ntwo"));
    // The last piece may fill the whole width; a longer one is cut at a space.
    EXPECT_EQ(WrapText(q("one\r\nalpha beta gamma"), 10), q("one\r\nalpha\r\nbeta gamma"));
    // A line break at the width's position does not end the line in time.
    EXPECT_EQ(WrapText(q("abc def\r\nx"), 8), q("abc\r\ndef\r\nx"));
    // Empty input gives empty output, not a lone line end.
    EXPECT_EQ(WrapText(QString(), 10), QString());
}

// The two 33-character runs and the space between them make 67 characters, which stay on one line.
// Adding the next space and the ten c's would make 78, so the c's start a new quoted line. The two
// leading line ends are not quoted, but the blank line inside the text becomes "> ".
TEST(QuoteText, HoldsAtMost67CharactersAtColumn72) {
    const QString a(33, u'a');
    const QString b(33, u'b');
    const QString c(10, u'c');
    const QString text = q("\r\n\r\n") + a + u' ' + b + u' ' + c + q("\r\n\r\nend");
    EXPECT_EQ(QuoteText(text, true, q(">"), true, 72),
              q("\r\n\r\n> ") + a + u' ' + b + q("\r\n> ") + c + q("\r\n> \r\n> end\r\n"));
}

// With the line-wrapping flag off, the passed width of 20 is not used. The 69-character word stays
// whole on the first line, and only " x" moves to the next line. The prefix is the given quote
// character followed by a space.
TEST(QuoteText, WrapsAt70WithoutLineWrappingAndUsesTheQuoteCharacter) {
    const QString word(69, u'w');
    EXPECT_EQ(QuoteText(word + q(" x"), true, q("|"), false, 20),
              q("| ") + word + q("\r\n| x\r\n"));
}

// Widths count characters, not UTF-16 units: an emoji is one character,
// and no line may end between the two halves of one.
TEST(QuoteText, CountsAndCutsWholeCharacters) {
    // This emoji is a single code point stored as a surrogate pair, which is two UTF-16 units.
    const QString emoji = QString::fromUtf8("😀");
    const QString forty = emoji.repeated(40);
    // The forty emoji are split into lines of 19, 19 and 2.
    const QString quoted = QuoteText(q("\r\n") + forty, true, q(">"), true, 24);
    const QStringList lines = quoted.split(q("\r\n"), Qt::SkipEmptyParts);
    // Width 20: pieces of 19 characters, 38 UTF-16 units each.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], q("> ") + emoji.repeated(19));
    EXPECT_EQ(lines[1], q("> ") + emoji.repeated(19));
    EXPECT_EQ(lines[2], q("> ") + emoji.repeated(2));
    for (const QString& line : lines) {
        // A high surrogate at the end of a line, or a low surrogate right after the "> " prefix,
        // would mean a surrogate pair had been split.
        EXPECT_FALSE(line.back().isHighSurrogate());
        EXPECT_FALSE(line.at(2).isLowSurrogate());
    }
    // Unquoted, the same text wraps to the same characters.
    EXPECT_EQ(QString(QuoteText(forty, false, q(">"), true, 24)), forty);
    EXPECT_EQ(WrapText(forty, 20).remove(q("\r\n")), forty);
    // A space and a line end are found by character position too.
    const QString mixed = emoji.repeated(8) + q(" ") + emoji.repeated(8) + q("\r\nx");
    EXPECT_EQ(WrapText(mixed, 10), emoji.repeated(8) + q("\r\n") + emoji.repeated(8) + q("\r\nx"));
}

TEST(QuoteText, LeavesTheTextAloneWhenQuotingIsOff) {
    const QString text = q("\r\n") + QString(200, u'z') + q("\r\nlast");
    // The 200-character line is unchanged even with line wrapping on: wrapping happens only while
    // quoting.
    EXPECT_EQ(QuoteText(text, false, q(">"), true, 72), text);
}

// --- Messages ---------------------------------------------------------------

MailMessage message(const QByteArray& headers, const QByteArray& body) {
    // Adds MIME-Version after the given headers. The body argument starts with its own
    // Content-Type header and blank line, which end the header section.
    return MailMessage::fromSource(headers + "MIME-Version: 1.0\r\n" + body);
}

// Formats a local time as an RFC 2822 date, so the test hard-codes neither a time zone offset nor
// a weekday; 14:07 then appears as 02:07 PM.
QByteArray rfcDate(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute))
        .toString(Qt::RFC2822Date)
        .toLatin1();
}

TEST(MessageHeaderBlock, ListsSenderRecipientsDateAndSubject) {
    // The display names contain commas, so they are quoted in the source; the expected block shows
    // them without the quotes.
    const MailMessage m = message("From: \"Doe, Jane\" <jane@example.org>\r\n"
                                  "To: a@example.org, \"Smith, Bob\" <bob@example.org>\r\n"
                                  "Subject: Status\r\nDate: " +
                                      rfcDate(2024, 3, 5, 14, 7) + "\r\n",
                                  "Content-Type: text/plain\r\n\r\nbody\r\n");
    EXPECT_EQ(MessageHeaderBlock(m, SharedTexts()),
              q("\r\n----- Original Message -----\r\n"
                "From: Doe, Jane <jane@example.org>\r\n"
                "To: a@example.org, Smith, Bob <bob@example.org>\r\n"
                "Sent: Tuesday, March 5, 2024 02:07 PM\r\n"
                "Subject: Status\r\n"));

    const MailMessage undated =
        message("From: a@example.org\r\nSubject: S\r\n", "Content-Type: text/plain\r\n\r\nx\r\n");
    // Without a Date header, the Sent line is still written, with nothing after it.
    EXPECT_TRUE(MessageHeaderBlock(undated, SharedTexts()).contains(q("\r\nSent: \r\n")));
}

struct CopiesRow {
    const char* name;
    const char* own;
    const char* expected;
};

void PrintTo(const CopiesRow& row, std::ostream* out) {
    *out << row.name;
}

const CopiesRow kCopiesRows[] = {
    {"own address skipped case-sensitively", "me@home.example",
     "\"Lee, Ann\" <ann@example.org>, ME@home.example, bob@example.org"},
    {"no own address skips nobody", "",
     "Me Myself <me@home.example>, \"Lee, Ann\" <ann@example.org>, ME@home.example, "
     "bob@example.org"},
};

class ReplyAllCopiesRows : public ::testing::TestWithParam<CopiesRow> {};

TEST_P(ReplyAllCopiesRows, ListsToThenCC) {
    const MailMessage m =
        message("From: boss@example.org\r\n"
                "To: Me Myself <me@home.example>, \"Lee, Ann\" <ann@example.org>\r\n"
                "Cc: ME@home.example, bob@example.org\r\n",
                "Content-Type: text/plain\r\n\r\nx\r\n");
    EXPECT_EQ(ReplyAllCopies(m, q(GetParam().own)), q(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplyAllCopiesRows, ::testing::ValuesIn(kCopiesRows),
                         [](const auto& row) { return rowName(row.param.name); });

// --- MessageText ------------------------------------------------------------

const QByteArray kPlainPart = "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                              "Plain &amp; <b>simple</b>\r\n\r\n\r\n\r\nBye\r\n";
const QByteArray kHtmlPart = "Content-Type: text/html; charset=utf-8\r\n\r\n"
                             "<html><body><p>Rich<br>text</p>\r\n</body></html>\r\n";
// In the expected plain text, the entity is decoded, the tags are removed, and the run of blank
// lines shrinks to one.
const char* const kPlainText = "\r\nPlain & simple\r\n\r\nBye\r\n";
// Converting the HTML turns <br> into a line break and ends the paragraph with a blank line.
const char* const kHtmlText = "\r\nRich\r\ntext\r\n\r\n";
// The written file must hold the HTML part's content byte for byte.
const char* const kHtmlFile = "<html><body><p>Rich<br>text</p>\r\n</body></html>\r\n";

// Parts may themselves be multipart bodies, which is how the nested rows are built. Boundary "b1"
// gives "--b1" lines and a closing "--b1--".
QByteArray multipart(const char* type, const char* boundary, const QList<QByteArray>& parts) {
    QByteArray s =
        QByteArray("Content-Type: multipart/") + type + "; boundary=\"" + boundary + "\"\r\n\r\n";
    // The line end before a boundary belongs to the boundary: each part
    // keeps its own last line end.
    for (const QByteArray& part : parts) {
        s += QByteArray("--") + boundary + "\r\n" + part + "\r\n";
    }
    return s + "--" + boundary + "--\r\n";
}

struct TextRow {
    const char* name;
    QByteArray body;
    const char* text;
    const char* htmlFile; // contents of the written file; nullptr when none
};

void PrintTo(const TextRow& row, std::ostream* out) {
    *out << row.name;
}

const QByteArray kAttachmentPart = "Content-Type: application/octet-stream\r\n"
                                   "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                                   "xyz\r\n";

// HTML inside related, inside alternative, inside mixed, is two levels down and is not written
// out. With two plain parts, only the second one's text remains. A body with no text part gives a
// single line end.
const TextRow kTextRows[] = {
    {"plain only", kPlainPart, kPlainText, nullptr},
    {"html only", kHtmlPart, kHtmlText, kHtmlFile},
    {"alternative takes the plain part although html comes later",
     multipart("alternative", "b1", {kPlainPart, kHtmlPart}), kPlainText, kHtmlFile},
    {"alternative inside mixed with an attachment",
     multipart("mixed", "b0",
               {multipart("alternative", "b1", {kHtmlPart, kPlainPart}), kAttachmentPart}),
     kPlainText, kHtmlFile},
    {"html nested two levels down is not examined",
     multipart(
         "mixed", "b0",
         {multipart("alternative", "b1", {kPlainPart, multipart("related", "b2", {kHtmlPart})})}),
     kPlainText, nullptr},
    {"last plain part wins",
     multipart("mixed", "b0",
               {"Content-Type: text/plain\r\n\r\nfirst\r\n",
                "Content-Type: text/plain\r\n\r\nsecond\r\n"}),
     "\r\nsecond\r\n", nullptr},
    {"no text part", kAttachmentPart, "\r\n", nullptr},
};

class MessageTextRows : public ::testing::TestWithParam<TextRow> {};

TEST_P(MessageTextRows, ConvertsTheBodyAndWritesTheHtmlPart) {
    const TextRow& r = GetParam();
    TempFolder temp;
    // The target folder is a path two levels below the temporary folder.
    const QString folder = temp.file(QStringLiteral("program/temp"));
    const MessageTextResult result =
        MessageText(message("From: a@example.org\r\nSubject: S\r\n", r.body), folder);
    EXPECT_EQ(result.text, q(r.text));
    // The HTML part is expected under the fixed name HTMLBody.html in the given folder.
    const QString htmlPath = QDir(folder).filePath(QStringLiteral("HTMLBody.html"));
    if (r.htmlFile) {
        EXPECT_EQ(result.htmlFile, htmlPath);
        EXPECT_EQ(readAll(htmlPath), QByteArray(r.htmlFile));
    } else {
        EXPECT_EQ(result.htmlFile, QString());
        // With no HTML part, no file may be written at all, not even an empty one.
        EXPECT_FALSE(QFileInfo::exists(htmlPath));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MessageTextRows, ::testing::ValuesIn(kTextRows),
                         [](const auto& row) { return rowName(row.param.name); });

// --- AttachmentFileName -----------------------------------------------------

struct NameRow {
    const char* name;
    const char* fileName;
    const char* contentId;
    const char* expected;
};

void PrintTo(const NameRow& row, std::ostream* out) {
    *out << row.name;
}

// Forbidden characters, path separators and control characters each become an underscore. A name
// made only of dots or blanks becomes "_". Trailing dots and spaces are cut. An empty name falls
// back to the letters and digits of the content id, and then to noname.dat.
const NameRow kNameRows[] = {
    {"file name kept", "Report 2024.pdf", "id@x", "Report 2024.pdf"},
    {"letters and digits of the content id", "", "part1.06@example-host.org",
     "part106examplehostorg"},
    {"no name at all", "", "", "noname.dat"},
    {"content id without letters or digits", "", "<@.>", "noname.dat"},
    {"forbidden characters", "a:b*c?d\"e<f>g|h.txt", "", "a_b_c_d_e_f_g_h.txt"},
    {"parent path", "../../etc/passwd", "", ".._.._etc_passwd"},
    {"slash", "a/b", "", "a_b"},
    {"backslash", "..\\..\\boot.ini", "", ".._.._boot.ini"},
    {"control characters", "tab\there\x01", "", "tab_here_"},
    {"dot dot", "..", "", "_"},
    {"dot", ".", "", "_"},
    {"trailing dots and spaces", "name. . ", "", "name"},
    {"only blanks", "   ", "id", "_"},
};

class AttachmentFileNameRows : public ::testing::TestWithParam<NameRow> {};

// Writing the file and listing the folder shows that the name stays inside the temporary folder.
// Listing with Hidden also counts names that start with a dot, such as ".._.._etc_passwd".
TEST_P(AttachmentFileNameRows, NamesAFileInsideTheTempFolder) {
    const NameRow& r = GetParam();
    const QString name = AttachmentFileName(q(r.fileName), q(r.contentId));
    EXPECT_EQ(name, q(r.expected));

    TempFolder temp;
    const QString path = QDir(temp.path()).filePath(name);
    writeAll(path, "data");
    EXPECT_EQ(QFileInfo(path).absoluteDir(), QDir(temp.path()));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

INSTANTIATE_TEST_SUITE_P(Rows, AttachmentFileNameRows, ::testing::ValuesIn(kNameRows),
                         [](const auto& row) { return rowName(row.param.name); });

TEST(AttachmentFileName, KeepsLongNamesTo255BytesWithTheirExtension) {
    // 300 a's plus ".txt" is 304 bytes; keeping the extension leaves room for 251 a's, which makes
    // 255 bytes.
    const QString ascii = AttachmentFileName(QString(300, u'a') + q(".txt"), QString());
    EXPECT_EQ(ascii, QString(251, u'a') + q(".txt"));

    // Each é takes two UTF-8 bytes, so 200 of them make 400 bytes. The result must fit in 255
    // bytes and still end in ".pdf".
    const QString wide = AttachmentFileName(QString(200, u'\u00e9') + q(" .. .pdf"), QString());
    EXPECT_LE(wide.toUtf8().size(), 255);
    EXPECT_TRUE(wide.endsWith(q(".pdf")));

    // 254 b's plus " x" is 256 bytes. The expected result is the 254 b's alone, with no trailing
    // blank left.
    const QString cutOnBlank = AttachmentFileName(QString(254, u'b') + q(" x"), QString());
    EXPECT_EQ(cutOnBlank, QString(254, u'b'));
}

} // namespace
