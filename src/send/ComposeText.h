#pragma once

// The texts the compose window starts from or ends with: field placeholders
// expanded into an outgoing body, and the quoted text, header block, copy
// list, body text and attachment file names of a reply, forward or redirect.

#include <QDate>
#include <QString>

namespace qm {

class MailMessage;
class SharedTexts;
class TtwAddrList;

// Replaces the field placeholders ("[!FIRSTNAME!]", "[!LASTNAME!]",
// "[!DISPLAYNAME!]", "[!EMAILADDR!]", "[!FROMADDR!]", "[!SUBJECT!]",
// "[!DATE!]", "[!CUSTOM1!]".."[!CUSTOM4!]", any letter case) in `body`.
// The recipient is the first e-mail address in `toField`; the contact
// fields come from the first contact whose address equals it exactly
// (letter case counts). Every other "[!WORD!]" left over (no such contact,
// no address in To, unknown name) is removed. Replacement texts go in as
// they are.
QString ExpandFields(const QString& body, const QString& toField, const QString& fromField,
                     const QString& subject, const TtwAddrList& contacts, const QDate& today);

// Cuts `text` into lines joined by CR LF. A CR LF before position `width`
// ends a line; otherwise a rest of at most `width` characters is the last
// line, and a longer one is cut at its last space within the first `width`
// characters (the space dropped) or, without such a space, after
// `width` - 1 characters. A width below 2 counts as 2. Characters are code
// points: a surrogate pair counts once and is never cut.
QString WrapText(const QString& text, int width);

// The replied-to text: unchanged when `doQuote` is off; otherwise wrapped
// (at `wrapCol` - 4 when `wrapLines`, else at 70) and every line from the
// first non-empty one on prefixed with `quoteChar` and a space, each line
// ended by CR LF.
QString QuoteText(const QString& text, bool doQuote, const QString& quoteChar, bool wrapLines,
                  int wrapCol);

// The "----- Original Message -----" block above a quoted text: an empty
// line, the caption, then From, To, Sent and Subject lines, each ended by
// CR LF. Without a readable date the Sent line is left blank after ": ".
QString MessageHeaderBlock(const MailMessage& m, const SharedTexts& texts);

// The To and CC entries of `m`, except those containing `ownAddress`
// (letter case counts; an empty one excludes nobody), joined with ", ".
// Names keep the double quotes they need to stay one recipient.
QString ReplyAllCopies(const MailMessage& m, const QString& ownAddress);

// The file MessageText writes an HTML body to.
inline constexpr char kHtmlBodyFile[] = "HTMLBody.html";

// A new folder, the user's alone, below `tempFolder` for the parts of one
// message being prepared (its attachments and HTML body); ends with "/".
// Raises "Cannot create folder "%s". %s" when it cannot be made.
QString messagePartsFolder(const QString& tempFolder);

struct MessageTextResult {
    QString text;     // plain text, beginning with CR LF
    QString htmlFile; // the written HTML body, empty when there is none
};

// The body of `m` as plain text: the last non-HTML text part converted by
// HtmlToText, or the last HTML part converted when there is no other. Only
// top-level parts and the direct parts of a top-level multipart count. An
// HTML part is also written to kHtmlBodyFile in `tempFolder` (created when
// missing) as UTF-8 with CR LF line ends.
MessageTextResult MessageText(const MailMessage& m, const QString& tempFolder);

// The temp-folder file name of an attachment: its file name, else the
// letters and digits of its content ID, else "noname.dat"; characters that
// file names may not hold become "_", trailing spaces and full stops go,
// and the name is kept to 255 bytes. Never a path or "." / ".."; an empty
// result becomes "_".
QString AttachmentFileName(const QString& fileName, const QString& contentId);

// `name` with " (n)" before its extension ("report.txt", 2: "report
// (2).txt"), kept to 255 bytes: the temp-folder file of the n-th part of a
// message that carries that name more than once.
QString NumberedFileName(const QString& name, int n);

} // namespace qm
