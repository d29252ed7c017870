/*
 * Colours one line of plain-text mail at a time for a QSyntaxHighlighter. highlightBlock hands the
 * line to highlightMail along with this highlighter's own format and setFormat calls, so another
 * highlighter can run the same passes through its own callbacks. highlightMail runs three passes
 * in order: the whole line in its quote-depth colour, then bold over each listed header name, then
 * the addresses that addressesIn finds. Each later pass starts from the format already at its
 * start position, so bold and address styling keep the quote colour beneath them. The address
 * pattern and the keyword set are each built once, as function-local statics.
 */
#include "PreviewHighlighter.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>

namespace qm {

namespace {

// The characters that end a word for keyword matching.
bool isWordSeparator(QChar c) {
    // A word begins at the line's start or after one of these characters. The colon is among them,
    // so in "X:Subject:" the scan from the second colon stops after the first one and finds
    // "Subject:".
    return QStringView(u"\t\n\r $%&,./:;<=>").contains(c);
}

// One pattern for all address kinds, in the order they are tried at the
// same position. Groups: 1 web, 2 mail, 3 news, 4 file, 5 other.
const QRegularExpression& addressPattern() {
    static const QRegularExpression re(
        QStringLiteral(
            R"((\b(?:https?|ftp)://[^\s<>"]+|\bwww\.[A-Za-z0-9-][^\s<>"]*))"
            R"(|(\bmailto:[^\s<>"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+))"
            R"(|(\b(?:news|nntp|snews):[^\s<>"]+))"
            R"(|(\bfile:[^\s<>"]+))"
            R"(|(\b[A-Za-z][A-Za-z0-9+.-]*://[^\s<>"]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Drops what closes the sentence rather than the address: "see
// http://example.org/." or "(www.example.org)".
int trimmedLength(QStringView address) {
    int n = int(address.size());
    while (n > 1) {
        const QChar last = address.at(n - 1);
        if (QStringView(u".,;:!?'").contains(last)) {
            --n;
            continue;
        }
        const auto unbalanced = [&](QChar open, QChar close) {
            const QStringView head = address.first(n);
            // Counts are taken over the first n characters only, so the balance is checked again
            // after every trim.
            return last == close && head.count(open) < head.count(close);
        };
        if (unbalanced(u'(', u')') || unbalanced(u'[', u']') || unbalanced(u'{', u'}')) {
            --n;
            continue;
        }
        break;
    }
    return n;
}

QUrl urlFor(PreviewHighlighter::AddressKind kind, const QString& text) {
    using K = PreviewHighlighter::AddressKind;
    if (kind == K::Web && text.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        return QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    }
    if (kind == K::Mail && !text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        return QUrl(QStringLiteral("mailto:") + text, QUrl::TolerantMode);
    }
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

PreviewHighlighter::PreviewHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

const QStringList& PreviewHighlighter::keywords() {
    static const QStringList words = {
        // Header names of a message shown as text.
        QStringLiteral("From:"),
        QStringLiteral("To:"),
        QStringLiteral("Sent:"),
        QStringLiteral("Date:"),
        QStringLiteral("Subject:"),
        QStringLiteral("Reply-To:"),
        QStringLiteral("X-Priority:"),
        QStringLiteral("Message-ID:"),
        QStringLiteral("MIME-Version:"),
        QStringLiteral("Content-Type:"),
        QStringLiteral("Content-Transfer-Encoding:"),
        // Further header names of sources and forwarded headers.
        QStringLiteral("Received:"),
        QStringLiteral("Return-Path:"),
        QStringLiteral("X-MSMail-Priority:"),
        QStringLiteral("X-Sieve:"),
        QStringLiteral("X-Eiimailrouter:"),
        QStringLiteral("X-Mailer:"),
        QStringLiteral("Return-path:"),
        QStringLiteral("Envelope-to:"),
        QStringLiteral("Delivery-date:"),
        QStringLiteral("X-MimeOLE:"),
        QStringLiteral("X-Antivirus-Scanner:"),
        QStringLiteral("Cc:"),
        QStringLiteral("Bcc:"),
        QStringLiteral("X-Envelope-To:"),
        QStringLiteral("X-Orcpt:"),
        QStringLiteral("cc:"),
    };
    return words;
}

int PreviewHighlighter::quoteDepth(QStringView line) {
    int depth = 0;
    for (const QChar c : line) {
        // "> > text" gives 2, and ">>| x" gives 3. Spaces and tabs between marks are skipped, and
        // any other character ends the count.
        if (c == u'>' || c == u'|') {
            ++depth;
        } else if (c != u' ' && c != u'\t') {
            break;
        }
    }
    return depth;
}

QColor PreviewHighlighter::quoteColor(int depth) {
    if (depth <= 0) {
        return {};
    }
    static const QColor colors[] = {
        QColor(0x00, 0x80, 0x00), // green
        QColor(0x80, 0x00, 0x00), // maroon
        QColor(0x00, 0x00, 0xFF), // blue
        QColor(0x80, 0x00, 0x80), // purple
        QColor(0x00, 0x00, 0x80), // navy
    };
    // Depth 6 gives index (6 - 1) % 5 = 0, which is green again.
    return colors[(depth - 1) % 5];
}

QColor PreviewHighlighter::addressColor(AddressKind kind) {
    switch (kind) {
    case AddressKind::Web:
    case AddressKind::Mail:
        return QColor(0x00, 0x00, 0xFF); // blue
    case AddressKind::News:
        return QColor(0xFF, 0x00, 0x00); // red
    case AddressKind::File:
        return QColor(0xFF, 0x00, 0xFF); // fuchsia
    case AddressKind::Other:
        break;
    }
    // Other falls through to silver, and so does any value outside the enum.
    return QColor(0xC0, 0xC0, 0xC0); // silver
}

QList<PreviewHighlighter::Address> PreviewHighlighter::addressesIn(const QString& line) {
    QList<Address> found;
    // Every kind needs one of these; most lines have none.
    if (!line.contains(QLatin1Char(':')) && !line.contains(QLatin1Char('@')) &&
        !line.contains(QLatin1String("www."), Qt::CaseInsensitive)) {
        return found;
    }
    auto it = addressPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        for (int group = 1; group <= 5; ++group) {
            if (m.capturedStart(group) < 0) {
                continue;
            }
            Address a;
            // The capture groups follow the enum's order Web, Mail, News, File, Other, so group n
            // is kind n - 1.
            a.kind = AddressKind(group - 1);
            a.start = int(m.capturedStart(group));
            // The stored length may be shorter than the match. globalMatch resumes after the full
            // match, so trimmed characters are not searched again.
            a.length = trimmedLength(m.capturedView(group));
            a.url = urlFor(a.kind, line.mid(a.start, a.length));
            found.append(a);
            break;
        }
    }
    return found;
}

void PreviewHighlighter::highlightBlock(const QString& text) {
    highlightMail(
        text, [this](int at) { return format(at); },
        [this](int start, int length, const QTextCharFormat& f) { setFormat(start, length, f); });
}

void PreviewHighlighter::highlightMail(const QString& text, const FormatAt& formatAt,
                                       const SetFormat& setFormat) {
    // The quote colour goes on first, so the later passes read it back through formatAt and keep
    // it.
    const int depth = quoteDepth(text);
    if (depth > 0) {
        QTextCharFormat quoted;
        quoted.setForeground(quoteColor(depth));
        setFormat(0, int(text.size()), quoted);
    }

    // The lookup is exact, letter case included; both "Cc:" and "cc:" are listed for that reason.
    static const QSet<QString> words(keywords().cbegin(), keywords().cend());
    for (qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0;
         colon = text.indexOf(QLatin1Char(':'), colon + 1)) {
        qsizetype start = colon;
        while (start > 0 && !isWordSeparator(text.at(start - 1))) {
            --start;
        }
        // The length includes the colon. A length of 1 means a colon at the line start or right
        // after a separator, and that is skipped.
        const int length = int(colon - start + 1);
        if (length > 1 && words.contains(text.mid(start, length))) {
            QTextCharFormat f = formatAt(int(start));
            f.setFontWeight(QFont::Bold);
            setFormat(int(start), length, f);
        }
    }

    for (const Address& a : addressesIn(text)) {
        QTextCharFormat f = formatAt(a.start);
        f.setForeground(addressColor(a.kind));
        if (a.kind == AddressKind::Other) {
            f.setFontItalic(true);
            // Other addresses take the application palette's tool-tip background as it is when the
            // line is highlighted.
            f.setBackground(QGuiApplication::palette().color(QPalette::ToolTipBase));
        } else {
            f.setFontUnderline(true);
        }
        setFormat(a.start, a.length, f);
    }
}

} // namespace qm
