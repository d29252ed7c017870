/*
 * Builds the transmittable copy in two stages. transportCopy splits the message at the end of its
 * header with headerEnd. When the body holds 8-bit bytes, NUL or lines over 998 octets,
 * reencodedBodies parses the whole message with GMime, gives 8-bit text parts that lack a charset
 * one, forces a 7-bit encoding and serializes the result with CR LF. The header of that result is
 * then rewritten field by field, but only if it still holds 8-bit bytes or long lines. Fields that
 * pass are kept byte for byte.
 */
#include "TransportCopy.h"

#include "AddressList.h"
#include "GMimeSession.h"
#include "HeaderFieldWriter.h"

#include <QList>
#include <QStringDecoder>

namespace qm {

namespace {

// Counted without the line end, so 998 characters followed by CR LF are still allowed.
constexpr qsizetype kMaxLine = 998;

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text is thrown away; only hasError() matters.
    const QString unused = decoder(bytes);
    return !decoder.hasError();
}

bool has8Bit(QByteArrayView bytes) {
    for (const char c : bytes) {
        // NUL is treated like an 8-bit byte, so a body or field containing NUL is re-encoded or
        // rewritten just as one with 8-bit bytes is.
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0) {
            return true;
        }
    }
    return false;
}

bool hasLongLine(QByteArrayView bytes) {
    qsizetype length = 0;
    for (const char c : bytes) {
        // CR and LF each restart the count, so a CR LF pair, a bare CR or a bare LF each ends a
        // line.
        if (c == '\n' || c == '\r') {
            length = 0;
        } else if (++length > kMaxLine) {
            return true;
        }
    }
    return false;
}

// The position of the empty line that ends the header, and of the body.
qsizetype headerEnd(const QByteArray& source, qsizetype* bodyStart) {
    qsizetype pos = 0;
    while (pos < source.size()) {
        const qsizetype nl = source.indexOf('\n', pos);
        const qsizetype next = nl < 0 ? source.size() : nl + 1;
        const QByteArrayView line = QByteArrayView(source).sliced(pos, next - pos);
        // Accepts an empty line with or without CR. For "A: b\r\n\r\nbody" it returns 6 and sets
        // bodyStart to 8. With no empty line the whole source is header and the body is empty.
        if (line == "\r\n" || line == "\n") {
            *bodyStart = next;
            return pos;
        }
        pos = next;
    }
    *bodyStart = source.size();
    return source.size();
}

// Called for each part by g_mime_message_foreach. It only touches text parts that have no charset
// parameter and whose decoded content has 8-bit bytes.
void giveCharsets(GMimeObject* parent, GMimeObject* part, gpointer) {
    Q_UNUSED(parent);
    if (!GMIME_IS_TEXT_PART(part)) {
        return;
    }
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (type && g_mime_content_type_get_parameter(type, "charset")) {
        return;
    }
    const QByteArray content = gmime::decodedContent(GMIME_PART(part));
    if (!has8Bit(content)) {
        return;
    }
    // Content that decodes as UTF-8 is labelled utf-8; any other 8-bit text is labelled
    // windows-1252.
    g_mime_object_set_content_type_parameter(part, "charset",
                                             isValidUtf8(content) ? "utf-8" : "windows-1252");
}

// The body parts re-encoded by GMime; the header comes back as GMime
// writes it (values as they were read).
QByteArray reencodedBodies(const QByteArray& source) {
    gmime::Ref<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(source.constData(), size_t(source.size())));
    gmime::Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    gmime::Ref<GMimeMessage> message(
        g_mime_parser_construct_message(parser.get(), gmime::parserOptions()));
    if (!message) {
        // If GMime cannot build a message, the source comes back unchanged and transportCopy goes
        // on to rewrite only the header.
        return source;
    }
    g_mime_message_foreach(message.get(), giveCharsets, nullptr);
    // The 7-bit constraint makes GMime choose a transfer encoding for each part whose content
    // needs one.
    g_mime_object_encode(GMIME_OBJECT(message.get()), GMIME_ENCODING_CONSTRAINT_7BIT);
    QByteArray out = gmime::crlf(gmime::serialize(GMIME_OBJECT(message.get())));
    qsizetype bodyStart = 0;
    const qsizetype end = headerEnd(out, &bodyStart);
    // Looks for the field at the very start of the header or after any line end, before the empty
    // line.
    if (!QByteArrayView(out).first(end).contains("\nMIME-Version:") &&
        !out.startsWith("MIME-Version:")) {
        // A transfer encoding means nothing to a reader without it.
        out.insert(end, "MIME-Version: 1.0\r\n");
    }
    return out;
}

// Compared in lower case, so "TO" and "Reply-To" both match.
bool isAddressField(const QByteArray& name) {
    static const QList<QByteArray> fields = {"from",
                                             "sender",
                                             "reply-to",
                                             "to",
                                             "cc",
                                             "bcc",
                                             "resent-from",
                                             "resent-sender",
                                             "resent-to",
                                             "resent-cc",
                                             "resent-bcc",
                                             "disposition-notification-to",
                                             "return-receipt-to",
                                             "errors-to"};
    return fields.contains(name.toLower());
}

// One field's lines (the first with the name, then its continuations).
QByteArray rewrittenField(const QByteArray& lines, bool smtpUtf8) {
    // A field stays as it is only when no line is over 998 octets and its text is either 7-bit or,
    // with smtpUtf8, valid UTF-8 without NUL.
    const bool fine =
        !hasLongLine(lines) &&
        (!has8Bit(lines) || (smtpUtf8 && isValidUtf8(lines) && !lines.contains('\0')));
    if (fine) {
        return lines;
    }
    const qsizetype colon = lines.indexOf(':');
    const QByteArray name = lines.left(colon).trimmed();
    QByteArray value = lines.mid(colon + 1);
    // Unfolds the value onto one line and turns NUL into a space before decoding, so the writer
    // folds it again from scratch.
    value.replace("\r\n", "").replace('\n', "").replace('\r', "").replace('\0', ' ');
    const QString text = gmime::decodeHeaderText(value.trimmed());
    HeaderFieldWriter writer(name);
    // Address fields are parsed back into an address list, so they are written the way the program
    // writes its own address fields.
    if (isAddressField(name)) {
        writer.addresses(parseRecipients(text));
    } else {
        writer.text(text);
    }
    return gmime::crlf(writer.field());
}

QByteArray rewrittenHeader(const QByteArrayView header, bool smtpUtf8) {
    QByteArray out;
    out.reserve(header.size() + 64);
    QByteArray field;
    qsizetype pos = 0;
    while (pos < header.size()) {
        const qsizetype nl = header.indexOf('\n', pos);
        const qsizetype next = nl < 0 ? header.size() : nl + 1;
        const QByteArrayView line = header.sliced(pos, next - pos);
        // A line starting with a space or tab continues the field collected so far; any other line
        // first flushes that field.
        const bool continuation = line.startsWith(' ') || line.startsWith('\t');
        if (!continuation && !field.isEmpty()) {
            // A collected block without a colon has no name to rewrite and is copied unchanged.
            out += field.contains(':') ? rewrittenField(field, smtpUtf8) : field;
            field.clear();
        }
        field += line;
        pos = next;
    }
    if (!field.isEmpty()) {
        out += field.contains(':') ? rewrittenField(field, smtpUtf8) : field;
    }
    return out;
}

} // namespace

QByteArray transportCopy(const QByteArray& source, bool smtpUtf8) {
    qsizetype bodyStart = 0;
    qsizetype end = headerEnd(source, &bodyStart);
    const QByteArrayView body = QByteArrayView(source).sliced(bodyStart);
    QByteArray copy = source;
    // Only the body decides re-encoding. A message whose only trouble is in its header skips GMime
    // entirely.
    if (has8Bit(body) || hasLongLine(body)) {
        copy = reencodedBodies(source);
        // Recomputed because the header GMime writes back may differ in length from the original.
        end = headerEnd(copy, &bodyStart);
    }
    const QByteArrayView header = QByteArrayView(copy).first(end);
    if (!has8Bit(header) && !hasLongLine(header)) {
        return copy;
    }
    // copy.mid(end) keeps the empty line and the body after the rewritten header.
    return rewrittenHeader(header, smtpUtf8) + copy.mid(end);
}

} // namespace qm
