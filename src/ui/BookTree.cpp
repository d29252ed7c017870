/*
 * Shows address-book rows in a flat tree widget and reads them back from it. fill() turns each
 * BookRow into a top-level item and stores the kind, position and address in custom data roles on
 * column 0; rowOf() rebuilds a BookRow from those roles and the column-0 text. currentRow() and
 * selectedRows() both go through rowOf(), so what callers get is read from the items and not kept
 * anywhere else. Key presses and double clicks become the rowChosen and deletePressed signals, and
 * the viewport cursor follows whether the pointer is over a row.
 */
#include "BookTree.h"

#include "PlainText.h"

#include "Icons.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qm {

namespace {
// These roles start at Qt::UserRole so they cannot clash with the display, icon or tooltip roles.
// All three are set on column 0 only.
enum Role { KindRole = Qt::UserRole, PositionRole, AddressRole };
}

BookTree::BookTree(bool withAddresses, QWidget* parent) : QTreeWidget(parent) {
    // The address column exists only when withAddresses is set. fill() later reads columnCount()
    // to learn which layout it was given.
    setColumnCount(withAddresses ? 2 : 1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    // The names are links to the entries: a hand over them.
    viewport()->setMouseTracking(true);
    // Not itemActivated: where the desktop activates on a single click, a
    // click would act instead of selecting.
    connect(this, &QTreeWidget::itemDoubleClicked, this, &BookTree::rowChosen);
}

bool BookTree::event(QEvent* event) {
    // Accepting the ShortcutOverride for a plain Delete makes Qt deliver the key to keyPressEvent
    // as a key press, instead of firing a window shortcut bound to Delete.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
    }
    return QTreeWidget::event(event);
}

void BookTree::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier is let through so that the keypad's Enter key, which carries that modifier,
    // also chooses a row.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
            Q_EMIT deletePressed();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no current item, Enter falls through to the base class and emits nothing.
            if (currentItem()) {
                Q_EMIT rowChosen();
                return;
            }
            break;
        default:
            break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void BookTree::fill(const QList<BookRow>& rows) {
    // The current row must be read before clear() destroys the items. It is matched again by kind,
    // name and address; the position is not compared.
    const std::optional<BookRow> was = currentRow();
    const bool withAddresses = columnCount() > 1;
    const QIcon contactIcon = bookEntryIcon(false);
    const QIcon groupIcon = bookEntryIcon(true);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    QTreeWidgetItem* current = nullptr;
    for (const BookRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        const bool group = row.kind == EntryKind::Group;
        item->setIcon(0, group ? groupIcon : contactIcon);
        item->setText(0, row.name);
        item->setData(0, KindRole, static_cast<int>(row.kind));
        item->setData(0, PositionRole, row.position);
        item->setData(0, AddressRole, row.address);
        if (withAddresses) {
            item->setText(1, row.address);
        } else if (!row.address.isEmpty()) {
            item->setToolTip(0, plainToolTip(row.address));
        }
        // Checking !current keeps the first match when several rows share the same kind, name and
        // address.
        if (was && !current && row.kind == was->kind && row.name == was->name &&
            row.address == was->address) {
            current = item;
        }
        items.append(item);
    }
    // The items are built beforehand, so clear() and addTopLevelItems() run back to back while
    // updates are off, and the list is repainted once.
    setUpdatesEnabled(false);
    clear();
    addTopLevelItems(items);
    if (current) {
        setCurrentItem(current);
        scrollToItem(current);
    }
    setUpdatesEnabled(true);
}

BookRow BookTree::rowOf(const QTreeWidgetItem* item) {
    BookRow row;
    // The kind was stored as an int and is cast back here. Each field comes from the same role or
    // column that fill() wrote.
    row.kind = static_cast<EntryKind>(item->data(0, KindRole).toInt());
    row.position = item->data(0, PositionRole).toLongLong();
    row.name = item->text(0);
    row.address = item->data(0, AddressRole).toString();
    return row;
}

std::optional<BookRow> BookTree::currentRow() const {
    const QTreeWidgetItem* item = currentItem();
    if (!item) {
        return std::nullopt;
    }
    return rowOf(item);
}

QList<BookRow> BookTree::selectedRows() const {
    QList<BookRow> rows;
    // Walking the top-level items in index order, rather than using selectedItems(), is what gives
    // the rows in order from the top down.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            rows << rowOf(topLevelItem(i));
        }
    }
    return rows;
}

bool BookTree::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A pointing hand over any row and an arrow over the empty space below the rows.
        viewport()->setCursor(itemAt(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else if (event->type() == QEvent::Leave) {
        // On Leave the cursor is unset, so the viewport goes back to its default cursor.
        viewport()->unsetCursor();
    }
    return QTreeWidget::viewportEvent(event);
}

} // namespace qm
