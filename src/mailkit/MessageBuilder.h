#pragma once

// Builds an outgoing message: the compose window's fields become a MIME
// message (RFC 2045-2049, RFC 5322) with CR LF line ends.
//
// Structure: one text/plain part; with HTML a multipart/alternative of the
// text and the HTML; embedded images make a multipart/related around the
// HTML (around the text when there is no HTML); attachments make a
// multipart/mixed of all that followed by one part per file.
//
// The stored copy (source()) keeps its Bcc field: the send cycle recovers
// the blind-copy recipients from it. The copy given to the SMTP server
// (transmittedSource()) has none; those recipients are only in the
// envelope.

#include "MailMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// `source` with every header field named in `dropped` (case-insensitive,
// folded lines included) removed and the lines `added` (each without its
// line end) put at the start of the header; the body is untouched.
QByteArray withHeaderFields(const QByteArray& source, const QList<QByteArray>& dropped,
                            const QList<QByteArray>& added = {});

// `when` (now when invalid) as a header field's date (RFC 5322 section
// 3.3), e.g. "Sat, 12 Dec 2026 10:00:00 +0100".
QByteArray rfc5322Date(const QDateTime& when);

// The MIME charset of the profile's character-set setting: the text
// between the first "(" and the first ")", lower-cased ("Western
// (ISO-8859-1)" gives "iso-8859-1"); empty without the two brackets.
QString CharsetFromSetting(const QString& setting);

struct EmbeddedImage {
    QString path;      // the image file
    QString contentId; // without angle brackets; the HTML refers to "cid:" + this
};

class MessageBuilder {
public:
    // The X-MimeOLE field: the program's identification.
    static constexpr char kIdentification[] = "Produced By Quillmar 1.12.68";

    MessageBuilder();

    // A new, globally unique Message-ID (RFC 5322 section 3.6.4) in angle
    // brackets: random and time parts, and the domain of `senderAddress`
    // ("Name <addr>" or "addr"), or "quillmar.invalid" when it has none.
    static QString newMessageId(const QString& senderAddress);

    // Subject, From, Reply-To, read-receipt address and Message-ID empty,
    // no recipients and no bodies, normal priority, the date now, charset
    // "iso-8859-1".
    void clear();

    // The bodies and the files to carry. The files are read now; when one
    // cannot be read nothing changes and `error` (when given) names it. An
    // attachment is named in the message by `attachmentNames` (same order;
    // a missing or empty one takes the file's own name), so that two files
    // of one name kept apart on disk still go out under that name. Names
    // are made safe as those of received parts are (no control characters
    // or path separators).
    bool setBodies(const QString& text, const QString& html, const QStringList& attachmentPaths,
                   const QList<EmbeddedImage>& images, QString* error = nullptr,
                   const QStringList& attachmentNames = {});

    // Each recipient entry is one or more recipients ("Name <addr>",
    // "addr", a quoted name, a group), as splitRecipients gives them; the
    // fields and the envelope read them with parseRecipients. Line breaks
    // in any value are replaced by spaces.
    void setFrom(const QString& from);
    void setReplyTo(const QString& replyTo);
    void setToList(const QStringList& to);
    void setCCList(const QStringList& cc);
    void setBCCList(const QStringList& bcc);
    void setSubject(const QString& subject);
    void setDate(const QDateTime& date);
    // Empty: no Message-ID field.
    void setMessageID(const QString& messageId);
    void setPriority(MailPriority priority);
    // Empty: no Disposition-Notification-To field.
    void setReadReceiptTo(const QString& address);
    // A further header field, written after the program's own ones in the
    // order added: `name` as given, `value` on one line (RFC 2047 encoded
    // when it is not ASCII). Removed by clear().
    void addField(const QByteArray& name, const QString& value);
    // The same for a field of addresses (Resent-From, Resent-To …), each
    // entry read as the recipient lists are.
    void addAddressField(const QByteArray& name, const QStringList& entries);
    // The wished charset, e.g. "iso-8859-1". When it cannot hold the
    // subject, the bodies and the names, or is empty or unknown, UTF-8 is
    // used instead.
    void setCharSet(const QString& charset);

    QString From() const { return m_from; }
    QStringList ToList() const { return m_to; }
    QStringList CCList() const { return m_cc; }
    QStringList BCCList() const { return m_bcc; }
    QString Subject() const { return m_subject; }
    QDateTime Date() const { return m_date; }
    QString MessageID() const { return m_messageId; }
    MailPriority Priority() const { return m_priority; }

    // The stored copy, built on first use after a change (a multipart's
    // boundary is drawn at random, so two builds differ).
    QByteArray source() const;
    QList<QByteArray> sourceLines() const;
    // The same message without its Bcc field.
    QByteArray transmittedSource() const;
    // The bare addresses of To, Cc and Bcc, in that order, without repeats
    // (group members in their place).
    QStringList envelopeRecipients() const;
    // The bare address of From (parseSender).
    QString envelopeSender() const;
    // The charset the text went out in.
    QString usedCharSet() const;
    // The built message read back.
    MailMessage message() const;

private:
    struct File {
        QString name;
        QString contentType;
        QString contentId;
        QByteArray data;
    };
    void changed() { m_built.clear(); }
    void build() const;

    QString m_text;
    QString m_html;
    QList<File> m_attachments;
    QList<File> m_images;
    QString m_from;
    QString m_replyTo;
    QStringList m_to;
    QStringList m_cc;
    QStringList m_bcc;
    QString m_subject;
    QDateTime m_date;
    QString m_messageId;
    MailPriority m_priority = MailPriority::Normal;
    QString m_readReceiptTo;
    QString m_charset;
    struct Field {
        QByteArray name;
        QString value;
        bool isAddress = false;
    };
    QList<Field> m_fields;

    mutable QByteArray m_built;
    mutable QString m_usedCharset;
};

} // namespace qm
