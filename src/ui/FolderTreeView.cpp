/*
 * Implements the folder tree view over FolderTreeModel. FolderDelegate reads the key, bold and
 * unread roles to pick the icon and weight and to draw the unread count apart from the name.
 * Expansion lives in the model: expanding or collapsing writes ExpandedRole, and
 * restoreExpansion() applies it again after every model reset. A mouse release or a key that moves
 * the current folder emits folderChosen with the folder's key, while selectFolder() changes the
 * selection with signals blocked. A drag of message records remembers the current folder when it
 * enters, marks the folder under the pointer while it moves, and on drop puts the remembered
 * folder back before emitting recordsDropped.
 */
#include "FolderTreeView.h"

#include "Icons.h"
#include "MessageListView.h"

#include "mailbox/FolderTreeModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

#include <functional>

namespace qm {

namespace {

// The payload is a qint32 count followed by that many qint64 record positions. The loop ends after
// count reads, or once the stream's status is no longer Ok.
QList<qsizetype> droppedRecords(const QMimeData* data) {
    QList<qsizetype> records;
    QByteArray bytes = data->data(QString::fromLatin1(kRecordsMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint64 r = -1;
        in >> r;
        records << qsizetype(r);
    }
    return records;
}

// The name, bold while the folder holds unread mail, and the count after it.
class FolderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // Appending "  (N)" to the text lets anything that uses this option, such as the size
        // hint, measure the count too. paint() then redraws the name and the count separately.
        QStyledItemDelegate::initStyleOption(option, index);
        // The icon is chosen from the folder's key, not from the model's decoration role.
        option->icon = folderIcon(index.data(FolderTreeModel::KeyRole).toString());
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->font.setBold(index.data(FolderTreeModel::BoldRole).toBool());
        const qlonglong unread = index.data(FolderTreeModel::UnreadRole).toLongLong();
        if (unread > 0) {
            option->text += QStringLiteral("  (%1)").arg(unread);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const qlonglong unread = index.data(FolderTreeModel::UnreadRole).toLongLong();
        // A folder with no unread mail is drawn entirely by the base class.
        if (unread <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The item as the style draws it without the count, then the count
        // in the link colour and not bold, right after the name.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString count = QStringLiteral("(%1)").arg(unread);
        // The display text is put back without the count, so the style draws only the name, bold
        // when BoldRole is set.
        opt.text = index.data(Qt::DisplayRole).toString();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // Example: a bold name 60 pixels wide and a plain space of 4 pixels give a gap of 8. The
        // count then starts at textRect.left() + 68.
        const int nameWidth = QFontMetrics(opt.font).horizontalAdvance(opt.text);
        QFont plain = opt.font;
        plain.setBold(false);
        painter->save();
        painter->setFont(plain);
        const bool selected = opt.state & QStyle::State_Selected;
        // On a selected row the highlighted-text colour replaces the link colour, so the count
        // stays readable on the selection.
        painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText)
                                 : opt.palette.color(QPalette::Link));
        const int gap = QFontMetrics(plain).horizontalAdvance(QLatin1Char(' ')) * 2;
        QRect countRect = textRect;
        countRect.setLeft(textRect.left() + nameWidth + gap);
        painter->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter, count);
        painter->restore();
    }
};

} // namespace

FolderTreeView::FolderTreeView(FolderTreeModel* folders, QWidget* parent)
    : QTreeView(parent), m_folders(folders) {
    setObjectName(QStringLiteral("TreeView"));
    setModel(folders);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    setItemDelegate(new FolderDelegate(this));
    setIconSize(QSize(16, 16));
    // Writing ExpandedRole keeps the expansion state in the model, where restoreExpansion() reads
    // it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        m_folders->setData(index, true, FolderTreeModel::ExpandedRole);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        m_folders->setData(index, false, FolderTreeModel::ExpandedRole);
    });
    // A model reset collapses every node in the view; this connection expands them again as the
    // model says.
    connect(m_folders, &QAbstractItemModel::modelReset, this, &FolderTreeView::restoreExpansion);
}

void FolderTreeView::restoreExpansion() {
    // The lambda is held in a std::function so that it can call itself. It goes depth first and
    // sets each parent before its children.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_folders->rowCount(parent); ++row) {
            const QModelIndex child = m_folders->index(row, 0, parent);
            setExpanded(child, child.data(FolderTreeModel::ExpandedRole).toBool());
            walk(child);
        }
    };
    walk({});
}

void FolderTreeView::selectFolder(qsizetype position) {
    // The blocker silences only the selection model's signals, so nothing connected to them hears
    // the change. An unknown position, or -1, gives an invalid index and clears the selection.
    const QSignalBlocker quiet(selectionModel());
    const QModelIndex index = m_folders->indexOfPosition(position);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

QString FolderTreeView::keyAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.data(FolderTreeModel::KeyRole).toString() : QString();
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so the selection is already updated when the signal goes out. A
    // left click on a row emits the signal even when that folder is already current.
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        Q_EMIT folderChosen(index.data(FolderTreeModel::KeyRole).toString());
    }
}

void FolderTreeView::keyPressEvent(QKeyEvent* event) {
    // Comparing the current index before and after the base handler means only keys that move to
    // another folder emit folderChosen. The selection is then forced onto that folder.
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before) {
        selectionModel()->select(after, QItemSelectionModel::ClearAndSelect);
        Q_EMIT folderChosen(after.data(FolderTreeModel::KeyRole).toString());
    }
}

void FolderTreeView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        // A right click on a row makes it current, so the menu acts on it. On empty space the
        // current folder stays, and the menu is still requested.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    Q_EMIT folderMenuRequested(event->globalPos());
}

void FolderTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QString::fromLatin1(kRecordsMimeType))) {
        // The current folder is remembered because dragMoveEvent moves the current index from
        // folder to folder as the pointer passes over them.
        m_beforeDrag = m_folders->positionOf(currentIndex());
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void FolderTreeView::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Empty space, or a payload without records, refuses the drop at this point.
    if (!index.isValid() || !event->mimeData()->hasFormat(QString::fromLatin1(kRecordsMimeType))) {
        event->ignore();
        return;
    }
    // The folder under the pointer shows as the target.
    const QSignalBlocker quiet(selectionModel());
    // Signals are blocked so that marking a folder as the target does not open it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    event->acceptProposedAction();
}

void FolderTreeView::dropEvent(QDropEvent* event) {
    // The target comes from the drop point, not from the current index, which selectFolder()
    // resets just below.
    const QString key = keyAt(event->position().toPoint());
    const QList<qsizetype> records = droppedRecords(event->mimeData());
    event->acceptProposedAction();
    selectFolder(m_beforeDrag); // the tree shows the folder it showed before the drag
    // A drop on empty space, or one with no records, emits nothing, even though its action was
    // accepted.
    if (!key.isEmpty() && !records.isEmpty()) {
        Q_EMIT recordsDropped(records, key);
    }
}

} // namespace qm
