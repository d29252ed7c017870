#pragma once

// Address texts as the program handles them: one recipient is "Name <addr>"
// or "addr"; lists of recipients are typed by the user, read from header
// fields, and stored in the mailbox index as comma text.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// The text before the first "<", or the whole text when it has none; not
// trimmed.
QString DisplayPart(const QString& text);

// Every double quote removed, then every "," replaced by ", ", then every
// double space replaced by one space; one pass each, so three spaces become
// two.
QString CleanAddressText(const QString& text);

struct NameAndAddress {
    QString name;
    QString address;
};

// Splits a sender text into display name and address. With a "<", the name
// is the text before the first "<" and the address the text from there to
// the next ">"; otherwise, with a "(", the name is the text before the first
// "(" and the address the text from there to the next ")". Both are trimmed
// (blanks and control characters). In the name, double quotes become blanks
// (a backslash takes the next character literally), then it is trimmed and
// enclosing single quotes are removed. Nothing when there is neither opening
// character or its closing one is missing.
std::optional<NameAndAddress> splitNameAndAddress(const QString& text);

// Cuts a typed or stored recipient list at every "," or ";" outside quotes,
// trims each piece and drops empty ones. Double quotes (with backslash
// escapes) quote anywhere; a single quote quotes only when it opens a word,
// so that the apostrophe of "O'Brien" does not swallow the rest of the list.
QStringList splitAddressList(const QString& text);

// The list as comma text: elements separated by ","; an element holding a
// space, a control character, a comma or a double quote is enclosed in
// double quotes with its inner double quotes doubled.
QString commaText(const QStringList& items);

// One recipient as the program shows and stores it: "addr" without a name,
// otherwise "Name <addr>", the name in double quotes (inner quotes and
// backslashes escaped) when it holds "," ";" "<" ">" or a double quote.
QString formatAddressEntry(const QString& name, const QString& address);

// The recipients of a raw header field value (unfolded or not): RFC 2047
// names and raw 8-bit text decoded, groups replaced by their members, each
// recipient formatted by formatAddressEntry. A value the address parser
// cannot read at all is split with splitAddressList instead.
QStringList parseAddressHeader(const QByteArray& rawValue);

// The bare address of every recipient in `entries` (each "Name <addr>",
// "addr", "addr (comment)", a quoted name, a group), each read by
// parseEntry, in order, without repeats (case-insensitive).
QStringList bareAddresses(const QStringList& entries);

// ---- The sending side: what goes into header fields and the envelope. ----

struct Mailbox {
    QString name;    // decoded display name, empty when none
    QString address; // addr-spec as written, e.g. ann@example.org or "a b"@x
};

// One element of an address field (RFC 5322 section 3.4): a mailbox, or a
// group with a name and its member mailboxes (possibly none).
struct AddressListItem {
    bool isGroup = false;
    QString groupName;
    QList<Mailbox> mailboxes;
};

struct SplitOptions {
    bool semicolons = true; // ";" outside a group also separates
    bool keepEmpty = false; // empty pieces are kept (trimmed to "")
};

// Cuts a typed or stored recipient text into its elements, in one pass: at
// "," (and ";") outside double quotes (with backslash escapes), single
// quotes that open a word, comments in round brackets, angle brackets and
// groups ("Team: a@x, b@y;" stays one piece). An opener that never closes
// is a plain character. Pieces are trimmed.
QStringList splitRecipients(const QString& text, SplitOptions options = {});

// One element of a recipient list (a piece of splitRecipients, an entry
// of MessageBuilder's lists), read by the mail library's address parser:
// quotes and comments respected, RFC 2047 names decoded. When the parser
// finds several recipients of which only the last has an address, or none
// at all, and the entry ends in "<addr>", it is one mailbox named by the
// text before its last "<" ("Smith, Jane <j@x>", "ACME <Support> <h@x>"
// is h@x). Anything else unreadable is a mailbox whose address is the
// entry itself, which isValidAddress() refuses.
QList<AddressListItem> parseEntry(const QString& entry);
// Every element of a recipient text: parseEntry of each splitRecipients
// piece.
QList<AddressListItem> parseRecipients(const QString& text);
// The mailboxes of parseRecipients, group members in their place.
QList<Mailbox> parseMailboxes(const QString& text);
// The mailboxes of a sender field's text read as one entry ("Name <addr>"
// as the From choice lists it, with an unquoted comma in the name too).
QList<Mailbox> parseSender(const QString& text);

// True when `address` may be given to a server as a mailbox (RFC 5321
// section 4.1.2, RFC 6531 for UTF-8): a dot-atom or quoted-string local
// part, "@", and a domain of labels (an internationalised one included) or
// an address literal; no blanks or control characters outside quotes.
bool isValidAddress(const QString& address);
// True when the local part holds characters beyond ASCII: only a server
// that offers SMTPUTF8 can take it (RFC 6531 section 3.2).
bool needsSmtpUtf8(const QString& address);
// The address as the envelope carries it: an internationalised domain in
// its ASCII (IDNA) form.
QString envelopeAddress(const QString& address);

} // namespace qm
