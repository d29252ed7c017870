#pragma once

// Address texts as the program handles them: one recipient is "Name <addr>"
// or "addr"; lists of recipients are typed by the user, read from header
// fields, and stored in the mailbox index as comma text.

#include <QByteArray>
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
// "addr" or "addr (comment)"), in order, without repeats (case-insensitive).
QStringList bareAddresses(const QStringList& entries);

} // namespace qm
