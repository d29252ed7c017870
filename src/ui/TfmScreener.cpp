/*
 * Shows the senders whose mail is held, one row per sender, with a preview of the current sender's
 * newest held message below the list. ScreenerModel builds every row text from the engine's
 * HeldSender records, using strings the constructor reads once from the language file. Accept,
 * Block, Not Now and Accept Domain run engine commands on the selected senders. Each non-empty
 * ScreenerChange they return becomes the single undo step. reload then rereads the held senders,
 * keeps the selection by address, refreshes the preview, the actions and the status line, and
 * emits sendersChanged. When nothing is held, the list gives way to an explanatory label.
 */
#include "TfmScreener.h"

#include "HtmlPreview.h"
#include "Icons.h"
#include "PreviewPane.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "platform/DateTime.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

namespace qm {

namespace {

// The language-file section that holds every text of this window.
const QString kSection = QStringLiteral("screener");

// The order gives the column positions and matches the order of Texts::headers; cColumns is the
// column count.
enum Column { cSender, cCount, cSubject, cReason, cNotice, cDaysLeft, cColumns };

} // namespace

// The senders as rows; every text of a row is made here from the engine's
// findings.
class ScreenerModel : public QAbstractTableModel {
public:
    // Filled by the TfmScreener constructor. The blocked, noticeSent and days texts carry a %1
    // placeholder that is filled per row.
    struct Texts {
        QStringList headers;
        QString unknown, blocked, authFailed, automatic, ownAddress, junkRules;
        QString noticeSent, noticeWaiting, noticeNone, never, today, oneDay, days;
    };

    explicit ScreenerModel(QObject* parent) : QAbstractTableModel(parent) {}

    Texts texts;

    // A reset replaces every row, and views drop their selection and current row, so reload saves
    // both before calling this.
    void setSenders(QList<HeldSender> senders) {
        beginResetModel();
        m_senders = std::move(senders);
        endResetModel();
    }
    const QList<HeldSender>& senders() const { return m_senders; }

    // A flat table: only the invisible root has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_senders.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : cColumns;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The range test keeps a short header list from being indexed out of range.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < texts.headers.size()) {
            return texts.headers[section];
        }
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_senders.size()) {
            return {};
        }
        const HeldSender& s = m_senders[index.row()];
        // Counts and days line up on the right.
        if (role == Qt::TextAlignmentRole &&
            (index.column() == cCount || index.column() == cDaysLeft)) {
            return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (role == Qt::ToolTipRole) {
            // The whole text of a cell the column may cut, and the
            // server's findings behind a failed authentication.
            const QString text = data(index, Qt::DisplayRole).toString();
            // Findings are appended only in the reason column and only when the engine gave some.
            return index.column() == cReason && !s.findings.isEmpty()
                       ? text + QStringLiteral("\n") + s.findings
                       : text;
        }
        if (role != Qt::DisplayRole) {
            return {};
        }
        switch (index.column()) {
        case cSender:
            // A sender with name N and address A reads "N <A>"; with no name, just A.
            return s.name.isEmpty() ? s.address
                                    : s.name + QStringLiteral(" <") + s.address + QLatin1Char('>');
        case cCount:
            // The message count is the number of held records of this sender.
            return QString::number(s.records.size());
        case cSubject:
            return s.newestSubject;
        case cReason:
            return reasonText(s);
        case cNotice:
            return noticeText(s);
        case cDaysLeft:
            return daysText(s.daysLeft);
        default:
            return {};
        }
    }

private:
    QString reasonText(const HeldSender& s) const {
        switch (s.reason) {
        case HeldReason::UnknownSender:
            return texts.unknown;
        case HeldReason::Blocked:
            // The entry that blocked the sender fills %1.
            return QString(texts.blocked).replace(QLatin1String("%1"), s.entry);
        case HeldReason::AuthFailed:
            return texts.authFailed;
        case HeldReason::Automatic:
            return texts.automatic;
        case HeldReason::OwnAddress:
            return texts.ownAddress;
        case HeldReason::JunkRules:
            return texts.junkRules;
        }
        // Reached only for a value outside the listed cases; the cell stays empty.
        return {};
    }
    QString noticeText(const HeldSender& s) const {
        switch (s.notice) {
        case NoticeState::Sent:
            // A notice date of 0 or less means no date is known. "Sent %1" then loses its
            // placeholder and is trimmed to "Sent".
            return s.noticeDate > 0
                       ? QString(texts.noticeSent)
                             .replace(QLatin1String("%1"),
                                      QLocale().toString(fromDateTimeValue(s.noticeDate).date(),
                                                         QLocale::ShortFormat))
                       : QString(texts.noticeSent).remove(QLatin1String("%1")).trimmed();
        case NoticeState::Waiting:
            return texts.noticeWaiting;
        case NoticeState::None:
            return texts.noticeNone;
        }
        return {};
    }
    QString daysText(int days) const {
        // A negative count reads as the never text, 0 as today, 1 as the single-day text and 5 as
        // "5 days".
        if (days < 0) {
            return texts.never;
        }
        if (days == 0) {
            return texts.today;
        }
        return days == 1 ? texts.oneDay
                         : QString(texts.days).replace(QLatin1String("%1"), QString::number(days));
    }

    QList<HeldSender> m_senders;
};

TfmScreener::TfmScreener(Engine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_model(new ScreenerModel(this)) {
    setObjectName(QStringLiteral("TfmScreener"));
    // Keeps the screener a top-level window of its own even though it has a parent.
    setWindowFlag(Qt::Window);
    const LanguageFile language(engine.languageFilePath());
    // Looks a key up in the screener section, falling back to the English text.
    const auto t = [&language](const char* key, const char* english) {
        return language.text(kSection, QString::fromLatin1(key), QString::fromUtf8(english));
    };
    setWindowTitle(t("caption", "Screener"));
    setWindowIcon(themeIcon(QStringLiteral("mail-mark-junk")));

    ScreenerModel::Texts& x = m_model->texts;
    x.headers = {t("sender", "Sender"),   t("count", "Messages"), t("subject", "Newest subject"),
                 t("reason", "Why held"), t("notice", "Notice"),  t("daysleft", "Days left")};
    x.unknown = t("unknown", "Unknown sender");
    x.blocked = t("blocked", "Blocked by \"%1\"");
    x.authFailed = t("authfailed", "Sender authentication failed");
    x.automatic = t("automatic", "Automatic mail, no notice");
    x.ownAddress = t("ownaddress", "Uses your own address, no notice");
    x.junkRules = t("junkrules", "Junk rules");
    x.noticeSent = t("noticesent", "Sent %1");
    x.noticeWaiting = t("noticewaiting", "With the next check");
    x.noticeNone = t("noticenone", "None");
    x.never = t("never", "Never");
    x.today = t("today", "Today");
    x.oneDay = t("oneday", "1 day");
    x.days = t("days", "%1 days");
    // Kept so remember and undo can rebuild the Undo caption.
    m_undoCaption = t("undo", "&Undo");
    m_domainQuestion = t("domainquestion", "Accept every sender at %1? Their mail will go to your "
                                           "Inbox, and what they sent so far is moved there now.");
    const QString emptyText = t("empty", "No mail is held. Mail from senders you have not "
                                         "accepted waits here until you decide about it.");

    // Adding each action to the window itself makes its shortcut work anywhere in this window,
    // including the single-letter A, D and B.
    const auto action = [this](const QString& text, const char* icon, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        if (icon) {
            a->setIcon(themeIcon(QString::fromLatin1(icon)));
        }
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    m_accept = action(t("accept", "&Accept"), "mail-mark-read", QKeySequence(Qt::Key_A));
    m_accept->setObjectName(QStringLiteral("acAccept"));
    m_acceptDomain =
        action(t("acceptdomain", "Accept &Domain..."), "system-users", QKeySequence(Qt::Key_D));
    m_acceptDomain->setObjectName(QStringLiteral("acAcceptDomain"));
    m_block = action(t("block", "&Block"), "mail-mark-junk", QKeySequence(Qt::Key_B));
    m_block->setObjectName(QStringLiteral("acBlock"));
    m_notNow = action(t("notnow", "&Not Now"), "user-trash", QKeySequence(QKeySequence::Delete));
    m_notNow->setObjectName(QStringLiteral("acNotNow"));
    m_undo = action(m_undoCaption, "edit-undo", QKeySequence(QKeySequence::Undo));
    m_undo->setObjectName(QStringLiteral("acUndo"));
    m_close = action(t("close", "&Close"), nullptr, QKeySequence(QKeySequence::Close));
    // The action's own caption is passed along to label the undo step.
    connect(m_accept, &QAction::triggered, this,
            [this] { run(&ScreenerAccept, m_accept->text()); });
    connect(m_acceptDomain, &QAction::triggered, this, &TfmScreener::acceptDomains);
    connect(m_block, &QAction::triggered, this, [this] { run(&ScreenerBlock, m_block->text()); });
    connect(m_notNow, &QAction::triggered, this,
            [this] { run(&ScreenerNotNow, m_notNow->text()); });
    connect(m_undo, &QAction::triggered, this, &TfmScreener::undo);
    connect(m_close, &QAction::triggered, this, &QWidget::close);

    QMenu* screener = menuBar()->addMenu(t("menu", "&Screener"));
    screener->addActions({m_accept, m_acceptDomain, m_block, m_notNow});
    screener->addSeparator();
    screener->addAction(m_close);
    QMenu* edit = menuBar()->addMenu(t("edit", "&Edit"));
    edit->addAction(m_undo);

    QToolBar* bar = addToolBar(t("caption", "Screener"));
    bar->setObjectName(QStringLiteral("tbScreener"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions({m_accept, m_acceptDomain, m_block, m_notNow});
    bar->addSeparator();
    bar->addAction(m_undo);

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("lvSenders"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(false);
    // Only the subject column stretches; the others get fixed widths below.
    m_list->header()->setSectionResizeMode(cSubject, QHeaderView::Stretch);
    // Room for the column's caption and its own texts in this language;
    // the subject takes the rest.
    const int ch = fontMetrics().averageCharWidth();
    const auto widest = [this](const QStringList& texts) {
        int w = 0;
        for (const QString& text : texts) {
            w = std::max(w, fontMetrics().horizontalAdvance(text));
        }
        return w;
    };
    // Measures the sent notice with a sample date in the locale's short format, as noticeText
    // would show it.
    const QString sentSample =
        QString(x.noticeSent)
            .replace(QLatin1String("%1"),
                     QLocale().toString(QDate(2026, 12, 28), QLocale::ShortFormat));
    // Reason and notice widths are the widest text of this language, capped at 30 and 20
    // characters. The sender and count columns use fixed character counts.
    const std::pair<int, int> widths[] = {
        {cSender, ch * 36},
        {cCount, ch * 5},
        {cReason, std::min(ch * 30, widest({x.unknown, x.authFailed, x.automatic, x.ownAddress,
                                            x.junkRules}))},
        {cNotice, std::min(ch * 20, widest({sentSample, x.noticeWaiting, x.noticeNone}))},
        {cDaysLeft, widest({x.never, x.today,
                            QString(x.days).replace(QLatin1String("%1"), QStringLiteral("99"))})},
    };
    for (const auto& [column, width] : widths) {
        const int caption = fontMetrics().horizontalAdvance(x.headers.value(column));
        // The wider of content and caption, plus three characters of padding. With ch = 7, a count
        // column of 35 pixels under a caption 60 wide becomes 60 + 21 = 81.
        m_list->header()->resizeSection(column, std::max(width, caption) + ch * 3);
    }
    // The context menu offers the same four commands and uses their enabled state.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addActions({m_accept, m_acceptDomain, m_block, m_notNow});
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    });
    // Selection changes set the actions' enabled state; a change of current row changes the
    // preview.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmScreener::updateActions);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmScreener::showCurrent);

    m_empty = new QLabel(emptyText, this);
    m_empty->setObjectName(QStringLiteral("lblEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMargin(ch * 4);

    m_preview = new PreviewPane(this);
    m_preview->applyLanguage(language);
    m_preview->applyProfileFont(engine.profile);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_list);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    // Page 0 is the empty label and page 1 the list with its preview; reload switches between
    // them.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(split);
    setCentralWidget(m_stack);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_summary, 1);
    m_summaryText = t("summary", "%1 senders, %2 messages held");

    resize(ch * 130, fontMetrics().height() * 40);
    // Fills the list, the status line and the actions before the window is first shown.
    reload();
}

TfmScreener::~TfmScreener() = default;

void TfmScreener::reload() {
    // Saved before setSenders, whose model reset drops the selection and the current row.
    const QStringList selected = selectedAddresses();
    const QModelIndex current = m_list->currentIndex();
    const QString currentAddress =
        current.isValid() ? m_model->senders().value(current.row()).address : QString();
    const int currentRow = current.isValid() ? current.row() : 0;

    m_model->setSenders(HeldSenders(m_engine));
    const QList<HeldSender>& senders = m_model->senders();
    qsizetype messages = 0;
    for (const HeldSender& s : senders) {
        messages += s.records.size();
    }
    m_summary->setText(QString(m_summaryText)
                           .replace(QLatin1String("%1"), QString::number(senders.size()))
                           .replace(QLatin1String("%2"), QString::number(messages)));
    m_stack->setCurrentIndex(senders.isEmpty() ? 0 : 1);

    // The same senders stay selected; when they are gone, the row where
    // the current one stood.
    QItemSelection selection;
    int newCurrent = -1;
    // Rows are matched by address, because a sender's row number can change between loads.
    for (int row = 0; row < senders.size(); ++row) {
        if (selected.contains(senders[row].address)) {
            selection.select(m_model->index(row, 0), m_model->index(row, cColumns - 1));
        }
        if (senders[row].address == currentAddress) {
            newCurrent = row;
        }
    }
    // If the current sender is gone, the same row number, or the last row, becomes current and
    // selected. With the current row at 4 and 3 senders left, row 2 is chosen.
    if (newCurrent < 0 && !senders.isEmpty()) {
        newCurrent = std::min(currentRow, int(senders.size()) - 1);
        selection.select(m_model->index(newCurrent, 0), m_model->index(newCurrent, cColumns - 1));
    }
    if (newCurrent >= 0) {
        // NoUpdate moves the current row without touching the selection, which the next line then
        // replaces as a whole.
        m_list->selectionModel()->setCurrentIndex(m_model->index(newCurrent, 0),
                                                  QItemSelectionModel::NoUpdate);
        m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Called directly, so preview and actions also follow when no signal fires, as with an empty
    // list.
    showCurrent();
    updateActions();
    Q_EMIT sendersChanged(int(senders.size()));
}

// Sorting by row gives the addresses in list order, whatever order the rows were selected in.
QStringList TfmScreener::selectedAddresses() const {
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    QStringList out;
    for (const int row : rows) {
        out << m_model->senders().value(row).address;
    }
    return out;
}

// Does nothing without a selection; otherwise the command's change goes to remember.
void TfmScreener::run(ScreenerChange (*command)(Engine&, const QStringList&),
                      const QString& undoText) {
    const QStringList addresses = selectedAddresses();
    if (addresses.isEmpty()) {
        return;
    }
    remember(command(m_engine, addresses), undoText);
}

// An empty change leaves the earlier undo step in place. A non-empty one replaces it, and "&Undo"
// with "Accept &Domain..." becomes "&Undo: Accept Domain". The list is reloaded either way.
void TfmScreener::remember(ScreenerChange change, const QString& command) {
    if (!change.isEmpty()) {
        m_lastChange = std::move(change);
        m_undo->setText(m_undoCaption + QStringLiteral(": ") +
                        QString(command).remove(QLatin1Char('&')).remove(QStringLiteral("...")));
    }
    reload();
}

void TfmScreener::acceptDomains() {
    // Nothing happens when the selected senders yield no domain to accept.
    const QStringList domains = DomainsToAccept(selectedAddresses());
    if (domains.isEmpty()) {
        return;
    }
    const QString question =
        QString(m_domainQuestion).replace(QLatin1String("%1"), domains.join(QStringLiteral(", ")));
    // The change is made only after the user confirms the list of domains.
    if (!m_engine.prompts.confirm(question)) {
        return;
    }
    remember(ScreenerAcceptDomains(m_engine, domains), m_acceptDomain->text());
}

// Only the last change is kept, so a second undo does nothing until a new change is made.
void TfmScreener::undo() {
    if (!m_lastChange) {
        return;
    }
    UndoScreenerChange(m_engine, *m_lastChange);
    m_lastChange.reset();
    m_undo->setText(m_undoCaption);
    reload();
}

void TfmScreener::showCurrent() {
    const QModelIndex current = m_list->currentIndex();
    const qsizetype record =
        current.isValid() ? m_model->senders().value(current.row()).newest : qsizetype(-1);
    // m_previewed holds the record now shown, with -1 for none, so the preview is rebuilt only
    // when the record changes.
    if (record == m_previewed) {
        return;
    }
    m_previewed = record;
    if (record < 0) {
        m_preview->clear();
        return;
    }
    // No content from HeldPreview clears the pane. Whether HTML preview is available is passed to
    // the engine with the record.
    if (const auto content = HeldPreview(m_engine, record, HtmlPreview::isAvailable())) {
        m_preview->showContent(*content);
    } else {
        m_preview->clear();
    }
}

void TfmScreener::updateActions() {
    const QStringList selected = selectedAddresses();
    const bool any = !selected.isEmpty();
    m_accept->setEnabled(any);
    m_block->setEnabled(any);
    m_notNow->setEnabled(any);
    // Accept Domain is enabled only when the selection yields at least one domain to accept.
    m_acceptDomain->setEnabled(any && !DomainsToAccept(selected).isEmpty());
    // Undo depends on a stored change, not on the selection.
    m_undo->setEnabled(m_lastChange.has_value());
}

} // namespace qm
