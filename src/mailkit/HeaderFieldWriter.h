#pragma once

// Writes one header field of an outgoing message (RFC 5322): the value in
// the field's syntax, text that is not plain ASCII as RFC 2047 encoded words
// in UTF-8, folded so that no line passes 76 characters where it can be
// helped and none ever passes 998.
//
// Encoded words are made here, not by GMime: GMime's encoder writes words
// far longer than the 75 characters RFC 2047 section 2 allows (a long
// UTF-8 subject comes out as words of 200 characters), which strict
// readers refuse.

#include "AddressList.h"

#include <QByteArray>
#include <QString>

namespace qm {

class HeaderFieldWriter {
public:
    // `name` without the colon, e.g. "Subject".
    explicit HeaderFieldWriter(const QByteArray& name);

    // Unstructured text (RFC 5322 section 3.2.5). Words of plain ASCII stay
    // as they are; a run of words with other characters, control
    // characters, something that would read as an encoded word, or a word
    // too long for a line becomes encoded words, the blanks inside the run
    // included, so that decoding gives the text back exactly.
    void text(const QString& value);

    // An address field: mailboxes as "Name <addr>" or "addr", groups as
    // "Name: members;", separated by commas. A display name that is an
    // atom phrase stays as it is, other ASCII becomes a quoted string, and
    // anything else encoded words (RFC 2047 section 5(3)). An
    // internationalised domain goes in its ASCII form; a local part beyond
    // ASCII stays UTF-8 (only a message sent with SMTPUTF8 can carry it).
    void addresses(const QList<AddressListItem>& items);

    // The whole field: "Name: value\n", folded with "\n ".
    QByteArray field() const { return m_out + '\n'; }

    // The longest a line holding encoded words may be (RFC 2047 section 2).
    static constexpr int kLineLength = 76;
    static constexpr int kEncodedWordLength = 75;

private:
    enum class Mode { Text, Phrase };
    // A space, or a fold, then `token` (ASCII); `suffix` is glued to it.
    void literal(const QByteArray& token);
    // A space or fold, then `text` as encoded words that fit the lines.
    void encoded(const QString& text, Mode mode);
    void fold();
    void glue(const QByteArray& suffix);
    void phrase(const QString& name);
    void mailbox(const Mailbox& m);

    QByteArray m_out;
    int m_column = 0;
    bool m_empty = true; // nothing after the field name yet
};

} // namespace qm
