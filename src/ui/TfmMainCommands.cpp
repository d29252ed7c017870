// The main window's handlers: each gathers what the user did and calls the
// engine.

#include "TfmMain.h"

#include "PlainText.h"

#include "ContactsPane.h"
#include "FolderTreeView.h"
#include "HtmlPreview.h"
#include "MessageListView.h"
#include "PreviewPane.h"
#include "PreviewText.h"
#include "RemoteContentBar.h"
#include "TfmAttachments.h"
#include "TfmCompose.h"
#include "TfmNote.h"
#include "TfmSettings.h"
#include "TfmTree.h"
#include "TfmView.h"
#include "TrayIcon.h"

#include "lang/FormatText.h"
#include "lang/LanguageFile.h"
#include "lang/TextNumbers.h"
#include "mailbox/FolderTreeModel.h"
#include "mailbox/MailSearch.h"
#include "mailbox/MailboxOperations.h"
#include "mailbox/MessageCommands.h"
#include "mailbox/MessageListModel.h"
#include "permissions/AddToPermissions.h"
#include "permissions/Address.h"
#include "permissions/Verification.h"
#include "platform/PrivateFiles.h"
#include "platform/VirtualKeys.h"
#include "receive/CheckMail.h"
#include "send/Outbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QUrl>

namespace qm {

namespace {
// Message numbers used only in this file, passed to m_engine.texts.mb to fetch the localized text
// of the notice shown by showPrivate and of the search result line in search.
enum Text {
    mbNoPrivate = 66,
    mbFound = 74,
};

// The printed header block's field names, bold as in the preview.
class PrintHighlighter : public QSyntaxHighlighter {
public:
    // The field names are taken by value and moved into m_names, so the caller's list may be a
    // temporary built inline, as in printShownAsText.
    PrintHighlighter(QTextDocument* document, QStringList names)
        : QSyntaxHighlighter(document), m_names(std::move(names)) {}

protected:
    // Qt calls this once per text block, which is one line of the plain-text document. The first
    // name that the line starts with is made bold over that name's length only, and the loop stops
    // there. For example, the line "From: Ann" with the name "From: " bolds characters 0 to 5 and
    // leaves "Ann" plain. A line that starts with no name keeps its default format.
    void highlightBlock(const QString& text) override {
        // std::as_const keeps the range loop from detaching the shared QStringList.
        for (const QString& name : std::as_const(m_names)) {
            if (text.startsWith(name)) {
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                setFormat(0, int(name.size()), bold);
                return;
            }
        }
    }

private:
    // The prefixes tested against each line, localized captions that each end in ": ".
    QStringList m_names;
};
} // namespace

// The four connect steps only wire signals. They assume that createActions, createMenus,
// createPopups and createToolBar have already made every action and menu used here. The event
// filter goes on qApp, not on this window, so eventFilter also sees key events meant for the
// compose and view windows and for dialogs.
void TfmMain::connectCommands() {
    connectMenuCommands();
    connectWritingCommands();
    connectPopupCommands();
    connectPaneCommands();
    // Esc stops a search; the private hot key works in every window.
    qApp->installEventFilter(this);
}

// The menus: File, View, Message, Tools and Help.
void TfmMain::connectMenuCommands() {
    // The file menu.
    connect(a.mmOpenMailbox, &QAction::triggered, this, [this] {
        // getOpenFileName returns an empty string when the user cancels.
        const QString chosen = QFileDialog::getOpenFileName(
            this, m_engine.texts.cap(text::capOpenMailbox), m_engine.folders.profileDir(),
            QStringLiteral("Mailbox (*.mbx)"));
        // A cancelled dialog is passed on as an empty optional rather than an empty path, and
        // OpenMailbox is still called.
        MailboxOperations(m_engine).OpenMailbox(chosen.isEmpty() ? std::optional<QString>()
                                                                 : std::optional(chosen));
    });
    connect(a.mmCreateMailbox, &QAction::triggered, this,
            [this] { MailboxOperations(m_engine).CreateMailbox(); });
    connect(a.mmCompactMailbox, &QAction::triggered, this,
            [this] { MailboxOperations(m_engine).CompactMailbox(true); });
    // Sending and checking go through free functions that take the engine, and the compose
    // window's send hook calls the same check function.
    connect(a.mmSendMail, &QAction::triggered, this, [this] { mmSendMailClick(m_engine); });
    connect(a.mmCheckMail, &QAction::triggered, this, [this] { mmCheckMailClick(m_engine); });
    connect(a.mmPrintPreview, &QAction::triggered, this, [this] { printMessage(true); });
    connect(a.mmPrint, &QAction::triggered, this, [this] { printMessage(false); });
    // close() goes through the window's normal close handling, and trayExit is wired the same way.
    connect(a.mmExit, &QAction::triggered, this, &QWidget::close);
    connect(a.mmBackup, &QAction::triggered, this, &TfmMain::backupMailbox);
    connect(a.mmRestore, &QAction::triggered, this, &TfmMain::restoreMailbox);
    connect(a.mmImport, &QAction::triggered, this, &TfmMain::importData);
    connect(a.mmExport, &QAction::triggered, this, &TfmMain::exportData);

    // The view menu.
    connect(a.mmHeaderInfo, &QAction::toggled, m_preview, &PreviewPane::setHeaderVisible);
    connect(a.mmPreview, &QAction::toggled, m_preview, &QWidget::setVisible);
    connect(a.mmStatusbar, &QAction::toggled, statusBar(), &QWidget::setVisible);
    // Ctrl+F opens the search bar, or goes back to it when it is open.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        // Checking mmSearch emits toggled, which shows the bar and clears the editor. It is done
        // only when the bar is hidden, so text already typed into an open bar is kept and then
        // selected.
        if (!a.mmSearch->isChecked()) {
            a.mmSearch->setChecked(true);
        }
        m_searchEditor->setFocus(Qt::ShortcutFocusReason);
        m_searchEditor->selectAll();
    });
    // Hiding the bar throws away the search results by refilling the list from the current folder
    // and selecting its first row.
    connect(a.mmSearch, &QAction::toggled, this, [this](bool shown) {
        m_searchBar->setVisible(shown);
        if (shown) {
            m_searchEditor->clear();
            m_searchEditor->setFocus();
        } else {
            FillGrid(m_engine.CurrentFolder);
            SelectFirstRow();
        }
    });

    // The message menu.
    connect(a.mmSaveAs, &QAction::triggered, this, &TfmMain::saveMessageAs);
    connect(a.mmViewAttachments, &QAction::triggered, this, &TfmMain::showAttachments);
    connect(a.mmMarkRead, &QAction::triggered, this, [this] { markRead(true, false); });
    connect(a.mmMarkUnread, &QAction::triggered, this, [this] { markRead(false, false); });
    connect(a.mmMarkAllRead, &QAction::triggered, this, [this] { markRead(true, true); });
    connect(a.mmMarkAllUnread, &QAction::triggered, this, [this] { markRead(false, true); });
    connect(a.mmFlag, &QAction::triggered, this, &TfmMain::toggleFlag);
    // The six label actions set labels 1 to 6, and mmLabelClear sets 0. Each lambda captures i by
    // value.
    for (int i = 0; i < 6; ++i) {
        connect(a.mmLabels[i], &QAction::triggered, this, [this, i] { setLabel(i + 1); });
    }
    connect(a.mmLabelClear, &QAction::triggered, this, [this] { setLabel(0); });
    connect(a.mmNoteEdit, &QAction::triggered, this, &TfmMain::editNote);
    connect(a.mmNoteClear, &QAction::triggered, this, &TfmMain::clearNote);
    connect(a.mmMoveTo, &QAction::triggered, this, &TfmMain::moveTo);
    connect(a.mmDelete, &QAction::triggered, this, &TfmMain::deleteMessages);

    // The tools menu.
    connect(a.mmSuspendClear, &QAction::triggered, this, [this] {
        clearSuspend(m_engine);
        for (QAction* item : a.mmSuspendItems + a.traySuspendItems) {
            item->setChecked(false);
        }
    });
    // toggleInactivate returns the new state. Both checkable actions are set from it so that the
    // menu and the tray always agree, whichever one was clicked.
    const auto inactivate = [this] {
        const bool inactive = toggleInactivate(m_engine);
        a.mmInactivate->setChecked(inactive);
        a.trayInactivate->setChecked(inactive);
    };
    connect(a.mmInactivate, &QAction::triggered, this, inactivate);
    connect(a.trayInactivate, &QAction::triggered, this, inactivate);

    // Help.
    connect(a.mmHelp, &QAction::triggered, this, &TfmMain::openHelp);
    connect(a.trayHelp, &QAction::triggered, this, &TfmMain::openHelp);
    connect(a.mmWebsite, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kProductWebSite))); });
    connect(a.mmAbout, &QAction::triggered, this, &TfmMain::showAbout);
    connect(a.trayAbout, &QAction::triggered, this, &TfmMain::showAbout);
    // compose(cmNew) returns whether the compose window opened. The fields are filled only when it
    // did.
    const auto tellAFriend = [this] {
        if (compose(cmNew)) {
            composeWindow()->setFields(QString(), QString(), QString(),
                                       QStringLiteral("Quillmar Email Software"),
                                       m_engine.texts.mb(text::mbTellAFriend));
        }
    };
    connect(a.mmTellAFriend, &QAction::triggered, this, tellAFriend);
    connect(a.trayTellAFriend, &QAction::triggered, this, tellAFriend);
}

// The compose window and the commands that open it.
void TfmMain::connectWritingCommands() {
    // Writing.
    m_compose = new TfmCompose(m_engine, this);
    // With the Qt::Window flag the compose widget becomes a separate top-level window, yet it
    // keeps this window as its parent and is destroyed with it.
    m_compose->setWindowFlag(Qt::Window);
    m_compose->setAddressBook(m_contactBook);
    // The hooks give the compose window access to the main window's send, help, about,
    // toolbar-text, language and settings commands without depending on TfmMain. The entries are
    // positional, so their order must match the hook set that is being filled.
    m_compose->setHooks({
        [this](bool withCheck) {
            // Sending always flushes the outbox. A mail check follows only when the caller asks
            // for one and the profile's CheckAfterSending is set.
            SendOutbox(m_engine);
            if (withCheck && m_engine.profile.CheckAfterSending) {
                mmCheckMailClick(m_engine);
            }
        },
        [this] { openHelp(); },
        [this] { showAbout(); },
        [this] { a.puShowText->trigger(); },
        [this] { return language(); },
        [this](bool accounts) {
            // The flag picks the settings page: true opens Accounts, false opens Appearance.
            openSettings(accounts ? TfmSettings::Accounts : TfmSettings::Appearance);
        },
    });
    m_view = new TfmView(m_engine, *this, this);
    m_view->setWindowFlag(Qt::Window);
    connect(a.mmOpenMessage, &QAction::triggered, this, &TfmMain::openMessage);
    // A draft or a template opens for editing, other mail in its window.
    connect(m_list, &MessageListView::rowDoubleClicked, this, [this] {
        if (m_engine.CurrentFolder == keys::Draft || m_engine.CurrentFolder == keys::Template) {
            a.mmEditMessage->trigger();
        } else {
            openMessage();
        }
    });
    for (QAction* item : {a.mmNewMessage, a.trayCompose}) {
        connect(item, &QAction::triggered, this, [this] { compose(cmNew); });
    }
    connect(a.mmReply, &QAction::triggered, this, [this] { compose(cmReply); });
    for (QAction* item : {a.mmReplyAll, a.puReplyAll}) {
        connect(item, &QAction::triggered, this, [this] { compose(cmReplyAll); });
    }
    connect(a.mmForward, &QAction::triggered, this, [this] { compose(cmForward); });
    connect(a.mmRedirect, &QAction::triggered, this, [this] { compose(cmRedirect); });
    // The mode starts from the compose window's current mode and is replaced only in the Draft or
    // Template folder. Anywhere else, compose is reopened in the mode the composer already has.
    connect(a.mmEditMessage, &QAction::triggered, this, [this] {
        TComposeMode mode = m_compose->composer().state.ComposeMode;
        if (m_engine.CurrentFolder == keys::Draft) {
            mode = cmEditDraft;
        } else if (m_engine.CurrentFolder == keys::Template) {
            mode = cmEditTemplate;
        }
        compose(mode);
    });
}

// The toolbar's own commands, the sender's and the folder's pop-ups.
void TfmMain::connectPopupCommands() {
    // The toolbar's own and the pop-ups.
    connect(a.tbBack, &QAction::triggered, this, [this] { goRow(-1); });
    connect(a.tbNext, &QAction::triggered, this, [this] { goRow(1); });
    connect(a.tbLabel, &QAction::triggered, this, &TfmMain::cycleLabel);
    connect(a.tbNote, &QAction::triggered, this, &TfmMain::editNote);
    // puShowText is checkable, so `on` is the state after the click. The profile is saved at once,
    // so the choice survives even if the program is not closed normally.
    connect(a.puShowText, &QAction::triggered, this, [this](bool on) {
        m_engine.profile.ToolbarText = on;
        applyToolbarText(on);
        m_startup->saveProfile();
    });

    // The sender as one clean recipient, "Name <address>" with the name
    // quoted where it must be.
    const auto sender = [this] {
        // FromList().value(0) yields an empty string when the message has no From entry, so a
        // message without a sender cannot cause an out-of-range access.
        return m_shown ? m_shown->message.FromList().value(0) : QString();
    };
    connect(a.puSendTo, &QAction::triggered, this, [this, sender] {
        // puSendTo needs a shown message. It opens a new message, then puts only the sender in its
        // fields.
        if (m_shown && compose(cmNew)) {
            m_compose->setFields(sender());
        }
    });
    // The sender's name above the preview is a link to write to him.
    connect(m_preview->header(), &PreviewHeader::senderClicked, a.puSendTo, &QAction::trigger);
    // puSelectAll is checkable, so its new tick decides between selecting every row and clearing
    // the selection.
    connect(a.puSelectAll, &QAction::triggered, this, [this](bool nowTicked) {
        if (nowTicked) {
            m_list->selectAllRows();
        } else {
            m_list->clearSelection();
        }
    });
    // Both lambdas read the tree's current index when an action fires, not when it is connected,
    // so the pop-ups always act on the folder under the menu.
    const auto folderAt = [this] { return m_folders->positionOf(m_tree->currentIndex()); };
    const auto folderKey = [this] { return m_folders->SelectedFolderKey(m_tree->currentIndex()); };
    connect(a.puCompact, &QAction::triggered, this,
            [this] { MailboxOperations(m_engine).CompactMailbox(true); });
    connect(a.puDeleteContents, &QAction::triggered, this,
            [this, folderKey] { MailboxOperations(m_engine).DeleteFolderContents(folderKey()); });
    connect(a.puEmptyTrash, &QAction::triggered, this,
            [this] { MailboxOperations(m_engine).EmptyTrash(); });
    connect(a.puMarkFolderRead, &QAction::triggered, this,
            [this, folderKey] { MailboxOperations(m_engine).MarkFolder(folderKey(), true); });
    connect(a.puMarkFolderUnread, &QAction::triggered, this,
            [this, folderKey] { MailboxOperations(m_engine).MarkFolder(folderKey(), false); });
    connect(a.puDeleteFolder, &QAction::triggered, this,
            [this, folderAt] { MailboxOperations(m_engine).DeleteFolder(folderAt()); });
    connect(a.puNewSubFolder, &QAction::triggered, this,
            [this, folderAt] { MailboxOperations(m_engine).NewSubFolder(folderAt()); });
    connect(a.puRenameFolder, &QAction::triggered, this,
            [this, folderAt] { MailboxOperations(m_engine).RenameFolder(folderAt()); });
    // The address book and the permission lists get message.From(), while Copy Address copies the
    // first FromList entry through `sender`.
    const auto from = [this] { return m_shown ? m_shown->message.From() : QString(); };
    // Only `sender` is captured here; it captures this itself.
    connect(a.puCopyAddress, &QAction::triggered, this,
            [sender] { QApplication::clipboard()->setText(sender()); });
    connect(a.puAddToBook, &QAction::triggered, this, [this, from] {
        if (m_shown) {
            m_contacts->addSender(from());
        }
    });
    connect(a.mmNewContact, &QAction::triggered, m_contacts, &ContactsPane::newContact);
    connect(a.mmNewGroup, &QAction::triggered, m_contacts, &ContactsPane::newGroup);
    connect(a.mmContacts, &QAction::toggled, m_contacts, &QWidget::setVisible);
    connect(m_contacts, &ContactsPane::sendMessageTo, this, [this](const QString& to) {
        if (compose(cmNew)) {
            m_compose->setFields(to);
        }
    });
    // The focused list row is passed along with the address to AddToAddresses, as it is to
    // AddToDomains and AcceptSenderForRemoteContent.
    connect(a.puAddAddress, &QAction::triggered, this, [this, from] {
        if (m_shown) {
            AddToAddresses(m_engine, from(), m_list->focusedRow());
        }
    });
    connect(a.puAddDomain, &QAction::triggered, this, [this, from] {
        if (m_shown) {
            AddToDomains(m_engine, from(), m_list->focusedRow());
        }
    });
    connect(a.puAddBlacklist, &QAction::triggered, this, [this, from] {
        if (m_shown) {
            AddToBlacklist(m_engine, from());
        }
    });
}

// The tray, the list, the tree and the preview.
void TfmMain::connectPaneCommands() {
    // The tray.
    connect(a.trayOpen, &QAction::triggered, this, &TfmMain::openFromTray);
    connect(m_tray, &TrayIcon::openRequested, this, &TfmMain::openFromTray);
    // The tray's check item forwards to mmCheckMail, so both run the same handler.
    connect(a.trayCheck, &QAction::triggered, a.mmCheckMail, &QAction::trigger);
    connect(a.trayExit, &QAction::triggered, this, &QWidget::close);

    // The list, the tree and the preview.
    connect(m_list, &MessageListView::rowFocused, this, &TfmMain::rowFocused);
    // Clicking the flag cell flags only that row's record, not the selection. recordAt returns a
    // negative value when the row has no record, and clicks made while the mailbox is busy are
    // dropped.
    connect(m_list, &MessageListView::flagClicked, this, [this](int row) {
        const qsizetype record = m_messages->recordAt(row);
        if (record >= 0 && !m_engine.MailboxBusy) {
            MessageCommands(m_engine).ToggleFlag({record});
        }
    });
    connect(m_list, &MessageListView::rowMenuRequested, this,
            [this](const QPoint& at) { gridListPopup->exec(at); });
    // After a user sort the preview is reset and the first row is selected again, but only if the
    // list has rows.
    connect(m_list, &MessageListView::sortedByUser, this, [this] {
        if (m_messages->rowCount() > 0) {
            m_engine.ShownMessage = -1;
            SelectFirstRow();
        }
    });
    connect(m_tree, &FolderTreeView::folderChosen, this, &TfmMain::folderChosen);
    connect(m_tree, &FolderTreeView::recordsDropped, this, &TfmMain::moveRecordsToFolder);
    connect(m_tree, &FolderTreeView::folderMenuRequested, this,
            [this](const QPoint& at) { mailBoxPopup->exec(at); });
    connect(m_preview->header(), &PreviewHeader::senderMenuRequested, this,
            [this](const QPoint& at) { emailAddrPopup->exec(at); });
    connect(m_preview->header(), &PreviewHeader::attachmentsClicked, this,
            &TfmMain::showAttachments);
    // Remote content held back for the sender's sake: loaded this once, or
    // the sender accepted (after a question) and the message shown again.
    connect(m_preview->remoteBar(), &RemoteContentBar::loadOnceRequested, m_preview,
            &PreviewPane::loadRemoteOnce);
    // AcceptSenderForRemoteContent may ask the user first. The record is saved beforehand and
    // checked again afterwards, so remote content is loaded only if the same message is still
    // shown; nothing is loaded if the preview went blank or moved on in the meantime.
    connect(m_preview->remoteBar(), &RemoteContentBar::alwaysRequested, this, [this] {
        if (!m_shown) {
            return;
        }
        const qsizetype record = m_shown->record;
        if (AcceptSenderForRemoteContent(m_engine, m_shown->message.From(),
                                         m_preview->remoteBar()->alwaysQuestion(),
                                         m_list->focusedRow()) &&
            m_shown && m_shown->record == record) {
            m_preview->loadRemoteOnce();
        }
    });
    // Each tick of m_markRead tries to mark the focused message read; see markReadTimerFired.
    connect(&m_markRead, &QTimer::timeout, this, &TfmMain::markReadTimerFired);
}

// ---- selection and preview ----

QList<qsizetype> TfmMain::selectedRecords() const {
    return m_list->selectedRecords();
}

qsizetype TfmMain::focusedRecord() const {
    return m_list->focusedRecord();
}

// The commands are updated even for row -1, so they become disabled when the list loses its row.
// Previewing is skipped while the mailbox is busy.
void TfmMain::rowFocused(int row) {
    updateMessageCommands();
    if (row < 0 || m_engine.MailboxBusy) {
        return;
    }
    previewRow(row);
}

// Rows outside 0 to rowCount()-1 are ignored. For example, from row 0 a delta of -1 gives -1, and
// nothing happens.
void TfmMain::goRow(int delta) {
    const int row = m_list->focusedRow() + delta;
    if (row >= 0 && row < m_messages->rowCount()) {
        m_list->selectRow(row);
    }
}

// While the mailbox is busy or nothing is selected, the timer keeps running and retries on its
// next tick. Otherwise it stops, and it marks the focused record read only if that record's F1 is
// false and both the window and the preview pane are visible.
void TfmMain::markReadTimerFired() {
    if (m_engine.MailboxBusy || selectedRecords().isEmpty()) {
        return; // tries again at the next tick
    }
    m_markRead.stop();
    const qsizetype record = focusedRecord();
    if (record >= 0 && !m_engine.mailbox.MailItems[record].F1 && isVisible() &&
        m_preview->isVisible()) {
        markRead(true, false);
    }
}

// ---- read state, flags, labels, notes ----

void TfmMain::markRead(bool read, bool all) {
    // With `all` set, the records are every row now in the list, which may be a folder or a set of
    // search results, not the whole mailbox.
    QList<qsizetype> records;
    if (all) {
        for (int row = 0; row < m_messages->rowCount(); ++row) {
            records << m_messages->recordAt(row);
        }
    } else {
        records = selectedRecords();
    }
    // After a successful mark-unread the pending timer is stopped, so the message is not marked
    // read again straight away.
    if (MessageCommands(m_engine).MarkRead(records, read) && !read) {
        m_markRead.stop();
    }
}

void TfmMain::toggleFlag() {
    MessageCommands(m_engine).ToggleFlag(selectedRecords());
}

void TfmMain::setLabel(int label) {
    MessageCommands(m_engine).SetLabel(selectedRecords(), label);
}

// ShownMessage is checked against the mailbox size before it indexes MailItems. NextLabel works
// from the record's F13, and a negative result means the label is left unchanged.
void TfmMain::cycleLabel() {
    if (m_engine.ShownMessage < 0 || m_engine.ShownMessage >= m_engine.mailbox.MailItems.size()) {
        return;
    }
    const int next =
        MessageCommands::NextLabel(m_engine.mailbox.MailItems[m_engine.ShownMessage].F13);
    if (next >= 0) {
        setLabel(next);
    }
}

// The note belongs to the focused record, not to the selection. An empty optional from the dialog
// stores nothing.
void TfmMain::editNote() {
    const qsizetype record = focusedRecord();
    if (record < 0) {
        return;
    }
    TfmNote dialog(this);
    const std::optional<QString> note =
        dialog.editNote(m_engine.mailbox.MailItems[record].F14, language());
    if (note) {
        MessageCommands(m_engine).SetNote(record, *note);
    }
}

// Clearing stores an empty note through the same SetNote call.
void TfmMain::clearNote() {
    const qsizetype record = focusedRecord();
    if (record >= 0) {
        MessageCommands(m_engine).SetNote(record, QString());
    }
}

// ---- moving and deleting ----

void TfmMain::moveTo() {
    // The picker starts at the current folder. Its result, empty or not, is handed to
    // MoveShownMessage together with the focused row.
    if (m_engine.MailboxBusy || m_engine.ShownMessage < 0) {
        return;
    }
    TfmTree picker(m_engine.mailbox, this);
    const std::optional<QString> key = picker.pick(m_engine.CurrentFolder, language());
    MailboxOperations(m_engine).MoveShownMessage(key, m_list->focusedRow());
}

// `first` starts at rowCount() and ends at the smallest row among the selected records. For
// example, selected records on rows 7, 3 and 9 give 3.
void TfmMain::deleteMessages() {
    const QList<qsizetype> records = selectedRecords();
    if (records.isEmpty()) {
        return;
    }
    int first = m_messages->rowCount();
    for (const qsizetype r : records) {
        first = std::min(first, m_messages->rowOfRecord(r));
    }
    MailboxOperations(m_engine).DeleteMessages(records, first);
}

// Records that have no row in the list (rowOfRecord < 0) are skipped when looking for the lowest
// row. If none has a row, `first` stays at rowCount(). For example, records dropped from rows 5
// and 2 give first = 2.
void TfmMain::moveRecordsToFolder(const QList<qsizetype>& records, const QString& key) {
    if (m_engine.MailboxBusy || records.isEmpty()) {
        return;
    }
    int first = m_messages->rowCount();
    for (const qsizetype r : records) {
        const int row = m_messages->rowOfRecord(r);
        if (row >= 0) {
            first = std::min(first, row);
        }
    }
    MailboxOperations(m_engine).MoveMessagesToFolder(records, first, key);
}

// The window title uses the tree item's display text. ShownMessage is reset before SelectFirstRow,
// as in the other refills, and the busy cursor covers the refill, the selection and the status
// update.
void TfmMain::folderChosen(const QString& key) {
    setBusyCursor(true);
    const QModelIndex current = m_tree->currentIndex();
    setWindowTitle(QStringLiteral("Quillmar - ") + current.data(Qt::DisplayRole).toString());
    FillGrid(key);
    m_engine.ShownMessage = -1;
    SelectFirstRow();
    m_list->setFocus();
    UpdateStatus();
    setBusyCursor(false);
}

// ---- writing ----

bool TfmMain::compose(TComposeMode mode) {
    // Every mode except cmNew works from the shown message. Without one it beeps and returns
    // false, so callers skip filling in fields.
    const bool fromShown = mode != cmNew;
    if (fromShown && !m_shown) {
        m_engine.prompts.beep();
        return false;
    }
    if (fromShown && m_compose->isVisible()) {
        // The message being written stays; only its mode changes.
        return m_compose->open(mode);
    }
    // For a fresh compose window, a reply, forward or edit gets the shown message's source lines
    // and record; a new message gets neither.
    return fromShown ? m_compose->open(mode, m_shown->message.sourceLines(), m_shown->record)
                     : m_compose->open(mode);
}

void TfmMain::openMessage() {
    if (m_shown) {
        m_view->open();
    }
}

// ---- search ----

void TfmMain::search() {
    const QString text = m_searchEditor->text();
    if (text.isEmpty()) {
        return;
    }
    // The preview is cleared only when the mailbox is free and the pattern is valid. Otherwise the
    // run is still made and the current preview is left as it is.
    if (!m_engine.MailboxBusy && MailSearch::patternError(text).isEmpty()) {
        ClearPreview();
    }
    WorkControl control;
    // Progress from the search is shown as a percentage of 100. setProgress(0, 0) afterwards
    // resets the bar, even when the search failed.
    control.progress = [this](int percent) { setProgress(percent, 100); };
    const std::optional<SearchOutcome> outcome =
        MailSearch(m_engine).run(text, m_searchAll->isChecked(), &control);
    setProgress(0, 0);
    if (!outcome) {
        return;
    }
    // The rows found, in the list's order; the folder shown stays.
    m_messages->FillGrid(QString());
    for (const qsizetype record : outcome->found) {
        m_messages->AddMessageRow(record);
    }
    // The found rows are sorted by the model's current sort column and direction, converted to
    // Qt's order enum.
    m_messages->sort(m_messages->sortColumn(), m_messages->sortKind() == MessageListModel::Ascending
                                                   ? Qt::AscendingOrder
                                                   : Qt::DescendingOrder);
    if (!outcome->found.isEmpty()) {
        SelectFirstRow();
    }
    // The beep and the count message come even when nothing was found; formatText puts the count
    // into the localized text.
    m_engine.prompts.beep();
    m_engine.prompts.information(
        formatText(m_engine.texts.mb(mbFound), {QString::number(outcome->found.size())}));
}

// ---- private messages ----

void TfmMain::showPrivate() {
    // Nothing happens while the mailbox is busy or when the password asked for against the profile
    // is refused.
    if (m_engine.MailboxBusy || !m_engine.askPassword(m_engine.profile.Password)) {
        return;
    }
    FillGrid(keys::Private);
    m_engine.ShownMessage = -1;
    SelectFirstRow();
    // selectFolder(-1) leaves no folder selected in the tree, since private messages are not one
    // of its folders.
    m_tree->selectFolder(-1);
    // The notice also appears when FillGrid did not switch the list to the Private folder, not
    // only when that folder is empty.
    if (m_messages->rowCount() == 0 || m_messages->currentFolder() != keys::Private) {
        ClearPreview();
        m_engine.prompts.information(m_engine.texts.mb(mbNoPrivate));
    }
}

// The filter sees key events from every object in the application, because it is installed on
// qApp. Only KeyPress and ShortcutOverride are handled; all other events pass through.
bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const THotKey_Private& hot = m_engine.profile.PrivateHotKey;
    const Qt::KeyboardModifiers held = key->modifiers();
    // Only the modifiers ticked in the profile are looked at.
    const bool modifiers =
        (!hot.cKey || held & Qt::ControlModifier) && (!hot.sKey || held & Qt::ShiftModifier) &&
        (!hot.aKey || held & Qt::AltModifier) && (!hot.wKey || held & Qt::MetaModifier);
    // A result of 0 means no usable key, and then the hot key never matches. It is also ignored
    // while a modal dialog is active.
    const int wanted = qtKeyFromVirtualKey(hot.oKey);
    const bool privateKey = modifiers && wanted != 0 && key->key() == wanted &&
                            QApplication::activeModalWidget() == nullptr;
    if (event->type() == QEvent::ShortcutOverride) {
        if (privateKey) {
            event->accept(); // no window shortcut takes it: it comes as a key press
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // Escape cancels running work and is consumed. This check does not look at modal dialogs, and
    // when no work is running Escape passes on normally.
    if (key->key() == Qt::Key_Escape && m_engine.RunningWork) {
        m_engine.RunningWork->cancelled = true;
        return true;
    }
    // Auto-repeat is ignored, so holding the hot key down asks for the password only once.
    if (privateKey && !key->isAutoRepeat()) {
        showPrivate();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfmMain::event(QEvent* event) {
    return QMainWindow::event(event);
}

// ---- the shown message: attachments, saving, printing ----

void TfmMain::showAttachments() {
    if (!m_shown) {
        return;
    }
    TfmAttachments dialog(language(), this);
    // Each chosen name gets its own save dialog, which starts in the attachment folder with that
    // name. A cancelled dialog skips only that one attachment.
    dialog.onSave = [this, &dialog](const QStringList& names) {
        makePrivateFolder(m_engine.folders.attachDir());
        for (const QString& name : names) {
            const QString path = QFileDialog::getSaveFileName(&dialog, QString(),
                                                              m_engine.folders.attachDir() + name);
            if (!path.isEmpty()) {
                ShownMessage(m_engine).saveAttachment(*m_shown, name, path);
            }
        }
    };
    // attachmentsToOpen decides which attachments may be opened, given the dialog's runnable
    // warning. Each path it returns is handed to the desktop's default application.
    dialog.onOpen = [this, &dialog](const QStringList& names) {
        for (const QString& path :
             ShownMessage(m_engine).attachmentsToOpen(*m_shown, names, dialog.runnableWarning())) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        }
    };
    // The focused row is saved before the list is refilled, so the selection can go back to about
    // the same place. Returning false tells the dialog that nothing was deleted.
    dialog.onDeleteAll = [this] {
        const int row = m_list->focusedRow();
        if (!ShownMessage(m_engine).deleteAttachments(*m_shown)) {
            return false;
        }
        FillGrid(m_engine.CurrentFolder);
        m_engine.ShownMessage = -1;
        reselectNear(row);
        return true;
    };
    dialog.showAttachments(m_shown->attachments);
    dialog.exec();
}

// The row is clamped into the list. For example, row 12 in a list of 10 rows selects row 9, and an
// empty list clears the preview instead.
void TfmMain::reselectNear(int row) {
    const int rows = m_messages->rowCount();
    if (rows == 0) {
        ClearPreview();
        return;
    }
    m_list->selectRow(std::clamp(row, 0, rows - 1));
}

void TfmMain::saveMessageAs() {
    if (!m_shown) {
        return;
    }
    // The folder is made before the dialog opens, so the dialog's starting directory exists.
    makePrivateFolder(m_engine.folders.attachDir());
    QFileDialog dialog(this, m_engine.texts.cap(text::capSaveMessage),
                       m_engine.folders.attachDir());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("Text File (*.txt)"), QStringLiteral("Mail File (*.eml)")});
    // The default suffix adds ".txt" to a file name typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    // The HTML flag tells saveAs whether the preview is showing the HTML form of the message.
    ShownMessage(m_engine).saveAs(*m_shown, m_preview->htmlShown(), dialog.selectedFiles().first());
}

void TfmMain::printMessage(bool preview) {
    if (!m_shown) {
        return;
    }
    // When the preview shows HTML, the web view prints it; otherwise the plain text is printed
    // through a QTextDocument.
    HtmlPreview* html = m_preview->htmlShown() ? m_preview->htmlView() : nullptr;
    if (html) {
        // The web view prints the document as it shows it.
        if (preview) {
            QPrinter printer(QPrinter::HighResolution);
            QPrintPreviewDialog dialog(&printer, this);
            dialog.setWindowTitle(QStringLiteral("Print preview"));
            connect(&dialog, &QPrintPreviewDialog::paintRequested, html,
                    [html](QPrinter* p) { html->printPreview(p); });
            dialog.exec();
            return;
        }
        // The printer lives on the heap because it has to outlive print(), until printFinished. It
        // is deleted when the dialog is cancelled or the view is already printing, and otherwise
        // by the single-shot connection.
        auto* printer = new QPrinter(QPrinter::HighResolution);
        QPrintDialog dialog(printer, this);
        if (dialog.exec() != QDialog::Accepted || html->isPrinting()) {
            delete printer;
            return;
        }
        connect(
            html, &HtmlPreview::printFinished, this, [printer] { delete printer; },
            Qt::SingleShotConnection);
        html->print(printer);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // QMarginsF takes left, top, right and bottom: 19.05 mm is 0.75 inch and 12.7 mm is 0.5 inch,
    // so the right margin is the narrow one.
    printer.setPageMargins(QMarginsF(19.05, 19.05, 12.7, 19.05), QPageLayout::Millimeter);
    printer.setDocName(QApplication::applicationDisplayName());
    if (preview) {
        QPrintPreviewDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Print preview"));
        connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* p) { printShownAsText(p); });
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    // The Selection choice is offered only while the preview text has a selection, and the page
    // range is limited to pages 1 to 100.
    dialog.setOption(QAbstractPrintDialog::PrintSelection,
                     m_preview->textView()->textCursor().hasSelection());
    dialog.setMinMax(1, 100);
    if (dialog.exec() == QDialog::Accepted) {
        printShownAsText(&printer);
    }
}

// The print dialog and the print preview both end up here for plain text.
void TfmMain::printShownAsText(QPrinter* printer) {
    if (!m_shown) {
        return;
    }
    QTextDocument document;
    document.setDefaultFont(m_preview->textView()->font());
    // "Selection" prints what is selected in the preview, as it stands.
    const QTextCursor selected = m_preview->textView()->textCursor();
    if (printer->printRange() == QPrinter::Selection && selected.hasSelection()) {
        // selectedText() separates paragraphs with U+2029. Replacing these with newlines keeps the
        // line breaks when the text is set as plain text.
        document.setPlainText(
            selected.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        document.print(printer);
        return;
    }
    document.setPlainText(ShownMessage(m_engine).printLines(*m_shown).join(QLatin1Char('\n')));
    // The highlighter is attached to this local document only, and the printed lines that start
    // with the localized From, To, Sent or Subject caption get that caption in bold.
    PrintHighlighter bold(&document, {m_engine.texts.cap(text::capFrom) + QLatin1String(": "),
                                      m_engine.texts.cap(text::capTo) + QLatin1String(": "),
                                      m_engine.texts.cap(text::capSent) + QLatin1String(": "),
                                      m_engine.texts.cap(text::capSubject) + QLatin1String(": ")});
    document.print(printer);
}

// ---- help, about, tray ----

void TfmMain::openHelp() {
    // Help is the main.html page in the help folder, opened with the desktop's default handler.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(m_engine.folders.helpDir() + QStringLiteral("main.html")));
}

void TfmMain::showAbout() {
    // The title is the About action's localized text with its '&' mnemonic markers removed. The
    // version is HTML-escaped because the message box shows rich text.
    QMessageBox::about(this, a.mmAbout->text().remove(QLatin1Char('&')),
                       QStringLiteral("<h3>Quillmar</h3><p>Version %1</p>"
                                      "<p>E-mail with permission-based junk control.</p>")
                           .arg(m_engine.profile.Version.toHtmlEscaped()));
}

void TfmMain::openFromTray() {
    // While the mailbox is busy the tray cannot open the window. Otherwise showNormal restores a
    // hidden or minimized window, raise and activateWindow bring it to the front, and the tray is
    // told the window is shown again.
    if (m_engine.MailboxBusy) {
        return;
    }
    showNormal();
    raise();
    activateWindow();
    m_tray->windowHidden(false);
}

} // namespace qm
