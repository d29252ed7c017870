/*
 * Builds and runs the window for writing a mail: the menus, toolbar, address fields, body editor,
 * attachment list and status panels, whose captions all come from a per-window text table. open
 * and prepare fill the widgets from the Composer's state through showState, with m_filling set so
 * that filling in fields is not taken as an edit. Later edits reach messageChanged, which sets
 * ComposeModified. A save runs collectState, then ResolveRecipients, then SaveMessage. A save that
 * must wait for the mailbox finishes through the Composer's saved signal. Closing asks about
 * unsaved changes and writes the window's layout back to the profile.
 */
#include "TfmCompose.h"

#include "AddressCompleter.h"
#include "ComposeEditor.h"
#include "TfmAddContacts.h"
#include "TfmSpellCheck.h"
#include "WindowPlace.h"
#include "contacts/ContactBook.h"
#include "spell/SpellChecker.h"
#include "Icons.h"
#include "core/Engine.h"
#include "spell/Dictionaries.h"
#include "lang/LanguageFile.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// Upper limit of the page range offered by the print dialog; the first page is 1.
constexpr int kMaxPrintedPages = 25;

// Indices passed to m_engine.texts.mb to fetch the message shown in a prompt.
enum : std::uint8_t {
    mbNotSaved = 14,
    mbEraseMessage = 41,
    mbNoAccount = 71,
};

// The placeholders of Edit > Insert Field, in menu order; empty entries
// are separators. The language key of each caption, none for the address.
struct FieldItem {
    // Object name of the action; nullptr turns the entry into a separator in the menu.
    const char* name;
    // Language key in the "compose" section; nullptr means no entry goes into the text table, so
    // the caption stays English.
    const char* key;
    const char* caption;
    const char* placeholder;
};
// Each item inserts its placeholder at the body's cursor through insertField.
const FieldItem kFields[] = {
    {"mmFirstName", "mm42", "First Name", "[!FIRSTNAME!]"},
    {"mmLastName", "mm43", "Last Name", "[!LASTNAME!]"},
    {"mmDisplayName", "mm44", "Display Name", "[!DISPLAYNAME!]"},
    {"mmEmailAddr", nullptr, "Email Address", "[!EMAILADDR!]"},
    {nullptr, nullptr, nullptr, nullptr},
    {"mmFromAddr", "mm45", "From Address", "[!FROMADDR!]"},
    {"mmSubjectField", "mm46", "Subject", "[!SUBJECT!]"},
    {"mmDateField", "mm47", "Date", "[!DATE!]"},
    {nullptr, nullptr, nullptr, nullptr},
    {"mmCustom1", "mm48", "Custom 1", "[!CUSTOM1!]"},
    {"mmCustom2", "mm49", "Custom 2", "[!CUSTOM2!]"},
    {"mmCustom3", "mm50", "Custom 3", "[!CUSTOM3!]"},
    {"mmCustom4", "mm51", "Custom 4", "[!CUSTOM4!]"},
};

// Texts of the window, by object: section, key and English default.
struct Text {
    // Section of the language file the caption is read from, such as "compose" or "buttons".
    const char* section;
    QString key;
    // Caption used when the language file has no entry for the key; it is also the text the widget
    // starts with.
    QString fallback;
};

// Creates an action owned by owner, so Qt deletes it with the window. The icon is set only when a
// theme name is given, and the shortcut only when it is not empty.
QAction* action(QObject* owner, const char* name, const QString& text, const char* icon = nullptr,
                const QKeySequence& key = {}) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (icon) {
        a->setIcon(themeIcon(QString::fromLatin1(icon)));
    }
    if (!key.isEmpty()) {
        a->setShortcut(key);
    }
    return a;
}

// The outer hash is static and shared by every window, keyed by window. operator[] makes an empty
// table on the first call for a window. applyLanguage walks that table to retitle each action and
// menu.
QHash<QObject*, Text>& texts(QObject* window) {
    static QHash<QObject*, QHash<QObject*, Text>> all;
    return all[window];
}

} // namespace

// createActions must run first, because the menus, toolbar and fields all use the actions it
// stores in a. createMenus must also run before the other builders, because it scans every child
// action for shortcuts.
TfmCompose::TfmCompose(Engine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_composer(engine) {
    setObjectName(QStringLiteral("fmCompose"));
    setWindowTitle(QStringLiteral("Compose"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    createActions();
    createMenus();
    createToolBar();
    createFields();

    connect(&m_composer, &Composer::statusText, this, [this](int panel, const QString& text) {
        // Only panels 0 to 3 exist; any other index from the Composer is ignored.
        if (panel >= 0 && panel < 4) {
            m_panels[panel]->setText(text);
        }
    });
    connect(&m_composer, &Composer::busyStep, this, [this](int step) {
        // A positive step shows the wait bar in place of panel 2. Step 0 or below hides the bar
        // and shows panel 2 again.
        m_busyBar->setValue(step);
        m_busyBar->setVisible(step > 0);
        m_panels[2]->setVisible(step <= 0);
    });
    connect(&m_composer, &Composer::saved, this, [this] {
        // A save that waited for the mailbox went through; a Send Now
        // then sends without the mail check the command adds otherwise.
        m_composer.state.ComposeModified = false;
        if (m_composer.state.SendNow) {
            hide();
            if (m_hooks.sendMail) {
                m_hooks.sendMail(false);
            }
        }
        close();
    });
}

TfmCompose::~TfmCompose() {
    // Empties this window's entries in the shared table; the table's QObject pointers must not
    // outlive the window.
    texts(this).clear();
}

// ---- building the window ----

void TfmCompose::createActions() {
    auto& t = texts(this);
    // Registers each action under key "mm" plus the number. For example, mm("mmSendNow", 11, ...)
    // stores section "compose", key "mm11" and fallback "Send Now".
    auto mm = [&](const char* name, int key, const char* caption, const char* icon = nullptr,
                  const QKeySequence& shortcut = {}) {
        QAction* a = action(this, name, QString::fromUtf8(caption), icon, shortcut);
        t.insert(a, {"compose", QStringLiteral("mm%1").arg(key), QString::fromUtf8(caption)});
        return a;
    };
    a.mmNewMessage = mm("mmNewMessage", 7, "New Message", "mail-message-new", QKeySequence::New);
    a.mmClose = mm("mmClose", 8, "Close", nullptr, QKeySequence::Close);
    a.mmSaveDraft = mm("mmSaveDraft", 9, "Save As Draft", "document-save", QKeySequence::Save);
    a.mmSaveTemplate = mm("mmSaveTemplate", 10, "Save As Template", "folder-templates");
    a.mmSendNow =
        mm("mmSendNow", 11, "Send Now", "mail-send", QKeySequence(Qt::CTRL | Qt::Key_Return));
    a.mmSendLater = mm("mmSendLater", 12, "Send Later");
    a.mmPrintPreview = mm("mmPrintPreview", 13, "Print Preview");
    a.mmPrint = mm("mmPrint", 14, "Print", "document-print", QKeySequence::Print);
    a.mmExit = mm("mmExit", 15, "Exit");
    a.mmCut = mm("mmCut", 16, "Cut", "edit-cut", QKeySequence::Cut);
    a.mmCopy = mm("mmCopy", 17, "Copy", "edit-copy", QKeySequence::Copy);
    a.mmPaste = mm("mmPaste", 18, "Paste", "edit-paste", QKeySequence::Paste);
    a.mmDelete = mm("mmDelete", 19, "Delete");
    a.mmSelectAll = mm("mmSelectAll", 20, "Select All", nullptr, QKeySequence::SelectAll);
    // The editing keys belong to whichever field has the focus; the menu
    // items only show them.
    for (QAction* edit : {a.mmCut, a.mmCopy, a.mmPaste, a.mmSelectAll}) {
        edit->setShortcutContext(Qt::WidgetShortcut);
    }
    // kFields order becomes the order of the Insert Field submenu.
    for (const FieldItem& f : kFields) {
        if (f.name == nullptr) {
            auto* separator = new QAction(this);
            separator->setSeparator(true);
            a.mmFields << separator;
            continue;
        }
        QAction* item = action(this, f.name, QString::fromUtf8(f.caption));
        if (f.key) {
            t.insert(item, {"compose", QString::fromLatin1(f.key), QString::fromUtf8(f.caption)});
        }
        // The placeholder is copied into the lambda, so the action does not depend on the table
        // entry after this point.
        const QString placeholder = QString::fromLatin1(f.placeholder);
        connect(item, &QAction::triggered, this, [this, placeholder] { insertField(placeholder); });
        a.mmFields << item;
    }
    a.mmCC = mm("mmCC", 21, "Cc");
    a.mmBCC = mm("mmBCC", 22, "Bcc");
    a.mmViewAttach = mm("mmViewAttach", 24, "File(s)");
    a.mmViewHTML = mm("mmViewHTML", 25, "HTML");
    a.mmStatusbar = mm("mmStatusbar", 26, "Statusbar");
    // Checkable toggles whose toggled signals show or hide rows and panels; createFields makes
    // those connections.
    for (QAction* toggle : {a.mmCC, a.mmBCC, a.mmViewAttach, a.mmViewHTML, a.mmStatusbar}) {
        toggle->setCheckable(true);
    }
    a.mmCheckSpelling =
        mm("mmCheckSpelling", 27, "Check Spelling", "tools-check-spelling", Qt::Key_F7);
    a.mmInsertSignature = mm("mmInsertSignature", 28, "Insert Signature", "insert-text");
    a.mmReturnReceipt = mm("mmReturnReceipt", 29, "Return Receipt", "mail-read");
    a.mmReturnReceipt->setCheckable(true);
    a.mmPriorityHigh = mm("mmPriorityHigh", 31, "High");
    a.mmPriorityNormal = mm("mmPriorityNormal", 32, "Normal");
    a.mmPriorityLow = mm("mmPriorityLow", 33, "Low");
    a.mmAttachFiles = mm("mmAttachFiles", 34, "Attach File(s)", "mail-attachment");
    a.mmAttachHTML = mm("mmAttachHTML", 35, "Attach HTML");
    a.mmAddressBook = mm("mmAddressBook", 36, "Address Book", "contact-new");
    a.mmAccounts = mm("mmAccounts", 37, "Accounts");
    a.mmOptions = mm("mmOptions", 38, "Options", "preferences-system");
    a.mmHelp = mm("mmHelp", 39, "Help", "help-contents", Qt::Key_F1);
    a.mmAbout = mm("mmAbout", 40, "About Quillmar");

    auto pu = [&](const char* name, int key, const char* caption) {
        QAction* a = action(this, name, QString::fromUtf8(caption));
        t.insert(a, {"compose", QStringLiteral("pu%1").arg(key), QString::fromUtf8(caption)});
        return a;
    };
    a.puShowText = pu("puShowText", 1, "Show button text");
    a.puAddFiles = pu("puAddFiles", 2, "Add File(s)");
    a.puDeleteFiles = pu("puDeleteFiles", 3, "Delete File(s)");
    a.puPriorityHigh = pu("puPriorityHigh", 4, "High");
    a.puPriorityNormal = pu("puPriorityNormal", 5, "Normal");
    a.puPriorityLow = pu("puPriorityLow", 6, "Low");

    // There are two exclusive groups, one for the Options menu and one for the toolbar popup. Each
    // keeps its own single check, and setPriority checks the matching item in both.
    m_priorityGroup = new QActionGroup(this);
    m_priorityPopupGroup = new QActionGroup(this);
    const QList<std::pair<QAction*, QAction*>> priorities = {
        {a.mmPriorityHigh, a.puPriorityHigh},
        {a.mmPriorityNormal, a.puPriorityNormal},
        {a.mmPriorityLow, a.puPriorityLow}};
    for (int i = 0; i < 3; ++i) {
        // The index is mapped to a priority value: High (i = 0) gives 2, Normal gives 1, and Low
        // (i = 2) gives 0.
        const int priority = 2 - i;
        for (QAction* item : {priorities[i].first, priorities[i].second}) {
            item->setCheckable(true);
            (item == priorities[i].first ? m_priorityGroup : m_priorityPopupGroup)->addAction(item);
            connect(item, &QAction::triggered, this, [this, priority] { setPriority(priority); });
        }
    }

    // Toolbar actions are registered in the "buttons" section under an explicit key, and the hint
    // becomes their tooltip.
    auto tb = [&](const char* name, const char* key, const char* caption, const char* hint,
                  const char* icon) {
        QAction* a = action(this, name, QString::fromUtf8(caption), icon);
        a->setToolTip(QString::fromUtf8(hint));
        t.insert(a, {"buttons", QString::fromLatin1(key), QString::fromUtf8(caption)});
        return a;
    };
    a.tbNew = tb("tbNew", "tbnew", "New", "Compose", "mail-message-new");
    a.tbSend = tb("tbSend", "tbsend", "Send", "Send", "mail-send");
    a.tbDraft = tb("tbDraft", "tbdraft", "Draft", "Save as draft", "document-save");
    a.tbTemplate = tb("tbTemplate", "tbtemplate", "Template", "Save as template", "folder-templates");
    a.tbSpelling = tb("tbSpelling", "tbspelling", "Spelling", "Check spelling", "tools-check-spelling");
    a.tbSign = tb("tbSign", "tbsign", "Signature", "Insert signature", "insert-text");
    a.tbReceipt = tb("tbReceipt", "tbreceipt", "Receipt", "Request return receipt", "mail-read");
    a.tbReceipt->setCheckable(true);
    a.tbPriority = tb("tbPriority", "tbpriority", "Priority", "Set priority", "mail-mark-important");
    a.tbAttach = tb("tbAttach", "tbattach", "Attach", "Attach files", "mail-attachment");
    a.tbHelp = tb("tbHelp", "tbhelp", "help", "Help", "help-contents");

    // Commands.
    connect(a.mmNewMessage, &QAction::triggered, this, &TfmCompose::mmNewMessageClick);
    connect(a.tbNew, &QAction::triggered, this, &TfmCompose::mmNewMessageClick);
    connect(a.mmClose, &QAction::triggered, this, &QWidget::close);
    connect(a.mmExit, &QAction::triggered, this, &QWidget::close);
    connect(a.mmSendNow, &QAction::triggered, this, &TfmCompose::mmSendNowClick);
    connect(a.tbSend, &QAction::triggered, this, &TfmCompose::mmSendNowClick);
    connect(a.mmSendLater, &QAction::triggered, this, &TfmCompose::mmSendLaterClick);
    connect(a.mmSaveDraft, &QAction::triggered, this, &TfmCompose::mmSaveDraftClick);
    connect(a.tbDraft, &QAction::triggered, this, &TfmCompose::mmSaveDraftClick);
    connect(a.mmSaveTemplate, &QAction::triggered, this, &TfmCompose::mmSaveTemplateClick);
    connect(a.tbTemplate, &QAction::triggered, this, &TfmCompose::mmSaveTemplateClick);
    connect(a.mmPrintPreview, &QAction::triggered, this, [this] { print(true); });
    connect(a.mmPrint, &QAction::triggered, this, [this] { print(false); });
    connect(a.mmInsertSignature, &QAction::triggered, this, &TfmCompose::mmInsertSignatureClick);
    connect(a.tbSign, &QAction::triggered, this, &TfmCompose::mmInsertSignatureClick);
    for (QAction* receipt : {a.mmReturnReceipt, a.tbReceipt}) {
        // The triggered argument is the new checked state. Both receipt actions are set to it, so
        // the menu and the toolbar always agree.
        connect(receipt, &QAction::triggered, this, [this](bool on) {
            m_composer.state.ReturnReceipt = on;
            a.mmReturnReceipt->setChecked(on);
            a.tbReceipt->setChecked(on);
        });
    }
    for (QAction* attach : {a.mmAttachFiles, a.tbAttach, a.puAddFiles}) {
        connect(attach, &QAction::triggered, this, &TfmCompose::chooseAttachments);
    }
    connect(a.mmAttachHTML, &QAction::triggered, this, &TfmCompose::chooseHtmlFile);
    connect(a.puDeleteFiles, &QAction::triggered, this, &TfmCompose::deleteSelectedAttachments);
    connect(a.mmHelp, &QAction::triggered, this, [this] {
        if (m_hooks.help) {
            m_hooks.help();
        }
    });
    // The toolbar Help button goes through the menu action, so only mmHelp calls the hook.
    connect(a.tbHelp, &QAction::triggered, a.mmHelp, &QAction::trigger);
    connect(a.mmAbout, &QAction::triggered, this, [this] {
        if (m_hooks.about) {
            m_hooks.about();
        }
    });
    connect(a.puShowText, &QAction::triggered, this, [this] {
        if (m_hooks.toggleToolbarText) {
            m_hooks.toggleToolbarText();
        }
    });
    // Editing goes to the field that has the focus.
    auto onFocused = [](auto lineEdit, auto editor) {
        QWidget* w = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            lineEdit(line);
        } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
            editor(text);
        }
    };
    connect(a.mmCut, &QAction::triggered, this, [onFocused] {
        onFocused([](QLineEdit* l) { l->cut(); }, [](QPlainTextEdit* e) { e->cut(); });
    });
    connect(a.mmCopy, &QAction::triggered, this, [onFocused] {
        onFocused([](QLineEdit* l) { l->copy(); }, [](QPlainTextEdit* e) { e->copy(); });
    });
    connect(a.mmPaste, &QAction::triggered, this, [onFocused] {
        onFocused([](QLineEdit* l) { l->paste(); }, [](QPlainTextEdit* e) { e->paste(); });
    });
    connect(a.mmDelete, &QAction::triggered, this, [onFocused] {
        // A QPlainTextEdit has no del, so its selection is removed through the text cursor.
        onFocused([](QLineEdit* l) { l->del(); },
                  [](QPlainTextEdit* e) { e->textCursor().removeSelectedText(); });
    });
    // Select All always selects the body, whichever field had the focus, and moves the focus
    // there.
    connect(a.mmSelectAll, &QAction::triggered, this, [this] {
        m_body->setFocus();
        m_body->selectAll();
    });
    connect(a.mmCheckSpelling, &QAction::triggered, this, &TfmCompose::mmCheckSpellingClick);
    connect(a.tbSpelling, &QAction::triggered, this, &TfmCompose::mmCheckSpellingClick);
    connect(a.mmAddressBook, &QAction::triggered, this, &TfmCompose::pickAddresses);
    a.mmAddressBook->setEnabled(false); // until there is a book
    // The settings hook gets true for Accounts and false for Options.
    connect(a.mmAccounts, &QAction::triggered, this, [this] {
        if (m_hooks.settings) {
            m_hooks.settings(true);
        }
    });
    connect(a.mmOptions, &QAction::triggered, this, [this] {
        if (m_hooks.settings) {
            m_hooks.settings(false);
        }
    });
}

void TfmCompose::createMenus() {
    auto& t = texts(this);
    // Menus are registered under "mm" plus the number in the "compose" section, just like the
    // actions.
    auto menu = [&](const char* name, int key, const char* caption) {
        auto* m = new QMenu(QString::fromUtf8(caption), this);
        m->setObjectName(QString::fromLatin1(name));
        t.insert(m, {"compose", QStringLiteral("mm%1").arg(key), QString::fromUtf8(caption)});
        return m;
    };
    m_fileMenu = menu("mmFile", 1, "&File");
    m_fileMenu->addActions({a.mmNewMessage, a.mmClose});
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({a.mmSaveDraft, a.mmSaveTemplate});
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({a.mmSendNow, a.mmSendLater});
    m_fileMenu->addSeparator();
    m_fileMenu->addActions({a.mmPrintPreview, a.mmPrint});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(a.mmExit);

    m_editMenu = menu("mmEdit", 2, "&Edit");
    m_editMenu->addActions({a.mmCut, a.mmCopy, a.mmPaste, a.mmDelete});
    m_editMenu->addSeparator();
    m_editMenu->addAction(a.mmSelectAll);
    m_editMenu->addSeparator();
    m_fieldsMenu = menu("mmInsertField", 41, "Insert Field");
    m_fieldsMenu->addActions(a.mmFields);
    m_editMenu->addMenu(m_fieldsMenu);
    connect(m_editMenu, &QMenu::aboutToShow, this, [this] {
        // The check looks only at the body. When the body is empty, the five edit items show
        // disabled even if a header field holds text.
        const bool text = !m_body->document()->isEmpty();
        for (QAction* edit : {a.mmCut, a.mmCopy, a.mmPaste, a.mmDelete, a.mmSelectAll}) {
            edit->setEnabled(text);
        }
    });
    // The keys work whatever the menu showed last.
    connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
        for (QAction* edit : {a.mmCut, a.mmCopy, a.mmPaste, a.mmDelete, a.mmSelectAll}) {
            edit->setEnabled(true);
        }
    });

    m_viewMenu = menu("mmView", 3, "&View");
    m_viewMenu->addActions({a.mmCC, a.mmBCC});
    m_viewMenu->addSeparator();
    m_attachMenu = menu("mmViewAttachments", 23, "Attachments");
    m_attachMenu->addActions({a.mmViewAttach, a.mmViewHTML});
    m_viewMenu->addMenu(m_attachMenu);
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(a.mmStatusbar);

    m_optionsMenu = menu("mmOptionsMenu", 4, "&Options");
    m_optionsMenu->addActions({a.mmCheckSpelling, a.mmInsertSignature, a.mmReturnReceipt});
    m_priorityMenu = menu("mmPriority", 30, "Priority");
    m_priorityMenu->addActions({a.mmPriorityHigh, a.mmPriorityNormal, a.mmPriorityLow});
    m_optionsMenu->addMenu(m_priorityMenu);
    m_optionsMenu->addSeparator();
    m_optionsMenu->addActions({a.mmAttachFiles, a.mmAttachHTML});

    m_toolsMenu = menu("mmTools", 5, "&Tools");
    m_toolsMenu->addActions({a.mmAddressBook, a.mmAccounts});
    m_toolsMenu->addSeparator();
    m_toolsMenu->addAction(a.mmOptions);

    m_helpMenu = menu("mmHelpMenu", 6, "&Help");
    m_helpMenu->addAction(a.mmHelp);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(a.mmAbout);

    for (QMenu* m : {m_fileMenu, m_editMenu, m_viewMenu, m_optionsMenu, m_toolsMenu, m_helpMenu}) {
        menuBar()->addMenu(m);
    }
    // Window-wide keys reach the window's actions from every field.
    for (QAction* key : findChildren<QAction*>()) {
        // Actions whose context is WidgetShortcut, such as Cut and Copy, are left out; their keys
        // stay with the field that has the focus.
        if (!key->shortcut().isEmpty() && key->shortcutContext() == Qt::WindowShortcut) {
            addAction(key);
        }
    }
}

void TfmCompose::createToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Compose"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A new popup is built on the stack for each request. Its check shows whether the toolbar
        // currently shows text, meaning any style other than icon-only.
        QMenu popup;
        popup.setObjectName(QStringLiteral("tbPopup"));
        a.puShowText->setCheckable(true);
        a.puShowText->setChecked(m_toolBar->toolButtonStyle() != Qt::ToolButtonIconOnly);
        popup.addAction(a.puShowText);
        popup.exec(m_toolBar->mapToGlobal(pos));
    });
    m_toolBar->addAction(a.tbNew);
    m_toolBar->addSeparator();
    m_toolBar->addAction(a.tbSend);
    m_toolBar->addSeparator();
    m_toolBar->addActions({a.tbDraft, a.tbTemplate});
    m_toolBar->addSeparator();
    m_toolBar->addActions({a.tbSpelling, a.tbSign, a.tbReceipt, a.tbPriority});
    m_priorityPopup = new QMenu(this);
    m_priorityPopup->setObjectName(QStringLiteral("puPriorityBtn"));
    m_priorityPopup->addActions({a.puPriorityHigh, a.puPriorityNormal, a.puPriorityLow});
    a.tbPriority->setMenu(m_priorityPopup);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a.tbPriority))) {
        // InstantPopup makes a click open the priority menu. tbPriority has no triggered
        // connection of its own.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    m_toolBar->addAction(a.tbAttach);
    m_toolBar->addSeparator();
    m_toolBar->addAction(a.tbHelp);
}

void TfmCompose::createFields() {
    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(6, 6, 6, 2);
    box->setSpacing(4);

    // Each row is a panel with a label, the field, and an optional "…" button. The label is the
    // field's buddy, so the label's mnemonic moves the focus to the field. Row keeps the pointers
    // that setRowShown and applyLanguage use.
    auto makeRow = [&](Row& row, const char* panel, const char* label, QWidget* field,
                       const char* button) {
        row.panel = new QWidget(central);
        row.panel->setObjectName(QString::fromLatin1(panel));
        auto* line = new QHBoxLayout(row.panel);
        line->setContentsMargins(0, 0, 0, 0);
        row.label = new QLabel(row.panel);
        row.label->setObjectName(QString::fromLatin1(label));
        row.label->setMinimumWidth(60);
        row.label->setBuddy(field);
        row.field = field;
        line->addWidget(row.label);
        line->addWidget(field, 1);
        if (button) {
            row.button = new QToolButton(row.panel);
            row.button->setObjectName(QString::fromLatin1(button));
            row.button->setText(QStringLiteral("…"));
            // TabFocus keeps a mouse click on the button from taking the focus away from the
            // field.
            row.button->setFocusPolicy(Qt::TabFocus);
            line->addWidget(row.button);
        }
        box->addWidget(row.panel);
    };
    m_from = new QComboBox(central);
    m_from->setObjectName(QStringLiteral("eFrom"));
    m_from->setEditable(true);
    m_from->setMaxVisibleItems(8);
    // Typed addresses are not added to the list, so the list keeps only the entries showState puts
    // there.
    m_from->setInsertPolicy(QComboBox::NoInsert);
    m_to = new QLineEdit(central);
    m_to->setObjectName(QStringLiteral("eTo"));
    m_cc = new QLineEdit(central);
    m_cc->setObjectName(QStringLiteral("eCC"));
    m_bcc = new QLineEdit(central);
    m_bcc->setObjectName(QStringLiteral("eBCC"));
    m_subject = new QLineEdit(central);
    m_subject->setObjectName(QStringLiteral("eSubject"));
    makeRow(m_fromRow, "plFrom", "Label1", m_from, nullptr);
    makeRow(m_toRow, "plTo", "Label2", m_to, "sbTo");
    makeRow(m_ccRow, "plCC", "Label3", m_cc, "sbCC");
    makeRow(m_bccRow, "plBcc", "Label4", m_bcc, "sbBCC");
    makeRow(m_subjectRow, "plSubject", "Label5", m_subject, nullptr);
    for (Row* r : {&m_toRow, &m_ccRow, &m_bccRow}) {
        // setAddressBook enables these buttons once a book is given.
        r->button->setEnabled(false); // until there is an address book
        r->button->setToolTip(QStringLiteral("Address Book"));
        connect(r->button, &QToolButton::clicked, this, &TfmCompose::pickAddresses);
    }

    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_body = new ComposeEditor(m_splitter);
    m_attach = new QTreeWidget(m_splitter);
    m_attach->setObjectName(QStringLiteral("gvAttach"));
    // Column 0 shows the name and hidden column 1 holds the full path. collectState reads both
    // columns back into Attachments and AttachmentNames.
    m_attach->setColumnCount(2);
    m_attach->setColumnHidden(1, true);
    m_attach->setRootIsDecorated(false);
    m_attach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_attach->setContextMenuPolicy(Qt::CustomContextMenu);
    m_attach->setAcceptDrops(true);
    // Drag and drop events reach the viewport rather than the tree, so the filter watches both.
    // The viewport handles drops and the tree handles the Delete key.
    m_attach->viewport()->installEventFilter(this);
    m_attach->installEventFilter(this);
    m_attachPopup = new QMenu(this);
    m_attachPopup->setObjectName(QStringLiteral("PopupMenu1"));
    m_attachPopup->addActions({a.puAddFiles, a.puDeleteFiles});
    connect(m_attach, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        a.puDeleteFiles->setEnabled(m_attach->topLevelItemCount() > 0);
        m_attachPopup->exec(m_attach->viewport()->mapToGlobal(pos));
    });
    m_splitter->addWidget(m_body);
    m_splitter->addWidget(m_attach);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // Starting widths in pixels for the body and the attachment list. Only the body grows when the
    // window widens.
    m_splitter->setSizes({480, 130});
    box->addWidget(m_splitter, 1);
    connect(m_body, &ComposeEditor::filesDropped, this, &TfmCompose::attachFiles);

    m_html = new QLineEdit(central);
    m_html->setObjectName(QStringLiteral("eHTML"));
    makeRow(m_htmlRow, "plHTML", "Label6", m_html, "sbHTML");
    connect(m_htmlRow.button, &QToolButton::clicked, this, &TfmCompose::chooseHtmlFile);
    setCentralWidget(central);

    // Status bar: account, save texts, the wait for the mailbox, free.
    const int widths[4] = {150, 180, 100, 50};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        // Panel 3 takes stretch 1, so it fills whatever width the first three panels leave.
        statusBar()->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    m_busyBar = new QProgressBar(this);
    m_busyBar->setRange(0, Composer::kMaxBusyRetries);
    m_busyBar->setTextVisible(false);
    m_busyBar->setMaximumWidth(widths[2]);
    m_busyBar->hide();
    // Inserting at position 3 puts the wait bar between panel 2 and panel 3, where it stands in
    // for panel 2 while a save waits.
    statusBar()->insertWidget(3, m_busyBar);

    for (QLineEdit* field : {m_to, m_cc, m_bcc, m_subject, m_html}) {
        connect(field, &QLineEdit::textChanged, this, &TfmCompose::messageChanged);
    }
    connect(m_from, &QComboBox::currentTextChanged, this, &TfmCompose::messageChanged);
    connect(m_body, &QPlainTextEdit::textChanged, this, &TfmCompose::messageChanged);

    connect(a.mmCC, &QAction::toggled, this, [this](bool on) { setRowShown(m_ccRow, on); });
    connect(a.mmBCC, &QAction::toggled, this, [this](bool on) { setRowShown(m_bccRow, on); });
    connect(a.mmViewHTML, &QAction::toggled, this, [this](bool on) { setRowShown(m_htmlRow, on); });
    // The attachment list and the status bar follow their view toggles directly. The toggled
    // signals of the other rows go through setRowShown.
    connect(a.mmViewAttach, &QAction::toggled, m_attach, &QWidget::setVisible);
    connect(a.mmStatusbar, &QAction::toggled, statusBar(), &QWidget::setVisible);

    // The tab order runs down the form: From, To, Cc, Bcc, Subject, body, attachments, HTML file.
    // setRowShown removes hidden rows from the chain.
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_cc);
    setTabOrder(m_cc, m_bcc);
    setTabOrder(m_bcc, m_subject);
    setTabOrder(m_subject, m_body);
    setTabOrder(m_body, m_attach);
    setTabOrder(m_attach, m_html);
}

void TfmCompose::applyLanguage() {
    // When there is no language hook, a default LanguageFile is used, so every lookup gets its
    // English fallback.
    const LanguageFile language = m_hooks.language ? m_hooks.language() : LanguageFile();
    auto text = [&](const char* section, const QString& key, const QString& fallback) {
        return language.text(QString::fromLatin1(section), key, fallback);
    };
    for (auto it = texts(this).cbegin(); it != texts(this).cend(); ++it) {
        const QString caption = text(it->section, it->key, it->fallback);
        if (auto* act = qobject_cast<QAction*>(it.key())) {
            act->setText(caption);
        } else if (auto* m = qobject_cast<QMenu*>(it.key())) {
            m->setTitle(caption);
        }
    }
    setWindowTitle(text("compose", QStringLiteral("form"), QStringLiteral("Compose")));
    // The labels are numbered in this order: label1 is From and label6 is HTML File.
    const std::pair<Row*, const char*> labels[] = {{&m_fromRow, "From"},     {&m_toRow, "To"},
                                                   {&m_ccRow, "CC"},         {&m_bccRow, "BCC"},
                                                   {&m_subjectRow, "Subject"}, {&m_htmlRow, "HTML File"}};
    for (int i = 0; i < 6; ++i) {
        labels[i].first->label->setText(text("compose", QStringLiteral("label%1").arg(i + 1),
                                             QString::fromLatin1(labels[i].second)));
    }
    // The second header is left blank because column 1 is hidden.
    m_attach->setHeaderLabels(
        {text("compose", QStringLiteral("attach"), QStringLiteral("Attachments")), QString()});
}

// ---- opening and preparing ----

bool TfmCompose::open(TComposeMode mode, const QList<QByteArray>& shownLines,
                      qsizetype shownRecord) {
    // Composing needs at least one account. Without one the window never opens, and the caller
    // gets false.
    if (m_engine.profile.Accounts.isEmpty()) {
        m_engine.prompts.beep();
        m_engine.prompts.error(m_engine.texts.mb(mbNoAccount));
        return false;
    }
    // The mode is stored even when the window is already open; in that case the message being
    // written is left as it is and the window is only brought forward.
    m_composer.state.ComposeMode = mode;
    if (isVisible()) {
        if (isMinimized()) {
            showNormal();
        }
        raise();
        activateWindow();
        return true;
    }
    prepare(shownLines, shownRecord);
    show();
    raise();
    activateWindow();
    m_to->setFocus();
    return true;
}

void TfmCompose::prepare(const QList<QByteArray>& shownLines, qsizetype shownRecord) {
    const TtwProfile& p = m_engine.profile;
    // Stops any save still waiting from an earlier message before the state is filled again.
    m_composer.cancelWaiting();
    for (QLabel* panel : m_panels) {
        panel->clear();
    }
    placeWindow(this, p.CompLeft, p.CompTop, p.CompWidth, p.CompHeight);
    // Set from here until after showState, so the checks, rows and filled-in text below do not
    // count as edits.
    m_filling = true;
    a.mmStatusbar->setChecked(p.CompStatusbar);
    a.mmCC->setChecked(p.CompCC);
    a.mmBCC->setChecked(p.CompBCC);
    a.mmViewAttach->setChecked(p.CompAttach);
    a.mmViewHTML->setChecked(p.CompHTML);
    statusBar()->setVisible(p.CompStatusbar);
    setRowShown(m_ccRow, p.CompCC);
    setRowShown(m_bccRow, p.CompBCC);
    setRowShown(m_htmlRow, p.CompHTML);
    m_attach->setVisible(p.CompAttach);
    m_body->applyProfileFont(p);
    applyLanguage();

    // The checker must exist before Prepare, because the body is attached to it once for the whole
    // life of the window.
    startSpelling();
    m_composer.Prepare();
    m_composer.PrepareByMode(shownLines, shownRecord);
    // A column of 0 is passed when line wrapping is off in the profile.
    m_body->setWrapColumn(p.CompWrapLines ? p.CompWrapCol : 0);
    showState();
    m_filling = false;
    // Filling a reply, forward or edit is a change the user would lose by
    // closing; an untouched new message is not.
    m_composer.state.ComposeModified = m_composer.state.ComposeMode != cmNew;
    updateAccountPanel();
}

void TfmCompose::showState() {
    const ComposeState& s = m_composer.state;
    // Keeps the caller's m_filling and restores it at the end, so a call from prepare does not end
    // that call's filling early.
    const bool filling = std::exchange(m_filling, true);
    m_from->clear();
    m_from->addItems(s.FromEntries);
    // A From that is in the list selects its entry, which lets updateAccountPanel find the account
    // by index. Any other From is shown as free text.
    const int at = s.FromEntries.indexOf(s.From);
    if (at >= 0) {
        m_from->setCurrentIndex(at);
    } else {
        m_from->setEditText(s.From);
    }
    m_to->setText(s.To);
    m_cc->setText(s.CC);
    m_bcc->setText(s.BCC);
    m_subject->setText(s.Subject);
    m_html->setText(s.HtmlFile);
    // A message with an HTML file always shows that row, but the View > HTML check is left as it
    // was.
    if (!s.HtmlFile.isEmpty()) {
        setRowShown(m_htmlRow, true);
    }
    m_body->setMailText(s.Body, s.CaretLine);
    m_attach->clear();
    for (qsizetype i = 0; i < s.Attachments.size(); ++i) {
        // value(i) gives an empty name when AttachmentNames is shorter than Attachments. The file
        // name is then taken from the path, so "/home/u/a.pdf" shows as "a.pdf".
        const QString name = s.AttachmentNames.value(i);
        auto* row = new QTreeWidgetItem(
            {name.isEmpty() ? QFileInfo(s.Attachments[i]).fileName() : name, s.Attachments[i]});
        row->setIcon(0, themeIcon(QStringLiteral("mail-attachment")));
        m_attach->addTopLevelItem(row);
    }
    if (!s.Attachments.isEmpty()) {
        showAttachPanel();
    }
    setPriority(s.Priority);
    a.mmReturnReceipt->setChecked(s.ReturnReceipt);
    a.tbReceipt->setChecked(s.ReturnReceipt);
    m_filling = filling;
}

void TfmCompose::collectState() {
    ComposeState& s = m_composer.state;
    // When the shown text matches the selected entry, that entry is taken; otherwise the edited
    // text is.
    const int at = m_from->currentIndex();
    s.From = at >= 0 && m_from->itemText(at) == m_from->currentText() ? m_from->itemText(at)
                                                                       : m_from->currentText();
    s.To = m_to->text();
    s.CC = m_cc->text();
    s.BCC = m_bcc->text();
    s.Subject = m_subject->text();
    s.HtmlFile = m_html->text();
    s.Body = m_body->mailText();
    s.CaretLine = m_body->caretLine();
    // Both lists are rebuilt from the tree's rows, so they stay parallel and in row order.
    // Priority is not read here, because setPriority writes it into the state directly.
    s.Attachments.clear();
    s.AttachmentNames.clear();
    for (int i = 0; i < m_attach->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_attach->topLevelItem(i);
        s.Attachments << row->text(1);
        s.AttachmentNames << row->text(0);
    }
    s.ReturnReceipt = a.mmReturnReceipt->isChecked();
}

void TfmCompose::setFields(const QString& to, const QString& cc, const QString& bcc,
                           const QString& subject, const QString& body) {
    // A null string leaves a field as it is, while an empty one clears it. For Cc and Bcc, only a
    // non-empty value shows the row through the toggle.
    if (!to.isNull()) {
        m_to->setText(to);
    }
    if (!cc.isNull()) {
        m_cc->setText(cc);
        if (!cc.isEmpty()) {
            a.mmCC->setChecked(true);
        }
    }
    if (!bcc.isNull()) {
        m_bcc->setText(bcc);
        if (!bcc.isEmpty()) {
            a.mmBCC->setChecked(true);
        }
    }
    if (!subject.isNull()) {
        m_subject->setText(subject);
    }
    if (!body.isNull()) {
        m_body->setMailText(body);
    }
}

// ---- fields ----

void TfmCompose::messageChanged() {
    // Changes made by showState, prepare or save while m_filling is set are not counted as edits.
    if (m_filling) {
        return;
    }
    m_composer.state.ComposeModified = true;
    updateAccountPanel();
}

void TfmCompose::updateAccountPanel() {
    const int at = m_from->currentIndex();
    const auto& accounts = m_engine.profile.Accounts;
    // A redirect sends no mail of the sender's own, so the account panel stays blank.
    const bool own = m_composer.state.ComposeMode != cmRedirect;
    // The From index is used as an index into the profile's accounts. An index of -1 or one past
    // the end leaves the panel blank.
    m_panels[0]->setText(own && at >= 0 && at < accounts.size() ? accounts[at].Account : QString());
}

// A hidden row leaves the order of the keys; its text still counts.
void TfmCompose::setRowShown(Row& row, bool shown) {
    row.panel->setVisible(shown);
    row.field->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
}

void TfmCompose::setPriority(int priority) {
    m_composer.state.Priority = priority;
    // 2 checks High and 0 checks Low. Any other value checks Normal, while the raw value stays in
    // the state.
    QAction* menuItem = priority == 2   ? a.mmPriorityHigh
                        : priority == 0 ? a.mmPriorityLow
                                        : a.mmPriorityNormal;
    QAction* popupItem = priority == 2   ? a.puPriorityHigh
                         : priority == 0 ? a.puPriorityLow
                                         : a.puPriorityNormal;
    menuItem->setChecked(true);
    popupItem->setChecked(true);
}

void TfmCompose::insertField(const QString& placeholder) {
    // Setting the focus afterwards puts the cursor after the inserted placeholder in the body.
    m_body->insertPlainText(placeholder); // replaces the selection
    m_body->setFocus();
}

void TfmCompose::mmInsertSignatureClick() {
    // With no From entries there is no account whose signature could be inserted.
    if (m_from->count() == 0) {
        return;
    }
    // The Composer inserts into state.Body, so the editor's current text must be copied there
    // first.
    collectState();
    const int line = m_body->caretLine();
    m_composer.InsertSignature(line);
    // The body is shown again with the caret on the line where it was before.
    m_body->setMailText(m_composer.state.Body, line);
}

void TfmCompose::showAttachPanel() {
    m_attach->show();
    // A list narrower than 60 pixels gets 130. For example, a 700-pixel splitter becomes {570,
    // 130}, and a 250-pixel one becomes {200, 130} because the body keeps at least 200.
    if (m_splitter->sizes().value(1) < 60) {
        m_splitter->setSizes({std::max(200, m_splitter->width() - 130), 130});
    }
}

void TfmCompose::attachFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // Each row keeps the absolute path in the hidden column. Duplicate paths are not filtered,
        // so each call adds a row for every path given.
        auto* row = new QTreeWidgetItem({QFileInfo(path).fileName(), QFileInfo(path).absoluteFilePath()});
        row->setIcon(0, themeIcon(QStringLiteral("mail-attachment")));
        m_attach->addTopLevelItem(row);
    }
    // An empty list, such as a cancelled file dialog, changes nothing and does not mark the
    // message as edited.
    if (!paths.isEmpty()) {
        showAttachPanel();
        messageChanged();
    }
}

void TfmCompose::chooseAttachments() {
    const LanguageFile language = m_hooks.language ? m_hooks.language() : LanguageFile();
    const QStringList files = QFileDialog::getOpenFileNames(
        this, language.text(QStringLiteral("captions"), QStringLiteral("cap[21]"),
                            QStringLiteral("Attach Files")),
        QDir::homePath(), QStringLiteral("All files (*)"));
    attachFiles(files);
}

void TfmCompose::chooseHtmlFile() {
    const LanguageFile language = m_hooks.language ? m_hooks.language() : LanguageFile();
    // The HTML file is kept only as a path in the HTML row; it is not added as an attachment row.
    const QString file = QFileDialog::getOpenFileName(
        this, language.text(QStringLiteral("captions"), QStringLiteral("cap[20]"),
                            QStringLiteral("Attach HTML Document")),
        QDir::homePath(), QStringLiteral("HTML files (*.htm *.html *.HTM *.HTML)"));
    if (!file.isEmpty()) {
        m_html->setText(file);
        setRowShown(m_htmlRow, true);
    }
}

void TfmCompose::deleteSelectedAttachments() {
    // Rows are removed from the end, so the indices still to visit stay valid. Each removal marks
    // the message as changed.
    for (int i = m_attach->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_attach->topLevelItem(i)->isSelected()) {
            delete m_attach->takeTopLevelItem(i);
            messageChanged();
        }
    }
}

void TfmCompose::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting the drag only when localFilesOf finds files lets the window refuse other drags.
    if (!localFilesOf(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TfmCompose::dropEvent(QDropEvent* event) {
    const QStringList files = localFilesOf(event->mimeData());
    if (!files.isEmpty()) {
        attachFiles(files);
        event->acceptProposedAction();
    }
}

bool TfmCompose::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_attach->viewport()) {
        // DragEnter and DragMove must both be accepted, or the tree's own handling refuses the
        // drop over the list.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!localFilesOf(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            // Drops on the list are handled the same way as drops on the window.
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
    } else if (watched == m_attach && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Delete over the list removes the selected attachments, and the key goes no further.
        deleteSelectedAttachments();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- saving ----

void TfmCompose::save(const QString& target, bool checkSpelling, bool sendNow) {
    // While the Composer is waiting, any new save command does nothing.
    if (m_composer.isWaiting()) {
        return; // the save under way goes on by itself
    }
    // Spelling runs before collectState, so corrections made in the dialog are part of what is
    // saved.
    if (checkSpelling && m_engine.profile.CompCheckSpelling) {
        mmCheckSpellingClick();
    }
    collectState();
    m_composer.state.SendNow = sendNow;
    m_composer.state.SaveTarget = target;
    const bool resolved = m_composer.ResolveRecipients();
    // The names the book turned into addresses show in the fields.
    const bool filling = std::exchange(m_filling, true);
    m_to->setText(m_composer.state.To);
    m_cc->setText(m_composer.state.CC);
    m_bcc->setText(m_composer.state.BCC);
    m_filling = filling;
    // When resolving fails, the window stays open and the fields show what resolving left.
    if (!resolved) {
        return;
    }
    // A false result leaves the window open. A save that had to wait finishes later through the
    // saved signal connected in the constructor.
    if (m_composer.SaveMessage()) {
        saveDone();
    }
}

void TfmCompose::saveDone() {
    // Clearing the flag keeps closeEvent from asking about unsaved changes.
    m_composer.state.ComposeModified = false;
    if (m_composer.state.SendNow) {
        // The window is hidden before sendMail runs, so it is gone while the mail is sent.
        hide();
        if (m_hooks.sendMail) {
            m_hooks.sendMail(true);
        }
    }
    close();
}

// Send Now and Send Later both save to the outbox with a spelling check. Only Send Now then sends.
void TfmCompose::mmSendNowClick() {
    save(keys::Outbox, true, true);
}

void TfmCompose::mmSendLaterClick() {
    save(keys::Outbox, true, false);
}

void TfmCompose::mmSaveDraftClick() {
    // A draft is the only save that skips the automatic spelling check.
    save(keys::Draft, false, false);
}

void TfmCompose::mmSaveTemplateClick() {
    save(keys::Template, true, false);
}

void TfmCompose::mmNewMessageClick() {
    if (m_composer.state.ComposeModified) {
        m_engine.prompts.beep();
        if (!m_engine.prompts.confirm(m_engine.texts.mb(mbEraseMessage))) {
            return;
        }
    }
    // The layout is saved before prepare, because prepare places the window from the profile.
    writeWindowState();
    m_composer.state.ComposeMode = cmNew;
    prepare({}, -1);
    m_to->setFocus();
}

// ---- the address book and spelling ----

void TfmCompose::setAddressBook(ContactBook* book) {
    m_book = book;
    // A null book only clears the pointer; pickAddresses then does nothing.
    if (!book) {
        return;
    }
    for (QLineEdit* field : {m_to, m_cc, m_bcc}) {
        // Each address field gets its own completer over the book.
        new AddressCompleter(*book, field);
    }
    for (Row* r : {&m_toRow, &m_ccRow, &m_bccRow}) {
        r->button->setEnabled(true);
    }
    a.mmAddressBook->setEnabled(true);
}

void TfmCompose::pickAddresses() {
    if (!m_book) {
        return;
    }
    TfmAddContacts picker(*m_book, this);
    // The picker appends to the existing recipients of the chosen field. Adding to Cc or Bcc also
    // shows that row.
    picker.setTargets(
        [this](const QString& r) { m_to->setText(AppendRecipients(m_to->text(), r)); },
        [this](const QString& r) {
            m_cc->setText(AppendRecipients(m_cc->text(), r));
            a.mmCC->setChecked(true);
        },
        [this](const QString& r) {
            m_bcc->setText(AppendRecipients(m_bcc->text(), r));
            a.mmBCC->setChecked(true);
        });
    picker.execute(m_hooks.language ? m_hooks.language() : LanguageFile());
}

// One checker for the window's life: loading a dictionary takes a tenth of
// a second. It follows the program's language and keeps the user's words
// in the profile folder.
void TfmCompose::startSpelling() {
    if (m_spell) {
        return;
    }
    m_spell = std::make_shared<SpellChecker>(
        m_engine.profile.Language, m_engine.folders.profileFile(QStringLiteral("userwords.dic")));
    // A dictionary chosen by the user takes the place of the one that follows the profile's
    // language.
    const QString chosen = chosenDictionary();
    if (!chosen.isEmpty()) {
        m_spell->setLanguage(chosen);
    }
    m_body->attachSpelling(m_spell, m_engine.prompts,
                           m_hooks.language ? m_hooks.language() : LanguageFile());
}

void TfmCompose::mmCheckSpellingClick() {
    startSpelling();
    // The dialog works on the body editor and shares the window's checker with it.
    TfmSpellCheck dialog(m_spell, m_engine.prompts,
                         m_hooks.language ? m_hooks.language() : LanguageFile(), this);
    dialog.check(m_body);
}

// ---- printing ----

void TfmCompose::print(bool preview) {
    // One printer serves both paths; in the preview dialog the body paints its pages on request.
    QPrinter printer(QPrinter::HighResolution);
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* p) { m_body->print(p); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // Print Selection is offered only when the body has selected text.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, m_body->textCursor().hasSelection());
    dialog.setMinMax(1, kMaxPrintedPages);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (printer.printRange() == QPrinter::Selection) {
        QPlainTextEdit selection;
        selection.setFont(m_body->font());
        // selectedText marks each paragraph break with U+2029, which is turned back into a
        // newline. The text is printed from a temporary editor that uses the body's font.
        selection.setPlainText(m_body->textCursor().selectedText().replace(QChar::ParagraphSeparator,
                                                                           QLatin1Char('\n')));
        selection.print(&printer);
        return;
    }
    m_body->print(&printer);
}

// ---- closing ----

void TfmCompose::writeWindowState() {
    TtwProfile& p = m_engine.profile;
    // normalGeometry gives the restored size and position, so a maximized or minimized window does
    // not save its current shape.
    const QRect g = normalGeometry();
    p.CompTop = g.top();
    p.CompLeft = g.left();
    p.CompWidth = g.width();
    p.CompHeight = g.height();
    p.CompStatusbar = a.mmStatusbar->isChecked();
    p.CompCC = a.mmCC->isChecked();
    p.CompBCC = a.mmBCC->isChecked();
    p.CompAttach = a.mmViewAttach->isChecked();
    p.CompHTML = a.mmViewHTML->isChecked();
    m_engine.saveProfile();
}

void TfmCompose::closeEvent(QCloseEvent* event) {
    // A hidden window closes without asking, as happens after saveDone hides it.
    if (m_composer.state.ComposeModified && isVisible()) {
        m_engine.prompts.beep();
        if (!m_engine.prompts.confirm(m_engine.texts.mb(mbNotSaved))) {
            event->ignore();
            return;
        }
    }
    // The window resets to a new, unchanged message, so the next open starts clean.
    m_composer.cancelWaiting();
    writeWindowState();
    m_composer.state.ComposeMode = cmNew;
    m_composer.state.ComposeModified = false;
    event->accept();
}

void TfmCompose::applyToolbarText(bool showText) {
    // Text goes under the icon when shown. Otherwise the toolbar is icon-only, which is the style
    // the popup's check compares against.
    m_toolBar->setToolButtonStyle(showText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

QString TfmCompose::statusText(int panel) const {
    // Returns an empty string for any panel index outside 0 to 3.
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

} // namespace qm
