#pragma once

// The settings dialog: the profile's options on the tabs General,
// Permissions (its Settings tab), Appearance and Other, written back only by
// Save; and the accounts, the permission lists, the notice and the filters,
// which their own buttons change and save at once.

#include "shell/SettingsSave.h"
#include "store/Permissions.h"
#include "ui/WidgetTexts.h"

#include <QDialog>
#include <QFont>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace qm {

class Engine;

class TfmSettings : public QDialog {
    Q_OBJECT
public:
    enum Page { General, Accounts, Permissions, Filters, Appearance, Other };
    // The four permission lists, in the order of their tabs.
    static constexpr int kLists = 4;

    // What the dialog opens on other windows; a test puts its own in place.
    struct Hooks {
        // The account setup dialog for the named account ("" for a new
        // one); true when it saved.
        std::function<bool(const QString& accountName)> editAccount;
        // The filter rule editor for the filter with this UID ("" for a new
        // one); true when it saved.
        std::function<bool(const QString& uid)> editFilter;
        // The dictionary settings of the spell checker.
        std::function<void()> configureDictionary;
    };

    TfmSettings(Engine& engine, Hooks hooks, QWidget* parent = nullptr);

    // Asks for the profile password when there is one, then shows the dialog
    // (modal) on `page`. True when the options were saved.
    bool execute(Page page);
    // What execute() does before it shows the dialog: the password, the
    // texts, the controls filled from the stores. False when the password
    // was refused.
    bool prepare(Page page);

    // Re-reads the texts from the language file (each showing does).
    void applyLanguage();

    QTabWidget* tabs = nullptr;
    QTabWidget* permissionTabs = nullptr; // Addresses .. Blacklist, Settings, Notice
    QPushButton *btnSave = nullptr, *btnCancel = nullptr;

    // General
    QCheckBox *cbMarkRead, *cbCheckStartup, *cbCheckEvery, *cbLaunch, *cbCheckSending,
        *cbPermDel, *cbSaveSent, *cbStripHTML, *cbBlockImages, *cbBlockScripts, *cbSystemTray,
        *cbStartMinimize, *cbIconAlways, *cbGoodMailNotify, *cbBalloonInfo;
    QSpinBox* seCheckMinutes;
    QComboBox* cbStartFolder; // item data: the folder's status
    QRadioButton *rbDateSent, *rbDateReceived, *rbPlainText, *rbViewHTML;

    // Accounts
    QListWidget* lbAccounts;
    QLabel *lAccount, *lName, *lEmailAddress, *lOrganization, *lServer;
    QCheckBox* cbAccountActive;
    QPushButton *btnAddAccount, *btnAccountProperties, *btnDeleteAccount;

    // Permissions
    std::array<QListWidget*, kLists> lbLists{};
    std::array<QPushButton*, kLists> btnListAdd{}, btnListDelete{}, btnListImport{};
    QPushButton* btnContacts;
    QPlainTextEdit* meNotice;
    QPushButton* btnNoticeSave;
    QRadioButton *rbDeleteImm, *rbDeleteAfter;
    QSpinBox* seJunkDays;
    QCheckBox *cbDeletePerm, *cbCompact, *cbJunkRead, *cbScreenerSummary, *cbUsePermissions,
        *cbSendPermNotice, *cbDeleteFailures, *cbDeleteUnknown, *cbDeletePhantom, *cbDeletePending,
        *cbAddOutPerm, *cbUseJunkRules;

    // Filters
    QTreeWidget* tvFilters; // column 0 the name, column 1 the Enabled check
    QPushButton *btnFilterNew, *btnFilterEdit, *btnFilterDelete, *btnFilterUp, *btnFilterDown;

    // Appearance
    QCheckBox *cbUnreadBold, *cbGridLines, *cbToolbarText;
    QLineEdit* eFont; // read-only: name, size
    QToolButton* btnFont;
    // The text colour of the preview and the editor (the font dialog has none).
    QToolButton* btnFontColor;
    QRadioButton *rbInsertBefore, *rbInsertAfter;
    QCheckBox *cbWrapLines, *cbQuoteChar, *cbInsertSignature, *cbAddSignature, *cbAddOutgoing,
        *cbCheckSpelling, *cbAutoComplete;
    QSpinBox* seWrapCol;
    QLineEdit* eQuoteChar;
    QPushButton* btnConfigDic;
    QComboBox *cbLanguage, *cbCharSet;

    // Other
    QCheckBox *cbPlaySound, *cbDefaultClient, *cbConfirmDelete, *cbDeleteRead, *cbCompactTrash,
        *cbAutoUpdate, *cbBcc;
    QLineEdit *eSound, *eBcc;
    QToolButton* btnSound;
    QRadioButton *rbRRAuto, *rbRRNever, *rbRRPrompt;
    QPushButton* btnSetPassword;
    std::array<QLineEdit*, 6> eLabels{};
    std::array<QToolButton*, 6> btnLabelColors{};

    // The label colour shown on swatch `i` (RGB integer, low byte red).
    qint32 labelColor(int i) const { return m_labelColors[static_cast<size_t>(i)]; }
    void setLabelColor(int i, qint32 color);
    // The editor font as it would be stored.
    const QFont& editorFont() const { return m_editorFont; }
    void setEditorFont(const QFont& font);
    // The stored colour value (red in the low byte); a system colour of the
    // stored form stays as it is until another is chosen.
    void setEditorColor(qint32 colorRef);
    qint32 editorColor() const { return m_editorColor; }

Q_SIGNALS:
    // The options were saved and the profile written.
    void saved(const qm::SettingsOutcome& outcome);

private:
    QWidget* createGeneralPage();
    QWidget* createAccountsPage();
    QWidget* createPermissionsPage();
    QWidget* createListPage(int list);
    QWidget* createJunkPage();
    QWidget* createNoticePage();
    QWidget* createFiltersPage();
    QWidget* createAppearancePage();
    QWidget* createOtherPage();
    QCheckBox* check(QWidget* parent, const char* key, const char* text,
                     bool TtwProfile::*property = nullptr);
    QRadioButton* radio(QWidget* parent, const char* key, const char* text);

    // The options: into the controls when the dialog opens, back by Save.
    void fillOptions();
    void writeOptions(TtwProfile& profile) const;
    void updateEnabling();
    void save();

    // Accounts tab.
    void fillAccounts(const QString& select = QString());
    void accountChosen();
    void addAccount();
    void accountProperties();
    void deleteAccount();
    void accountActiveClicked(bool active);

    // Permissions tab.
    void fillLists();
    void listAdd(int list);
    void listDelete(int list);
    void listEdit(int list);
    void listImport(int list);
    void importContacts();
    void noticeSave();

    // Filters tab.
    void fillFilters(int select);
    void filterButtons();
    void filterNew();
    void filterEdit();
    void filterDelete();
    void filterMove(int by);
    void filterChanged(int row, bool enabled);

    // Other tab.
    void chooseFont();
    void chooseFontColor();
    void chooseSound();
    void chooseLabelColor(int i);
    void setPassword();

    Engine& m_engine;
    Hooks m_hooks;
    WidgetTexts m_texts{QStringLiteral("settings")};
    QList<std::pair<QCheckBox*, bool TtwProfile::*>> m_checks;
    std::array<qint32, 6> m_labelColors{};
    QFont m_editorFont;
    qint32 m_editorColor = 0;
    TtwProfile m_before;
    bool m_fillingFilters = false;
};

} // namespace qm
