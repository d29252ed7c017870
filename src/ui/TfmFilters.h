#pragma once

// The filter rule editor: one filter's name, switches, conditions and
// actions. Every rule about what may be added and saved is the engine's
// (FilterDraft); this window shows the lists and passes on the choices.

#include "filters/FilterDraft.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qm {

class Engine;
class LanguageFile;

class TfmFilters : public QDialog {
    Q_OBJECT
public:
    explicit TfmFilters(Engine& engine, QWidget* parent = nullptr);

    // Edits the filter `uid`, or a new one named "Untitled Filter" and
    // enabled when `uid` is empty, holding the program until the editor
    // closes. True when the filter was saved; false on Cancel and for a UID
    // no filter carries.
    bool editFilter(const QString& uid);

    const FilterDraft& draft() const { return m_draft; }

    // The window's parts, named as the program's tests reach them.
    QLabel* label1;
    QLabel* label2;
    QLabel* label3;
    QLineEdit* eFilterName;
    QCheckBox* cbEnabled;
    QCheckBox* cbPrivate;
    QRadioButton* rbAny;
    QRadioButton* rbAll;
    QComboBox* cbField;
    QComboBox* cbOperation;
    QStackedWidget* criteriaInput;
    QLineEdit* eCriteria;
    QDateEdit* deCriteria;
    QComboBox* cbCriteriaPriority;
    QPushButton* btnAddCondition;
    QComboBox* cbAction;
    QStackedWidget* argumentInput;
    QWidget* noArgument;
    QComboBox* cbFolder;
    QComboBox* cbLabel;
    QComboBox* cbPriority;
    QComboBox* cbJunk;
    QLineEdit* eArgument;
    QPushButton* btnAddAction;
    QListWidget* lvRows;
    QPushButton* btnDelete;
    QPushButton* btnDeleteAll;
    QPushButton* btnSave;
    QPushButton* btnCancel;

private:
    void buildLayout();
    void setTabOrder();
    void applyTexts(const LanguageFile& language);
    void fillLists();
    void cbFieldChange();
    void cbActionChange();
    void btnAddConditionClick();
    void btnAddActionClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnSaveClick();
    void showRows(int current);
    void updateButtons();

    Engine& m_engine;
    FilterDraft m_draft;
    QButtonGroup* m_matchGroup;
    QList<FolderPathEntry> m_folders;
};

} // namespace qm
