// Outgoing header fields: addresses read by the mail library on their way
// into the fields and the envelope, encoded words that keep to their
// length, and attachment names cleaned; every message built is also read
// by the strict independent parser.

#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"

#include "support/StrictMessageCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace qm;
using qm::test::TempFolder;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray headerBlock(const QByteArray& source) {
    return source.left(source.indexOf("\r\n\r\n") + 2);
}

} // namespace

// Names and addresses are read by the mail library: quotes and comments
// count, and nothing that is not an address reaches the envelope.
TEST(BuildMessage, AddressesAreReadWithTheirQuotesAndComments) {
    const struct {
        const char* entry;
        QStringList header; // as read back
        QStringList envelope;
    } rows[] = {
        {"\"Foo <bar>\" <real@example.com>",
         {"\"Foo <bar>\" <real@example.com>"},
         {"real@example.com"}},
        {"\"A, B\" <a@example.com>", {"\"A, B\" <a@example.com>"}, {"a@example.com"}},
        {"a@example.com (Ann)", {"Ann <a@example.com>"}, {"a@example.com"}},
        {"Ann (Sales) <s@example.com>", {"Ann <s@example.com>"}, {"s@example.com"}},
        {"Team: t1@example.com, Tee <t2@example.com>;",
         {"t1@example.com", "Tee <t2@example.com>"},
         {"t1@example.com", "t2@example.com"}},
        {"ACME <Support> <help@acme.example>",
         {"\"ACME <Support>\" <help@acme.example>"},
         {"help@acme.example"}},
        {"Jörg <jörg@exämple.de>", {u("Jörg <jörg@exämple.de>")}, {u("jörg@exämple.de")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        MessageBuilder b;
        b.setFrom("ann@example.org");
        b.setToList({u(row.entry)});
        EXPECT_EQ(b.message().ToList(), row.header);
        EXPECT_EQ(b.envelopeRecipients(), row.envelope);
    }
    const struct {
        const char* from;
        const char* sender;
    } senders[] = {
        {"\"ACME <Support>\" <help@acme.example>", "help@acme.example"},
        {"Smith, John <js@example.org>", "js@example.org"},
        {"js@example.org (John)", "js@example.org"},
    };
    for (const auto& row : senders) {
        MessageBuilder b;
        b.setFrom(u(row.from));
        EXPECT_EQ(b.envelopeSender(), u(row.sender)) << row.from;
    }
    const QStringList invalid = {"bar",   "a@",   "@x",     "a b@x",   "a@x y",       "a..b@x",
                                 "<a@x>", "a@-x", "a@x..y", "a\r\n@x", "\"unclosed@x"};
    for (const QString& address : invalid) {
        EXPECT_FALSE(isValidAddress(address)) << address.toStdString();
    }
    for (const QString& address : {u("a@x"), u("\"a b\"@x"), u("a.b+c@sub.example.org"),
                                   u("a@[127.0.0.1]"), u("jörg@exämple.de")}) {
        EXPECT_TRUE(isValidAddress(address)) << address.toStdString();
    }
    EXPECT_TRUE(needsSmtpUtf8(u("jörg@example.de")));
    EXPECT_FALSE(needsSmtpUtf8(u("joerg@exämple.de")));
    EXPECT_EQ(envelopeAddress(u("joerg@exämple.de")), u("joerg@xn--exmple-cua.de"));
}

// An answer naming one of the user's Message-IDs passes the junk gate, so
// they must be unguessable: 128 random bits each.
TEST(BuildMessage, MessageIdsCarryARandomPartOf128Bits) {
    const QRegularExpression shape(QStringLiteral("^<([0-9a-f]{32})\\.[0-9a-z]+@example\\.org>$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = MessageBuilder::newMessageId(QStringLiteral("Ann <ann@example.org>"));
        const QRegularExpressionMatch m = shape.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        EXPECT_FALSE(seen.contains(m.captured(1)));
        seen.insert(m.captured(1));
    }
}

// A local part that must be quoted keeps every character as UTF-8: none is
// cut to the byte that could end the header line (U+010A to LF, U+0D0A to
// CR LF), and control characters never reach the field.
TEST(BuildMessage, QuotedLocalPartsCarryUtf8AndNoControlCharacters) {
    const struct {
        QString entry;
        QString readBack;
    } rows[] = {
        {u("\u010a..x@example.com"), u("\"\u010a..x\"@example.com")},
        {u("\u0d0aBcc..\u00e9@example.com"), u("\"\u0d0aBcc..\u00e9\"@example.com")},
        {u("a..\u0085b\u2028@example.com"), u("\"a..b\"@example.com")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry.toStdString());
        MessageBuilder b;
        b.setFrom("ann@example.org");
        b.setToList({row.entry});
        const QByteArray head = headerBlock(b.source());
        for (const QByteArray& line : head.split('\n')) {
            EXPECT_FALSE(line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'))
                << line.constData();
            EXPECT_FALSE(line.startsWith("Bcc") || line.startsWith("..")) << line.constData();
        }
        const MailMessage back = MailMessage::fromSource(b.source());
        EXPECT_EQ(back.ToList(), QStringList{row.readBack});
    }
}

// RFC 2047 section 2: no encoded word is longer than 75 characters, and a
// line that holds one is no longer than 76, whatever the text; every field
// reads back as it went in.
TEST(BuildMessage, EncodedWordsKeepToTheirLength) {
    const QString word300(300, u'a');
    const QStringList subjects = {
        word300,
        QStringLiteral("A long ASCII subject that goes on and on, well past the seventy-six "
                       "characters a line should hold, and then some more"),
        u("é").repeated(100),
        u("日本語のテキスト").repeated(15),
        u("😀").repeated(40),
        u("word é  double  blanks  é  end"),
        u("Grüße ") + word300 + u(" Ünïcödé =?utf-8?q?not_a_word?= tail"),
        u("tab\tand control \x01 characters"),
    };
    QList<qm::test::CheckedMessage> built;
    for (const QString& subject : subjects) {
        SCOPED_TRACE(subject.left(40).toStdString());
        MessageBuilder b;
        b.setFrom(u("Zoë ") + u("Ünal").repeated(30) + u(" <zoe@example.org>"));
        b.setToList({u("\"") + u("Smith, ").repeated(20) + u("\" <s@example.org>"),
                     u("日本 <n@example.org>")});
        b.setSubject(subject);
        const QByteArray source = b.source();
        built << qm::test::CheckedMessage{source};
        static const QRegularExpression encodedWord(
            QStringLiteral(R"(=\?[^?\s]+\?[QqBb]\?[^?\s]*\?=)"));
        for (const QByteArray& line : headerBlock(source).split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            bool hasWord = false;
            for (const QRegularExpressionMatch& m : encodedWord.globalMatch(text)) {
                hasWord = true;
                EXPECT_LE(m.capturedLength(), 75) << m.captured().toStdString();
            }
            if (hasWord) {
                EXPECT_LE(text.size(), 76) << text.toStdString();
            }
        }
        const MailMessage m = MailMessage::fromSource(source);
        EXPECT_EQ(m.Subject(), subject);
        EXPECT_EQ(m.From(), u("Zoë ") + u("Ünal").repeated(30) + u(" <zoe@example.org>"));
        EXPECT_EQ(m.ToList().value(1), u("日本 <n@example.org>"));
    }
    const QStringList faults = qm::test::strictMessageFaults(built);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// A local file name can hold line breaks and control characters; in the
// message it is cleaned as the name of a received part is.
TEST(BuildMessage, AttachmentNamesAreCleanedOfControlCharacters) {
    TempFolder folder;
    const QString hostile = QStringLiteral("re\r\nContent-Type: text-html\x01\x7f.txt");
    const QString path = folder.file(hostile);
    qm::test::writeAll(path, "data");
    MessageBuilder b;
    b.setFrom("a@example.org");
    b.setToList({"b@example.org"});
    ASSERT_TRUE(b.setBodies("x", {}, {path, path}, {}, nullptr, {QString(), u("Naïve\nname.txt")}));
    const MailMessage m = b.message();
    ASSERT_EQ(m.attachments().size(), 2);
    EXPECT_EQ(m.attachments()[0].fileName(), QStringLiteral("re__Content-Type: text-html__.txt"));
    EXPECT_EQ(m.attachments()[1].fileName(), u("Naïve_name.txt"));
    EXPECT_EQ(m.attachments()[0].data(), QByteArray("data"));
    const QStringList faults = qm::test::strictMessageFaults(b.source());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
