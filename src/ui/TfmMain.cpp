/*
 * Builds and runs the main window that the engine drives. The constructor makes the folder-tree
 * and message-list models over the engine's mailbox. It then builds the actions, menus, tray,
 * panes and status bar, and attaches the window as the engine's view. Start-up runs in two stages:
 * the first inside the constructor, the second from the event loop once every widget exists. The
 * profile methods carry window state both ways: applyProfile reads it into the widgets and
 * collectWindowState writes it back. The MailView methods are what the engine calls to fill the
 * list, preview a row, report progress and update the status panels and tray.
 */
#include "TfmMain.h"

#include "ContactsPane.h"
#include "FolderTreeView.h"
#include "HtmlPreview.h"
#include "Icons.h"
#include "MessageListView.h"
#include "PreviewPane.h"
#include "PreviewText.h"
#include "StoredColor.h"
#include "TfmCompose.h"
#include "TfmContact.h"
#include "TfmView.h"
#include "TrayIcon.h"
#include "contacts/ContactBook.h"

#include "TfmWizard.h"
#include "core/StatusTexts.h"
#include "lang/LanguageFile.h"
#include "lang/TextNumbers.h"
#include "mailbox/FolderTreeModel.h"
#include "mailbox/GridLayout.h"
#include "mailbox/MailSearch.h"
#include "mailbox/MessageListModel.h"
#include "receive/CheckMail.h"
#include "update/TtwPatchwell.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSoundEffect>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qm {

namespace {
// Designed widths of the status panels; the last one takes the rest.
constexpr std::array<int, TfmMain::kStatusPanels> kPanelWidths = {175, 100, 50, 75, 120, 120, 10};
} // namespace

// Order matters here. The tray is made only after createPopups, since it is handed trayPopup,
// which starts as nullptr. The commands are connected only once the actions and panes they use
// exist.
TfmMain::TfmMain(Engine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine),
      m_folders(std::make_unique<FolderTreeModel>(engine.mailbox)),
      m_messages(
          std::make_unique<MessageListModel>(engine.mailbox, engine.profile, engine.LabelTable)) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Quillmar"));
    setWindowIcon(programIcon());
    createActions();
    createMenus();
    createPopups();
    m_tray = new TrayIcon(trayPopup, this);
    createToolBar();
    createPanes();
    createStatusBar();
    // The timer is started by previewRow when the profile's MarkRead is set, and restarted or
    // stopped as the window gains or loses activation.
    m_markRead.setInterval(kMarkReadMs);
    m_checkTimer = std::make_unique<CheckTimer>(m_engine);
    connectCommands();
    connectSettings();
    createUpdater();
    // From here on the engine may call the MailView methods below; the destructor detaches with
    // nullptr so it stops calling into a dead window.
    m_engine.attachView(this);

    m_startup = std::make_unique<Startup>(m_engine, *this);
    // A mailto link, from this start's arguments or a later start's; taken
    // up after the hand-over has been answered, so a question the window
    // asks never keeps the other start waiting.
    connect(m_startup.get(), &Startup::composeRequested, this, &TfmMain::composeFor,
            Qt::QueuedConnection);
    // When the first stage returns false, the second stage is never scheduled, and neither are the
    // status, tray and update check that follow it.
    if (m_startup->firstStage()) {
        // The second stage runs once every window exists and the event loop
        // is going.
        QTimer::singleShot(0, this, [this] {
            m_startup->secondStage();
            m_contactBook->bookReplaced(); // start-up read contacts.dat
            UpdateStatus();
            UpdateTray();
            Q_EMIT secondStageDone();
            // The update check starts only after the second stage and the secondStageDone signal.
            startUpdateCheck();
        });
    }
}

// An override cursor still set by setBusyCursor(true) is popped here; without it the wait cursor
// would outlive the window.
TfmMain::~TfmMain() {
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
    }
    m_engine.attachView(nullptr);
}

void TfmMain::createPanes() {
    m_tree = new FolderTreeView(m_folders.get(), this);
    m_list = new MessageListView(m_messages.get(), this);
    m_preview = new PreviewPane(this);

    // The left pane: its caption over the folder tree, the contacts below.
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("Panel3"));
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(2);
    m_folderCaption = new QLabel(left);
    m_folderCaption->setObjectName(QStringLiteral("fpMailbox"));
    m_folderCaption->setTextFormat(Qt::PlainText);
    m_folderCaption->setContentsMargins(4, 2, 4, 2);
    leftBox->addWidget(m_folderCaption);
    // createScreenerEntry must set m_screenerEntry, which is added to the layout on the next line
    // and used in the tab order below.
    createScreenerEntry(left);
    leftBox->addWidget(m_screenerEntry);
    // The ContactBook is created before its pane, which is given a reference to it; the deferred
    // second stage tells it the book was replaced.
    m_contactBook = new ContactBook(m_engine, this);
    m_contacts = new ContactsPane(*m_contactBook, left);
    m_treeContacts = new QSplitter(Qt::Vertical, left);
    m_treeContacts->setObjectName(QStringLiteral("Splitter3"));
    m_treeContacts->setChildrenCollapsible(false);
    m_treeContacts->addWidget(m_tree);
    m_treeContacts->addWidget(m_contacts);
    // With collapsing switched off, these minimum heights keep either the tree or the contacts
    // from being dragged to nothing.
    m_tree->setMinimumHeight(40);
    m_contacts->setMinimumHeight(40);
    leftBox->addWidget(m_treeContacts, 1);

    // The search bar over the list.
    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("PanelSearch"));
    auto* searchBox = new QHBoxLayout(m_searchBar);
    searchBox->setContentsMargins(4, 2, 4, 2);
    m_searchLabel = new QLabel(m_searchBar);
    m_searchLabel->setObjectName(QStringLiteral("lblSearch"));
    m_searchEditor = new QLineEdit(m_searchBar);
    m_searchEditor->setObjectName(QStringLiteral("SearchEditor"));
    m_searchEditor->setClearButtonEnabled(true);
    m_searchLabel->setBuddy(m_searchEditor);
    auto* searchButton =
        new QPushButton(themeIcon(QStringLiteral("edit-find")), QString(), m_searchBar);
    searchButton->setObjectName(QStringLiteral("btnSearch"));
    m_searchAll = new QCheckBox(m_searchBar);
    m_searchAll->setObjectName(QStringLiteral("cbSearchAll"));
    searchBox->addWidget(m_searchLabel);
    searchBox->addWidget(m_searchEditor, 1);
    searchBox->addWidget(searchButton);
    searchBox->addWidget(m_searchAll);
    connect(m_searchEditor, &QLineEdit::returnPressed, this, &TfmMain::search);
    connect(searchButton, &QPushButton::clicked, this, &TfmMain::search);
    // Hidden until applyProfile shows it according to SearchShow.
    m_searchBar->hide();

    auto* right = new QWidget(this);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->setSpacing(0);
    m_listPreview = new QSplitter(Qt::Vertical, right);
    m_listPreview->setObjectName(QStringLiteral("Splitter2"));
    m_listPreview->addWidget(m_list);
    m_listPreview->addWidget(m_preview);
    // Extra height goes to the list, not the preview.
    m_listPreview->setStretchFactor(0, 1);
    m_listPreview->setChildrenCollapsible(false);
    rightBox->addWidget(m_searchBar);
    rightBox->addWidget(m_listPreview, 1);

    m_leftRight = new QSplitter(Qt::Horizontal, this);
    m_leftRight->setObjectName(QStringLiteral("Splitter1"));
    m_leftRight->addWidget(left);
    m_leftRight->addWidget(right);
    // Extra width goes to the right side; the folder side keeps its size.
    m_leftRight->setStretchFactor(1, 1);
    m_leftRight->setChildrenCollapsible(false);
    setCentralWidget(m_leftRight);

    // Tab goes Screener, tree, search, list, preview.
    setTabOrder(m_screenerEntry, m_tree);
    setTabOrder(m_tree, m_searchEditor);
    setTabOrder(m_searchEditor, m_searchAll);
    setTabOrder(m_searchAll, m_list);
    setTabOrder(m_list, m_preview->textView());
}

// Seven label panels, each at least its width from kPanelWidths. The last one gets stretch 1, so
// it takes the rest of the bar.
void TfmMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setTextFormat(Qt::PlainText); // a server's words may be in it
        panel->setMinimumWidth(kPanelWidths[static_cast<size_t>(i)]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setContentsMargins(2, 0, 2, 0);
        bar->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
        m_panels[static_cast<size_t>(i)] = panel;
        // The progress bar is added right after panel 1, so it takes panel 1's place when
        // setProgress swaps their visibility.
        if (i == 1) {
            // The download bar takes panel 1's place while mail arrives.
            m_progress = new QProgressBar(bar);
            m_progress->setObjectName(QStringLiteral("DownloadProgress"));
            m_progress->setMinimumWidth(kPanelWidths[1]);
            m_progress->setMaximumWidth(kPanelWidths[1]);
            m_progress->setTextVisible(false);
            m_progress->hide();
            bar->addWidget(m_progress);
        }
    }
}

LanguageFile TfmMain::language() const {
    return LanguageFile(m_engine.languageFilePath());
}

// ---- the profile ----

void TfmMain::applyProfile(const TtwProfile& profile) {
    setGeometry(profile.MainLeft, profile.MainTop, profile.MainWidth, profile.MainHeight);
    statusBar()->setVisible(profile.StatusbarShow);
    // For example, MainWidth 900 and MailboxWidth 250 give {250, 650}. With MailboxWidth 800 the
    // right side is held at 200.
    m_leftRight->setSizes(
        {profile.MailboxWidth, qMax(200, profile.MainWidth - profile.MailboxWidth)});
    // For example, MainHeight 700 and PreviewHeight 250 give the list 700 - 250 - 150 = 300, never
    // less than 100.
    m_listPreview->setSizes(
        {qMax(100, profile.MainHeight - profile.PreviewHeight - 150), profile.PreviewHeight});
    m_preview->setVisible(profile.PreviewShow);
    a.mmPreview->setChecked(profile.PreviewShow);
    m_preview->setHeaderVisible(profile.HeaderShow);
    a.mmHeaderInfo->setChecked(profile.HeaderShow);
    a.mmStatusbar->setChecked(profile.StatusbarShow);
    m_searchBar->setVisible(profile.SearchShow);
    a.mmSearch->setChecked(profile.SearchShow);
    m_contacts->setVisible(profile.ContactsShow);
    a.mmContacts->setChecked(profile.ContactsShow);
    // For example, MainHeight 700 and ContactsHeight 150 give the tree 350 and the contacts 150;
    // each side is at least 40.
    m_treeContacts->setSizes({qMax(40, profile.MainHeight - profile.ContactsHeight - 200),
                              qMax(40, profile.ContactsHeight)});
    // The inactivate commands, in the menu and in the tray, are checked when JunkActivate is off.
    a.mmInactivate->setChecked(!profile.JunkActivate);
    a.trayInactivate->setChecked(!profile.JunkActivate);
    m_list->setGridLines(profile.GridLines);
    applyLabelTable();
    applyPreviewFont(profile);
    m_tray->configure(profile.TrayIcon, profile.TrayAlways, profile.TrayNotify,
                      profile.TrayBalloon);
    m_checkTimer->applyProfile();
}

void TfmMain::applyLabelTable() {
    // LabelTable entries 1 to 6 feed mmLabels 0 to 5; entry 0 is never shown. An unnamed label 3
    // is titled "3", with a 12-pixel swatch in its stored colour.
    for (int i = 0; i < 6; ++i) {
        const LabelEntry& label = m_engine.LabelTable[static_cast<size_t>(i + 1)];
        const QString name = label.name.isEmpty() ? QString::number(i + 1) : label.name;
        a.mmLabels[i]->setText(name);
        QPixmap swatch(12, 12);
        swatch.fill(colorFromStored(label.color));
        a.mmLabels[i]->setIcon(QIcon(swatch));
    }
}

void TfmMain::applyPreviewFont(const TtwProfile& profile) {
    m_preview->applyProfileFont(profile);
}

void TfmMain::applyLanguage(const LanguageFile& language) {
    applyTexts(language);
    m_preview->applyLanguage(language);
    m_contacts->applyLanguage(language);
}

void TfmMain::applyGridColumns(const TtwProfile& profile) {
    GridLayout layout;
    layout.apply(profile);
    m_list->applyLayout(layout);
    m_messages->setSort(profile.GridSortCol, profile.GridSortKind);
    // A GridSortKind of 0 shows ascending; any other value shows descending.
    m_list->header()->setSortIndicator(
        profile.GridSortCol, profile.GridSortKind == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TfmMain::showAtStart() {
    if (m_engine.profile.TrayStartMin) {
        // Minimised to the tray icon where the desktop has a tray (the
        // icon then shows, whatever "always" says); else to the task bar.
        if (m_tray->minimisesToTray()) {
            m_tray->windowHidden(true);
        } else {
            showMinimized();
        }
        return;
    }
    show();
    // The list gets the focus only when the window is actually shown.
    m_list->setFocus();
}

void TfmMain::applyToolbarText(bool showText) {
    toolBar->setToolButtonStyle(showText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    if (m_compose) {
        m_compose->applyToolbarText(showText);
    }
    a.puShowText->setChecked(showText);
}

void TfmMain::collectWindowState(TtwProfile& profile) {
    // While the window is maximised, minimised or hidden, the normal geometry is saved, so the
    // restored size survives. An invalid rectangle leaves the stored values as they were.
    const QRect r = isMaximized() || isMinimized() || isHidden() ? normalGeometry() : geometry();
    if (r.isValid()) {
        profile.MainTop = r.top();
        profile.MainLeft = r.left();
        profile.MainWidth = r.width();
        profile.MainHeight = r.height();
    }
    const QList<int> across = m_leftRight->sizes();
    // A zero size, from a hidden or squeezed pane, is not saved, so the last real size is kept.
    if (across.size() == 2 && across[0] > 0) {
        profile.MailboxWidth = across[0];
    }
    const QList<int> down = m_listPreview->sizes();
    if (down.size() == 2 && down[1] > 0) {
        profile.PreviewHeight = down[1];
    }
    profile.StatusbarShow = a.mmStatusbar->isChecked();
    profile.PreviewShow = a.mmPreview->isChecked();
    profile.HeaderShow = a.mmHeaderInfo->isChecked();
    profile.SearchShow = a.mmSearch->isChecked();
    profile.ContactsShow = a.mmContacts->isChecked();
    // The contacts height is saved only while the pane is shown; otherwise the old value stays.
    if (m_contacts->isVisible() && m_contacts->height() > 0) {
        profile.ContactsHeight = m_contacts->height();
    }
    profile.ToolbarText = a.puShowText->isChecked();
    m_list->layout().store(profile);
    profile.GridSortCol = m_messages->sortColumn();
    profile.GridSortKind = m_messages->sortKind();
}

void TfmMain::startTimers() {
    m_checkTimer->start();
}

void TfmMain::closeMainWindow() {
    close();
}

// ---- the view the engine talks to ----

void TfmMain::FillGrid(const QString& key) {
    // When FillGrid returns false, CurrentFolder and the commands stay as they were.
    if (!m_messages->FillGrid(key)) {
        return; // no records at all: the list stays as it is
    }
    m_engine.CurrentFolder = key;
    updateMessageCommands();
    scheduleScreenerUpdate();
}

void TfmMain::SelectFirstRow() {
    // A new folder's list starts with select-all unchecked; an empty list clears the preview
    // instead of showing row 0.
    a.puSelectAll->setChecked(false);
    if (m_messages->rowCount() == 0) {
        ClearPreview();
        return;
    }
    ShowRow(0);
}

void TfmMain::ShowRow(int row) {
    if (row < 0 || row >= m_messages->rowCount()) {
        return;
    }
    // previewRow is also called directly after this. It returns early when the row's record
    // already equals m_engine.ShownMessage.
    if (m_list->focusedRow() != row || m_list->selectedRecords().isEmpty()) {
        m_list->selectRow(row); // previews it through the list's focus change
    }
    previewRow(row);
}

void TfmMain::previewRow(int row) {
    // No message is loaded while the mailbox is busy.
    if (m_engine.MailboxBusy || row < 0) {
        return;
    }
    const qsizetype record = m_messages->recordAt(row);
    if (record < 0 || record == m_engine.ShownMessage) {
        return;
    }
    // Stopped before each load, so a running countdown does not carry over to the next message.
    m_markRead.stop();
    std::optional<LoadedMessage> loaded =
        ShownMessage(m_engine).load(record, HtmlPreview::isAvailable());
    // On a failed load both m_shown and the pane are cleared, so the pane never shows stale
    // content.
    if (!loaded) {
        m_shown.reset();
        m_preview->clear();
        return;
    }
    m_shown = std::move(loaded);
    // Inline parts are gathered only for an HTML preview; a text preview gets an empty list.
    m_preview->showContent(m_shown->preview, m_shown->preview.showHtml
                                                 ? HtmlPreview::inlinePartsOf(m_shown->message)
                                                 : QList<InlinePart>{});
    if (m_engine.profile.MarkRead) {
        m_markRead.start();
    }
}

void TfmMain::ClearPreview() {
    // Setting ShownMessage to -1 lets the next previewRow load any record, even the one shown
    // before.
    m_list->selectRow(-1);
    m_engine.ShownMessage = -1;
    m_shown.reset();
    m_preview->clear();
    updateMessageCommands();
    if (m_view->isVisible()) {
        m_view->close(); // nothing left for it to show
    }
}

int TfmMain::rowCount() const {
    return m_messages->rowCount();
}

int TfmMain::selectedRow() const {
    return m_list->focusedRow();
}

void TfmMain::AddMessageRow(qsizetype recordPosition) {
    m_messages->AddMessageRow(recordPosition);
}

void TfmMain::setProgress(int count, int total) {
    // A total above zero shows the bar and hides panel 1. The count is clamped: count 12 of total
    // 10 draws 10, and -1 draws 0. A total of 0 resets the bar and brings panel 1's text back.
    const bool drawn = total > 0;
    if (drawn) {
        m_progress->setRange(0, total);
        m_progress->setValue(std::clamp(count, 0, total));
    } else {
        m_progress->reset();
    }
    m_progress->setVisible(drawn);
    m_panels[1]->setVisible(!drawn);
}

std::pair<int, int> TfmMain::progress() const {
    // (0, 0) whenever the bar is hidden, whatever value it last held.
    if (m_progress->isHidden()) {
        return {0, 0};
    }
    return {m_progress->value(), m_progress->maximum()};
}

void TfmMain::playSound(const QString& file) {
    // A missing or unreadable file plays nothing, with no default sound.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        return;
    }
    // One sound effect is created on first use and reused; each call replaces its source.
    if (m_sound == nullptr) {
        m_sound = new QSoundEffect(this);
    }
    m_sound->setSource(QUrl::fromLocalFile(file));
    m_sound->play();
}

void TfmMain::setTrayAnimation(bool running) {
    m_tray->setAnimated(running);
}

void TfmMain::refreshRows() {
    m_messages->refreshRows();
}

void TfmMain::rebuildFolderTree(int selectPosition) {
    m_folders->BuildFolderTree();
    m_tree->selectFolder(selectPosition);
    scheduleScreenerUpdate();
}

void TfmMain::refreshFolderTree() {
    m_folders->refreshCounts();
    scheduleScreenerUpdate();
}

void TfmMain::UpdateStatus() {
    // Panel 0's new-message text is left alone while the mailbox is busy; the counts in panels 4
    // and 5 are always refreshed.
    if (!m_engine.MailboxBusy) {
        setStatusText(0, NewMessagesText(m_engine));
    }
    setStatusText(4, CurrentCountsText(m_engine));
    setStatusText(5, TotalCountsText(m_engine));
}

void TfmMain::UpdateTray() {
    // The hint is built from panel 0's current text, so UpdateStatus should run first for it to be
    // current.
    const QString hint = TrayHintText(m_engine, statusText(0));
    m_tray->update(hint, InboxUnread(m_engine) > 0);
    // News of the Screener is told once; a click on it opens the Screener.
    const bool screenerNews = std::exchange(m_engine.ScreenerNewsOwed, false);
    if (m_engine.NewInboxCount > 0 || screenerNews) {
        m_balloonOpensScreener = screenerNews;
        m_tray->showBalloon(m_engine.texts.cap(text::capNewMessages), hint);
    }
}

void TfmMain::setBusyCursor(bool busy) {
    // The flag pairs each set with one restore; repeated calls with the same value do nothing, so
    // cursors never stack up.
    if (busy == m_busyCursor) {
        return;
    }
    m_busyCursor = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TfmMain::setStatusText(int panel, const QString& text) {
    // A panel outside 0 to 6 is ignored; statusText returns an empty string for it.
    if (panel >= 0 && panel < kStatusPanels) {
        m_panels[static_cast<size_t>(panel)]->setText(text);
    }
}

QString TfmMain::statusText(int panel) const {
    return (panel >= 0 && panel < kStatusPanels) ? m_panels[static_cast<size_t>(panel)]->text()
                                                 : QString();
}

void TfmMain::setMailboxCaption(const QString& caption) {
    m_folderCaption->setText(caption);
}

void TfmMain::composeFor(const ComposeRequest& request) {
    // When compose returns false, no window is filled in.
    if (!compose(cmNew)) {
        return;
    }
    // The fields the link names; the text is the link's, even when empty.
    auto named = [](const QString& value) { return value.isEmpty() ? QString() : value; };
    const QString body = request.body.isNull() ? QStringLiteral("") : request.body;
    m_compose->setFields(named(request.to), named(request.cc), named(request.bcc),
                         named(request.subject), body);
    m_compose->composer().state.InReplyTo = request.inReplyTo;
}

void TfmMain::processCommandLine(const QString& commandLine) {
    m_startup->processCommandLine(commandLine);
}

void TfmMain::bringToFront() {
    // A window hidden to the tray is restored, and the tray is told it is no longer hidden.
    if (isMinimized() || isHidden()) {
        showNormal();
        m_tray->windowHidden(false);
    } else {
        show();
    }
    raise();
    activateWindow();
    // A message being written is what the user comes back to.
    if (m_compose && m_compose->isVisible()) {
        if (m_compose->isMinimized()) {
            m_compose->showNormal();
        }
        m_compose->raise();
        m_compose->activateWindow();
    }
}

void TfmMain::endSession() {
    // The flag is set before close() so closeEvent skips asking the editors.
    m_sessionEnding = true;
    close();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // Closed by the user, the windows with unsaved work ask first; at the
    // end of the session nothing may wait for an answer.
    if (!m_ended && !m_sessionEnding) {
        // Each open editor is asked to close; the first one that refuses keeps the main window
        // open.
        QWidget* editors[] = {m_compose, m_contacts->contactEditor()};
        for (QWidget* editor : editors) {
            if (editor && editor->isVisible() && !editor->close()) {
                event->ignore();
                return;
            }
        }
    }
    // m_ended makes the shutdown steps run once, even if a later close arrives. After it, the
    // close is accepted without asking again.
    if (!m_ended) {
        m_ended = true;
        if (m_engine.RunningWork) {
            m_engine.RunningWork->cancelled = true;
        }
        m_startup->ending();
    }
    event->accept();
}

void TfmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray->minimisesToTray()) {
        // Minimised to the tray: the window leaves the task bar.
        QTimer::singleShot(0, this, [this] {
            hide();
            m_tray->windowHidden(true);
        });
    }
    // The mark-read countdown runs only while the window is active and MarkRead is set, and stops
    // whenever the window loses activation.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow() && m_engine.profile.MarkRead) {
            m_markRead.start();
        } else if (!isActiveWindow()) {
            m_markRead.stop();
        }
    }
}

} // namespace qm
