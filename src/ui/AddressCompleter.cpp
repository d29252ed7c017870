/*
 * Offers address completions under a line edit while recipients are typed. Each edit calls typed,
 * which finds the recipient under the caret and asks the book's completion for matches. typed
 * fills OfferModel with them and shows the popup with the first offer chosen. Choosing an offer,
 * by click or by Return, Enter or Tab in the popup, leads to take. take replaces only the typed
 * recipient, with m_taking set so that typed ignores that change.
 */
#include "AddressCompleter.h"

#include "Icons.h"

#include "contacts/AddressCompletion.h"
#include "core/Engine.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace qm {

// The offers for what is typed, as the drop-down list shows them.
class OfferModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Copies the entries at the given indexes, so the list does not depend on the completion after
    // this call.
    void setOffers(const AddressCompletion& completion, const QList<qsizetype>& found) {
        beginResetModel();
        m_offers.clear();
        m_offers.reserve(found.size());
        for (const qsizetype i : found) {
            m_offers.append(completion.entry(i));
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: a valid parent has no rows.
        return parent.isValid() ? 0 : static_cast<int>(m_offers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_offers.size()) {
            return {};
        }
        const CompletionEntry& offer = m_offers[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return offer.shown;
        case Qt::DecorationRole:
            return bookEntryIcon(offer.kind == EntryKind::Group);
        case Qt::UserRole:
            // The text take puts into the field; DisplayRole is only what the list shows.
            return offer.inserted;
        default:
            return {};
        }
    }

private:
    QList<CompletionEntry> m_offers;
};

AddressCompleter::AddressCompleter(ContactBook& book, QLineEdit* field)
    : QObject(field), m_book(book), m_field(field), m_model(new OfferModel(this)),
      m_completer(new QCompleter(this)) {
    setObjectName(QStringLiteral("AddressCompleter"));
    // The completer is the field's helper, not its completer: the field's
    // own completer would put the whole offer in place of all its text.
    m_completer->setWidget(field);
    m_completer->setModel(m_model);
    // The completer does no filtering of its own; the model already holds only matches.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(10);
    // Made now, so that this filter sees the list's keys before the
    // completer does.
    QAbstractItemView* list = m_completer->popup();
    list->setObjectName(QStringLiteral("AddressCompletions"));
    list->installEventFilter(this);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            &AddressCompleter::take);
    connect(field, &QLineEdit::textEdited, this, &AddressCompleter::typed);
}

QAbstractItemView* AddressCompleter::popup() const {
    return m_completer->popup();
}

void AddressCompleter::typed() {
    if (m_taking) {
        return;
    }
    // When the profile turns completion off, `at` stays empty and the popup is hidden.
    const std::optional<TypedRecipient> at =
        m_book.engine().profile.CompAutoComplete
            ? AddressCompletion::recipientAt(m_field->text(), m_field->cursorPosition())
            : std::nullopt;
    const AddressCompletion* completion = at ? &m_book.completion() : nullptr;
    const QList<qsizetype> found =
        completion ? completion->matches(at->typed, kMostOffers) : QList<qsizetype>();
    if (found.isEmpty()) {
        popup()->hide();
        return;
    }
    m_model->setOffers(*completion, found);
    m_completer->complete();
    // The best offer is chosen already: Enter takes it.
    popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
}

// Looks up the recipient at the caret again, from the current text.
void AddressCompleter::take(const QModelIndex& index) {
    const std::optional<TypedRecipient> at =
        AddressCompletion::recipientAt(m_field->text(), m_field->cursorPosition());
    if (!at || !index.isValid()) {
        return;
    }
    qsizetype caret = 0;
    const QString result = AddressCompletion::accept(m_field->text(), *at,
                                                     index.data(Qt::UserRole).toString(), &caret);
    // Replaced as typing would, so that Undo brings the typed text back.
    m_field->setSelection(static_cast<int>(at->start), static_cast<int>(at->end - at->start));
    m_taking = true; // what went in is not completed again
    // Only the accepted text from the recipient's start up to the returned caret replaces the
    // selection, which leaves the caret where accept put it.
    m_field->insert(result.mid(at->start, caret - at->start));
    m_taking = false;
}

// Only Return, Enter or Tab, with no modifier or only the keypad one, and with a row chosen, are
// handled here. The event is consumed, so the completer does not act on it too. Shift+Tab and all
// other keys pass on.
bool AddressCompleter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain =
            key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        const bool takes = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Tab;
        if (plain && takes && popup()->currentIndex().isValid()) {
            const QModelIndex chosen = popup()->currentIndex();
            popup()->hide();
            take(chosen);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qm
