// The main window's commands: menus, pop-up menus, the toolbar and the tray
// menu, and their texts from the language file.

#include "TfmMain.h"

#include "FolderTreeView.h"
#include "Icons.h"
#include "MessageListView.h"
#include "PreviewPane.h"
#include "TrayIcon.h"

#include "lang/LanguageFile.h"
#include "lang/TextNumbers.h"
#include "mailbox/FolderTreeModel.h"
#include "mailbox/MessageListModel.h"
#include "receive/CheckMail.h"
#include "store/MailboxIndex.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace qm {

namespace {

// The "Suspend For" captions in menu order; their language keys are
// "mm43" to "mm53".
const std::array<const char*, kSuspendMinutes.size()> kSuspendCaptions = {
    "1 Minute",   "2 Minutes",  "3 Minutes",  "5 Minutes", "10 Minutes", "15 Minutes",
    "20 Minutes", "30 Minutes", "45 Minutes", "1 Hour",    "2 Hours"};
// Suspend item i gets the language key "mm" plus 43 + i. The first item is mm43 and the eleventh,
// i = 10, is mm53.
constexpr int kFirstSuspendKey = 43;

// Where the text of an action or a menu comes from, per window.
using Texts = QHash<QObject*, TfmMain::ActionText>;
// Every create* function points this at its own window's m_texts before it calls make or menu.
// Calling either without setting it first would dereference null.
Texts* g_texts = nullptr; // the window whose commands are being made

Texts& textTable() {
    return *g_texts;
}

// The fallback text is shown until applyTexts runs. Recording (section, key, fallback) for each
// object is what lets a later language change rewrite it. A shortcut is given window context so
// that it works from any widget in the window.
QAction* make(QObject* owner, const char* name, const char* section, const QString& key,
              const char* fallback, const QKeySequence& shortcut = {}, const char* icon = nullptr) {
    auto* action = new QAction(QString::fromUtf8(fallback), owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (icon) {
        action->setIcon(themeIcon(QString::fromLatin1(icon)));
    }
    textTable().insert(action, {section, key, QString::fromUtf8(fallback)});
    return action;
}

// The number becomes the key in the "main" section; for example, 5 becomes "mm5".
QAction* mm(QObject* owner, const char* name, int key, const char* fallback,
            const QKeySequence& shortcut = {}, const char* icon = nullptr) {
    return make(owner, name, "main", QStringLiteral("mm%1").arg(key), fallback, shortcut, icon);
}

// Pop-up actions become keys "pu<n>" in the "main" section and get no shortcut or icon.
QAction* pu(QObject* owner, const char* name, int key, const char* fallback) {
    return make(owner, name, "main", QStringLiteral("pu%1").arg(key), fallback);
}

// Menus are recorded in the same table so that applyTexts can set their titles.
QMenu* menu(QWidget* parent, const char* name, const char* section, const QString& key,
            const char* fallback) {
    auto* m = new QMenu(QString::fromUtf8(fallback), parent);
    m->setObjectName(QString::fromLatin1(name));
    textTable().insert(m, {section, key, QString::fromUtf8(fallback)});
    return m;
}

// Commands whose windows this program does not have yet stay visible but
// cannot be chosen.
} // namespace

void TfmMain::createActions() {
    g_texts = &m_texts;
    // File
    a.mmOpenMailbox = mm(this, "mmOpenMailbox", 2, "Open MailBox");
    a.mmCreateMailbox = mm(this, "mmCreateMailbox", 3, "Create MailBox");
    a.mmCompactMailbox = mm(this, "mmCompactMailbox", 4, "Compact MailBox");
    a.mmSendMail =
        mm(this, "mmSendMail", 5, "Send Mail", QKeySequence(Qt::ALT | Qt::Key_S), "mail-send");
    a.mmCheckMail =
        mm(this, "mmCheckMail", 6, "Check Mail", QKeySequence(Qt::ALT | Qt::Key_C), "mail-receive");
    a.mmPrintPreview = mm(this, "mmPrintPreview", 7, "Print Preview...");
    a.mmPrint =
        mm(this, "mmPrint", 8, "Print", QKeySequence(Qt::ALT | Qt::Key_P), "document-print");
    a.mmExit = mm(this, "mmExit", 9, "Exit", QKeySequence(Qt::ALT | Qt::Key_X));
    // View
    a.mmContacts = mm(this, "mmContacts", 11, "Contacts");
    a.mmHeaderInfo = mm(this, "mmHeaderInfo", 12, "Header Info");
    a.mmPreview = mm(this, "mmPreview", 13, "Preview");
    a.mmSearch = mm(this, "mmSearch", 67, "Search");
    a.mmStatusbar = mm(this, "mmStatusbar", 14, "Statusbar");
    // These five are checkable because their toggled signals show or hide panes and the search
    // bar.
    for (QAction* toggle : {a.mmContacts, a.mmHeaderInfo, a.mmPreview, a.mmSearch, a.mmStatusbar}) {
        toggle->setCheckable(true);
    }
    // Message
    a.mmNewMessage = mm(this, "mmNewMessage", 16, "New Message", QKeySequence(Qt::ALT | Qt::Key_N),
                        "mail-message-new");
    a.mmOpenMessage = mm(this, "mmOpenMessage", 17, "Open Message");
    a.mmSaveAs = mm(this, "mmSaveAs", 18, "Save Message As...");
    a.mmViewAttachments =
        mm(this, "mmViewAttachments", 19, "View Attachments...", {}, "mail-attachment");
    a.mmEditMessage = mm(this, "mmEditMessage", 20, "Edit Message");
    a.mmMarkRead = mm(this, "mmMarkRead", 21, "Mark Message Read", {}, "mail-mark-read");
    a.mmMarkUnread = mm(this, "mmMarkUnread", 22, "Mark Message Unread", {}, "mail-unread");
    a.mmMarkAllRead = mm(this, "mmMarkAllRead", 23, "Mark All Read");
    a.mmMarkAllUnread = mm(this, "mmMarkAllUnread", 24, "Mark All Unread");
    a.mmFlag = mm(this, "mmFlag", 25, "Flag", QKeySequence(Qt::ALT | Qt::Key_F), "mail-flag");
    a.mmFlag->setCheckable(true);
    // The six label actions are not recorded in the text table. They start as "1" to "6", and
    // applyTexts never changes them.
    for (int i = 0; i < 6; ++i) {
        a.mmLabels[i] = new QAction(QString::number(i + 1), this);
        a.mmLabels[i]->setObjectName(QStringLiteral("mmLabel%1").arg(i + 1));
    }
    a.mmLabelClear = mm(this, "mmLabelClear", 27, "Clear");
    a.mmNoteEdit = mm(this, "mmNoteEdit", 29, "Add / Edit", {}, "mail-note");
    a.mmNoteClear = mm(this, "mmNoteClear", 30, "Clear");
    a.mmMoveTo = mm(this, "mmMoveTo", 31, "Move To...");
    a.mmReply =
        mm(this, "mmReply", 32, "Reply", QKeySequence(Qt::ALT | Qt::Key_R), "mail-reply-sender");
    a.mmReplyAll = mm(this, "mmReplyAll", 33, "Reply To All", {}, "mail-reply-all");
    a.mmForward = mm(this, "mmForward", 34, "Forward", {}, "mail-forward");
    a.mmRedirect = mm(this, "mmRedirect", 35, "Redirect", {}, "mail-redirect");
    a.mmDelete =
        mm(this, "mmDelete", 36, "Delete", QKeySequence(Qt::ALT | Qt::Key_D), "edit-delete");
    // Tools
    a.mmImport = mm(this, "mmImport", 38, "Import...");
    a.mmExport = mm(this, "mmExport", 39, "Export...");
    a.mmBackup = mm(this, "mmBackup", 40, "Backup Mailbox");
    a.mmRestore = mm(this, "mmRestore", 41, "Restore Mailbox");
    // The menu and the tray each have their own set of suspend items in their own group.
    // ExclusiveOptional allows at most one checked item per group and also none at all, and
    // suspendChosen keeps the two groups in step.
    m_suspendGroup = new QActionGroup(this);
    m_suspendGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    m_traySuspendGroup = new QActionGroup(this);
    m_traySuspendGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (size_t i = 0; i < kSuspendCaptions.size(); ++i) {
        const int key = kFirstSuspendKey + int(i);
        // The item is made with an empty name and then named after its minutes. The menu item and
        // the tray item share a language key, so they get the same caption.
        QAction* item = mm(this, "", key, kSuspendCaptions[i]);
        item->setObjectName(QStringLiteral("mmSuspend%1").arg(kSuspendMinutes[i]));
        item->setCheckable(true);
        m_suspendGroup->addAction(item);
        a.mmSuspendItems.append(item);
        QAction* trayItem = mm(this, "", key, kSuspendCaptions[i]);
        trayItem->setObjectName(QStringLiteral("traySuspend%1").arg(kSuspendMinutes[i]));
        trayItem->setCheckable(true);
        m_traySuspendGroup->addAction(trayItem);
        a.traySuspendItems.append(trayItem);
        // i is captured by value, so each item passes its own index to suspendChosen.
        connect(item, &QAction::triggered, this, [this, i] { suspendChosen(int(i)); });
        connect(trayItem, &QAction::triggered, this, [this, i] { suspendChosen(int(i)); });
    }
    a.mmSuspendClear = mm(this, "mmSuspendClear", 54, "Clear");
    a.mmInactivate = mm(this, "mmInactivate", 55, "Inactivate");
    a.mmInactivate->setCheckable(true);
    a.mmNewContact = mm(this, "mmNewContact", 56, "New Contact...", {}, "contact-new");
    a.mmNewGroup = mm(this, "mmNewGroup", 69, "New Group...");
    a.mmNewAccount = mm(this, "mmNewAccount", 57, "New Account...");
    a.mmFilters = mm(this, "mmFilters", 58, "Filters...");
    a.mmPermissions = mm(this, "mmPermissions", 59, "Permissions...");
    // These two use named language keys instead of numbered ones, so they go through make
    // directly.
    a.mmAcceptKnown = make(this, "mmAcceptKnown", "main", QStringLiteral("mmAcceptKnown"),
                           "Accept People I Know...");
    a.mmScreener = make(this, "mmScreener", "main", QStringLiteral("mmScreener"), "Screener",
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), "mail-mark-junk");
    a.mmOptions = mm(this, "mmOptions", 60, "Options...", {}, "preferences-system");
    // Help
    a.mmHelp = mm(this, "mmHelp", 62, "Help", QKeySequence(Qt::Key_F1), "help-contents");
    a.mmWebsite = mm(this, "mmWebsite", 63, "Website...");
    a.mmTellAFriend = mm(this, "mmTellAFriend", 65, "Tell A Friend...");
    a.mmCheckUpdates = mm(this, "mmCheckUpdates", 70, "Check For Updates...");
    a.mmAbout = mm(this, "mmAbout", 66, "About Quillmar");
    // The toolbar's own and the pop-ups'
    a.tbBack = make(this, "tbBtn4", "buttons", QStringLiteral("tbback"), "Back", {}, "go-previous");
    a.tbNext = make(this, "tbBtn5", "buttons", QStringLiteral("tbnext"), "Next", {}, "go-next");
    a.tbLabel = make(this, "tbBtn13", "buttons", QStringLiteral("tblabel"), "Label", {}, "tag");
    a.tbNote = make(this, "tbBtn14", "buttons", QStringLiteral("tbnote"), "Note", {}, "mail-note");
    a.puSelectAll = pu(this, "puSelectAll", 2, "Select All");
    a.puSelectAll->setCheckable(true);
    // puReplyAll shares key mm33 with mmReplyAll, so once texts are applied both show the same
    // caption; only the fallbacks differ.
    a.puReplyAll = mm(this, "puReplyAll", 33, "Reply All", {}, "mail-reply-all");
    a.puShowText = pu(this, "puShowText", 4, "Show button text");
    a.puShowText->setCheckable(true);
    a.puCompact = pu(this, "puCompact", 17, "Compact Mailbox");
    a.puDeleteContents = pu(this, "puDeleteContents", 18, "Delete");
    a.puEmptyTrash = pu(this, "puEmptyTrash", 1, "Empyt Trash");
    a.puMarkFolderRead = pu(this, "puMarkFolderRead", 19, "Mark Folder Read");
    a.puMarkFolderUnread = pu(this, "puMarkFolderUnread", 20, "Mark Folder Unread");
    a.puDeleteFolder = pu(this, "puDeleteFolder", 21, "Delete Folder");
    a.puNewSubFolder = pu(this, "puNewSubFolder", 22, "New Sub Folder...");
    a.puRenameFolder = pu(this, "puRenameFolder", 23, "Rename Folder...");
    a.puProperties = pu(this, "puProperties", 24, "Properties");
    // Properties is kept in the folder pop-up but always hidden.
    a.puProperties->setVisible(false);
    // The sender line heads the address pop-up as a disabled, title-like item. senderMenuOpening
    // sets its text, so it is not recorded in the text table.
    a.puSenderName = new QAction(this);
    a.puSenderName->setObjectName(QStringLiteral("puSenderName"));
    a.puSenderName->setEnabled(false);
    a.puAddToBook = pu(this, "puAddToBook", 5, "Add To Address Book...");
    a.puSendTo = pu(this, "puSendTo", 6, "Send New Message To...");
    a.puCopyAddress = pu(this, "puCopyAddress", 7, "Copy Address");
    a.puAddAddress = pu(this, "puAddAddress", 9, "Add To Addresses");
    a.puAddDomain = pu(this, "puAddDomain", 10, "Add To Domains");
    a.puAddBlacklist = pu(this, "puAddBlacklist", 11, "Add To Blacklist");
    a.trayOpen = make(this, "trayOpen", "main", QStringLiteral("tray1"), "Open");
    a.trayCheck = make(this, "trayCheck", "main", QStringLiteral("tray2"), "Check Mail Now");
    a.trayCompose = make(this, "trayCompose", "main", QStringLiteral("tray3"), "Compose Message");
    a.trayInactivate = make(this, "trayInactivate", "main", QStringLiteral("tray5"), "Inactivate");
    a.trayInactivate->setCheckable(true);
    a.trayHelp = make(this, "trayHelp", "main", QStringLiteral("tray7"), "Help");
    a.trayTellAFriend =
        make(this, "trayTellAFriend", "main", QStringLiteral("tray8"), "Tell A Friend...");
    // This tray item is not recorded in the text table, so its caption stays as written.
    a.trayAbout = new QAction(QStringLiteral("About Quillmar"), this);
    a.trayAbout->setObjectName(QStringLiteral("trayAbout"));
    a.trayExit = make(this, "trayExit", "main", QStringLiteral("tray9"), "Exit");

    // The keys a Linux desktop user reaches for, beside the program's own
    // (Ctrl+P stays the private view's usual hot key). The user's private
    // hot key goes before all of them.
    const auto alsoKey = [](QAction* action, const QKeySequence& key) {
        // The new key is appended, so the action's first shortcut stays its primary one.
        action->setShortcuts(action->shortcuts() << key);
    };
    alsoKey(a.mmDelete, QKeySequence(Qt::Key_Delete));
    alsoKey(a.mmCheckMail, QKeySequence(Qt::Key_F5));
    alsoKey(a.mmExit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    alsoKey(a.mmNewMessage, QKeySequence::New);
    alsoKey(a.mmReply, QKeySequence(Qt::CTRL | Qt::Key_R));
    // findChildren searches recursively and finds every action made above, including ones in no
    // menu such as tbBack and tbNext. Actions made later, such as the toolbar's proxy buttons, are
    // not added here.
    for (QAction* action : findChildren<QAction*>()) {
        addAction(action); // shortcuts work wherever the focus is in the window
    }
}

// createActions must already have run, because every a.* action is used here.
void TfmMain::createMenus() {
    g_texts = &m_texts;
    QMenuBar* bar = menuBar();
    mmFile = menu(this, "mmFile", "main", QStringLiteral("mm1"), "File");
    mmFile->addActions({a.mmOpenMailbox, a.mmCreateMailbox, a.mmCompactMailbox});
    mmFile->addSeparator();
    mmFile->addActions({a.mmSendMail, a.mmCheckMail});
    mmFile->addSeparator();
    mmFile->addActions({a.mmPrintPreview, a.mmPrint});
    mmFile->addSeparator();
    mmFile->addAction(a.mmExit);
    bar->addMenu(mmFile);

    mmView = menu(this, "mmView", "main", QStringLiteral("mm10"), "View");
    mmView->addActions({a.mmContacts, a.mmHeaderInfo, a.mmPreview, a.mmSearch, a.mmStatusbar});
    bar->addMenu(mmView);

    mmMessage = menu(this, "mmMessage", "main", QStringLiteral("mm15"), "Message");
    mmMessage->addActions(
        {a.mmNewMessage, a.mmOpenMessage, a.mmSaveAs, a.mmViewAttachments, a.mmEditMessage});
    mmMessage->addSeparator();
    mmMessage->addActions({a.mmMarkRead, a.mmMarkUnread, a.mmMarkAllRead, a.mmMarkAllUnread});
    mmMessage->addSeparator();
    mmMessage->addAction(a.mmFlag);
    // The label and note submenus are reused in the list pop-up, so createPopups must run after
    // this function.
    mmLabelMenu = menu(this, "mmLabel", "main", QStringLiteral("mm26"), "Label");
    mmLabelMenu->setIcon(themeIcon(QStringLiteral("tag")));
    for (QAction* label : a.mmLabels) {
        mmLabelMenu->addAction(label);
    }
    mmLabelMenu->addSeparator();
    mmLabelMenu->addAction(a.mmLabelClear);
    mmMessage->addMenu(mmLabelMenu);
    mmNoteMenu = menu(this, "mmNote", "main", QStringLiteral("mm28"), "Note");
    mmNoteMenu->addActions({a.mmNoteEdit, a.mmNoteClear});
    mmMessage->addMenu(mmNoteMenu);
    mmMessage->addAction(a.mmMoveTo);
    mmMessage->addSeparator();
    mmMessage->addActions({a.mmReply, a.mmReplyAll, a.mmForward, a.mmRedirect});
    mmMessage->addSeparator();
    mmMessage->addAction(a.mmDelete);
    bar->addMenu(mmMessage);

    mmTools = menu(this, "mmTools", "main", QStringLiteral("mm37"), "Tools");
    mmTools->addActions({a.mmImport, a.mmExport});
    mmTools->addSeparator();
    mmTools->addActions({a.mmBackup, a.mmRestore});
    mmTools->addSeparator();
    mmSuspendFor = menu(this, "mmSuspendFor", "main", QStringLiteral("mm42"), "Suspend For");
    mmSuspendFor->addActions(a.mmSuspendItems);
    mmSuspendFor->addSeparator();
    mmSuspendFor->addAction(a.mmSuspendClear);
    mmTools->addMenu(mmSuspendFor);
    mmTools->addAction(a.mmInactivate);
    mmTools->addSeparator();
    mmTools->addActions({a.mmNewContact, a.mmNewGroup, a.mmNewAccount});
    mmTools->addSeparator();
    mmTools->addActions({a.mmFilters, a.mmPermissions, a.mmScreener, a.mmAcceptKnown, a.mmOptions});
    bar->addMenu(mmTools);

    mmHelpMenu = menu(this, "mmHelpMenu", "main", QStringLiteral("mm61"), "Help");
    mmHelpMenu->addActions({a.mmHelp, a.mmWebsite, a.mmTellAFriend, a.mmCheckUpdates});
    mmHelpMenu->addSeparator();
    mmHelpMenu->addAction(a.mmAbout);
    bar->addMenu(mmHelpMenu);

    // aboutToShow refreshes enabled, visible and checked states just before each menu appears.
    connect(mmMessage, &QMenu::aboutToShow, this, &TfmMain::messageMenuOpening);
    connect(mmLabelMenu, &QMenu::aboutToShow, this, &TfmMain::labelMenusOpening);
    connect(mmSuspendFor, &QMenu::aboutToShow, this, &TfmMain::suspendMenuOpening);
}

void TfmMain::createPopups() {
    g_texts = &m_texts;
    gridListPopup = new QMenu(this);
    gridListPopup->setObjectName(QStringLiteral("GridListPopup"));
    gridListPopup->addAction(a.mmDelete);
    gridListPopup->addAction(a.puSelectAll);
    gridListPopup->addAction(a.mmFlag);
    // This Mark submenu is parented to the list pop-up and is recorded in the text table like the
    // menu-bar menus.
    QMenu* mark = menu(gridListPopup, "puMark", "main", QStringLiteral("pu3"), "Mark");
    mark->addActions({a.mmMarkRead, a.mmMarkUnread, a.mmMarkAllRead, a.mmMarkAllUnread});
    gridListPopup->addMenu(mark);
    gridListPopup->addMenu(mmLabelMenu);
    gridListPopup->addMenu(mmNoteMenu);
    gridListPopup->addAction(a.mmMoveTo);
    gridListPopup->addSeparator();
    gridListPopup->addActions({a.mmForward, a.mmReply, a.puReplyAll, a.mmRedirect});
    gridListPopup->addSeparator();
    gridListPopup->addAction(a.mmCheckMail);
    connect(gridListPopup, &QMenu::aboutToShow, this, &TfmMain::gridPopupOpening);

    mailBoxPopup = new QMenu(this);
    mailBoxPopup->setObjectName(QStringLiteral("MailBoxPopup"));
    mailBoxPopup->addActions({a.puCompact, a.puDeleteContents, a.puEmptyTrash});
    mailBoxPopup->addSeparator();
    mailBoxPopup->addActions({a.puMarkFolderRead, a.puMarkFolderUnread});
    mailBoxPopup->addSeparator();
    mailBoxPopup->addActions(
        {a.puDeleteFolder, a.puNewSubFolder, a.puRenameFolder, a.puProperties});
    connect(mailBoxPopup, &QMenu::aboutToShow, this, &TfmMain::folderPopupOpening);

    emailAddrPopup = new QMenu(this);
    emailAddrPopup->setObjectName(QStringLiteral("EmailAddrPopup"));
    emailAddrPopup->addAction(a.puSenderName);
    emailAddrPopup->addSeparator();
    emailAddrPopup->addActions({a.puAddToBook, a.puSendTo, a.puCopyAddress});
    QMenu* permissions = menu(emailAddrPopup, "puAddToPermissions", "main", QStringLiteral("pu8"),
                              "Add To Permissions");
    permissions->addActions({a.puAddAddress, a.puAddDomain, a.puAddBlacklist});
    emailAddrPopup->addMenu(permissions);
    connect(emailAddrPopup, &QMenu::aboutToShow, this, &TfmMain::senderMenuOpening);

    // The label button's drop-down in createToolBar uses this menu, so createPopups has to run
    // before createToolBar.
    labelBtnPopup = new QMenu(this);
    labelBtnPopup->setObjectName(QStringLiteral("LabelBtnPopup"));
    for (QAction* label : a.mmLabels) {
        labelBtnPopup->addAction(label);
    }
    labelBtnPopup->addSeparator();
    labelBtnPopup->addAction(a.mmLabelClear);
    connect(labelBtnPopup, &QMenu::aboutToShow, this, &TfmMain::labelMenusOpening);

    trayPopup = new QMenu(this);
    trayPopup->setObjectName(QStringLiteral("TrayIconPopup"));
    trayPopup->addActions({a.trayOpen, a.trayCheck, a.trayCompose});
    traySuspend = menu(trayPopup, "traySuspend", "main", QStringLiteral("tray4"), "Suspend");
    traySuspend->addActions(a.traySuspendItems);
    traySuspend->addSeparator();
    // The same Clear action appears in both the Tools and the tray suspend menus.
    traySuspend->addAction(a.mmSuspendClear);
    trayPopup->addMenu(traySuspend);
    trayPopup->addAction(a.trayInactivate);
    trayPopup->addSeparator();
    trayPopup->addActions({a.trayHelp, a.trayTellAFriend, a.trayAbout});
    trayPopup->addSeparator();
    trayPopup->addAction(a.trayExit);
    connect(traySuspend, &QMenu::aboutToShow, this, &TfmMain::suspendMenuOpening);
}

void TfmMain::createToolBar() {
    g_texts = &m_texts;
    toolBar = addToolBar(QStringLiteral("Main"));
    toolBar->setObjectName(QStringLiteral("ToolBar"));
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(24, 24));
    // The toolbar's context menu offers only the Show button text toggle.
    toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu popup(this);
        popup.setObjectName(QStringLiteral("tbPopupMenu"));
        popup.addAction(a.puShowText);
        popup.exec(toolBar->mapToGlobal(pos));
    });
    // Each button is a command of the menus under the toolbar's own caption.
    const auto button = [this](QAction* command, const char* name, const char* key,
                               const char* caption) {
        QAction* b = make(this, name, "buttons", QString::fromLatin1(key), caption);
        b->setIcon(command->icon());
        b->setEnabled(command->isEnabled());
        connect(b, &QAction::triggered, command, &QAction::trigger);
        connect(command, &QAction::enabledChanged, b, &QAction::setEnabled);
        toolBar->addAction(b);
        return b;
    };
    button(a.mmNewMessage, "tbBtn1", "tbcompose", "Compose");
    button(a.mmSendMail, "tbBtn2", "tbsend", "Send");
    button(a.mmCheckMail, "tbBtn3", "tbcheck", "Check");
    toolBar->addSeparator();
    toolBar->addActions({a.tbBack, a.tbNext});
    button(a.mmDelete, "tbBtn6", "tbdelete", "Delete");
    toolBar->addSeparator();
    button(a.mmReply, "tbBtn7", "tbreply", "Reply");
    button(a.mmReplyAll, "tbBtn8", "tbreplyall", "Reply All");
    button(a.mmForward, "tbBtn9", "tbForward", "Forward");
    button(a.mmRedirect, "tbBtn10", "tbredirect", "Redirect");
    toolBar->addSeparator();
    button(a.mmMarkRead, "tbBtn11", "tbread", "Read");
    button(a.mmFlag, "tbBtn12", "tbflag", "Flag");
    toolBar->addAction(a.tbLabel);
    // widgetForAction returns the tool button Qt made for tbLabel. With MenuButtonPopup, its main
    // part runs cycleLabel and its arrow opens the label list.
    m_labelButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(a.tbLabel));
    if (m_labelButton) {
        m_labelButton->setMenu(labelBtnPopup);
        m_labelButton->setPopupMode(QToolButton::MenuButtonPopup);
    }
    toolBar->addAction(a.tbNote);
    toolBar->addSeparator();
    button(a.mmNewContact, "tbBtn15", "tbcontact", "Contact");
    button(a.mmOptions, "tbBtn16", "tboptions", "Options");
    button(a.mmPrint, "tbBtn17", "tbprint", "Print");
    button(a.mmHelp, "tbBtn18", "tbhelp", "Help");
}

// Every recorded action and menu has its text looked up again, with its fallback used when the
// language file has no entry.
void TfmMain::applyTexts(const LanguageFile& language) {
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const ActionText& t = it.value();
        const QString text = language.text(QString::fromLatin1(t.section), t.key, t.fallback);
        if (auto* action = qobject_cast<QAction*>(it.key())) {
            action->setText(text);
            // The tooltip drops '&' markers; for example, "&Delete" becomes the tooltip "Delete".
            action->setToolTip(QString(text).remove(QLatin1Char('&')));
        } else if (auto* m = qobject_cast<QMenu*>(it.key())) {
            m->setTitle(text);
        }
    }
    const QString gridview = QStringLiteral("gridview");
    const char* const columns[] = {"Priority", "Attachment", "Flag", "Account", "From", "To",
                                   "Subject",  "Size",       "Date", "Label",   "Note"};
    QStringList menuCaptions;
    QStringList headerCaptions;
    // All 11 gridview captions, F1 to F11, go to the column menu. Only those from index 3 on,
    // Account onwards, become header captions, so the first three columns get no header text from
    // here.
    for (int i = 0; i < 11; ++i) {
        const QString caption = language.text(gridview, QStringLiteral("F%1").arg(i + 1),
                                              QString::fromLatin1(columns[i]));
        menuCaptions << caption;
        if (i >= 3) {
            headerCaptions << caption;
        }
    }
    m_list->setColumnMenuCaptions(menuCaptions);
    m_messages->setHeaderCaptions(headerCaptions);
    m_folderCaption->setText(language.text(QStringLiteral("main"), QStringLiteral("hv1"),
                                           QStringLiteral("Mail Folders")));
    // The caption is stored before updateScreener runs, so it is already there when the screener
    // state is redrawn.
    m_screenerCaption = language.text(QStringLiteral("screener"), QStringLiteral("caption"),
                                      QStringLiteral("Screener"));
    updateScreener();
    m_preview->header()->setCaptions(m_engine.texts.cap(text::capFrom),
                                     m_engine.texts.cap(text::capSubject),
                                     m_engine.texts.cap(text::capDate));
    m_searchLabel->setText(m_engine.texts.cap(text::capSearch));
    m_searchAll->setText(m_engine.texts.cap(text::capAllFolders));
}

// index must be a valid position in kSuspendMinutes. Checking one item unchecks the rest of its
// group, in the menu and in the tray.
void TfmMain::suspendChosen(int index) {
    setSuspend(m_engine, kSuspendMinutes[static_cast<size_t>(index)]);
    a.mmSuspendItems[index]->setChecked(true);
    a.traySuspendItems[index]->setChecked(true);
}

void TfmMain::suspendMenuOpening() {
    // A suspension that has run out shows no check.
    if (!isSuspended(m_engine)) {
        for (QAction* item : a.mmSuspendItems + a.traySuspendItems) {
            item->setChecked(false);
        }
    }
}

void TfmMain::updateMessageCommands() {
    // This early return stops a half-loaded mailbox from enabling or disabling anything.
    if (m_engine.MailboxBusy) {
        return; // the commands keep their state
    }
    const qsizetype record = focusedRecord();
    // A focused record of -1 disables every message command and submenu, hides View Attachments
    // and unchecks Flag.
    const bool row = record >= 0;
    for (QAction* command :
         {a.mmOpenMessage, a.mmReply, a.mmReplyAll, a.puReplyAll, a.mmForward, a.mmRedirect,
          a.mmEditMessage, a.mmSaveAs, a.mmMarkRead, a.mmMarkUnread, a.mmMarkAllRead,
          a.mmMarkAllUnread, a.mmFlag, a.mmMoveTo, a.mmDelete, a.mmNoteEdit, a.mmNoteClear,
          a.mmLabelClear, a.puSelectAll}) {
        command->setEnabled(row);
    }
    for (QAction* label : a.mmLabels) {
        label->setEnabled(row);
    }
    mmLabelMenu->setEnabled(row);
    mmNoteMenu->setEnabled(row);
    // A message is edited where messages wait to be finished or reused.
    a.mmEditMessage->setVisible(m_engine.CurrentFolder == keys::Draft ||
                                m_engine.CurrentFolder == keys::Template);
    // The short-circuit on `row` keeps MailItems from being indexed with -1; F4 and F5 are read
    // only for a real record.
    a.mmViewAttachments->setVisible(row && m_engine.mailbox.MailItems[record].F4);
    a.mmFlag->setChecked(row && m_engine.mailbox.MailItems[record].F5);
}

void TfmMain::messageMenuOpening() {
    updateMessageCommands();
}

void TfmMain::folderPopupOpening() {
    const QModelIndex folder = m_tree->currentIndex();
    const QString key = m_folders->SelectedFolderKey(folder);
    // Compact appears only on the Mailbox folder and Empty Trash only on Trash; Delete contents
    // appears on every other folder. Delete Folder is disabled for protected folders.
    a.puCompact->setVisible(key == keys::Mailbox);
    a.puDeleteContents->setVisible(key != keys::Mailbox && key != keys::Trash);
    a.puEmptyTrash->setVisible(key == keys::Trash);
    a.puDeleteFolder->setEnabled(!folder.data(FolderTreeModel::ProtectedRole).toBool());
}

void TfmMain::gridPopupOpening() {
    updateMessageCommands();
}

void TfmMain::labelMenusOpening() {
    applyLabelTable();
}

void TfmMain::senderMenuOpening() {
    // The sender line is taken again from the preview header each time the menu opens, so it
    // always names the message now shown.
    a.puSenderName->setText(m_preview->header()->sender());
}

} // namespace qm
