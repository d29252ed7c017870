#pragma once

// The message list of the main window: a view over the engine's message
// list model that shows its pictures, bold unread rows and label colours,
// lets columns be moved, sized and hidden, sorts by a header click, and
// drags the selected messages (by record position) onto the folder tree.

#include "mailbox/GridLayout.h"

#include <QList>

#include <QTreeView>
#include <array>

class QIdentityProxyModel;

namespace qm {

class MessageListModel;

// The drag format: the record positions of the dragged messages.
inline constexpr char kRecordsMimeType[] = "application/x-quillmar-records";

class MessageListView : public QTreeView {
    Q_OBJECT
public:
    MessageListView(MessageListModel* messages, QWidget* parent = nullptr);

    MessageListModel* messages() const { return m_messages; }

    // The records of the selected rows, in row order.
    QList<qsizetype> selectedRecords() const;
    // The focused row, -1 when none.
    int focusedRow() const;
    qsizetype focusedRecord() const;
    // Makes `row` the only selected and the focused row (or clears the
    // selection for -1); the window previews it.
    void selectRow(int row);
    void selectAllRows();

    void applyLayout(const GridLayout& layout);
    GridLayout layout() const;
    void setGridLines(bool on);
    // Captions of the column-header menu for columns 1..11, in order.
    void setColumnMenuCaptions(const QStringList& captions);

Q_SIGNALS:
    // The focused row changed by the user or by selectRow.
    void rowFocused(int row);
    void rowDoubleClicked(int row);
    // A left click without modifiers on the flag column of `row`.
    void flagClicked(int row);
    // The rows' menu is asked for at `globalPos`.
    void rowMenuRequested(const QPoint& globalPos);
    // A header click sorted the list by `column`, `kind` 0 ascending, 1 descending.
    void sortedByUser(int column, int kind);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showColumnMenu(const QPoint& pos);

    MessageListModel* m_messages;
    QIdentityProxyModel* m_presentation;
    // The width of each stored column, kept while it is hidden too.
    std::array<int, GridLayout::kStoredColumns> m_widths{};
    QStringList m_columnCaptions;
};

} // namespace qm
