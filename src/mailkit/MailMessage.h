#pragma once

// The message object: a received or stored message read from its source,
// with its header fields decoded and its MIME body split into the text
// parts and attachments the program works with.
//
// Parsing never fails: a source GMime cannot read still gives its header
// lines (up to the first empty line) and the rest as one plain text part.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm {

// The same numbers as the program's mpLow, mpNormal, mpHigh.
enum class MailPriority { Low = 0, Normal = 1, High = 2 };

// One attachment part: a leaf part that is not a text body, an attached
// message (message/*), or a multipart nested too deep to be opened.
class MailAttachment {
public:
    MailAttachment() = default;
    MailAttachment(const QString& fileName, const QString& contentType, const QString& contentId,
                   bool isInline, const QByteArray& data);

    // The part's file name (RFC 2231 and RFC 2047 decoded), made safe to
    // use inside a folder: path separators and control characters are
    // replaced by "_", "." and ".." become "_", and the name is cut to 255
    // bytes keeping its extension. Empty when the part names no file.
    QString fileName() const { return m_fileName; }
    // Lower-case "type/subtype".
    QString contentType() const { return m_contentType; }
    // Without angle brackets; empty when the part has none.
    QString contentId() const { return m_contentId; }
    // Content-Disposition "inline" (embedded images).
    bool isInline() const { return m_inline; }
    // Size of the decoded bytes.
    qint64 size() const { return m_data.size(); }
    // The transfer-decoded bytes; an attached message is given whole.
    QByteArray data() const { return m_data; }
    // Writes the decoded bytes to `path`, replacing an existing file. On
    // failure `error` (when given) says what went wrong.
    bool saveToFile(const QString& path, QString* error = nullptr) const;

    // Replaces what is unsafe in a file name; see fileName().
    static QString safeFileName(const QString& name);

private:
    QString m_fileName;
    QString m_contentType;
    QString m_contentId;
    bool m_inline = false;
    QByteArray m_data;
};

// One part of the body tree.
struct MailPart {
    enum class Kind {
        Text,       // text/plain or text/html not marked as an attachment
        Multipart,  // multipart/*, with its direct parts in subParts
        Attachment, // see MailAttachment
    };
    Kind kind = Kind::Text;
    QString contentType; // lower-case "type/subtype"
    QString charset;     // as declared, empty when none
    QString text;        // Text: charset-decoded, line ends "\n"
    int attachment = -1; // Attachment: index in MailMessage::attachments()
    std::vector<MailPart> subParts;

    bool isHtml() const { return contentType == QLatin1String("text/html"); }
    // The text's lines without line ends; a final line end adds no line.
    QStringList lines() const;
};

class MailMessage {
public:
    // Parts nested deeper than this below the top are not opened.
    static constexpr int kMaxDepth = 64;

    MailMessage();
    MailMessage(const MailMessage&);
    MailMessage& operator=(const MailMessage&);
    ~MailMessage();

    // A leading mbox "From " line is not part of the message and is skipped.
    static MailMessage fromSource(const QByteArray& source);
    // Lines as read back from the mail file, without line ends; joined with
    // CR LF.
    static MailMessage fromLines(const QList<QByteArray>& lines);
    // The header and the part structure only, for filing a message without
    // showing it: text parts hold no text and attachments no data.
    static MailMessage forFiling(const QByteArray& source);

    // The whole source as given.
    QByteArray source() const;
    // The source cut into lines without their line ends.
    QList<QByteArray> sourceLines() const;
    // The header lines as in the source (folded lines stay separate).
    const QList<QByteArray>& headerLines() const;
    // False when the MIME structure could not be read (see above).
    bool isParsed() const;

    // The first field of that name (case-insensitive), unfolded, trimmed,
    // RFC 2047 and raw 8-bit text decoded; empty when absent.
    QString header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;

    // The decoded From field. In the form "Name <addr>" it is read as
    // addresses (formatAddressEntry); other forms stay as written.
    QString From() const;
    QString ReplyTo() const;
    QString Subject() const;
    // The senders and the reply addresses as the fields list them, each
    // formatted as formatAddressEntry says (a name is quoted where it must
    // be), for a reply's recipients.
    QStringList FromList() const;
    QStringList ReplyToList() const;
    // The recipients as the fields list them, "Name <addr>" or "addr".
    QStringList ToList() const;
    QStringList CCList() const;
    QStringList BCCList() const;
    // With the field's UTC offset; invalid when missing or unreadable.
    QDateTime Date() const;
    // The Message-ID field as written, angle brackets included.
    QString MessageID() const;
    // From Importance, else X-Priority (1-2 high, 4-5 low), else
    // X-MSMail-Priority; normal when none says otherwise.
    MailPriority Priority() const;
    // The Disposition-Notification-To field, decoded.
    QString ReadReceiptTo() const;
    // The charset of the first text part, else of the top part.
    QString CharSet() const;

    // True when the top part is a multipart.
    bool isMultipart() const;
    // The parts directly inside the top multipart, or the one body part.
    const QList<MailPart>& topLevelParts() const;
    // Every text part at any depth, in document order. Text inside an
    // attached message belongs to that attachment and is not listed.
    const QList<MailPart>& textParts() const;
    // Every attachment part at any depth, in document order.
    const QList<MailAttachment>& attachments() const;
    bool hasAttachments() const;

private:
    QString addressText(const QByteArray& name) const;

    struct Data;
    QSharedDataPointer<Data> d;
    friend class MailMessageParser;
};

// The message ids ("<...>") in the text of a field such as In-Reply-To or
// References, ASCII only: such fields carry nothing else of them.
QStringList MessageIdsIn(const QString& fieldText);

} // namespace qm
