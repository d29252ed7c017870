#pragma once

// The compose window: one window for the whole run, shown without holding
// the rest of the program, prepared afresh each time it opens from hidden.
// It gathers what the user writes into the engine's Composer and runs its
// save commands; the message itself is built and stored by the engine.

#include "send/Compose.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace qm {

class ComposeEditor;
class ContactBook;
class Engine;
class SpellChecker;
class LanguageFile;

class TfmCompose : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmCompose(Engine& engine, QWidget* parent = nullptr);
    ~TfmCompose() override;

    // What the window asks of the rest of the program.
    struct Hooks {
        // The main window's Send Mail: the send cycle, then with
        // `withCheck` the mail check the profile may add.
        std::function<void(bool withCheck)> sendMail;
        std::function<void()> help;
        std::function<void()> about;
        // "Show button text" from the toolbar's menu: the program-wide toggle.
        std::function<void()> toggleToolbarText;
        // The language file of the program's language.
        std::function<LanguageFile()> language;
        // Tools > Accounts (true) or Tools > Options (false): the settings
        // dialog on its accounts or appearance page (the editor's font).
        std::function<void(bool accounts)> settings;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Opens the window for `mode`: a hidden window is prepared from scratch
    // (for replies, forwards, redirects and edits from the shown message's
    // source and record); a visible one only comes to the front, keeping
    // what it holds. False when there is no account to write from (told).
    bool open(TComposeMode mode, const QList<QByteArray>& shownLines = {},
              qsizetype shownRecord = -1);

    // Fields a caller names after opening (a mailto link, a contact).
    // Fields given as null strings are left as they are.
    void setFields(const QString& to, const QString& cc = QString(), const QString& bcc = QString(),
                   const QString& subject = QString(), const QString& body = QString());
    // Appends files to the attachment list (and shows the panel).
    void attachFiles(const QStringList& paths);

    void applyToolbarText(bool showText);
    // Takes every text of the window from the language file again.
    void applyLanguage();

    // The address book: completion in To, CC and BCC, and the picker.
    void setAddressBook(ContactBook* book);
    // The whole body through the spelling dialog; the caller goes on
    // whatever its outcome.
    void mmCheckSpellingClick();
    // The checker the window uses, made when the window first opens.
    SpellChecker* spellChecker() const { return m_spell.get(); }

    Composer& composer() { return m_composer; }
    bool isModified() const { return m_composer.state.ComposeModified; }

    // The window's parts, for the program's tests.
    QComboBox* fromField() const { return m_from; }
    QLineEdit* toField() const { return m_to; }
    QLineEdit* ccField() const { return m_cc; }
    QLineEdit* bccField() const { return m_bcc; }
    QLineEdit* subjectField() const { return m_subject; }
    QLineEdit* htmlField() const { return m_html; }
    ComposeEditor* body() const { return m_body; }
    QTreeWidget* attachments() const { return m_attach; }
    QString statusText(int panel) const;

    // The commands, by their menu names.
    struct Actions {
        QAction *mmNewMessage, *mmClose, *mmSaveDraft, *mmSaveTemplate, *mmSendNow, *mmSendLater,
            *mmPrintPreview, *mmPrint, *mmExit;
        QAction *mmCut, *mmCopy, *mmPaste, *mmDelete, *mmSelectAll;
        QList<QAction*> mmFields; // Insert Field items, separators included
        QAction *mmCC, *mmBCC, *mmViewAttach, *mmViewHTML, *mmStatusbar;
        QAction *mmCheckSpelling, *mmInsertSignature, *mmReturnReceipt, *mmPriorityHigh,
            *mmPriorityNormal, *mmPriorityLow, *mmAttachFiles, *mmAttachHTML;
        QAction *mmAddressBook, *mmAccounts, *mmOptions, *mmHelp, *mmAbout;
        QAction *tbNew, *tbSend, *tbDraft, *tbTemplate, *tbSpelling, *tbSign, *tbReceipt,
            *tbPriority, *tbAttach, *tbHelp;
        QAction *puPriorityHigh, *puPriorityNormal, *puPriorityLow, *puAddFiles, *puDeleteFiles,
            *puShowText;
    } a{};

    // The save commands of the toolbar and the File menu.
    void mmSendNowClick();
    void mmSendLaterClick();
    void mmSaveDraftClick();
    void mmSaveTemplateClick();
    void mmNewMessageClick();
    void mmInsertSignatureClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;

    void createActions();
    void createMenus();
    void createToolBar();
    void createFields();

    // Preparation from hidden: everything from the profile and the mode.
    void prepare(const QList<QByteArray>& shownLines, qsizetype shownRecord);
    // The composer's state into the fields, and the fields into it.
    void showState();
    void collectState();
    // Runs one save command: target folder, whether to check the
    // spelling first, whether the message goes out at once.
    void save(const QString& target, bool checkSpelling, bool sendNow);
    void saveDone();
    void messageChanged();
    void setPriority(int priority);
    void setRowShown(Row& row, bool shown);
    void chooseAttachments();
    void chooseHtmlFile();
    void deleteSelectedAttachments();
    void showAttachPanel();
    void insertField(const QString& placeholder);
    void print(bool preview);
    void writeWindowState();
    void updateAccountPanel();

    void pickAddresses();
    void startSpelling();

    Engine& m_engine;
    Composer m_composer;
    ContactBook* m_book = nullptr;
    std::shared_ptr<SpellChecker> m_spell;
    Hooks m_hooks;
    bool m_filling = false; // fields being set by the window itself
    bool m_closing = false;

    struct Row {
        QWidget* panel = nullptr;
        QLabel* label = nullptr;
        QWidget* field = nullptr;
        QToolButton* button = nullptr;
    };
    Row m_fromRow, m_toRow, m_ccRow, m_bccRow, m_subjectRow, m_htmlRow;
    QComboBox* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_cc = nullptr;
    QLineEdit* m_bcc = nullptr;
    QLineEdit* m_subject = nullptr;
    QLineEdit* m_html = nullptr;
    ComposeEditor* m_body = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_attach = nullptr;
    QMenu* m_attachPopup = nullptr;
    QMenu* m_priorityPopup = nullptr;
    QMenu* m_fieldsMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_panels[4] = {};
    QProgressBar* m_busyBar = nullptr;
    QActionGroup* m_priorityGroup = nullptr;
    QActionGroup* m_priorityPopupGroup = nullptr;
    QMenu *m_fileMenu = nullptr, *m_editMenu = nullptr, *m_viewMenu = nullptr,
          *m_optionsMenu = nullptr, *m_toolsMenu = nullptr, *m_helpMenu = nullptr,
          *m_attachMenu = nullptr, *m_priorityMenu = nullptr;
};

} // namespace qm
