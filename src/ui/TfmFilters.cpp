/*
 * Runs a modal editor for one filter: its name, its enabled and private switches, any/all
 * matching, and a list of condition and action rows held in a FilterDraft. editFilter loads the
 * texts, starts or loads the draft, fills the choice lists and calls exec. The field and action
 * combos switch stacked pages so that the matching input shows, and the Add buttons turn the
 * visible input into a string handed to the draft. Every change redraws lvRows from the draft
 * through showRows, which also refreshes the buttons, and Save copies the header widgets into the
 * draft before asking it to save.
 */
#include "TfmFilters.h"

#include "Icons.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "lang/TextNumbers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// The helper creates a named push button under the parent, with a theme icon only when an icon
// name is given.
QPushButton* button(QWidget* parent, const char* name, const char* icon) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    if (icon) {
        b->setIcon(themeIcon(QLatin1String(icon)));
    }
    // Enter in the criteria and argument fields adds what was typed; it
    // must never save or close the editor as well.
    b->setAutoDefault(false);
    return b;
}

// The helper sets the object name and returns the same pointer, so widgets can be created and
// named inside the constructor's initializer list.
template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

void setItems(QComboBox* box, const QStringList& items, int selected) {
    box->clear();
    box->addItems(items);
    // The selection is clamped to the last item. For example, selected 1 on a one-item list gives
    // 0, and an empty list gives -1, which leaves nothing selected.
    box->setCurrentIndex(std::min(selected, int(items.size()) - 1));
}

} // namespace

// Every widget is created in the initializer list with the dialog as parent, so Qt deletes them
// with the dialog. m_draft is bound to the same engine.
TfmFilters::TfmFilters(Engine& engine, QWidget* parent)
    : QDialog(parent), label1(named(new QLabel(this), "label1")),
      label2(named(new QLabel(this), "label2")), label3(named(new QLabel(this), "label3")),
      eFilterName(named(new QLineEdit(this), "eFilterName")),
      cbEnabled(named(new QCheckBox(this), "cbEnabled")),
      cbPrivate(named(new QCheckBox(this), "cbPrivate")),
      rbAny(named(new QRadioButton(this), "rbAny")), rbAll(named(new QRadioButton(this), "rbAll")),
      cbField(named(new QComboBox(this), "cbField")),
      cbOperation(named(new QComboBox(this), "cbOperation")),
      criteriaInput(named(new QStackedWidget(this), "criteriaInput")),
      eCriteria(named(new QLineEdit(this), "eCriteria")),
      deCriteria(named(new QDateEdit(this), "deCriteria")),
      cbCriteriaPriority(named(new QComboBox(this), "cbCriteriaPriority")),
      btnAddCondition(button(this, "btnAddCondition", nullptr)),
      cbAction(named(new QComboBox(this), "cbAction")),
      argumentInput(named(new QStackedWidget(this), "argumentInput")),
      noArgument(named(new QWidget(this), "noArgument")),
      cbFolder(named(new QComboBox(this), "cbFolder")),
      cbLabel(named(new QComboBox(this), "cbLabel")),
      cbPriority(named(new QComboBox(this), "cbPriority")),
      cbJunk(named(new QComboBox(this), "cbJunk")),
      eArgument(named(new QLineEdit(this), "eArgument")),
      btnAddAction(button(this, "btnAddAction", nullptr)),
      lvRows(named(new QListWidget(this), "lvRows")),
      btnDelete(button(this, "btnDelete", "edit-delete")),
      btnDeleteAll(button(this, "btnDeleteAll", "user-trash")),
      btnSave(button(this, "btnSave", "document-save")),
      btnCancel(button(this, "btnCancel", nullptr)), m_engine(engine), m_draft(engine),
      m_matchGroup(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("fmFilters"));
    deCriteria->setCalendarPopup(true);
    deCriteria->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // The pages in the order of CriteriaInput and ArgumentInput.
    criteriaInput->addWidget(eCriteria);
    // cbFieldChange and cbActionChange pick the page by casting the input kind to int. Inserting a
    // page out of order would show the wrong input for a field or action.
    criteriaInput->addWidget(deCriteria);
    criteriaInput->addWidget(cbCriteriaPriority);
    argumentInput->addWidget(noArgument);
    argumentInput->addWidget(cbFolder);
    argumentInput->addWidget(cbLabel);
    argumentInput->addWidget(cbPriority);
    argumentInput->addWidget(cbJunk);
    argumentInput->addWidget(eArgument);
    m_matchGroup->addButton(rbAny);
    m_matchGroup->addButton(rbAll);
    lvRows->setSelectionMode(QAbstractItemView::SingleSelection);
    label1->setBuddy(eFilterName);
    label2->setBuddy(cbField);
    label3->setBuddy(cbAction);
    buildLayout();
    setTabOrder();

    connect(cbField, &QComboBox::currentIndexChanged, this, &TfmFilters::cbFieldChange);
    connect(cbAction, &QComboBox::currentIndexChanged, this, &TfmFilters::cbActionChange);
    connect(btnAddCondition, &QPushButton::clicked, this, &TfmFilters::btnAddConditionClick);
    connect(eCriteria, &QLineEdit::returnPressed, this, &TfmFilters::btnAddConditionClick);
    connect(btnAddAction, &QPushButton::clicked, this, &TfmFilters::btnAddActionClick);
    connect(eArgument, &QLineEdit::returnPressed, this, &TfmFilters::btnAddActionClick);
    // toggled fires on rbAny both when it is checked and when it is unchecked, so one connection
    // covers both choices. The rows are then redrawn from the draft, keeping the current row.
    connect(rbAny, &QRadioButton::toggled, this, [this](bool any) {
        m_draft.setMatchAny(any);
        showRows(lvRows->currentRow());
    });
    connect(lvRows, &QListWidget::itemSelectionChanged, this, &TfmFilters::updateButtons);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, lvRows);
    // With WidgetShortcut, the Delete key removes a row only while the list has focus, so Delete
    // in the text fields still edits text.
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &TfmFilters::btnDeleteClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfmFilters::btnDeleteClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfmFilters::btnDeleteAllClick);
    connect(btnSave, &QPushButton::clicked, this, &TfmFilters::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmFilters::buildLayout() {
    auto* header = new QHBoxLayout;
    header->addWidget(label1);
    header->addWidget(eFilterName, 1);
    header->addWidget(cbEnabled);
    header->addWidget(cbPrivate);

    auto* match = new QHBoxLayout;
    match->addWidget(rbAny);
    match->addWidget(rbAll);
    match->addStretch(1);

    // The lists are filled again in the current language at every opening,
    // so their width follows what they hold, not their first showing.
    for (QComboBox* list : {cbField, cbOperation, cbAction}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }

    auto* rules = new QGridLayout;
    rules->addWidget(label2, 0, 0, 1, 4);
    rules->addWidget(cbField, 1, 0);
    rules->addWidget(cbOperation, 1, 1);
    rules->addWidget(criteriaInput, 1, 2);
    rules->addWidget(btnAddCondition, 1, 3);
    rules->addWidget(label3, 2, 0, 1, 4);
    rules->addWidget(cbAction, 3, 0);
    rules->addWidget(argumentInput, 3, 1, 1, 2);
    rules->addWidget(btnAddAction, 3, 3);
    // Column 2, which holds the criteria and argument inputs, takes the extra width.
    rules->setColumnStretch(2, 1);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnDelete);
    rowButtons->addWidget(btnDeleteAll);
    rowButtons->addStretch(1);
    rowButtons->addWidget(btnSave);
    rowButtons->addWidget(btnCancel);

    auto* box = new QVBoxLayout(this);
    box->addLayout(header);
    box->addLayout(match);
    box->addLayout(rules);
    box->addWidget(lvRows, 1);
    box->addLayout(rowButtons);
}

void TfmFilters::setTabOrder() {
    // Top to bottom, left to right; the hidden pages of the two inputs are
    // passed over by the focus chain.
    const QList<QWidget*> chain = {
        eFilterName,     cbEnabled,   cbPrivate,    rbAny,      rbAll,
        cbField,         cbOperation, eCriteria,    deCriteria, cbCriteriaPriority,
        btnAddCondition, cbAction,    cbFolder,     cbLabel,    cbPriority,
        cbJunk,          eArgument,   btnAddAction, lvRows,     btnDelete,
        btnDeleteAll,    btnSave,     btnCancel};
    // Each widget is chained to the one before it, so the pairs (0,1), (1,2) and so on build a
    // single forward chain.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

void TfmFilters::applyTexts(const LanguageFile& language) {
    // Each text is looked up by section and key, and the English string is passed as the default
    // for a missing entry.
    const auto text = [&language](const char* section, const char* key, const char* english) {
        return language.text(QLatin1String(section), QLatin1String(key),
                             QString::fromLatin1(english));
    };
    setWindowTitle(text("filters", "form", "Filter Rules"));
    label1->setText(text("filters", "label1", "Filter Name"));
    label2->setText(text("filters", "label2", "Incoming messages that"));
    label3->setText(text("filters", "label3", "Perform these actions"));
    cbEnabled->setText(text("filters", "cbox1", "Enabled"));
    cbPrivate->setText(text("filters", "cbox2", "Private"));
    rbAny->setText(text("filters", "rbtn1", "match ANY of the following"));
    rbAll->setText(text("filters", "rbtn2", "match ALL of the following"));
    btnAddCondition->setText(text("buttons", "add", "Add:"));
    btnAddAction->setText(text("buttons", "add", "Add"));
    btnDelete->setText(text("buttons", "delete", "Delete"));
    btnDeleteAll->setText(text("buttons", "deleteall", "Delete All"));
    btnSave->setText(text("buttons", "save", "Save"));
    btnCancel->setText(text("buttons", "cancel", "Cancel"));
    // The draft's words are replaced last; fillLists and cbFieldChange read their list entries
    // from them.
    m_draft.setWords(FilterWords(language));
}

void TfmFilters::fillLists() {
    const FilterWords& words = m_draft.words();
    setItems(cbField, words.fields, 0);
    setItems(cbCriteriaPriority, words.priorities, 1);
    deCriteria->setDate(QDate::currentDate());
    setItems(cbAction, words.actions, 0);
    // m_folders is kept in the same order as cbFolder's items, so btnAddActionClick can map the
    // combo index back to a folder's status.
    m_folders = m_draft.folderTargets();
    QStringList paths;
    for (const FolderPathEntry& folder : std::as_const(m_folders)) {
        paths << folder.path;
    }
    setItems(cbFolder, paths, 1);
    QStringList labels;
    for (int n = 1; n <= 6; ++n) {
        // Labels 1 to 6 are listed in order. btnAddActionClick stores index + 1, so the first item
        // is saved as "1", matching labelText(1).
        labels << m_engine.profile.labelText(n).toLower();
    }
    setItems(cbLabel, labels, 0);
    setItems(cbPriority, words.priorities, 2);
    setItems(cbJunk, {words.notJunk, words.junk}, 0);
    eCriteria->clear();
    eArgument->clear();
    // Set again even when the first entries were already selected.
    cbFieldChange();
    cbActionChange();
}

bool TfmFilters::editFilter(const QString& uid) {
    // The language file is read again at each opening, so a language change takes effect the next
    // time the editor opens.
    applyTexts(LanguageFile(m_engine.languageFilePath()));
    if (uid.isEmpty()) {
        m_draft.startNew(m_engine.texts.cap(text::capUntitledFilter));
    } else if (!m_draft.load(uid)) {
        return false;
    }
    fillLists();
    eFilterName->setText(m_draft.name);
    cbEnabled->setChecked(m_draft.enabled);
    cbPrivate->setChecked(m_draft.hide);
    (m_draft.matchAny() ? rbAny : rbAll)->setChecked(true);
    // showRows(-1) leaves no row current, so Delete starts disabled.
    showRows(-1);
    eFilterName->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmFilters::cbFieldChange() {
    // A cleared combo reports -1; std::max treats that as the first field.
    const auto field = static_cast<TtwFilterField>(std::max(cbField->currentIndex(), 0));
    cbOperation->clear();
    for (const EditorOperation op : FilterDraft::operationsFor(field)) {
        // Each operation's enum value is stored as item data because the offered operations vary
        // by field. btnAddConditionClick reads the operation from this data, not from the
        // position.
        cbOperation->addItem(m_draft.words().operations.value(op), int(op));
    }
    criteriaInput->setCurrentIndex(int(FilterDraft::criteriaInputFor(field)));
}

void TfmFilters::cbActionChange() {
    const auto action = static_cast<TtwFilterAction>(std::max(cbAction->currentIndex(), 0));
    argumentInput->setCurrentIndex(int(FilterDraft::argumentInputFor(action)));
}

void TfmFilters::btnAddConditionClick() {
    const auto field = static_cast<TtwFilterField>(cbField->currentIndex());
    const auto op = static_cast<EditorOperation>(cbOperation->currentData().toInt());
    QString criteria;
    // The criteria string is built from whichever input the field uses: the typed text, the
    // draft's date format, or the priority's index as a number.
    switch (FilterDraft::criteriaInputFor(field)) {
    case CriteriaInput::Text:
        criteria = eCriteria->text();
        break;
    case CriteriaInput::Date:
        criteria = FilterDraft::dateCriteria(deCriteria->date());
        break;
    case CriteriaInput::Priority:
        criteria = QString::number(cbCriteriaPriority->currentIndex());
        break;
    }
    const int before = m_draft.conditionCount();
    // The draft decides whether the condition is accepted. Only on success is the typed text
    // cleared; otherwise every input keeps its value.
    if (m_draft.addCondition(field, op, criteria)) {
        eCriteria->clear();
        // For example, with two conditions already present, before is 2 and the new condition
        // becomes row 2.
        showRows(before); // the new condition stands below the others
    }
}

void TfmFilters::btnAddActionClick() {
    const auto action = static_cast<TtwFilterAction>(cbAction->currentIndex());
    QString result;
    switch (FilterDraft::argumentInputFor(action)) {
    case ArgumentInput::Folder:
        // QList::value returns a default entry for an index out of range, so an empty folder list
        // yields an empty status instead of reading past the list.
        result = m_folders.value(cbFolder->currentIndex()).status;
        break;
    case ArgumentInput::Label:
        result = QString::number(cbLabel->currentIndex() + 1);
        break;
    case ArgumentInput::Priority:
        result = QString::number(cbPriority->currentIndex());
        break;
    case ArgumentInput::Junk:
        result = QString::number(cbJunk->currentIndex());
        break;
    case ArgumentInput::Text:
        result = eArgument->text();
        break;
    case ArgumentInput::None:
        break;
    }
    if (m_draft.addAction(action, result)) {
        eArgument->clear();
        // The new action is made current as the last row.
        showRows(int(m_draft.rows().size()) - 1);
    }
}

void TfmFilters::btnDeleteClick() {
    const int row = lvRows->currentRow();
    // A row can be current without being selected. Deletion requires a selected row so that the
    // key and the button act only on a visible choice.
    if (row < 0 || !lvRows->currentItem()->isSelected()) {
        return;
    }
    m_draft.removeRow(row);
    // The same position stays current, or the last row if the deleted row was the end. For
    // example, deleting row 2 of 3 makes row 1 current, and deleting the only row gives -1, so no
    // row is current.
    showRows(std::min(row, int(m_draft.rows().size()) - 1));
}

void TfmFilters::btnDeleteAllClick() {
    // The list is redrawn only when the draft reports that it removed rows.
    if (m_draft.clearRows()) {
        showRows(-1);
    }
}

void TfmFilters::btnSaveClick() {
    // The header widgets are not tracked while editing, so they are copied into the draft here,
    // just before saving.
    m_draft.name = eFilterName->text();
    m_draft.enabled = cbEnabled->isChecked();
    m_draft.hide = cbPrivate->isChecked();
    m_draft.setMatchAny(rbAny->isChecked());
    // When the draft refuses to save, the editor stays open with everything as typed.
    if (m_draft.save()) {
        accept();
    }
}

void TfmFilters::showRows(int current) {
    lvRows->clear();
    for (const FilterRow& row : m_draft.rows()) {
        lvRows->addItem(row.shown);
    }
    // An index out of range, such as -1, leaves no row current after the rebuild.
    if (current >= 0 && current < lvRows->count()) {
        lvRows->setCurrentRow(current);
    }
    updateButtons();
}

void TfmFilters::updateButtons() {
    // Save follows the draft's own rule; Delete needs a selected row, and Delete All needs at
    // least one row.
    btnSave->setEnabled(m_draft.canSave());
    btnDelete->setEnabled(!lvRows->selectedItems().isEmpty());
    btnDeleteAll->setEnabled(lvRows->count() > 0);
}

} // namespace qm
