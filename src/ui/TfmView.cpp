/*
 * A separate window that shows the message the main window has shown. Its menus and toolbar mirror
 * the main window's actions, and it has a header panel, tabs for plain text, HTML, headers and raw
 * source, and a status bar of nine labels. relay makes each mirror action: triggering it runs the
 * main action, then either shows the message again or refreshes the status bar. Show reads
 * m_main.shownMessage() and fills the panel and the tabs, tabChanged chooses what the stack
 * displays, and updateStatus fills the labels. open applies the saved geometry and options when
 * the window first appears, and closeEvent writes them back to the profile.
 */
#include "TfmView.h"

#include "PlainText.h"

#include "ContactsPane.h"
#include "HtmlPreview.h"
#include "Icons.h"
#include "MessageListView.h"
#include "PreviewPane.h"
#include "PreviewText.h"
#include "RemoteContentBar.h"
#include "TfmCompose.h"
#include "TfmMain.h"
#include "TtwMailPanel.h"
#include "WindowPlace.h"
#include "core/Engine.h"
#include "core/HtmlToText.h"
#include "lang/FormatText.h"
#include "lang/LanguageFile.h"
#include "mailbox/MessagePreview.h"
#include "mailkit/AddressList.h"
#include "permissions/AddToPermissions.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace {

// Index into the engine's status-bar texts for the panel showing the row and the count;
// updateStatus passes that text two arguments.
constexpr int sbMessageOf = 14;

// Joins lines with '\n'; an empty list gives an empty string.
QString linesText(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TfmView::TfmView(Engine& engine, TfmMain& main, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_main(main) {
    setObjectName(QStringLiteral("fmView"));
    setWindowTitle(QStringLiteral("View"));
    setWindowIcon(programIcon());
    // build creates every widget with empty captions; the texts arrive later, when open calls
    // applyLanguage.
    build();
}

TfmView::~TfmView() = default;

// Copies the main action's icon, text, checkability and enabled state. After that it follows the
// enabled state, and the text only when followText is set; the checked state is not followed.
// Triggering runs the main action. If that left this window hidden, nothing more happens;
// otherwise showAfter decides between showing the message again (Show) and only refreshing the
// status bar.
QAction* TfmView::relay(QAction* mainAction, const char* name, bool showAfter, bool followText) {
    auto* action = new QAction(mainAction->icon(), mainAction->text(), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(mainAction->isCheckable());
    action->setEnabled(mainAction->isEnabled());
    connect(mainAction, &QAction::changed, action, [action, mainAction, followText] {
        if (followText) {
            action->setText(mainAction->text());
        }
        action->setEnabled(mainAction->isEnabled());
    });
    connect(action, &QAction::triggered, this, [this, mainAction, showAfter] {
        mainAction->trigger();
        if (!isVisible()) {
            return;
        }
        if (showAfter) {
            Show();
        } else {
            updateStatus();
        }
    });
    return action;
}

void TfmView::build() {
    TfmMain::Actions& a = m_main.a;
    WidgetTexts& t = m_texts;
    // File.
    QMenu* file = menuBar()->addMenu(QString());
    t.add(file, "MM1", "File");
    QAction* compose = relay(a.mmNewMessage, "vNewMessage", false);
    t.add(compose, "MM5", "New Message...");
    QAction* save = relay(a.mmSaveAs, "vSaveAs", false);
    save->setIcon(themeIcon(QStringLiteral("document-save")));
    t.add(save, "MM6", "Save Message As...");
    QAction* printPreview = relay(a.mmPrintPreview, "vPrintPreview", false);
    t.add(printPreview, "MM8", "Print Preview...");
    QAction* print = relay(a.mmPrint, "vPrint", false);
    t.add(print, "MM9", "Print");
    file->addActions({compose, save, printPreview, print});
    file->addSeparator();
    // Close shuts this window only; Exit below closes the main window.
    QAction* close = file->addAction(QString(), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    t.add(close, "MM7", "Close");
    t.add(file->addAction(QString(), &m_main, &QWidget::close), "MM10", "Exit");

    // View.
    QMenu* view = menuBar()->addMenu(QString());
    t.add(view, "MM2", "View");
    m_fullHeader = view->addAction(QString());
    m_fullHeader->setCheckable(true);
    t.add(m_fullHeader, "MM11", "Full Header");
    m_statusbar = view->addAction(QString());
    m_statusbar->setCheckable(true);
    t.add(m_statusbar, "MM12", "Statusbar");
    m_viewAttachments = view->addAction(themeIcon(QStringLiteral("mail-attachment")), QString());
    t.add(m_viewAttachments, "MM13", "Attachments");
    connect(m_viewAttachments, &QAction::triggered, &m_main, &TfmMain::showAttachments);
    // The Statusbar check shows or hides the status bar directly; open and closeEvent keep it in
    // the profile.
    connect(m_statusbar, &QAction::toggled, statusBar(), &QWidget::setVisible);

    // Message.
    QMenu* message = menuBar()->addMenu(QString());
    t.add(message, "MM3", "Message");
    m_previous = relay(a.tbBack, "vPrevious");
    // Alt+Left and Alt+Right step through messages from within this window.
    m_previous->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    t.add(m_previous, "MM14", "Previous Message");
    m_next = relay(a.tbNext, "vNext");
    m_next->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    t.add(m_next, "MM15", "Next Message");
    message->addActions({m_previous, m_next});
    message->addSeparator();
    QAction* markRead = relay(a.mmMarkRead, "vMarkRead", false);
    t.add(markRead, "MM16", "Mark Message Read");
    QAction* markUnread = relay(a.mmMarkUnread, "vMarkUnread", false);
    t.add(markUnread, "MM17", "Mark Message Unread");
    QAction* flag = relay(a.mmFlag, "vFlag", false);
    t.add(flag, "MM18", "Flag");
    message->addActions({markRead, markUnread, flag});
    QMenu* label = message->addMenu(QString());
    t.add(label, "MM20", "Label");
    for (int i = 0; i < 6; ++i) {
        // The six label actions follow the main window's text, so renamed labels show up here.
        // Every copy gets the same object name.
        label->addAction(relay(a.mmLabels[i], "vLabel", false, true));
    }
    QAction* labelClear = relay(a.mmLabelClear, "vLabelClear", false);
    t.add(labelClear, "MM21", "Clear");
    label->addAction(labelClear);
    QMenu* note = message->addMenu(QString());
    t.add(note, "MM19", "Note");
    QAction* editNote = relay(a.mmNoteEdit, "vNoteEdit", false);
    t.add(editNote, "MM29", "Add / Edit");
    QAction* noteClear = relay(a.mmNoteClear, "vNoteClear", false);
    t.add(noteClear, "MM30", "Clear");
    note->addActions({editNote, noteClear});
    message->addSeparator();
    QAction* moveTo = relay(a.mmMoveTo, "vMoveTo");
    t.add(moveTo, "MM22", "Move To...");
    message->addAction(moveTo);
    message->addSeparator();
    QAction* forward = relay(a.mmForward, "vForward", false);
    t.add(forward, "MM23", "Forward");
    QAction* reply = relay(a.mmReply, "vReply", false);
    t.add(reply, "MM24", "Reply");
    QAction* replyAll = relay(a.mmReplyAll, "vReplyAll", false);
    t.add(replyAll, "MM25", "Reply To All");
    QAction* redirect = relay(a.mmRedirect, "vRedirect", false);
    t.add(redirect, "MM26", "Redirect");
    message->addActions({forward, reply, replyAll, redirect});
    message->addSeparator();
    m_delete = relay(a.mmDelete, "vDelete");
    m_delete->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::ALT | Qt::Key_D)});
    t.add(m_delete, "MM27", "Delete");
    message->addAction(m_delete);
    // relay does not copy the checked state, so Flag is set from the record's F5 each time the
    // menu opens, and unchecked when no message is shown.
    connect(message, &QMenu::aboutToShow, this, [this, flag] {
        flag->setChecked(m_main.shownMessage() &&
                         m_engine.mailbox.MailItems[m_main.shownMessage()->record].F5);
    });

    // Help.
    QMenu* help = menuBar()->addMenu(QString());
    t.add(help, "MM4", "Help");
    QAction* helpAction = relay(a.mmHelp, "vHelp", false);
    helpAction->setShortcut(Qt::Key_F1);
    t.add(helpAction, "buttons", "tbhelp", "Help");
    help->addAction(helpAction);
    help->addSeparator();
    QAction* about = relay(a.mmAbout, "vAbout", false);
    t.add(about, "MM28", "About");
    help->addAction(about);

    // Added to the window as well, so their shortcuts work anywhere in this window.
    for (QAction* key : {close, m_previous, m_next, m_delete, helpAction}) {
        addAction(key);
    }

    // Toolbar: the short captions of the buttons section, under the icons.
    QToolBar* bar = addToolBar(QStringLiteral("View"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QAction* labelButton = relay(a.tbLabel, "vLabelButton", false);
    QAction* contact = relay(a.mmNewContact, "vNewContact", false);
    t.add(contact, "buttons", "tbcontact", "Contact");
    // The short captions shown under the toolbar icons. Contact and the label button also get
    // their menu-style text through t.add, since neither is in a menu.
    const std::tuple<QAction*, const char*, const char*> buttons[] = {
        {compose, "tbcompose", "Compose"},  {save, "tbsave", "Save"},
        {m_delete, "tbdelete", "Delete"},   {m_previous, "tbback", "Back"},
        {m_next, "tbnext", "Next"},         {reply, "tbreply", "Reply"},
        {replyAll, "tbreplyall", "Reply All"}, {forward, "tbforward", "Forward"},
        {redirect, "tbredirect", "Redirect"}, {flag, "tbflag", "Flag"},
        {labelButton, "tblabel", "Label"},  {editNote, "tbnote", "Note"},
        {contact, "tbcontact", "Contact"},  {print, "tbprint", "Print"},
        {helpAction, "tbhelp", "Help"}};
    for (const auto& [action, key, english] : buttons) {
        t.addIconText(action, "buttons", key, english);
    }
    t.add(labelButton, "buttons", "tblabel", "Label");
    bar->addActions({compose, save, m_delete});
    bar->addSeparator();
    bar->addActions({m_previous, m_next});
    bar->addSeparator();
    bar->addActions({reply, replyAll, forward, redirect});
    bar->addSeparator();
    bar->addActions({flag, labelButton, editNote});
    bar->addSeparator();
    bar->addActions({contact, print, helpAction});

    // The header panel with the attachments button at its right edge.
    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_panel = new TtwMailPanel(central);
    // Keeps room at the panel's right edge for the attachments button, which is placed 36 pixels
    // in from that edge at 819 and in resizeEvent.
    m_panel->setReservedRight(38);
    box->addWidget(m_panel);
    m_attachments = new QToolButton(m_panel);
    m_attachments->setObjectName(QStringLiteral("sbAttachments"));
    m_attachments->setIcon(themeIcon(QStringLiteral("mail-attachment")));
    m_attachments->setAutoRaise(true);
    m_attachments->hide();
    connect(m_attachments, &QToolButton::clicked, &m_main, &TfmMain::showAttachments);
    // Keeps the Full Header check in step when the panel is flipped some other way.
    connect(m_panel, &TtwMailPanel::flipped, m_fullHeader, &QAction::setChecked);
    connect(m_fullHeader, &QAction::triggered, this, [this](bool full) {
        // Flips only when the state differs, so the flipped-to-setChecked link above cannot make a
        // loop.
        if (full != m_panel->isFull()) {
            m_panel->flip();
        }
    });
    connect(m_panel, &TtwMailPanel::flipped, this, [this](bool full) {
        // On each flip the From items switch between the full and the short format, and the hint
        // is shown only in the short one.
        for (int i = 0; i < m_panel->items().size(); ++i) {
            if (m_panel->items()[i].AddrType == TtwAddrType::atFrom) {
                m_panel->setItemFormat(i, full ? TtwDisplayFormat::dfFull : TtwDisplayFormat::dfShort,
                                       !full);
            }
        }
    });
    connect(m_panel, &TtwMailPanel::addressClicked, this, &TfmView::addressClicked);

    m_tabs = new QTabBar(central);
    m_tabs->setObjectName(QStringLiteral("PageView"));
    // Placeholder captions; applyLanguage replaces tabs 0 to 3 in this same order.
    for (const char* caption : {"Plain Text", "HTML", "Headers", "Raw"}) {
        m_tabs->addTab(QString::fromLatin1(caption));
    }
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    box->addWidget(m_tabs);
    m_remoteBar = new RemoteContentBar(central);
    box->addWidget(m_remoteBar);
    // Load once: releases the bar and shows the HTML with remote content, for this showing only.
    connect(m_remoteBar, &RemoteContentBar::loadOnceRequested, this, [this] {
        m_remoteBar->setHeld(false);
        showHtml(true);
    });
    connect(m_remoteBar, &RemoteContentBar::alwaysRequested, this, [this] {
        const std::optional<LoadedMessage>& shown = m_main.shownMessage();
        if (!shown) {
            return;
        }
        // The record is noted before the permission dialog, and HTML is reloaded only if that same
        // message is still shown afterwards.
        const qsizetype record = shown->record;
        if (AcceptSenderForRemoteContent(m_engine, shown->message.From(),
                                         m_remoteBar->alwaysQuestion(),
                                         m_main.messageList()->focusedRow()) &&
            m_main.shownMessage() && m_main.shownMessage()->record == record) {
            m_remoteBar->setHeld(false);
            showHtml(true);
            m_main.preview()->loadRemoteOnce();
        }
    });
    // The plain-text view is always in the stack; the HTML view is added on first need in Show.
    m_stack = new QStackedWidget(central);
    m_text = new PreviewText(m_stack);
    m_text->setObjectName(QStringLiteral("ViewMemo"));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_stack->addWidget(m_text);
    box->addWidget(m_stack, 1);
    connect(m_tabs, &QTabBar::currentChanged, this, &TfmView::tabChanged);
    setCentralWidget(central);

    // Minimum widths of the nine status labels; only label 2 stretches.
    const int widths[9] = {100, 130, 150, 20, 20, 20, 75, 50, 20};
    for (int i = 0; i < 9; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("ViewPanel%1").arg(i));
        m_panels[i]->setTextFormat(Qt::PlainText);
        m_panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
    m_addressMenu = new QMenu(this);
    m_addressMenu->setObjectName(QStringLiteral("EmailAddrPopup"));
}

void TfmView::applyLanguage() {
    // Kept in m_language, which the address menu reads later.
    m_language = LanguageFile(m_engine.languageFilePath());
    const LanguageFile& language = m_language;
    auto text = [&](const char* key, const char* fallback) {
        return language.text(QStringLiteral("view"), QString::fromLatin1(key),
                             QString::fromLatin1(fallback));
    };
    m_texts.apply(language);
    m_remoteBar->applyLanguage(language);
    setWindowTitle(text("form", "View"));
    const char* keys[] = {"plaintext", "HTML", "headers", "raw"};
    const char* defaults[] = {" Plain Text ", "  HTML ", "  Headers ", "  Raw "};
    for (int i = 0; i < 4; ++i) {
        // The default captions carry padding, which trimmed() removes.
        m_tabs->setTabText(i, text(keys[i], defaults[i]).trimmed());
    }
    struct PanelCaption {
        TtwMailPanel::Caption which;
        const char* key;
        const char* english;
    };
    const PanelCaption captions[] = {
        {TtwMailPanel::Subject, "Subject", "Subject"}, {TtwMailPanel::Date, "Date", "Date"},
        {TtwMailPanel::From, "From", "From"},          {TtwMailPanel::ReplyTo, "ReplyTo", "Reply-To"},
        {TtwMailPanel::To, "To", "To"},                {TtwMailPanel::CC, "CC", "CC"},
        {TtwMailPanel::BCC, "BCC", "BCC"}};
    for (const PanelCaption& c : captions) {
        m_panel->setCaption(c.which, text(c.key, c.english));
    }
}

void TfmView::open() {
    // Nothing happens without a shown message.
    if (!m_main.shownMessage()) {
        return;
    }
    // The profile is applied only when the window is not already open, so an open window keeps its
    // size, place and options.
    if (!isVisible()) {
        const TtwProfile& p = m_engine.profile;
        placeWindow(this, p.ViewLeft, p.ViewTop, p.ViewWidth, p.ViewHeight);
        m_viewAttachments->setChecked(p.ViewAttachments);
        m_statusbar->setChecked(p.ViewStatusbar);
        statusBar()->setVisible(p.ViewStatusbar);
        m_panel->setFull(p.ViewIsOpen);
        m_fullHeader->setChecked(p.ViewIsOpen);
        m_text->applyProfileFont(p);
        applyLanguage();
    }
    show();
    raise();
    activateWindow();
    Show();
}

void TfmView::Show() {
    const std::optional<LoadedMessage>& shown = m_main.shownMessage();
    if (!shown) {
        // With no shown message, the window closes instead of showing stale content.
        close();
        return;
    }
    m_record = shown->record;
    const MailMessage& m = shown->message;
    const bool full = m_panel->isFull();
    m_panel->clearItems();
    m_panel->setSubjectText(m.Subject());
    m_panel->setSubjectHint(m.Subject());
    if (m.Date().isValid()) {
        m_panel->setDate(m.Date().toLocalTime());
    }
    auto add = [this, full](TtwAddrType type, const QString& text, bool fromItem) {
        TAddrItem item;
        item.AddrType = type;
        item.Text = CleanAddressText(text);
        item.Link = item.Text;
        // The From item starts in the short format with its full text as a hint, unless the panel
        // is showing the full header.
        if (fromItem && !full) {
            item.Format = TtwDisplayFormat::dfShort;
            item.Hint = item.Text;
            item.ShowHint = true;
        }
        m_panel->addItem(item);
    };
    add(TtwAddrType::atFrom, m.From(), true);
    for (const QString& r : m.ReplyToList()) {
        add(TtwAddrType::atReplyTo, r, false);
    }
    for (const QString& r : m.ToList()) {
        add(TtwAddrType::atTo, r, false);
    }
    for (const QString& r : m.CCList()) {
        add(TtwAddrType::atCC, r, false);
    }
    for (const QString& r : m.BCCList()) {
        add(TtwAddrType::atBCC, r, false);
    }
    m_attachments->setVisible(!shown->attachments.isEmpty());
    m_viewAttachments->setEnabled(!shown->attachments.isEmpty());
    // Placed again because the panel's width may have changed since the last showing.
    m_attachments->move(m_panel->width() - 36, 2);

    // HTML is used only when the message's preview prefers it and the main preview is showing HTML
    // too.
    m_htmlShown = shown->preview.showHtml && m_main.preview()->htmlShown();
    m_remoteBar->setHeld(m_htmlShown && shown->preview.remoteHeld);
    if (m_htmlShown) {
        // Created on first need, and handed to the remote-content bar to watch.
        if (!m_html) {
            m_html = new HtmlPreview(m_stack);
            m_html->setObjectName(QStringLiteral("HTMLView"));
            m_stack->addWidget(m_html);
            m_remoteBar->watch(m_html);
        }
        showHtml(shown->preview.loadRemote);
    } else if (m_html) {
        m_html->clear();
    }
    const int tab = m_htmlShown ? Html : PlainText;
    // setCurrentIndex emits currentChanged only when the index changes, so on the same tab
    // tabChanged is called directly.
    if (m_tabs->currentIndex() == tab) {
        tabChanged(tab);
    } else {
        m_tabs->setCurrentIndex(tab); // shows it
    }
    // Reading it here counts, whatever the preview's own rule.
    m_main.a.mmMarkRead->trigger();
    updateStatus();
}

void TfmView::showHtml(bool remoteContent) {
    const std::optional<LoadedMessage>& shown = m_main.shownMessage();
    // Does nothing until Show has created the HTML view, or when no message is shown.
    if (!shown || !m_html) {
        return;
    }
    const PreviewContent& p = shown->preview;
    m_html->showHtml(p.html, HtmlPreview::inlinePartsOf(shown->message), !p.showImages,
                     !p.runScripts, remoteContent);
}

void TfmView::tabChanged(int tab) {
    const std::optional<LoadedMessage>& shown = m_main.shownMessage();
    if (!shown) {
        return;
    }
    const MailMessage& m = shown->message;
    // When the Html tab is chosen but the message is not shown as HTML, it falls through to the
    // default branch and displays the body as text.
    if (tab == Html && m_htmlShown && m_html) {
        m_stack->setCurrentWidget(m_html);
        return;
    }
    m_stack->setCurrentWidget(m_text);
    switch (tab) {
    case Headers: {
        QStringList lines;
        // Header and source lines are decoded as UTF-8, one line each.
        for (const QByteArray& line : m.headerLines()) {
            lines << QString::fromUtf8(line);
        }
        m_text->setText(linesText(lines));
        break;
    }
    case Raw: {
        QStringList lines;
        for (const QByteArray& line : m.sourceLines()) {
            lines << QString::fromUtf8(line);
        }
        m_text->setText(linesText(lines));
        break;
    }
    default:
        m_text->setText(HtmlToText(linesText(PickBody(m, false).lines)));
        break;
    }
}

void TfmView::updateStatus() {
    const std::optional<LoadedMessage>& shown = m_main.shownMessage();
    // Every label is cleared first, pixmaps included, so nothing is left over from the previous
    // message.
    for (QLabel* panel : m_panels) {
        panel->clear();
    }
    const qsizetype folder = m_engine.mailbox.folderPosition(m_engine.CurrentFolder);
    if (folder >= 0) {
        m_panels[0]->setText(m_engine.mailbox.TreeItems[folder].Text);
    }
    const int row = m_main.messageList()->focusedRow();
    // The row is zero-based, so the focused row 4 of 20 shows "5" and "20".
    m_panels[1]->setText(formatText(m_engine.texts.sb(sbMessageOf),
                                    {QString::number(row + 1), QString::number(m_main.rowCount())}));
    // Without a valid record, only the folder and position labels are filled.
    if (!shown || shown->record < 0 || shown->record >= m_engine.mailbox.MailItems.size()) {
        return;
    }
    const TMailMessageItem& r = m_engine.mailbox.MailItems[shown->record];
    const int icon = fontMetrics().height();
    if (!shown->attachments.isEmpty()) {
        m_panels[3]->setPixmap(themeIcon(QStringLiteral("mail-attachment")).pixmap(icon));
    }
    if (r.F5) {
        m_panels[4]->setPixmap(themeIcon(QStringLiteral("mail-flag")).pixmap(icon));
    }
    if (!r.F14.isEmpty()) {
        m_panels[5]->setPixmap(themeIcon(QStringLiteral("mail-note")).pixmap(icon));
        m_panels[5]->setToolTip(plainToolTip(r.F14));
    }
    // Only labels 1 to 6 have a name; any other F13 leaves label 6 empty.
    if (r.F13 >= 1 && r.F13 <= 6) {
        m_panels[6]->setText(m_engine.LabelTable[static_cast<size_t>(r.F13)].name);
    }
    // The language file is read again on every refresh, for the Read or Unread word.
    const LanguageFile language(m_engine.languageFilePath());
    m_panels[7]->setText(r.F1 ? language.text(QStringLiteral("view"), QStringLiteral("Read"),
                                              QStringLiteral("Read"))
                              : language.text(QStringLiteral("view"), QStringLiteral("Unread"),
                                              QStringLiteral("Unread")));
}

QString TfmView::statusText(int panel) const {
    // Any index outside 0 to 8 gives an empty string.
    return panel >= 0 && panel < 9 ? m_panels[panel]->text() : QString();
}

void TfmView::addressClicked(int index, Qt::MouseButton button, const QPoint& globalPos) {
    // Indexes outside the panel's items are ignored.
    if (index < 0 || index >= m_panel->items().size()) {
        return;
    }
    const QString address = m_panel->items()[index].Text.trimmed();
    if (button == Qt::RightButton) {
        showAddressMenu(address, globalPos);
        return;
    }
    // Any button other than the right one opens a new message addressed to this address.
    if (m_main.compose(cmNew)) {
        m_main.composeWindow()->setFields(address);
    }
}

void TfmView::showAddressMenu(const QString& address, const QPoint& globalPos) {
    m_addressMenu->clear();
    const qsizetype open = address.indexOf(QLatin1Char('<'));
    // The name is the part before '<', when there is one; the disabled title falls back to the
    // whole address if the name is empty.
    const QString name = CleanAddressText(open < 0 ? address : address.left(open).trimmed());
    const auto pu = [this](const char* key, const char* english) {
        return m_language.text(QStringLiteral("view"), QLatin1String(key), QLatin1String(english));
    };
    QAction* title = m_addressMenu->addAction(name.isEmpty() ? address : name);
    title->setEnabled(false);
    m_addressMenu->addSeparator();
    m_addressMenu->addAction(pu("PU1", "Add To Address Book..."), this,
                             [this, address] { m_main.contactsPane()->addSender(address); });
    m_addressMenu->addAction(pu("PU2", "Send New Message To..."), this, [this, address] {
        if (m_main.compose(cmNew)) {
            m_main.composeWindow()->setFields(address);
        }
    });
    m_addressMenu->addAction(pu("PU3", "Copy Address"), this,
                             [address] { QApplication::clipboard()->setText(address); });
    QMenu* permissions = m_addressMenu->addMenu(pu("PU4", "Add To Permissions"));
    // After an address or domain is added to the permissions, Show runs again so the window shows
    // the message anew; adding to the blacklist does not re-show it.
    permissions->addAction(pu("PU5", "Add To Addresses"), this, [this, address] {
        AddToAddresses(m_engine, address, m_main.messageList()->focusedRow());
        Show();
    });
    permissions->addAction(pu("PU6", "Add To Domains"), this, [this, address] {
        AddToDomains(m_engine, address, m_main.messageList()->focusedRow());
        Show();
    });
    permissions->addAction(pu("PU7", "Add To BlackList"), this,
                           [this, address] { AddToBlacklist(m_engine, address); });
    m_addressMenu->popup(globalPos);
}

void TfmView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the attachments button at the panel's right edge as the window is resized.
    m_attachments->move(m_panel->width() - 36, 2);
}

void TfmView::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Coming back to the window: it shows the main window's message, the
    // one its commands act on.
    // Shown again only when it changed, so that switching windows keeps
    // the reader's place.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() &&
        m_main.selectedRow() >= 0) {
        const std::optional<LoadedMessage>& shown = m_main.shownMessage();
        if (!shown || shown->record != m_record) {
            Show();
        }
    }
}

void TfmView::closeEvent(QCloseEvent* event) {
    TtwProfile& p = m_engine.profile;
    // normalGeometry, so a maximized window saves its restored size and place.
    const QRect g = normalGeometry();
    p.ViewTop = g.top();
    p.ViewLeft = g.left();
    p.ViewWidth = g.width();
    p.ViewHeight = g.height();
    p.ViewAttachments = m_viewAttachments->isChecked();
    p.ViewStatusbar = m_statusbar->isChecked();
    p.ViewIsOpen = m_panel->isFull();
    if (m_html) {
        // The HTML view is cleared when the window closes; the close is always accepted.
        m_html->clear();
    }
    event->accept();
}

} // namespace qm
