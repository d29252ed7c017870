// The settings dialog's Filters tab: the filters in the order they run,
// each enabled or not; every change is saved at once.

#include "TfmSettings.h"

#include "filters/FilterListEdit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {

// This builds the Filters page: a caption, a two-column tree (name, and an enabled check box), and
// a column of buttons. Every edit is written through FilterListEdit or the editFilter hook.
QWidget* TfmSettings::createFiltersPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(page);
    caption->setWordWrap(true);
    m_texts.add(caption, "label6", "Enabled filters are run automatically in the order below.");
    layout->addWidget(caption);

    auto* row = new QHBoxLayout();
    tvFilters = new QTreeWidget(page);
    tvFilters->setColumnCount(2);
    tvFilters->setRootIsDecorated(false);
    tvFilters->setUniformRowHeights(true);
    tvFilters->setAllColumnsShowFocus(true);
    // The name column takes the spare width, and the check box column stays as narrow as its
    // contents.
    tvFilters->header()->setStretchLastSection(false);
    tvFilters->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvFilters->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // With the tree as the caption's buddy, the caption's mnemonic moves focus to the filter list.
    caption->setBuddy(tvFilters);
    row->addWidget(tvFilters, 1);

    auto* buttons = new QVBoxLayout();
    btnFilterNew = new QPushButton(page);
    btnFilterEdit = new QPushButton(page);
    btnFilterDelete = new QPushButton(page);
    btnFilterUp = new QPushButton(page);
    btnFilterDown = new QPushButton(page);
    m_texts.add(btnFilterNew, "buttons", "new", "New...");
    m_texts.add(btnFilterEdit, "buttons", "edit", "Edit...");
    m_texts.add(btnFilterDelete, "buttons", "delete", "Delete");
    m_texts.add(btnFilterUp, "buttons", "moveup", "Move Up");
    m_texts.add(btnFilterDown, "buttons", "movedown", "Move Down");
    for (QPushButton* button :
         {btnFilterNew, btnFilterEdit, btnFilterDelete, btnFilterUp, btnFilterDown}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);

    connect(tvFilters, &QTreeWidget::currentItemChanged, this, &TfmSettings::filterButtons);
    connect(tvFilters, &QTreeWidget::itemActivated, this, &TfmSettings::filterEdit);
    // itemChanged also fires while fillFilters sets the check boxes. m_fillingFilters stops those
    // from being saved back, and only changes in column 1, the check box, are stored.
    connect(tvFilters, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!m_fillingFilters && column == 1) {
            filterChanged(tvFilters->indexOfTopLevelItem(item),
                          item->checkState(1) == Qt::Checked);
        }
    });
    connect(btnFilterNew, &QPushButton::clicked, this, &TfmSettings::filterNew);
    connect(btnFilterEdit, &QPushButton::clicked, this, &TfmSettings::filterEdit);
    connect(btnFilterDelete, &QPushButton::clicked, this, &TfmSettings::filterDelete);
    // The sign selects the direction: -1 calls moveUp and 1 calls moveDown.
    connect(btnFilterUp, &QPushButton::clicked, this, [this]() { filterMove(-1); });
    connect(btnFilterDown, &QPushButton::clicked, this, [this]() { filterMove(1); });
    return page;
}

// This rebuilds the rows from m_engine.filters.Filters in order, so row N is always filter N.
// Selection is clamped: deleting the last of three filters turns select 2 into 1, and an empty
// list gives -1, which means no current item.
void TfmSettings::fillFilters(int select) {
    m_fillingFilters = true;
    tvFilters->clear();
    for (const TtwFilterName& filter : m_engine.filters.Filters) {
        auto* item = new QTreeWidgetItem(tvFilters);
        item->setText(0, filter.Name);
        // The check box lives only in column 1, which the itemChanged handler listens to.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(1, filter.Enabled ? Qt::Checked : Qt::Unchecked);
    }
    m_fillingFilters = false;
    if (select >= tvFilters->topLevelItemCount()) {
        select = tvFilters->topLevelItemCount() - 1;
    }
    tvFilters->setCurrentItem(select >= 0 ? tvFilters->topLevelItem(select) : nullptr);
    // This is called directly because setCurrentItem does not report a change when the current
    // item stays the same, for example null before and after.
    filterButtons();
}

// Row -1 stands for no selection. FilterListEdit::buttonsFor decides from the row and the count
// which of the four buttons apply, and the New button is never disabled here.
void TfmSettings::filterButtons() {
    const int row = tvFilters->currentItem() ? tvFilters->indexOfTopLevelItem(tvFilters->currentItem())
                                             : -1;
    const FilterListButtons b = FilterListEdit::buttonsFor(row, tvFilters->topLevelItemCount());
    btnFilterEdit->setEnabled(b.edit);
    btnFilterDelete->setEnabled(b.remove);
    btnFilterUp->setEnabled(b.moveUp);
    btnFilterDown->setEnabled(b.moveDown);
}

void TfmSettings::filterChanged(int row, bool enabled) {
    FilterListEdit list(m_engine);
    // If the change is refused, the list is refilled from the stored filters, so the check box
    // goes back to the state actually kept.
    if (!list.setEnabled(row, enabled)) {
        fillFilters(row);
    }
}

void TfmSettings::filterNew() {
    // An empty string asks the hook for a new filter. On success, the last row is selected, since
    // fillFilters lists filters in stored order.
    if (m_hooks.editFilter && m_hooks.editFilter(QString())) {
        fillFilters(int(m_engine.filters.Filters.size()) - 1);
    }
}

void TfmSettings::filterEdit() {
    const int row = tvFilters->currentItem() ? tvFilters->indexOfTopLevelItem(tvFilters->currentItem())
                                             : -1;
    FilterListEdit list(m_engine);
    // Besides the range check, FilterListEdit can refuse to edit some filters, and then no editor
    // opens.
    if (row < 0 || row >= list.count() || !list.mayEdit(row)) {
        return;
    }
    // The hook receives the filter's UID, not its row or name.
    if (m_hooks.editFilter && m_hooks.editFilter(m_engine.filters.Filters[row].UID)) {
        fillFilters(row);
    }
}

void TfmSettings::filterDelete() {
    const int row = tvFilters->currentItem() ? tvFilters->indexOfTopLevelItem(tvFilters->currentItem())
                                             : -1;
    FilterListEdit list(m_engine);
    // After a deletion, the same row number selects the filter that moved into the removed one's
    // place, or the new last row when the removed filter was last.
    if (list.remove(row)) {
        fillFilters(row);
    }
}

void TfmSettings::filterMove(int by) {
    const int row = tvFilters->currentItem() ? tvFilters->indexOfTopLevelItem(tvFilters->currentItem())
                                             : -1;
    FilterListEdit list(m_engine);
    // moveUp and moveDown return the filter's new row, or a negative number when nothing moved,
    // for example the top row moving up. Refilling then keeps the moved filter selected.
    const int moved = by < 0 ? list.moveUp(row) : list.moveDown(row);
    if (moved >= 0) {
        fillFilters(moved);
    }
}

} // namespace qm
