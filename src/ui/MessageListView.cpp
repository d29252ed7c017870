/*
 * Shows the message list model in a tree view, with a proxy that turns the model's own roles into
 * icons, bold unread rows, label colours and tooltips. Header clicks sort through the model and
 * keep the sort indicator in step with it. Column widths are kept in m_widths so that hidden
 * columns keep theirs; applyLayout() and layout() move them to and from a GridLayout. Selected
 * rows are turned into record numbers with recordAt(), which drags carry as MIME data. Focus,
 * double clicks, flag clicks and context menus are passed on as signals.
 */
#include "MessageListView.h"

#include "StoredColor.h"

#include "Icons.h"

#include "mailbox/MessageListModel.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace qm {

namespace {

// The engine's roles in the view's terms: pictures as icons, bold unread
// rows, label colours.
class Presentation : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        case Qt::DecorationRole: {
            const QVariant picture = QIdentityProxyModel::data(index, MessageListModel::ImageRole);
            // A row without a picture gets no icon at all, not an empty one.
            return picture.isValid() ? iconOf(picture.toInt()) : QVariant();
        }
        case Qt::FontRole:
            if (QIdentityProxyModel::data(index, MessageListModel::BoldRole).toBool()) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole: {
            const QVariant color =
                QIdentityProxyModel::data(index, MessageListModel::LabelColorRole);
            if (!color.isValid()) {
                return {};
            }
            // A stored value that gives no valid colour leaves the row in the palette's text
            // colour.
            const QColor shown = colorFromStored(color.toInt());
            return shown.isValid() ? QVariant(shown) : QVariant();
        }
        case Qt::ToolTipRole:
            // Columns numbered from gcAccount up show their full text as a tooltip, since elided
            // cells may hide part of it.
            if (index.column() >= MessageListModel::gcAccount) {
                return QIdentityProxyModel::data(index, Qt::DisplayRole);
            }
            return {};
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DecorationRole &&
            section >= MessageListModel::gcPriority && section <= MessageListModel::gcFlag) {
            // Relies on the columns gcPriority through gcFlag being numbered one below their
            // picture numbers in iconOf().
            return iconOf(section + 1); // the column's own picture
        }
        if (orientation == Qt::Horizontal && role == Qt::DecorationRole &&
            section == MessageListModel::gcMail) {
            return iconOf(0);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // Picture numbers as the model's ImageRole gives them; any other number yields a null icon.
    static QIcon iconOf(int picture) {
        switch (picture) {
        case 0:
            return themeIcon(QStringLiteral("mail-unread"));
        case 1:
            return themeIcon(QStringLiteral("mail-read"));
        case 2:
            return themeIcon(QStringLiteral("mail-mark-important"));
        case 3:
            return themeIcon(QStringLiteral("mail-attachment"));
        case 4:
            return themeIcon(QStringLiteral("mail-flag"));
        default:
            return {};
        }
    }
};

} // namespace

MessageListView::MessageListView(MessageListModel* messages, QWidget* parent)
    : QTreeView(parent), m_messages(messages), m_presentation(new Presentation(this)) {
    setObjectName(QStringLiteral("GridView"));
    // The proxy gets its source before it becomes the view's model, so the view never sees an
    // empty model.
    m_presentation->setSourceModel(messages);
    setModel(m_presentation);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideRight);

    QHeaderView* head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(8);
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Hiding a section resizes it to 0, so zero sizes are skipped and the last real width
        // stays for layout().
        if (column < GridLayout::kStoredColumns && size > 0) {
            m_widths[column] = size;
        }
    });
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list-number column is never shown.
    head->setSectionHidden(MessageListModel::gcListNo, true);
    for (int c = MessageListModel::gcMail; c <= MessageListModel::gcFlag; ++c) {
        // The picture columns keep their width; the user cannot drag them wider.
        head->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    connect(head, &QWidget::customContextMenuRequested, this, &MessageListView::showColumnMenu);
    connect(head, &QHeaderView::sectionClicked, this, [this](int column) {
        if (!MessageListModel::isSortable(column)) {
            // The header may already have moved its indicator to the clicked column, so it is put
            // back on the model's current sort.
            header()->setSortIndicator(m_messages->sortColumn(),
                                       m_messages->sortKind() == MessageListModel::Ascending
                                           ? Qt::AscendingOrder
                                           : Qt::DescendingOrder);
            return;
        }
        // A click on the sorted column turns its direction; another column
        // starts ascending.
        int kind = MessageListModel::Ascending;
        // Example: sorted ascending by column 5, a click on 5 gives Descending, and a click on 6
        // then gives Ascending.
        if (column == m_messages->sortColumn()) {
            kind = m_messages->sortKind() == MessageListModel::Ascending
                       ? MessageListModel::Descending
                       : MessageListModel::Ascending;
        }
        m_messages->sort(column, kind == MessageListModel::Ascending ? Qt::AscendingOrder
                                                                     : Qt::DescendingOrder);
        header()->setSortIndicator(
            column, kind == MessageListModel::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        Q_EMIT sortedByUser(column, kind);
    });
    head->setSortIndicator(messages->sortColumn(),
                           messages->sortKind() == MessageListModel::Ascending
                               ? Qt::AscendingOrder
                               : Qt::DescendingOrder);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Q_EMIT rowFocused(current.row()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT rowDoubleClicked(index.row()); });
    // A new model reset (FillGrid) starts with nothing focused.
    connect(m_presentation, &QAbstractItemModel::modelReset, this,
            [this] { Q_EMIT rowFocused(-1); });
}

QList<qsizetype> MessageListView::selectedRecords() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows << index.row();
    }
    // Selected rows come in click order; sorting puts the records in list order.
    std::sort(rows.begin(), rows.end());
    QList<qsizetype> records;
    for (const int row : std::as_const(rows)) {
        const qsizetype r = m_messages->recordAt(row);
        // Rows without a record (recordAt() below 0) are left out.
        if (r >= 0) {
            records << r;
        }
    }
    return records;
}

int MessageListView::focusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

qsizetype MessageListView::focusedRecord() const {
    return m_messages->recordAt(focusedRow());
}

void MessageListView::selectRow(int row) {
    // A row out of range clears both selection and current index, so nothing is focused.
    if (row < 0 || row >= m_presentation->rowCount()) {
        selectionModel()->clear();
        setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_presentation->index(row, MessageListModel::gcFrom);
    // Selects the whole row and makes it current in a single step.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void MessageListView::selectAllRows() {
    selectAll();
}

void MessageListView::applyLayout(const GridLayout& layout) {
    QHeaderView* head = header();
    for (int c = 0; c < GridLayout::kStoredColumns; ++c) {
        // A hidden section cannot be resized, so each column is shown first and hidden again
        // afterwards if the layout says so.
        head->setSectionHidden(c, false);
        // The width is raised to the header's minimum for display, while m_widths keeps the stored
        // value as it is.
        head->resizeSection(c, std::max(layout.columns[c].width, head->minimumSectionSize()));
        m_widths[c] = layout.columns[c].width;
        // The mail column is always shown.
        head->setSectionHidden(c, c != MessageListModel::gcMail && !layout.columns[c].visible);
    }
    const auto order = layout.displayOrder();
    for (int visual = 0; visual < GridLayout::kStoredColumns; ++visual) {
        // Filling positions from left to right leaves the columns already placed where they are.
        head->moveSection(head->visualIndex(order[visual]), visual);
    }
    // The loop above may have shown the list-number column again.
    head->setSectionHidden(MessageListModel::gcListNo, true);
}

GridLayout MessageListView::layout() const {
    GridLayout layout;
    const QHeaderView* head = header();
    for (int c = 0; c < GridLayout::kStoredColumns; ++c) {
        layout.columns[c].position = head->visualIndex(c);
        layout.columns[c].visible = !head->isSectionHidden(c);
        // A hidden section measures 0, so its remembered width is stored instead.
        layout.columns[c].width = layout.columns[c].visible ? head->sectionSize(c) : m_widths[c];
    }
    // The first column is stored with the fixed mail width, whatever its section size.
    layout.columns[0].width = GridLayout::kMailColumnWidth;
    return layout;
}

void MessageListView::setGridLines(bool on) {
    // An empty style sheet drops the lines and restores the default drawing.
    setStyleSheet(
        on ? QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(midlight); "
                            "border-right: 1px solid palette(midlight); }")
           : QString());
}

void MessageListView::setColumnMenuCaptions(const QStringList& captions) {
    m_columnCaptions = captions;
}

void MessageListView::showColumnMenu(const QPoint& pos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GridHeaderPopup"));
    // Only columns gcPriority to gcNote can be switched; their captions are indexed from 0, so
    // column c uses caption c - 1, and a missing caption gives an empty entry.
    for (int c = MessageListModel::gcPriority; c <= MessageListModel::gcNote; ++c) {
        const QString caption = m_columnCaptions.value(c - 1);
        QAction* item = menu.addAction(caption);
        item->setCheckable(true);
        item->setChecked(!header()->isSectionHidden(c));
        connect(item, &QAction::toggled, this,
                [this, c](bool shown) { header()->setSectionHidden(c, !shown); });
    }
    menu.exec(header()->viewport()->mapToGlobal(pos));
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a plain left click on a valid flag cell counts; it is decided before the base class
    // handles the press.
    const bool flagClick = event->button() == Qt::LeftButton &&
                           event->modifiers() == Qt::NoModifier && index.isValid() &&
                           index.column() == MessageListModel::gcFlag;
    QTreeView::mousePressEvent(event);
    // Emitted after the base handling, so the row is already selected when listeners react.
    if (flagClick) {
        Q_EMIT flagClicked(index.row());
    }
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    // The view shows no menu itself; the receiver builds it at the global position.
    Q_EMIT rowMenuRequested(event->globalPos());
}

void MessageListView::startDrag(Qt::DropActions) {
    const QList<qsizetype> records = selectedRecords();
    if (records.isEmpty()) {
        return;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The data is a qint32 count followed by one qint64 per record, in list order.
    out << qint32(records.size());
    for (const qsizetype r : records) {
        out << qint64(r);
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRecordsMimeType), bytes);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(themeIcon(QStringLiteral("mail-unread")).pixmap(32, 32));
    // Only a move is offered; exec() blocks until the drop ends.
    drag->exec(Qt::MoveAction);
}

} // namespace qm
