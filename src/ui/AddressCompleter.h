#pragma once

// Completion of recipients in a To, CC or BCC field from the address book.
// While the user types a recipient, a list drops down with the contacts,
// their other addresses and the groups that match what is typed since the
// last ",", best first; Enter, Tab or a click puts the chosen one in place
// of the typed text and keeps the recipients before and after it. Esc or
// typing on closes the list. Only while the profile's `CompAutoComplete`
// is set.

#include <QObject>

class QAbstractItemView;
class QCompleter;
class QLineEdit;
class QModelIndex;

namespace qm {

class ContactBook;
class OfferModel;

class AddressCompleter : public QObject {
    Q_OBJECT
public:
    // Belongs to `field`.
    AddressCompleter(ContactBook& book, QLineEdit* field);

    // The drop-down list, for the program's tests.
    QAbstractItemView* popup() const;

    // Offers shown at most: enough to scroll through, few enough to build
    // at every key.
    static constexpr qsizetype kMostOffers = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typed();
    void take(const QModelIndex& index);

    ContactBook& m_book;
    QLineEdit* m_field;
    OfferModel* m_model;
    QCompleter* m_completer;
    bool m_taking = false;
};

} // namespace qm
