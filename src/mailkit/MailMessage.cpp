/*
 * Reads a message source into shared Data that MailMessage's accessors then only read.
 * MailMessageParser::read first finds the header block after any mbox "From " line and keeps its
 * lines raw; the header accessors work on those lines through rawHeader, not through GMime. The
 * rest goes to GMime, and walk turns its tree into MailPart values, appending text parts and
 * attachments to flat lists in document order while topParts keeps the tree. When GMime yields no
 * top part, parseAsText makes the body one text part. forFiling clears Data::contents before
 * reading, so nothing is decoded.
 */
#include "MailMessage.h"

#include "AddressList.h"
#include "GMimeSession.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

namespace qm {

// Filled once by MailMessageParser::read. A text part is stored twice, as a copy in texts and
// inside topParts; an attachment part holds only an index into attachments.
struct MailMessage::Data : QSharedData {
    QByteArray source;
    QList<QByteArray> headerLines;
    bool parsed = false;
    bool multipart = false;
    QString topCharset;
    QList<MailPart> topParts;
    QList<MailPart> texts;
    QList<MailAttachment> attachments;
    bool contents = true; // false: structure only, nothing decoded
};

namespace {

// Lines of `bytes` without their line ends ("\n" or "\r\n").
QList<QByteArray> splitLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    // Each line ends at '\n'; a final '\n' starts no further line, but an empty line in the middle
    // stays. Example: "a\r\n\nb" gives "a", "", "b".
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0) {
            end = bytes.size();
        }
        qsizetype stop = end;
        // Only one CR right before the LF is dropped; a CR elsewhere in the line stays.
        if (stop > start && bytes.at(stop - 1) == '\r') {
            --stop;
        }
        lines << bytes.mid(start, stop - start);
        start = next;
    }
    return lines;
}

// Where the message proper starts: after an mbox "From " line, if any.
qsizetype messageStart(const QByteArray& source) {
    if (!source.startsWith("From ")) {
        return 0;
    }
    // A "From " line with no line end makes the whole source that line, so the message proper is
    // empty.
    const qsizetype nl = source.indexOf('\n');
    return nl < 0 ? source.size() : nl + 1;
}

// The offset of the body: after the first empty line, or the end.
qsizetype bodyStart(const QByteArray& source, qsizetype from) {
    qsizetype pos = from;
    while (pos < source.size()) {
        qsizetype nl = source.indexOf('\n', pos);
        if (nl < 0) {
            return source.size();
        }
        const QByteArray line = source.mid(pos, nl - pos);
        // A line holding only "\r" also ends the header, as CR LF sources need; the returned
        // offset is past that line's '\n'.
        if (line.isEmpty() || line == "\r") {
            return nl + 1;
        }
        pos = nl + 1;
    }
    return source.size();
}

// The raw value of the first field called `name`, continuation lines
// joined (unfolded), trimmed.
QByteArray rawHeader(const QList<QByteArray>& lines, const QByteArray& name) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, with the colon first, or starting with blank space
        // (continuations) are not field starts, so a folded line holding a colon is never read as
        // a field of its own. The first matching field wins; later ones of the same name are
        // ignored.
        if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t') {
            continue;
        }
        if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        QByteArray value = line.mid(colon + 1);
        // Example: "Subject: a" followed by "\tb c" gives " a b c", trimmed to "a b c".
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QByteArray& next = lines.at(j);
            if (next.isEmpty() || (next.at(0) != ' ' && next.at(0) != '\t')) {
                break;
            }
            // Unfolding removes the line break; a tab that indented the
            // continuation reads as the space it stands for.
            value += next.at(0) == '\t' ? ' ' + next.mid(1) : next;
        }
        return value.trimmed();
    }
    return {};
}

// CR LF must be replaced before lone CRs: the other order would turn each CR LF into two line
// ends.
QString normalizeLineEnds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString lowerMimeType(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // A part with no content type counts as application/octet-stream; a type without a MIME string
    // gives an empty text.
    if (!type) {
        return QStringLiteral("application/octet-stream");
    }
    gmime::CString mime(g_mime_content_type_get_mime_type(type));
    return QString::fromUtf8(mime ? mime.get() : "").toLower();
}

// RFC 2045 5.2: a Content-Type field that is not "type/subtype" (seen:
// a bare "text") is read as text/plain. GMime makes those octet streams.
bool isMalformedContentType(GMimeObject* object) {
    const char* raw = g_mime_object_get_header(object, "Content-Type");
    if (!raw) {
        return false;
    }
    const QByteArray value(raw);
    // Only the text before the first ';' is checked, so "text; charset=utf-8" counts as malformed
    // while "text/plain" does not. A missing field is not malformed.
    const qsizetype semicolon = value.indexOf(';');
    return !(semicolon < 0 ? value : value.left(semicolon)).contains('/');
}

QByteArray contentTypeParameter(GMimeObject* object, const char* name) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // Empty when the object has no content type or no such parameter.
    const char* value = type ? g_mime_content_type_get_parameter(type, name) : nullptr;
    return QByteArray(value ? value : "").trimmed();
}

// GMime gives parameter values as UTF-8, except raw 8-bit values it could
// not place; those go through the fallback charsets.
QString fromGMimeText(const char* text) {
    return text ? gmime::toUnicode(QByteArray(text), "utf-8") : QString();
}

QString fileNameOf(GMimeObject* object) {
    // A leaf part asks GMime for its file name; any other object, such as an attached message,
    // takes the disposition's filename and then the type's name parameter.
    if (GMIME_IS_PART(object)) {
        return fromGMimeText(g_mime_part_get_filename(GMIME_PART(object)));
    }
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name) {
        name = g_mime_object_get_content_type_parameter(object, "name");
    }
    return fromGMimeText(name);
}

bool isAttachmentDisposition(GMimeObject* object) {
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    // An attachment disposition keeps a text/plain or text/html part out of the texts; the inline
    // test below marks embedded images, without regard to case.
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

bool isInlineDisposition(GMimeObject* object) {
    const char* disposition = g_mime_object_get_disposition(object);
    return disposition && g_ascii_strcasecmp(disposition, "inline") == 0;
}

} // namespace

// Turns GMime's tree into the message's parts. Only this class touches the
// GMime objects; the message keeps plain Qt values.
class MailMessageParser {
public:
    // Holds a reference to the Data being filled; the parser lives only for one read call.
    explicit MailMessageParser(MailMessage::Data& data) : d(data) {}

    // A leading mbox "From " line is skipped.
    static void read(MailMessage::Data& d, const QByteArray& source) {
        gmime::init(); // messages are read on worker threads too
        // The source is kept whole, From line included; start marks where GMime begins.
        d.source = source;
        const qsizetype start = messageStart(source);
        const qsizetype body = bodyStart(source, start);
        // The slice runs past the closing empty line: "A: 1\r\n\r\n" splits into "A: 1" and "",
        // and the empty entry is removed next.
        d.headerLines = splitLines(source.mid(start, body - start));
        if (!d.headerLines.isEmpty() && d.headerLines.last().isEmpty()) {
            d.headerLines.removeLast(); // the empty line that ends them
        }
        // parse gets the same start, so GMime never sees the mbox line.
        MailMessageParser(d).parse(start);
    }

    void parse(qsizetype start) {
        const QByteArray& src = d.source;
        gmime::Ref<GMimeStream> stream(
            g_mime_stream_mem_new_with_buffer(src.constData() + start, size_t(src.size() - start)));
        gmime::Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
        gmime::Ref<GMimeMessage> message(
            g_mime_parser_construct_message(parser.get(), gmime::parserOptions()));
        // No message or no MIME part leaves parsed false and the body read as plain text.
        GMimeObject* top = message ? g_mime_message_get_mime_part(message.get()) : nullptr;
        if (!top) {
            parseAsText(start);
            return;
        }
        d.parsed = true;
        // Taken from the top object whatever its kind; CharSet falls back to it when the first
        // text part names no charset.
        d.topCharset = QString::fromLatin1(contentTypeParameter(top, "charset"));
        MailPart root = walk(top, 0);
        // Only a top multipart is unwrapped, its children becoming the top-level parts; any other
        // root, including a multipart walk turned into text, is the one top-level part.
        if (root.kind == MailPart::Kind::Multipart) {
            d.multipart = true;
            d.topParts = QList<MailPart>(std::make_move_iterator(root.subParts.begin()),
                                         std::make_move_iterator(root.subParts.end()));
        } else {
            d.topParts.append(std::move(root));
        }
    }

private:
    // What cannot be read as MIME is shown as it is: the text after the
    // header lines, in the charset the header names if it names one.
    void parseAsText(qsizetype start) {
        // The charset comes from the raw Content-Type line, parsed by GMime on its own; without
        // that field or parameter it stays empty.
        const QByteArray contentType = rawHeader(d.headerLines, "Content-Type");
        QByteArray charset;
        if (!contentType.isEmpty()) {
            gmime::Ref<GMimeContentType> type(
                g_mime_content_type_parse(gmime::parserOptions(), contentType.constData()));
            const char* value =
                type ? g_mime_content_type_get_parameter(type.get(), "charset") : nullptr;
            charset = QByteArray(value ? value : "");
        }
        MailPart part;
        part.kind = MailPart::Kind::Text;
        part.contentType = QStringLiteral("text/plain");
        part.charset = QString::fromLatin1(charset);
        if (d.contents) {
            // The text starts after the header's empty line, found again from start, so a From
            // line never shows.
            part.text = normalizeLineEnds(
                gmime::toUnicode(d.source.mid(bodyStart(d.source, start)), charset));
        }
        // CharSet then gives this charset, and multipart stays false.
        d.topCharset = part.charset;
        d.texts << part;
        d.topParts.append(std::move(part));
    }

    // depth is 0 for the top object and grows by one per multipart level. A multipart at depth
    // kMaxDepth (64) fails the test below and falls through to the attachment branch, where it is
    // serialized whole.
    MailPart walk(GMimeObject* object, int depth) {
        MailPart part;
        part.contentType = lowerMimeType(object);
        part.charset = QString::fromLatin1(contentTypeParameter(object, "charset"));
        if (GMIME_IS_MULTIPART(object) && depth < MailMessage::kMaxDepth) {
            part.kind = MailPart::Kind::Multipart;
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            const char* prologue = g_mime_multipart_get_prologue(multipart);
            // With no parts and no prologue the result stays an empty Multipart.
            if (count == 0 && prologue && *prologue) {
                // No boundary line matched (a lost or mistyped boundary):
                // everything is in the prologue, and it is all the reader
                // will ever see of the message.
                part.kind = MailPart::Kind::Text;
                part.contentType = QStringLiteral("text/plain");
                part.charset.clear();
                if (d.contents) {
                    part.text = normalizeLineEnds(gmime::toUnicode(QByteArray(prologue), {}));
                }
                d.texts << part;
                return part;
            }
            part.subParts.reserve(size_t(count));
            // Text parts and attachments below are appended inside the recursive calls, which
            // keeps both lists in document order.
            for (int i = 0; i < count; ++i) {
                part.subParts.push_back(walk(g_mime_multipart_get_part(multipart, i), depth + 1));
            }
            return part;
        }
        // Only leaf parts are corrected: a part whose field reads just "text" becomes text/plain
        // and, unless marked as an attachment, a text part.
        if (GMIME_IS_PART(object) && isMalformedContentType(object)) {
            part.contentType = QStringLiteral("text/plain");
        }
        const bool textType = part.contentType == QLatin1String("text/plain") ||
                              part.contentType == QLatin1String("text/html");
        // Other text types, such as text/calendar, and text parts with an attachment disposition
        // go on to the attachment branch.
        if (GMIME_IS_PART(object) && textType && !isAttachmentDisposition(object)) {
            part.kind = MailPart::Kind::Text;
            if (d.contents) {
                // The declared charset is passed as given, empty when the part names none.
                part.text = normalizeLineEnds(gmime::toUnicode(
                    gmime::decodedContent(GMIME_PART(object)), part.charset.toLatin1()));
            }
            d.texts << part;
            return part;
        }
        // Without contents the attachment is still recorded with its names and type but no data,
        // so indices and counts match a full read.
        QByteArray data;
        if (!d.contents) {
            // filing only: the part's kind and names are enough
        } else if (GMIME_IS_PART(object)) {
            data = gmime::decodedContent(GMIME_PART(object));
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            // An attached message is kept as one serialized attachment; its own parts are not
            // walked, so its text never joins d.texts.
            GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
            data = inner ? gmime::serialize(GMIME_OBJECT(inner)) : QByteArray();
        } else {
            // A multipart too deep to open, or a kind GMime adds later:
            // kept whole, headers and all.
            data = gmime::serialize(object);
        }
        const char* contentId = g_mime_object_get_content_id(object);
        part.kind = MailPart::Kind::Attachment;
        part.charset.clear();
        // The index is taken before the append: the third attachment found gets 2.
        part.attachment = int(d.attachments.size());
        // The constructor passes the file name through safeFileName.
        d.attachments << MailAttachment(fileNameOf(object), part.contentType,
                                        fromGMimeText(contentId), isInlineDisposition(object),
                                        data);
        return part;
    }

    MailMessage::Data& d;
};

// --- MailAttachment ---------------------------------------------------------

MailAttachment::MailAttachment(const QString& fileName, const QString& contentType,
                               const QString& contentId, bool isInline, const QByteArray& data)
    : m_fileName(safeFileName(fileName)), m_contentType(contentType), m_contentId(contentId),
      m_inline(isInline), m_data(data) {}

// Example: "a/b\tc" becomes "a_b_c". An empty name stays empty.
QString MailAttachment::safeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') ||
            c == QLatin1Char('\\')) {
            c = QLatin1Char('_');
        }
    }
    if (safe == QLatin1String(".") || safe == QLatin1String("..")) {
        return QStringLiteral("_");
    }
    constexpr qsizetype kMaxBytes = 255;
    if (safe.toUtf8().size() <= kMaxBytes) {
        return safe;
    }
    // Only names over 255 UTF-8 bytes are cut. An extension is kept when the last dot is not the
    // first character and it is at most 16 characters, dot included, e.g. ".jpeg".
    QString extension;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && safe.size() - dot <= 16) {
        extension = safe.mid(dot);
    }
    const QString base = safe.left(safe.size() - extension.size());
    const qsizetype budget = kMaxBytes - extension.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype keep = 0;
    // Counts UTF-8 bytes per code point and stops before the one that would pass the budget, so no
    // multibyte character or surrogate pair is split. Example: 300 ASCII characters plus ".pdf"
    // keeps 251 characters of the base, 255 bytes in all.
    while (keep < base.size()) {
        const bool pair = base.at(keep).isHighSurrogate() && keep + 1 < base.size() &&
                          base.at(keep + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(base.at(keep), base.at(keep + 1))
                                   : char32_t(base.at(keep).unicode());
        const qsizetype width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + width > budget) {
            break;
        }
        bytes += width;
        keep += pair ? 2 : 1;
    }
    return base.left(keep) + extension;
}

bool MailAttachment::saveToFile(const QString& path, QString* error) const {
    // Truncate replaces an existing file; a short write or a failed flush counts as failure just
    // like a failed open.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(m_data) != m_data.size() || !file.flush()) {
        if (error) {
            *error = QStringLiteral("Cannot write the attachment to \"%1\": %2")
                         .arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

// --- MailPart ---------------------------------------------------------------

QStringList MailPart::lines() const {
    if (text.isEmpty()) {
        return {};
    }
    // Example: "a\nb\n" gives "a" and "b"; "a\n\n" gives "a" and "".
    QStringList result = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        result.removeLast();
    }
    return result;
}

// --- MailMessage ------------------------------------------------------------

MailMessage::MailMessage() : d(new Data) {}
// Defined here, where Data is a complete type, as QSharedDataPointer needs to copy and delete it;
// copies share one Data until one is written.
MailMessage::MailMessage(const MailMessage&) = default;
MailMessage& MailMessage::operator=(const MailMessage&) = default;
MailMessage::~MailMessage() = default;

MailMessage MailMessage::fromSource(const QByteArray& source) {
    MailMessage message;
    MailMessageParser::read(*message.d, source);
    return message;
}

MailMessage MailMessage::forFiling(const QByteArray& source) {
    MailMessage message;
    // Set before read, since walk and parseAsText check it as they go.
    message.d->contents = false;
    MailMessageParser::read(*message.d, source);
    return message;
}

MailMessage MailMessage::fromLines(const QList<QByteArray>& lines) {
    QByteArray source;
    // Every line, the last too, gets CR LF; sizes are summed first so the buffer is reserved once.
    // An empty list gives an empty source.
    qsizetype size = 0;
    for (const QByteArray& line : lines) {
        size += line.size() + 2;
    }
    source.reserve(size);
    for (const QByteArray& line : lines) {
        source += line;
        source += "\r\n";
    }
    return fromSource(source);
}

QByteArray MailMessage::source() const {
    return d->source;
}
QList<QByteArray> MailMessage::sourceLines() const {
    // Splits the whole source, any mbox From line and the body included.
    return splitLines(d->source);
}
const QList<QByteArray>& MailMessage::headerLines() const {
    return d->headerLines;
}
bool MailMessage::isParsed() const {
    return d->parsed;
}

QString MailMessage::header(const QByteArray& name) const {
    // An absent field gives an empty raw value, so the result cannot tell it from an empty field;
    // hasHeader can.
    return gmime::decodeHeaderText(rawHeader(d->headerLines, name)).trimmed();
}

bool MailMessage::hasHeader(const QByteArray& name) const {
    // Uses the same name test as rawHeader, so it finds exactly the fields header() reads, empty
    // ones too.
    for (const QByteArray& line : d->headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.at(0) != ' ' && line.at(0) != '\t' &&
            line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// An address field in the form "Name <addr>" is read as addresses, so that a
// name that was an encoded word holding a comma comes back quoted; any
// other form ("addr (Name)", a bare word) is given as decoded text.
QString MailMessage::addressText(const QByteArray& name) const {
    const QByteArray raw = rawHeader(d->headerLines, name);
    // Falls back to decoded text when parseAddressHeader finds no entries.
    if (raw.contains('<')) {
        const QStringList entries = parseAddressHeader(raw);
        if (!entries.isEmpty()) {
            return entries.join(QLatin1String(", "));
        }
    }
    return gmime::decodeHeaderText(raw).trimmed();
}

QString MailMessage::From() const {
    return addressText("From");
}
QString MailMessage::ReplyTo() const {
    return addressText("Reply-To");
}
QString MailMessage::Subject() const {
    return header("Subject");
}
QString MailMessage::ReadReceiptTo() const {
    return addressText("Disposition-Notification-To");
}

QStringList MailMessage::FromList() const {
    // The raw, undecoded field goes to parseAddressHeader.
    return parseAddressHeader(rawHeader(d->headerLines, "From"));
}
QStringList MailMessage::ReplyToList() const {
    return parseAddressHeader(rawHeader(d->headerLines, "Reply-To"));
}

QStringList MailMessage::ToList() const {
    return parseAddressHeader(rawHeader(d->headerLines, "To"));
}
QStringList MailMessage::CCList() const {
    return parseAddressHeader(rawHeader(d->headerLines, "Cc"));
}
QStringList MailMessage::BCCList() const {
    return parseAddressHeader(rawHeader(d->headerLines, "Bcc"));
}

QDateTime MailMessage::Date() const {
    QByteArray raw = rawHeader(d->headerLines, "Date");
    // Line ends are already gone; this removes CRs or LFs left inside the value. A NUL is refused
    // because the value goes to GMime as a C string, which would end there.
    raw.replace('\r', "").replace('\n', "");
    if (raw.isEmpty() || raw.contains('\0')) {
        return {};
    }
    GDateTime* date = g_mime_utils_header_decode_date(raw.constData());
    if (!date) {
        return {};
    }
    const qint64 seconds = g_date_time_to_unix(date);
    // GLib gives the offset in microseconds; dividing by G_TIME_SPAN_SECOND gives seconds, e.g.
    // 7200 for +02:00.
    const int offset = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    g_date_time_unref(date);
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone(offset));
}

QString MailMessage::MessageID() const {
    // Taken raw, with no header decoding; toUnicode gets an empty charset.
    return gmime::toUnicode(rawHeader(d->headerLines, "Message-ID"), {});
}

MailPriority MailMessage::Priority() const {
    // Matches by prefix after trimming and lower-casing: "High" and "urgent!" both give High. It
    // writes *out only on a match and returns whether there was one.
    const auto named = [](const QByteArray& value, MailPriority* out) {
        const QByteArray v = value.trimmed().toLower();
        if (v.startsWith("high") || v.startsWith("urgent")) {
            *out = MailPriority::High;
        } else if (v.startsWith("low") || v.startsWith("non-urgent")) {
            *out = MailPriority::Low;
        } else if (v.startsWith("normal")) {
            *out = MailPriority::Normal;
        } else {
            return false;
        }
        return true;
    };
    MailPriority priority = MailPriority::Normal;
    if (named(rawHeader(d->headerLines, "Importance"), &priority)) {
        return priority;
    }
    const QByteArray x = rawHeader(d->headerLines, "X-Priority");
    // Only the first character counts: "2 (High)" gives High, "3" Normal. An empty value or one
    // outside 1 to 5 falls through to X-MSMail-Priority.
    if (!x.isEmpty() && x.at(0) >= '1' && x.at(0) <= '5') {
        return x.at(0) <= '2'   ? MailPriority::High
               : x.at(0) >= '4' ? MailPriority::Low
                                : MailPriority::Normal;
    }
    if (named(rawHeader(d->headerLines, "X-MSMail-Priority"), &priority)) {
        return priority;
    }
    return MailPriority::Normal;
}

QString MailMessage::CharSet() const {
    // A text part's charset is empty when its part declares none.
    if (!d->texts.isEmpty() && !d->texts.first().charset.isEmpty()) {
        return d->texts.first().charset;
    }
    return d->topCharset;
}

bool MailMessage::isMultipart() const {
    return d->multipart;
}

const QList<MailPart>& MailMessage::topLevelParts() const {
    return d->topParts;
}

const QList<MailPart>& MailMessage::textParts() const {
    return d->texts;
}
const QList<MailAttachment>& MailMessage::attachments() const {
    return d->attachments;
}
bool MailMessage::hasAttachments() const {
    return !d->attachments.isEmpty();
}

QStringList MessageIdsIn(const QString& fieldText) {
    // The class takes every printable ASCII character except space, '<' and '>': "<a@b> <c@d>"
    // gives two ids, "<a b>" none.
    static const QRegularExpression id(QStringLiteral("<[!-;=?-~]+>"));
    QStringList ids;
    for (const QRegularExpressionMatch& m : id.globalMatch(fieldText)) {
        ids << m.captured();
    }
    return ids;
}

} // namespace qm
