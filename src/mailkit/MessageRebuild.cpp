/*
 * Rebuilds a stored message keeping only its text. WithoutAttachments gathers the text parts from
 * the top level and from one level inside each top-level multipart, and textPartOf turns each one
 * into a fresh UTF-8 GMime part. The original header lines, minus the MIME fields, are then placed
 * in front of the serialized new body.
 */
#include "MessageRebuild.h"

#include "GMimeSession.h"
#include "MailMessage.h"
#include "MessageBuilder.h"

namespace qm {

namespace {

GMimeObject* textPartOf(const MailPart& part) {
    const bool html = part.contentType == QLatin1String("text/html");
    GMimeTextPart* text = g_mime_text_part_new_with_subtype(html ? "html" : "plain");
    g_mime_text_part_set_text(text, part.text.toUtf8().constData()); // sets charset utf-8
    // GMime picks the transfer encoding from the text just set, limited so that the part stays
    // 7-bit.
    g_mime_part_set_content_encoding(
        GMIME_PART(text),
        g_mime_part_get_best_content_encoding(GMIME_PART(text), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(text);
}

} // namespace

QByteArray WithoutAttachments(const MailMessage& message) {
    QList<const MailPart*> texts;
    for (const MailPart& part : message.topLevelParts()) {
        if (part.kind == MailPart::Kind::Text) {
            texts << &part;
        } else if (part.kind == MailPart::Kind::Multipart) {
            // Only direct children are searched, so text inside a deeper multipart is dropped.
            for (const MailPart& sub : part.subParts) {
                if (sub.kind == MailPart::Kind::Text) {
                    texts << &sub;
                }
            }
        }
    }
    gmime::Ref<GMimeObject> body;
    // With no text at all, an empty plain part keeps the message from having no body.
    if (texts.isEmpty()) {
        MailPart empty;
        empty.contentType = QStringLiteral("text/plain");
        body.reset(textPartOf(empty));
    } else if (texts.size() == 1) {
        body.reset(textPartOf(*texts.first()));
    } else {
        // Plain followed by HTML is an alternative; HTML before plain, or three parts, gives
        // mixed.
        const bool alternative = texts.size() == 2 && !texts[0]->isHtml() && texts[1]->isHtml();
        GMimeMultipart* multipart =
            g_mime_multipart_new_with_subtype(alternative ? "alternative" : "mixed");
        g_mime_multipart_set_boundary(multipart, nullptr);
        for (const MailPart* part : texts) {
            GMimeObject* child = textPartOf(*part);
            g_mime_multipart_add(multipart, child);
            // The multipart holds its own reference to the child, so ours is released here.
            g_object_unref(child);
        }
        body.reset(GMIME_OBJECT(multipart));
    }
    // The message's own fields stay; its MIME description is the new body's.
    QByteArray fields;
    for (const QByteArray& line : message.headerLines()) {
        fields += line + '\n';
    }
    fields = withHeaderFields(fields, {"MIME-Version", "Content-Type", "Content-Transfer-Encoding",
                                       "Content-Disposition", "Content-ID", "Content-Description"});
    // MIME-Version was removed with the other MIME fields, so it is written again once.
    fields += "MIME-Version: 1.0\n";
    return gmime::crlf(fields + gmime::serialize(body.get()));
}

} // namespace qm
