#pragma once

// What the contact editor window does with what the user types, without
// the window: which contact it edits, whether there are unsaved changes,
// the display name that follows the first and last names, the captions of
// the custom fields, Save and the question before closing.

#include "ContactBook.h"

namespace qm {

class ContactEditor {
public:
    explicit ContactEditor(ContactBook& book) : m_book(book) {}

    // Starts on contact `position`, or on an empty new one for -1, whose
    // custom captions are `defaultCaptions` (the language's "Custom 1" ..
    // "Custom 4").
    void start(qsizetype position, const std::array<QString, 4>& defaultCaptions);

    qsizetype position() const { return m_position; }
    bool modified() const { return m_modified; }
    const ContactFields& fields() const { return m_fields; }
    const QString& field(int n) const { return m_fields.field(n); }

    // A field typed in (n = 1..32); a change marks the contact modified.
    void setField(int n, const QString& text);

    // The caption shown for custom field i = 0..3: the contact's own, or
    // the language's when it has none, so that it can always be clicked.
    QString shownCaption(int i) const;

    // The first or the last name was left: the display name follows the
    // names ("First Last") while it is empty or still what the names made
    // of it before; one the user chose is kept. True when it changed.
    bool nameLeft();

    // Asks for a new caption of custom field i = 0..3 through the input
    // dialog. True when one was given (an empty one included).
    bool editCaption(int i);

    // Saves; true when the editor may close.
    bool save();

    // Cancel or closing the window: asks first when there are unsaved
    // changes. True when the editor may close.
    bool mayClose();

private:
    QString namesJoined() const;

    ContactBook& m_book;
    qsizetype m_position = -1;
    bool m_modified = false;
    ContactFields m_fields;
    std::array<QString, 4> m_defaultCaptions;
    QString m_followed; // the display name the names made last
};

} // namespace qm
