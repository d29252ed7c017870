/*
 * Builds an outgoing message's source from what the setters stored. Text setters make their values
 * one line and every setter calls changed(); source() runs build only while the cached m_built is
 * empty. build chooses one charset the whole text fits, assembles the GMime body (plain text, an
 * html alternative, embedded images in a related multipart, files in a mixed one), writes the
 * header fields itself in a fixed order, adds GMime's content fields, and ends every line with CR
 * LF. withHeaderFields edits the header fields of a finished source without touching its body.
 */
#include "MessageBuilder.h"

#include "AddressList.h"
#include "GMimeSession.h"
#include "HeaderFieldWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace qm {

namespace {

// A header value never carries a line break of its own: that would start
// a new field (header injection).
QString oneLine(const QString& value) {
    QString s = value;
    // Each break character becomes its own space: "a\r\nb" gives "a  b".
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QStringList oneLine(const QStringList& values) {
    QStringList out;
    out.reserve(values.size());
    for (const QString& v : values) {
        out << oneLine(v);
    }
    return out;
}

QString unixLineEnds(QString text) {
    // CR LF goes first, else each would become two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QByteArray streamBytes(GMimeStream* stream) {
    // The stream must be a memory stream; its bytes are copied out.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

void setContent(GMimePart* part, const QByteArray& bytes) {
    gmime::Ref<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    gmime::Ref<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
}

// 7bit when every byte is ASCII and no line passes RFC 5322's limit of 998
// octets; otherwise quoted-printable.
GMimeContentEncoding textEncoding(const QByteArray& bytes) {
    qsizetype lineLength = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // A NUL forces quoted-printable too. lineLength counts characters since the last LF, so a
        // line of 999 characters forces quoted-printable while 998 may stay 7bit.
        if (u >= 0x80 || u == 0) {
            return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        }
        lineLength = c == '\n' ? 0 : lineLength + 1;
        if (lineLength > 998) {
            return GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        }
    }
    return GMIME_CONTENT_ENCODING_7BIT;
}

GMimeObject* textPart(const char* subtype, const QString& text, const QByteArray& charset) {
    QByteArray bytes;
    QByteArray used = charset;
    // When the charset cannot hold the text, the part falls back to UTF-8 and declares that, so
    // the declared charset matches the bytes.
    if (!gmime::fromUnicode(unixLineEnds(text), charset, &bytes)) {
        used = "utf-8";
        bytes = unixLineEnds(text).toUtf8();
    }
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", used.constData());
    setContent(GMIME_PART(part), bytes);
    g_mime_part_set_content_encoding(GMIME_PART(part), textEncoding(bytes));
    return GMIME_OBJECT(part);
}

GMimeObject* filePart(const QString& name, const QString& contentType, const QString& contentId,
                      const QByteArray& data, bool isInline) {
    const QByteArray type = contentType.toUtf8();
    const qsizetype slash = type.indexOf('/');
    // A type without a slash, or starting with one, becomes application/octet-stream.
    const QByteArray major = slash > 0 ? type.left(slash) : QByteArray("application");
    const QByteArray minor = slash > 0 ? type.mid(slash + 1) : QByteArray("octet-stream");
    GMimePart* part = g_mime_part_new_with_type(major.constData(), minor.constData());
    // Inline for embedded images, attachment for files; the content is base64 whatever the type.
    g_mime_object_set_disposition(GMIME_OBJECT(part), isInline ? "inline" : "attachment");
    g_mime_part_set_filename(part, name.toUtf8().constData());
    if (!contentId.isEmpty()) {
        g_mime_object_set_content_id(GMIME_OBJECT(part), contentId.toUtf8().constData());
    }
    setContent(part, data);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

GMimeObject* multipart(const char* subtype, const QList<GMimeObject*>& parts) {
    GMimeMultipart* multipart = g_mime_multipart_new_with_subtype(subtype);
    // Drawn now, so that the Content-Type field written ahead of the
    // content carries it.
    g_mime_multipart_set_boundary(multipart, nullptr);
    for (GMimeObject* part : parts) {
        // The caller's reference to each part is given up here, so the parts live as long as the
        // multipart that holds them.
        g_mime_multipart_add(multipart, part);
        g_object_unref(part);
    }
    return GMIME_OBJECT(multipart);
}

// The items of a list of recipient entries, each read by parseEntry.
QList<AddressListItem> recipientItems(const QStringList& entries) {
    QList<AddressListItem> items;
    for (const QString& entry : entries) {
        // One entry may yield several items, so they are appended as a list.
        items += parseEntry(entry);
    }
    return items;
}

QList<AddressListItem> senderItems(const QString& text) {
    QList<AddressListItem> items;
    for (const Mailbox& m : parseSender(text)) {
        // Each mailbox parseSender finds becomes an item of its own holding only that mailbox.
        items << AddressListItem{false, QString(), {m}};
    }
    return items;
}

QByteArray addressField(const char* field, const QList<AddressListItem>& items) {
    // No items means no field at all: an unset Cc adds nothing to the header.
    if (items.isEmpty()) {
        return {};
    }
    HeaderFieldWriter writer(field);
    writer.addresses(items);
    return writer.field();
}

QByteArray unstructuredField(const QByteArray& field, const QString& value) {
    HeaderFieldWriter writer(field);
    writer.text(value);
    return writer.field();
}

} // namespace

QByteArray rfc5322Date(const QDateTime& when) {
    // An invalid time means now. The instant is moved into a zone with the QDateTime's own UTC
    // offset, so the field shows that local time with its offset.
    const QDateTime date = when.isValid() ? when : QDateTime::currentDateTime();
    const int offset = date.offsetFromUtc();
    GTimeZone* zone = g_time_zone_new_offset(offset);
    GDateTime* utc = g_date_time_new_from_unix_utc(date.toSecsSinceEpoch());
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    gmime::CString text(g_mime_utils_header_format_date(local));
    g_date_time_unref(local);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    // Empty when GMime formats nothing; the GLib objects are released before.
    return QByteArray(text ? text.get() : "");
}

namespace {

bool readFile(const QString& path, QByteArray* data, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString());
        }
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error) {
            *error = QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString());
        }
        return false;
    }
    return true;
}

} // namespace

MessageBuilder::MessageBuilder() {
    // clear sets every default, so a new builder and a cleared one are alike.
    clear();
}

void MessageBuilder::clear() {
    m_text.clear();
    m_html.clear();
    m_attachments.clear();
    m_images.clear();
    m_from.clear();
    m_replyTo.clear();
    m_to.clear();
    m_cc.clear();
    m_bcc.clear();
    m_subject.clear();
    m_date = QDateTime::currentDateTime();
    m_messageId.clear();
    m_priority = MailPriority::Normal;
    m_readReceiptTo.clear();
    // Only a first choice: build switches to UTF-8 when the text does not fit it.
    m_charset = QStringLiteral("iso-8859-1");
    m_fields.clear();
    changed();
}

QString MessageBuilder::newMessageId(const QString& senderAddress) {
    QString domain;
    const QString address = parseSender(senderAddress).value(0).address;
    // The domain is the part after the last '@' of envelopeAddress's result for the first sender.
    if (address.contains(QLatin1Char('@'))) {
        domain = envelopeAddress(address).section(QLatin1Char('@'), -1);
    }
    // Only what is allowed in a dot-atom (RFC 5322 section 3.2.3) stays.
    domain.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
    // A domain with no dot, or nothing left after the filter, is replaced by the .invalid name, a
    // top-level domain reserved never to resolve.
    if (domain.isEmpty() || !domain.contains(QLatin1Char('.'))) {
        domain = QStringLiteral("quillmar.invalid");
    }
    // 128 random bits: an answer naming one of the user's Message-IDs is
    // taken for a reply to his mail, so nobody may guess one.
    QRandomGenerator* random = QRandomGenerator::system();
    // Each 64-bit value is padded to 16 hex digits, so the left part is always 32 digits, followed
    // by a dot and the current milliseconds in base 36.
    return QStringLiteral("<%1%2.%3@%4>")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QDateTime::currentMSecsSinceEpoch(), 0, 36)
        .arg(domain);
}

void MessageBuilder::addField(const QByteArray& name, const QString& value) {
    // Fields keep the order they were added and are written after the fixed ones; the same name
    // may be added more than once.
    m_fields.append({name, oneLine(value).trimmed(), false});
    changed();
}

void MessageBuilder::addAddressField(const QByteArray& name, const QStringList& entries) {
    // The entries are joined into one value and parsed again by parseRecipients when the message
    // is built.
    m_fields.append({name, oneLine(entries).join(QLatin1String(", ")), true});
    changed();
}

bool MessageBuilder::setBodies(const QString& text, const QString& html,
                               const QStringList& attachmentPaths,
                               const QList<EmbeddedImage>& images, QString* error,
                               const QStringList& attachmentNames) {
    // All files are read into locals first; the first failure returns false with its error and
    // leaves the builder as it was.
    const QMimeDatabase types;
    QList<File> attachments;
    for (qsizetype i = 0; i < attachmentPaths.size(); ++i) {
        const QString& path = attachmentPaths[i];
        File file;
        if (!readFile(path, &file.data, error)) {
            return false;
        }
        // A non-empty name at the same index replaces the file's own name; value() gives an empty
        // one past the list's end.
        const QString name = attachmentNames.value(i);
        file.name =
            MailAttachment::safeFileName(name.isEmpty() ? QFileInfo(path).fileName() : name);
        file.contentType = types.mimeTypeForFileNameAndData(path, file.data).name();
        attachments << file;
    }
    QList<File> embedded;
    for (const EmbeddedImage& image : images) {
        File file;
        if (!readFile(image.path, &file.data, error)) {
            return false;
        }
        file.name = MailAttachment::safeFileName(QFileInfo(image.path).fileName());
        file.contentType = types.mimeTypeForFileNameAndData(image.path, file.data).name();
        QString id = oneLine(image.contentId).trimmed();
        // Surrounding angle brackets are removed, so filePart hands GMime the bare id.
        if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'))) {
            id = id.mid(1, id.size() - 2);
        }
        file.contentId = id;
        embedded << file;
    }
    m_text = text;
    m_html = html;
    m_attachments = attachments;
    m_images = embedded;
    changed();
    return true;
}

void MessageBuilder::setFrom(const QString& from) {
    // Each text setter makes its value one line, so no value can start a header field; setDate,
    // setPriority and setCharSet store theirs as given.
    m_from = oneLine(from);
    changed();
}
void MessageBuilder::setReplyTo(const QString& replyTo) {
    m_replyTo = oneLine(replyTo);
    changed();
}
void MessageBuilder::setToList(const QStringList& to) {
    m_to = oneLine(to);
    changed();
}
void MessageBuilder::setCCList(const QStringList& cc) {
    m_cc = oneLine(cc);
    changed();
}
void MessageBuilder::setBCCList(const QStringList& bcc) {
    m_bcc = oneLine(bcc);
    changed();
}
void MessageBuilder::setSubject(const QString& subject) {
    m_subject = oneLine(subject);
    changed();
}
void MessageBuilder::setDate(const QDateTime& date) {
    m_date = date;
    changed();
}
void MessageBuilder::setMessageID(const QString& messageId) {
    m_messageId = oneLine(messageId).trimmed();
    changed();
}
void MessageBuilder::setPriority(MailPriority priority) {
    m_priority = priority;
    changed();
}
void MessageBuilder::setReadReceiptTo(const QString& address) {
    m_readReceiptTo = oneLine(address);
    changed();
}
void MessageBuilder::setCharSet(const QString& charset) {
    m_charset = charset;
    changed();
}

// Const, yet it stores m_usedCharset and m_built, which the const accessors read afterwards.
void MessageBuilder::build() const {
    // One charset for the whole message, so that the text parts and the
    // encoded words agree.
    QByteArray charset = m_charset.trimmed().toLower().toLatin1();
    const QString everything = m_text + m_html + m_subject + m_from + m_replyTo +
                               m_to.join(QString()) + m_cc.join(QString()) + m_bcc.join(QString()) +
                               m_readReceiptTo;
    QByteArray unused;
    // All the text that is encoded with the charset is tested together; an empty or unsuitable
    // charset becomes UTF-8. Example: the default iso-8859-1 with "€" in the subject fails, so the
    // whole message is UTF-8.
    if (charset.isEmpty() || !gmime::fromUnicode(everything, charset, &unused)) {
        charset = "utf-8";
    }
    m_usedCharset = QString::fromLatin1(charset);

    // The plain part is made even when the text is empty.
    GMimeObject* body = textPart("plain", m_text, charset);
    GMimeObject* html = m_html.isEmpty() ? nullptr : textPart("html", m_html, charset);
    if (!m_images.isEmpty()) {
        // Images go into a related multipart beside the html part, or beside the plain part when
        // there is no html; its type parameter names that first part.
        QList<GMimeObject*> related{html ? html : body};
        for (const File& image : m_images) {
            related << filePart(image.name, image.contentType, image.contentId, image.data, true);
        }
        GMimeObject* wrapped = multipart("related", related);
        g_mime_object_set_content_type_parameter(wrapped, "type",
                                                 html ? "text/html" : "text/plain");
        if (html) {
            html = wrapped;
        } else {
            body = wrapped;
        }
    }
    // Example: text, html, one image and one file give mixed[alternative[plain, related[html,
    // image]], file].
    GMimeObject* content = html ? multipart("alternative", {body, html}) : body;
    if (!m_attachments.isEmpty()) {
        QList<GMimeObject*> mixed{content};
        for (const File& file : m_attachments) {
            mixed << filePart(file.name, file.contentType, QString(), file.data, false);
        }
        content = multipart("mixed", mixed);
    }
    // top takes over the tree's reference and releases it when build returns.
    gmime::Ref<GMimeObject> top(content);

    // The fields in the program's order.
    QByteArray head;
    if (!m_messageId.isEmpty()) {
        QByteArray id = m_messageId.toUtf8();
        // An id without a leading '<' is wrapped in angle brackets; one that has it is written as
        // is.
        if (!id.startsWith('<')) {
            id = '<' + id + '>';
        }
        head += "Message-ID: " + id + '\n';
    }
    head += addressField("From", senderItems(m_from));
    head += addressField("Reply-To", senderItems(m_replyTo));
    head += addressField("To", recipientItems(m_to));
    head += addressField("Cc", recipientItems(m_cc));
    head += addressField("Bcc", recipientItems(m_bcc));
    head += unstructuredField("Subject", m_subject);
    head += "Date: " + rfc5322Date(m_date) + '\n';
    head += "MIME-Version: 1.0\n";
    // The content fields (Content-Type with its boundary, the transfer encoding) come from GMime;
    // every field before them is written by hand.
    gmime::CString contentFields(g_mime_object_get_headers(top.get(), gmime::formatOptions()));
    head += contentFields ? contentFields.get() : "";
    // These values are what MailMessage::Priority reads back: 5 is low, 1 high, 3 normal; normal
    // writes no Importance.
    switch (m_priority) {
    case MailPriority::Low:
        head += "Importance: Low\nX-Priority: 5\nX-MSMail-Priority: Low\n";
        break;
    case MailPriority::Normal:
        head += "X-Priority: 3\nX-MSMail-Priority: Normal\n";
        break;
    case MailPriority::High:
        head += "Importance: High\nX-Priority: 1\nX-MSMail-Priority: High\n";
        break;
    }
    head += QByteArray("X-MimeOLE: ") + kIdentification + '\n';
    head += addressField("Disposition-Notification-To", senderItems(m_readReceiptTo));
    for (const Field& f : m_fields) {
        // Address fields are parsed again here from their joined value.
        head += f.isAddress ? addressField(f.name.constData(), parseRecipients(f.value))
                            : unstructuredField(f.name, f.value);
    }

    gmime::Ref<GMimeStream> stream(g_mime_stream_mem_new());
    // Only the content is written, as the top object's own fields are already in head; a blank
    // line separates the two, and the body ends with a line end before all becomes CR LF.
    g_mime_object_write_content_to_stream(top.get(), gmime::formatOptions(), stream.get());
    QByteArray written = streamBytes(stream.get());
    if (!written.endsWith('\n')) {
        written += '\n';
    }
    m_built = gmime::crlf(head + '\n' + written);
}

QByteArray MessageBuilder::source() const {
    // Cached: later calls return m_built as it is.
    if (m_built.isEmpty()) {
        build();
    }
    return m_built;
}

QList<QByteArray> MessageBuilder::sourceLines() const {
    QByteArray text = source();
    text.chop(2); // the final CR LF ends the last line, it starts none
    // With the final CR LF cut, each '\n' ends a line, and the CR before it is removed.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return lines;
}

QByteArray MessageBuilder::transmittedSource() const {
    // Bcc and its continuation lines are dropped from what is sent; its recipients still get the
    // mail through the envelope.
    return withHeaderFields(source(), {"Bcc"});
}

QString CharsetFromSetting(const QString& setting) {
    // Takes the text between the first '(' and the first ')': "Western (ISO-8859-1)" gives
    // "iso-8859-1". Without both, or with ')' first, the result is empty.
    const qsizetype open = setting.indexOf(QLatin1Char('('));
    const qsizetype close = setting.indexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        return QString();
    }
    return setting.mid(open + 1, close - open - 1).toLower();
}

QByteArray withHeaderFields(const QByteArray& source, const QList<QByteArray>& dropped,
                            const QList<QByteArray>& added) {
    QByteArray out;
    out.reserve(source.size());
    // The added lines come first, each ended with CR LF.
    for (const QByteArray& line : added) {
        out += line + "\r\n";
    }
    auto isDropped = [&dropped](const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = line.left(colon).trimmed();
        for (const QByteArray& d : dropped) {
            if (name.compare(d, Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    };
    // A field's continuation lines follow the decision taken for its first line. Everything from
    // the first empty line on is copied unchanged; a source with no empty line is treated as all
    // header.
    qsizetype pos = 0;
    bool inDropped = false;
    while (pos < source.size()) {
        const qsizetype nl = source.indexOf('\n', pos);
        const qsizetype next = nl < 0 ? source.size() : nl + 1;
        const QByteArray line = source.mid(pos, next - pos);
        if (line == "\r\n" || line == "\n") {
            out += source.mid(pos); // the header ends here
            return out;
        }
        const bool continuation = line.startsWith(' ') || line.startsWith('\t');
        if (!continuation) {
            inDropped = isDropped(line);
        }
        if (!inDropped) {
            out += line;
        }
        pos = next;
    }
    return out;
}

QStringList MessageBuilder::envelopeRecipients() const {
    // Includes Bcc, which is dropped from the transmitted source but must still receive the
    // message.
    return bareAddresses(m_to + m_cc + m_bcc);
}

QString MessageBuilder::envelopeSender() const {
    // The first sender's address, empty when there is none.
    return parseSender(m_from).value(0).address;
}

QString MessageBuilder::usedCharSet() const {
    // source() runs build when needed, and build decides the charset.
    source();
    return m_usedCharset;
}

MailMessage MessageBuilder::message() const {
    // Reads the built source back the way a received message is read.
    return MailMessage::fromSource(source());
}

} // namespace qm
