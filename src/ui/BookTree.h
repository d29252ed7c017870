#pragma once

// A list of the address book's contacts and groups, as the contacts pane
// and the address picker show it: an icon for the kind, the name, and in a
// second column, when asked for, the e-mail address. Each row keeps its
// entry's kind and position; what the user picked is read from there.

#include "contacts/ContactBook.h"

#include <QTreeWidget>

#include <optional>

namespace qm {

class BookTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit BookTree(bool withAddresses, QWidget* parent = nullptr);

    // Shows `rows` in their order. The entry that was current stays
    // current when it is still there.
    void fill(const QList<BookRow>& rows);

    std::optional<BookRow> currentRow() const;
    // The selected rows from the top down.
    QList<BookRow> selectedRows() const;

Q_SIGNALS:
    // A double click on a row, or Enter.
    void rowChosen();
    // The Delete key, which the list takes before any shortcut of the
    // window while it has the focus.
    void deletePressed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    static BookRow rowOf(const QTreeWidgetItem* item);
};

} // namespace qm
