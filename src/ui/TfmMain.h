#pragma once

// The main window: the folder tree on the left, the search bar, the message
// list and the preview on the right, the toolbar, the seven-panel status
// bar and the tray icon. It owns the engine's run: creating it runs the
// first start-up stage, the second runs from the event loop. It is the
// engine's view while it lives; every rule it shows lives in the engine.

#include "core/MailView.h"
#include "mailbox/ShownMessage.h"
#include "send/Compose.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"

#include <QHash>
#include <QMainWindow>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QProgressBar;
class QSoundEffect;
class QSplitter;
class QToolBar;
class QToolButton;

namespace qm {

class CheckTimer;
class FolderTreeModel;
class FolderTreeView;
class LanguageFile;
class MessageListModel;
class MessageListView;
class PreviewPane;
class TrayIcon;
class TfmAcctSetup;
class TfmCompose;
class TfmFilters;
class TfmScreener;
class TfmSettings;
class TfmView;
class TfmWizard;
class TtwPatchwell;
struct SettingsOutcome;
class ContactBook;
class ContactsPane;

class TfmMain : public QMainWindow, public StartupWindow, public MailView {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 7;
    // The mark-as-read timer's interval.
    static constexpr int kMarkReadMs = 4000;

    explicit TfmMain(Engine& engine, QWidget* parent = nullptr);
    ~TfmMain() override;

    bool startupFailed() const { return m_engine.StartupFailed; }
    Startup& startup() { return *m_startup; }
    Engine& engine() { return m_engine; }

    // The command line handed over by a second start; a new message it asks
    // for comes as startup().composeRequested().
    void processCommandLine(const QString& commandLine);
    // A second start asks this instance to come to the front: the main
    // window, and over it the compose window when a message is being written.
    void bringToFront();
    // The session ends: the window closes and saves without asking.
    void endSession();

    QString statusText(int panel) const;
    // Status panel 1 as a download bar: the count and total shown, or
    // (0, 0) while the panel shows text.
    std::pair<int, int> progress() const;
    CheckTimer& checkTimer() { return *m_checkTimer; }
    MessageListView* messageList() const { return m_list; }
    FolderTreeView* folderTree() const { return m_tree; }
    PreviewPane* preview() const { return m_preview; }
    TrayIcon* tray() const { return m_tray; }
    QLineEdit* searchEditor() const { return m_searchEditor; }
    QCheckBox* searchAllFolders() const { return m_searchAll; }
    QTimer& markReadTimer() { return m_markRead; }
    // The message loaded in the preview, if any.
    const std::optional<LoadedMessage>& shownMessage() const { return m_shown; }

    // The commands, by their menu names.
    struct Actions {
        QAction *mmOpenMailbox, *mmCreateMailbox, *mmCompactMailbox, *mmSendMail, *mmCheckMail,
            *mmPrintPreview, *mmPrint, *mmExit;
        QAction *mmContacts, *mmHeaderInfo, *mmPreview, *mmSearch, *mmStatusbar;
        QAction *mmNewMessage, *mmOpenMessage, *mmSaveAs, *mmViewAttachments, *mmEditMessage,
            *mmMarkRead, *mmMarkUnread, *mmMarkAllRead, *mmMarkAllUnread, *mmFlag, *mmLabelClear,
            *mmNoteEdit, *mmNoteClear, *mmMoveTo, *mmReply, *mmReplyAll, *mmForward, *mmRedirect,
            *mmDelete;
        std::array<QAction*, 6> mmLabels;
        QAction *mmImport, *mmExport, *mmBackup, *mmRestore, *mmSuspendClear, *mmInactivate,
            *mmNewContact, *mmNewGroup, *mmNewAccount, *mmFilters, *mmPermissions, *mmOptions,
            *mmAcceptKnown, *mmScreener;
        QList<QAction*> mmSuspendItems;
        QAction *mmHelp, *mmWebsite, *mmTellAFriend, *mmCheckUpdates, *mmAbout;
        QAction *tbBack, *tbNext, *tbLabel, *tbNote, *puSelectAll, *puReplyAll, *puShowText;
        QAction *puCompact, *puDeleteContents, *puEmptyTrash, *puMarkFolderRead,
            *puMarkFolderUnread, *puDeleteFolder, *puNewSubFolder, *puRenameFolder, *puProperties;
        QAction *puSenderName, *puAddToBook, *puSendTo, *puCopyAddress, *puAddAddress, *puAddDomain,
            *puAddBlacklist;
        QAction *trayOpen, *trayCheck, *trayCompose, *trayInactivate, *trayHelp, *trayTellAFriend,
            *trayAbout, *trayExit;
        QList<QAction*> traySuspendItems;
    } a{};
    QMenu *mmFile = nullptr, *mmView = nullptr, *mmMessage = nullptr, *mmTools = nullptr,
          *mmHelpMenu = nullptr, *mmSuspendFor = nullptr, *mmLabelMenu = nullptr,
          *mmNoteMenu = nullptr;
    QMenu *gridListPopup = nullptr, *mailBoxPopup = nullptr, *emailAddrPopup = nullptr,
          *labelBtnPopup = nullptr, *trayPopup = nullptr, *traySuspend = nullptr;
    QToolBar* toolBar = nullptr;

    // Where the text of a command or menu comes from in the language file.
    struct ActionText {
        const char* section;
        QString key;
        QString fallback;
    };

    // StartupWindow
    void applyProfile(const TtwProfile& profile) override;
    void applyLanguage(const LanguageFile& language) override;
    void applyGridColumns(const TtwProfile& profile) override;
    void showAtStart() override;
    void applyToolbarText(bool showText) override;
    void collectWindowState(TtwProfile& profile) override;
    void startTimers() override;
    void closeMainWindow() override;
    void offerKnownPeople() override;
    // Tools > Accept People I Know: the list, ticked; false when cancelled.
    bool acceptKnownPeople();

    // MailView
    void FillGrid(const QString& key) override;
    void SelectFirstRow() override;
    void ShowRow(int row) override;
    void ClearPreview() override;
    int rowCount() const override;
    int selectedRow() const override;
    void AddMessageRow(qsizetype recordPosition) override;
    void setProgress(int count, int total) override;
    void playSound(const QString& file) override;
    void setTrayAnimation(bool running) override;
    void refreshRows() override;
    void rebuildFolderTree(int selectPosition) override;
    void refreshFolderTree() override;
    void UpdateStatus() override;
    void UpdateTray() override;
    void setStatusText(int panel, const QString& text) override;
    void setBusyCursor(bool busy) override;
    void setMailboxCaption(const QString& caption) override;

    // Commands a test or another window starts as the user would.
    void markRead(bool read, bool all);
    void toggleFlag();
    void setLabel(int label);
    void cycleLabel();
    void editNote();
    void clearNote();
    void moveTo();
    void deleteMessages();
    void moveRecordsToFolder(const QList<qsizetype>& records, const QString& key);
    void folderChosen(const QString& key);
    void search();
    void showPrivate();
    void showAttachments();
    void saveMessageAs();
    void printMessage(bool preview);
    // Prints the shown message, as text, on `printer`.
    void printShownAsText(QPrinter* printer);
    void goRow(int delta);
    void openFromTray();
    // Opens the compose window for `mode`, from the shown message when the
    // mode needs one.
    bool compose(TComposeMode mode);
    // A new message asked for by a mailto link.
    void composeFor(const ComposeRequest& request);
    TfmCompose* composeWindow() const { return m_compose; }
    // Opens the message view window on the shown message.
    void openMessage();
    TfmView* viewWindow() const { return m_view; }
    ContactsPane* contactsPane() const { return m_contacts; }
    // The settings dialog on `page` (a TfmSettings::Page), once the profile
    // password is given.
    void openSettings(int page);
    TfmSettings* settingsDialog() const { return m_settings; }
    // The account setup dialog for the named account ("" for a new one);
    // true when it saved.
    bool editAccount(const QString& accountName);
    TfmAcctSetup* accountDialog() const { return m_acctSetup; }
    // The filter rule editor for the filter with `uid` ("" for a new one).
    bool editFilter(const QString& uid);
    TfmFilters* filterEditor() const { return m_filterEditor; }
    // Every window of the program takes its texts from the language file
    // again, and the shared texts with them.
    void relabel();
    ContactBook& contactBook() const { return *m_contactBook; }
    TtwPatchwell& patchwell() const { return *m_patchwell; }
    TfmWizard* wizardWindow() const { return m_wizard.get(); }
    // Opens the Screener (or brings it forward); what the last check told
    // of it is then seen.
    void openScreener();
    TfmScreener* screenerWindow() const { return m_screener; }
    // The Screener's entry above the folder tree, with the number of senders waiting.
    QToolButton* screenerEntry() const { return m_screenerEntry; }

Q_SIGNALS:
    void secondStageDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TfmMainMenus.cpp
    void createActions();
    void createMenus();
    void createPopups();
    void createToolBar();
    void applyTexts(const LanguageFile& language);
    // The commands on messages are offered while a row has the focus (and
    // Edit Message in Drafts and Templates only); kept so as the focus moves.
    void updateMessageCommands();
    void messageMenuOpening();
    void gridPopupOpening();
    // The folder pop-up offers what the folder it opened on can do.
    void folderPopupOpening();
    void labelMenusOpening();
    void senderMenuOpening();
    void suspendChosen(int index);
    void suspendMenuOpening();
    // TfmMainCommands.cpp
    void connectCommands();
    void connectMenuCommands();
    void connectWritingCommands();
    void connectPopupCommands();
    void connectPaneCommands();
    void rowFocused(int row);
    void markReadTimerFired();
    QList<qsizetype> selectedRecords() const;
    qsizetype focusedRecord() const;
    void afterRecordsChanged();
    void reselectNear(int row);
    void openHelp();
    void showAbout();
    // The commands served by the libraries beside the program.
    void backupMailbox();
    void restoreMailbox();
    void importData();
    void exportData();
    // TfmMainSettings.cpp
    void connectSettings();
    void settingsSaved(const SettingsOutcome& outcome);
    void configureDictionary();
    // TfmMainUpdate.cpp
    void createUpdater();
    void startUpdateCheck();
    // TfmMainScreener.cpp
    void createScreenerEntry(QWidget* left);
    // The entry's count (and the open Screener) follow the mailbox once
    // the current change is over.
    void scheduleScreenerUpdate();
    void updateScreener();
    // TfmMain.cpp
    void createPanes();
    // Loads the message of `row` into the preview unless it is there.
    void previewRow(int row);
    void createStatusBar();
    void applyLabelTable();
    void applyPreviewFont(const TtwProfile& profile);
    LanguageFile language() const;

    Engine& m_engine;
    QHash<QObject*, ActionText> m_texts;
    std::unique_ptr<Startup> m_startup;
    std::unique_ptr<FolderTreeModel> m_folders;
    std::unique_ptr<MessageListModel> m_messages;
    FolderTreeView* m_tree = nullptr;
    MessageListView* m_list = nullptr;
    PreviewPane* m_preview = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchEditor = nullptr;
    QCheckBox* m_searchAll = nullptr;
    QLabel* m_folderCaption = nullptr;
    QSplitter* m_leftRight = nullptr;
    QSplitter* m_listPreview = nullptr;
    QToolButton* m_labelButton = nullptr;
    std::array<QLabel*, kStatusPanels> m_panels{};
    QProgressBar* m_progress = nullptr;
    QActionGroup* m_suspendGroup = nullptr;
    QActionGroup* m_traySuspendGroup = nullptr;
    std::unique_ptr<CheckTimer> m_checkTimer;
    QSoundEffect* m_sound = nullptr;
    TrayIcon* m_tray = nullptr;
    QTimer m_markRead;
    std::optional<LoadedMessage> m_shown;
    TfmCompose* m_compose = nullptr;
    TfmView* m_view = nullptr;
    ContactBook* m_contactBook = nullptr;
    ContactsPane* m_contacts = nullptr;
    TfmSettings* m_settings = nullptr;
    TfmAcctSetup* m_acctSetup = nullptr;
    TfmFilters* m_filterEditor = nullptr;
    QSplitter* m_treeContacts = nullptr;
    QToolButton* m_screenerEntry = nullptr;
    TfmScreener* m_screener = nullptr;
    QTimer m_screenerUpdate;
    QString m_screenerCaption = QStringLiteral("Screener");
    bool m_balloonOpensScreener = false;
    bool m_busyCursor = false;
    bool m_ended = false;
    bool m_sessionEnding = false;
    std::unique_ptr<TtwPatchwell> m_patchwell;
    std::unique_ptr<TfmWizard> m_wizard; // goes before the component it shows
};

} // namespace qm
