/*
 * Holds the contact editor's state between the window and the book. start() loads a contact's
 * fields, or an empty new one. setField() and editCaption() change the fields and set the modified
 * flag, and nameLeft() keeps the display name following the first and last names through
 * m_followed. save() runs nameLeft() once more and hands the fields to ContactBook::saveContact;
 * mayClose() asks ContactBook::confirmDiscard only while there are unsaved changes.
 */
#include "ContactEditor.h"

#include "core/Engine.h"

namespace qm {

namespace {
enum Text { capNewDescription = 23 };
}

void ContactEditor::start(qsizetype position, const std::array<QString, 4>& defaultCaptions) {
    const TtwAddrList& book = m_book.engine().contacts;
    m_defaultCaptions = defaultCaptions;
    // A position past the end is treated like -1: the editor starts a new contact, and Save adds
    // one rather than overwriting.
    if (position >= 0 && position < book.Addresses.size()) {
        m_position = position;
        m_fields = ContactFields::of(book.Addresses[position]);
    } else {
        m_position = -1;
        m_fields = ContactFields();
        m_fields.captions = defaultCaptions;
    }
    m_followed = namesJoined();
    m_modified = false;
}

void ContactEditor::setField(int n, const QString& text) {
    // An out-of-range field number is ignored, and retyping the same text is not counted as a
    // change.
    if (n < 1 || n > cfNotes || m_fields.field(n) == text) {
        return;
    }
    m_fields.field(n) = text;
    m_modified = true;
}

QString ContactEditor::shownCaption(int i) const {
    const QString& own = m_fields.captions[static_cast<size_t>(i)];
    return own.isEmpty() ? m_defaultCaptions[static_cast<size_t>(i)] : own;
}

QString ContactEditor::namesJoined() const {
    QStringList names;
    for (const int n : {cfFirstName, cfLastName}) {
        if (!m_fields.field(n).trimmed().isEmpty()) {
            names << m_fields.field(n).trimmed();
        }
    }
    return names.join(QLatin1Char(' '));
}

bool ContactEditor::nameLeft() {
    const QString display = m_fields.field(cfDisplay);
    const QString made = namesJoined();
    // Example: the names made "Ann" and the display is "Ann"; adding last name "Lee" makes it "Ann
    // Lee". Had the user typed "Annie", it stays, though m_followed still moves on.
    const bool follows = display.trimmed().isEmpty() || display == m_followed;
    m_followed = made;
    if (!follows || display == made) {
        return false;
    }
    setField(cfDisplay, made);
    return true;
}

bool ContactEditor::editCaption(int i) {
    if (i < 0 || i > 3) {
        return false;
    }
    InputRequest request;
    request.caption = shownCaption(i);
    request.label = m_book.engine().texts.cap(capNewDescription);
    request.masked = false;
    const std::optional<QString> text = m_book.engine().prompts.input(request);
    // A cancelled dialog sets the modified flag too.
    m_modified = true;
    if (!text) {
        return false;
    }
    m_fields.captions[static_cast<size_t>(i)] = *text;
    return true;
}

bool ContactEditor::save() {
    // Save straight from a name field (Enter) has not left it.
    nameLeft();
    if (!m_book.saveContact(m_position, m_fields)) {
        return false;
    }
    m_modified = false;
    return true;
}

bool ContactEditor::mayClose() {
    return !m_modified || m_book.confirmDiscard();
}

} // namespace qm
