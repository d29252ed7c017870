#include "ComposeText.h"

#include "core/Folders.h"
#include "core/HtmlToText.h"
#include "core/SharedRegex.h"
#include "lang/SharedTexts.h"
#include "lang/TextNumbers.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "store/AddressBook.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace qm {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QRegularExpression pattern(const char* text) {
    return QRegularExpression(QString::fromLatin1(text), SharedRegex::kOptions);
}

// Every match of `re` replaced by `value` taken literally: an address-book
// entry or a subject holding "\1" or "$1" must come out as typed.
QString replaceLiteral(const QString& subject, const QRegularExpression& re, const QString& value) {
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(subject);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(subject).sliced(from, m.capturedStart() - from);
        out += value;
        from = m.capturedEnd();
    }
    if (from == 0) {
        return subject;
    }
    out += QStringView(subject).sliced(from);
    return out;
}

// The first e-mail address in `text`, empty when there is none. Under the
// ungreedy options the domain part of the usual address pattern stops at
// the first label that is followed by two letters ("bob@mail.example.com"
// would give "bob@mail.exam"), so the match goes on over the rest of the
// domain's labels: a "." counts only when a label character follows it,
// which leaves a full stop ending a sentence outside.
QString firstAddress(const QString& text) {
    static const QRegularExpression address =
        pattern(R"([A-Z0-9._%-]+@[A-Z0-9.-]+\.[A-Z]{2,63}?(?:\.?[A-Z0-9-])*?)");
    return address.match(text).captured();
}

} // namespace

QString ExpandFields(const QString& body, const QString& toField, const QString& fromField,
                     const QString& subject, const TtwAddrList& contacts, const QDate& today) {
    static const QRegularExpression emailAddr = pattern(R"(\[!EMAILADDR!\])");
    static const QRegularExpression firstName = pattern(R"(\[!FIRSTNAME!\])");
    static const QRegularExpression lastName = pattern(R"(\[!LASTNAME!\])");
    static const QRegularExpression displayName = pattern(R"(\[!DISPLAYNAME!\])");
    static const QRegularExpression custom1 = pattern(R"(\[!CUSTOM1!\])");
    static const QRegularExpression custom2 = pattern(R"(\[!CUSTOM2!\])");
    static const QRegularExpression custom3 = pattern(R"(\[!CUSTOM3!\])");
    static const QRegularExpression custom4 = pattern(R"(\[!CUSTOM4!\])");
    static const QRegularExpression fromAddr = pattern(R"(\[!FROMADDR!\])");
    static const QRegularExpression subjectField = pattern(R"(\[!SUBJECT!\])");
    static const QRegularExpression date = pattern(R"(\[!DATE!\])");
    static const QRegularExpression anyPlaceholder = pattern(R"(\[![A-Z0-9]+!\])");

    QString s = body;
    const QString recipient = firstAddress(toField);
    if (!recipient.isEmpty()) {
        s = replaceLiteral(s, emailAddr, recipient);
        // Every matching contact is applied in book order, but the first
        // one leaves no contact placeholder behind, so it is the one seen.
        for (const TAddress& contact : contacts.Addresses) {
            if (contact.E6 != recipient) {
                continue;
            }
            s = replaceLiteral(s, firstName, contact.E2);
            s = replaceLiteral(s, lastName, contact.E3);
            s = replaceLiteral(s, displayName, contact.E4);
            s = replaceLiteral(s, custom1, contact.E28);
            s = replaceLiteral(s, custom2, contact.E29);
            s = replaceLiteral(s, custom3, contact.E30);
            s = replaceLiteral(s, custom4, contact.E31);
        }
    }
    s = replaceLiteral(s, fromAddr, fromField);
    s = replaceLiteral(s, subjectField, subject);
    s = replaceLiteral(s, date, formatDateTime(QStringLiteral("dddddd"), toDateValue(today)));
    return s.remove(anyPlaceholder);
}

namespace {

// Widths count characters: a character outside the Basic Multilingual
// Plane (an emoji) is two UTF-16 units but one character, and a line is
// never cut between the two halves of it.
QStringList wrappedLines(const QString& text, int width) {
    const qsizetype w = qMax(width, 2);
    // Where each character starts, and one entry past the end.
    std::vector<qsizetype> starts;
    starts.reserve(static_cast<size_t>(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        starts.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
    }
    const auto count = static_cast<qsizetype>(starts.size());
    starts.push_back(text.size());
    const auto at = [&](qsizetype character) { return starts[static_cast<size_t>(character)]; };
    // The character that starts at UTF-16 offset `offset`.
    const auto characterAt = [&](qsizetype offset) {
        return static_cast<qsizetype>(std::lower_bound(starts.begin(), starts.end(), offset) -
                                      starts.begin());
    };
    const auto piece = [&](qsizetype from, qsizetype to) {
        return text.mid(at(from), at(to) - at(from));
    };

    QStringList lines;
    qsizetype rest = 0; // the first character not yet output
    while (rest < count) {
        const qsizetype windowEnd = std::min(rest + w, count);
        const QStringView window = QStringView(text).sliced(at(rest), at(windowEnd) - at(rest));
        // Only a line end within the first `w` characters can end a line.
        const qsizetype lineEnd = window.indexOf(kCrLf);
        const qsizetype endCharacter = lineEnd < 0 ? -1 : characterAt(at(rest) + lineEnd);
        if (lineEnd >= 0 && endCharacter - rest + 1 < w) {
            lines << piece(rest, endCharacter);
            rest = endCharacter + 2;
        } else if (count - rest <= w) {
            lines << piece(rest, count);
            break;
        } else {
            const qsizetype space = window.lastIndexOf(QLatin1Char(' '));
            if (space >= 0) {
                const qsizetype spaceCharacter = characterAt(at(rest) + space);
                lines << piece(rest, spaceCharacter);
                rest = spaceCharacter + 1;
            } else {
                lines << piece(rest, rest + w - 1);
                rest += w - 1;
            }
        }
    }
    return lines;
}

} // namespace

QString WrapText(const QString& text, int width) {
    return wrappedLines(text, width).join(kCrLf);
}

QString QuoteText(const QString& text, bool doQuote, const QString& quoteChar, bool wrapLines,
                  int wrapCol) {
    if (!doQuote) {
        return text;
    }
    const int width = wrapLines ? wrapCol - 4 : 70;
    const QString prefix = quoteChar + QLatin1Char(' ');
    QString out;
    bool quoting = false;
    for (const QString& line : wrappedLines(text, width)) {
        quoting = quoting || !line.isEmpty();
        if (quoting) {
            out += prefix;
        }
        out += line + kCrLf;
    }
    return out;
}

QString MessageHeaderBlock(const MailMessage& m, const SharedTexts& texts) {
    const QDateTime sent = m.Date();
    const QString sentText = sent.isValid()
                                 ? formatDateTime(QStringLiteral("dddd, mmmm d, yyyy hh:mm AM/PM"),
                                                  toDateTimeValue(sent.toLocalTime()))
                                 : QString();
    const QString sep = QStringLiteral(": ");
    QString block = kCrLf;
    block += texts.cap(text::capOriginalMessage) + kCrLf;
    block += texts.cap(text::capFrom) + sep + CleanAddressText(m.From()) + kCrLf;
    block += texts.cap(text::capTo) + sep + CleanAddressText(commaText(m.ToList())) + kCrLf;
    block += texts.cap(text::capSent) + sep + sentText + kCrLf;
    block += texts.cap(text::capSubject) + sep + m.Subject() + kCrLf;
    return block;
}

QString ReplyAllCopies(const MailMessage& m, const QString& ownAddress) {
    QStringList kept;
    for (const QString& entry : m.ToList() + m.CCList()) {
        if (ownAddress.isEmpty() || !entry.contains(ownAddress, Qt::CaseSensitive)) {
            kept << entry;
        }
    }
    // The quotes a name needs stay: without them "Lee, Ann" <a@x> would be
    // read as two recipients when the reply is saved.
    return kept.join(QStringLiteral(", "));
}

QString messagePartsFolder(const QString& tempFolder) {
    makePrivateFolder(tempFolder);
    QTemporaryDir folder(
        QDir(tempFolder).filePath(QLatin1String(kMessagePartsPrefix) + QStringLiteral("XXXXXX")));
    if (!folder.isValid()) {
        throw Error(QStringLiteral("Cannot create folder \"%1\". %2")
                        .arg(QDir::toNativeSeparators(tempFolder), folder.errorString()));
    }
    // Its files stay until the temp folder is emptied at the next start:
    // the window may still send them.
    folder.setAutoRemove(false);
    return folder.path() + QLatin1Char('/');
}

MessageTextResult MessageText(const MailMessage& m, const QString& tempFolder) {
    MessageTextResult result;
    QString last;
    bool converted = false;
    const auto take = [&](const MailPart& part) {
        if (part.kind != MailPart::Kind::Text) {
            return;
        }
        // Part texts end their lines with "\n"; the conversion and the
        // HTML file work with CR LF.
        last = QString(part.text).replace(QLatin1Char('\n'), kCrLf);
        if (part.contentType.toLower() != QLatin1String("text/html")) {
            result.text = HtmlToText(last);
            converted = true;
        } else {
            makePrivateFolder(tempFolder);
            const QString path = QDir(tempFolder).filePath(QLatin1String(kHtmlBodyFile));
            writeFileAtomically(path, last.toUtf8());
            result.htmlFile = path;
        }
    };
    for (const MailPart& part : m.topLevelParts()) {
        if (part.kind == MailPart::Kind::Multipart) {
            for (const MailPart& sub : part.subParts) {
                take(sub);
            }
        } else {
            take(part);
        }
    }
    if (!converted) {
        result.text = HtmlToText(last);
    }
    return result;
}

QString AttachmentFileName(const QString& fileName, const QString& contentId) {
    QString name = fileName;
    if (name.isEmpty()) {
        for (const QChar c : contentId) {
            if (c.unicode() < 0x80 && c.isLetterOrNumber()) {
                name += c;
            }
        }
    }
    if (name.isEmpty()) {
        name = QStringLiteral("noname.dat");
    }
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) {
            c = QLatin1Char('_');
        }
    }
    const auto dropTrailing = [](QString& s) {
        while (s.endsWith(QLatin1Char(' ')) || s.endsWith(QLatin1Char('.'))) {
            s.chop(1);
        }
    };
    dropTrailing(name);
    // Kept to 255 bytes (the extension stays); the cut may end on a space
    // or a full stop again.
    name = MailAttachment::safeFileName(name);
    dropTrailing(name);
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QString NumberedFileName(const QString& name, int n) {
    const QString number = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype at = dot > 0 ? dot : name.size();
    QString base = name.left(at);
    const QString extension = name.mid(at);
    // Room for the number: the base gives way, never the extension.
    while (!base.isEmpty() && (base + number + extension).toUtf8().size() > 255) {
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return base + number + extension;
}

} // namespace qm
