/*
 * Builds the Import window and runs one flow through it: choose a kind, type or browse a path, see
 * a preview of what the source holds, then import. Each change of kind, quoting or path ends in
 * refreshPreview, which reads the source and fills the folder tree, the contact list or the CSV
 * mapping table. For mail, the plan it reads is kept in m_plan so the import can reuse it.
 * runImport hands off to importMail or importContacts, which run on a worker through
 * runWithProgress, report through showResult and record in m_flags what was imported. m_busy and
 * m_previewing keep a preview and an import from starting while the other runs.
 */
#include "TfmImport.h"

#include "PlainText.h"

#include "TransferParts.h"
#include "TransferRun.h"

#include "mailbox/FolderPaths.h"
#include "platform/Error.h"
#include "store/AddressBook.h"
#include "store/MailFile.h"
#include "store/ObjectStream.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {
namespace {

// Contacts the preview lists; the count tells the rest.
constexpr int kContactsShown = 50;
// How long typing may pause before the preview follows the path.
constexpr int kTypingPauseMs = 500;

} // namespace

// m_files is set from the profile folder and mailbox name before the body runs, so loadFolders and
// importMail can read the mailbox index through it.
TfmImport::TfmImport(const QString& profileFolder, const QString& mailboxName,
                     const LanguageFile& language, QWidget* parent)
    : QDialog(parent), m_profileFolder(profileFolder),
      m_files{IndexFilePath(profileFolder, mailboxName), MailFilePath(profileFolder, mailboxName)},
      m_language(language) {
    setObjectName(QStringLiteral("fmImport"));
    setWindowTitle(t("caption"));
    setWindowIcon(transferIcon("document-import", QStyle::SP_DialogOpenButton));

    auto* form = new QFormLayout;
    m_c.kind = new QComboBox(this);
    // Each item carries its Kind as data, and kind() reads that data rather than the row number,
    // which is what guessKind and browse rely on.
    m_c.kind->addItem(t("mbox"), int(Kind::Mbox));
    m_c.kind->addItem(t("maildir"), int(Kind::Maildir));
    m_c.kind->addItem(t("eml"), int(Kind::Eml));
    m_c.kind->addItem(t("vcard"), int(Kind::VCard));
    m_c.kind->addItem(t("csv"), int(Kind::Csv));
    auto* kindLabel = new QLabel(t("what"), this);
    kindLabel->setBuddy(m_c.kind);
    form->addRow(kindLabel, m_c.kind);

    const PathRow source = addPathRow(this, form, t("source"), t("browse"),
                                      transferIcon("document-open", QStyle::SP_DirOpenIcon));
    m_c.source = source.edit;
    m_c.browse = source.browse;

    m_c.quoting = new QComboBox(this);
    // The data of each item is the MboxQuoting value that mailSource passes on; the row number is
    // what goes into the preview key m_previewed.
    m_c.quoting->addItem(t("mboxrd"), int(MboxQuoting::Mboxrd));
    m_c.quoting->addItem(t("mboxo"), int(MboxQuoting::Mboxo));
    m_quotingLabel = new QLabel(t("quoting"), this);
    m_quotingLabel->setBuddy(m_c.quoting);
    form->addRow(m_quotingLabel, m_c.quoting);

    m_c.folder = new QComboBox(this);
    m_c.folder->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_folderLabel = new QLabel(t("into"), this);
    m_folderLabel->setBuddy(m_c.folder);
    form->addRow(m_folderLabel, m_c.folder);

    auto* previewLabel = new QLabel(t("preview"), this);
    m_c.summary = new QLabel(this);
    m_c.summary->setWordWrap(true);
    m_c.summary->setObjectName(QStringLiteral("summary"));
    m_previewPages = new QStackedWidget(this);
    m_c.preview = new QTreeWidget(m_previewPages);
    m_c.preview->setRootIsDecorated(true);
    m_c.preview->setUniformRowHeights(true);
    // There is one table row per CSV column of the file, holding its header, a sample value, and
    // in column 2 a combo box that csvMapping reads back.
    m_c.mapping = new QTableWidget(0, 3, m_previewPages);
    m_c.mapping->setHorizontalHeaderLabels({t("column"), t("sample"), t("field")});
    m_c.mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_c.mapping->horizontalHeader()->setStretchLastSection(true);
    m_c.mapping->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_c.mapping->verticalHeader()->hide();
    m_c.mapping->setSelectionMode(QAbstractItemView::NoSelection);
    m_c.mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree is the first page and the mapping table the second; clearPreview always returns to
    // the tree, and only showCsv turns to the table.
    m_previewPages->addWidget(m_c.preview);
    m_previewPages->addWidget(m_c.mapping);
    previewLabel->setBuddy(m_previewPages);

    m_outcome = OutcomeView::make(this, t("details"));
    m_c.result = m_outcome.text;
    m_c.details = m_outcome.details;
    // Caps the problems list at about six lines of text so the preview keeps most of the room.
    m_c.details->setMaximumHeight(fontMetrics().lineSpacing() * 6);

    const ActionButtons buttons =
        makeActionButtons(this, t("import"),
                          transferIcon("document-import", QStyle::SP_DialogApplyButton), t("close"));
    m_c.import = buttons.action;
    m_c.close = buttons.close;

    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(previewLabel);
    box->addWidget(m_c.summary);
    box->addWidget(m_previewPages, 1);
    box->addWidget(m_outcome.text);
    box->addWidget(m_outcome.detailsLabel);
    box->addWidget(m_outcome.details);
    box->addWidget(buttons.box);

    setTabOrder(m_c.kind, m_c.source);
    setTabOrder(m_c.source, m_c.browse);
    setTabOrder(m_c.browse, m_c.quoting);
    setTabOrder(m_c.quoting, m_c.folder);
    setTabOrder(m_c.folder, m_c.preview);
    setTabOrder(m_c.preview, m_c.mapping);
    setTabOrder(m_c.mapping, m_c.details);
    setTabOrder(m_c.details, m_c.import);
    setTabOrder(m_c.import, m_c.close);

    // Each edit restarts this single-shot timer, so sourceDone runs once typing has paused for
    // kTypingPauseMs rather than after every keystroke; editingFinished runs it at once on Enter
    // or on leaving the field.
    m_typing.setSingleShot(true);
    m_typing.setInterval(kTypingPauseMs);
    connect(&m_typing, &QTimer::timeout, this, &TfmImport::sourceDone);
    connect(m_c.kind, &QComboBox::currentIndexChanged, this, &TfmImport::kindChanged);
    connect(m_c.quoting, &QComboBox::currentIndexChanged, this, &TfmImport::refreshPreview);
    connect(m_c.source, &QLineEdit::textEdited, this, &TfmImport::sourceTyped);
    connect(m_c.source, &QLineEdit::editingFinished, this, &TfmImport::sourceDone);
    // Import is enabled as soon as the path is not blank, even before a preview; refreshPreview
    // and setBusy apply the same rule.
    connect(m_c.source, &QLineEdit::textChanged, this,
            [this] { m_c.import->setEnabled(!m_busy && !sourcePath().isEmpty()); });
    connect(m_c.browse, &QPushButton::clicked, this, &TfmImport::browse);
    connect(m_c.import, &QPushButton::clicked, this, &TfmImport::runImport);
    connect(buttons.box, &QDialogButtonBox::rejected, this, &TfmImport::reject);

    // loadFolders fills the destination list; kindChanged then sets which rows show and runs the
    // first preview, which with an empty path only shows the nosource text.
    loadFolders();
    kindChanged();
    showResult(QString(), {}, false);
    // The window is at least 560 by 520 pixels, and larger if the layout asks for more.
    resize(sizeHint().expandedTo(QSize(560, 520)));
}

// Looks the key up in the import section of the window's language through TransferTexts and
// kImportTexts.
QString TfmImport::t(const char* key) const {
    return TransferTexts(m_language, kImportSection, kImportTexts)(key);
}

ProblemTexts TfmImport::problemTexts() const {
    // Looked up here, once: the import reads them on a worker.
    QHash<QString, QString> texts;
    // Every key listed here is copied into a hash that the returned function captures by value, so
    // no reference to this window or m_language goes to the worker; a key not in this list falls
    // back to englishProblemText.
    for (const char* key : {"problemat", "emptymessage", "notamessage", "moreproblems", "cardat",
                            "rowat", "noend", "endsearly", "noname"}) {
        texts.insert(QLatin1String(key), t(key));
    }
    return [texts](const char* key) {
        return texts.value(QLatin1String(key), englishProblemText(key));
    };
}

TfmImport::Kind TfmImport::kind() const {
    return Kind(m_c.kind->currentData().toInt());
}

bool TfmImport::isMail() const {
    const Kind k = kind();
    return k == Kind::Mbox || k == Kind::Maildir || k == Kind::Eml;
}

QString TfmImport::sourcePath() const {
    return m_c.source->text().trimmed();
}

MailSource TfmImport::mailSource() const {
    MailSource source;
    // Only Maildir and Eml are mapped by name and every other kind becomes Mbox; refreshPreview
    // and importMail call this only when isMail() holds.
    source.kind = kind() == Kind::Maildir ? MailSourceKind::Maildir
                  : kind() == Kind::Eml   ? MailSourceKind::Eml
                                          : MailSourceKind::Mbox;
    source.path = sourcePath();
    source.quoting = MboxQuoting(m_c.quoting->currentData().toInt());
    return source;
}

void TfmImport::reject() {
    // The work under way finishes (or is cancelled) before the window goes.
    if (!m_busy) {
        QDialog::reject();
    }
}

void TfmImport::kindChanged() {
    const bool mail = isMail();
    // Quoting matters only to mbox files and the destination folder only to mail, since contacts
    // always go to the address book file.
    m_quotingLabel->setVisible(kind() == Kind::Mbox);
    m_c.quoting->setVisible(kind() == Kind::Mbox);
    m_folderLabel->setVisible(mail);
    m_c.folder->setVisible(mail);
    refreshPreview();
}

void TfmImport::sourceTyped() {
    // Only restarts the pause timer; nothing is read yet.
    m_typing.start();
}

void TfmImport::sourceDone() {
    // Stops a pending timer, so the same path is not previewed again when the pause runs out.
    m_typing.stop();
    guessKind();
    refreshPreview();
}

// A path that exists tells what it is; the choice made follows it, so that
// the preview reads it the right way.
void TfmImport::guessKind() {
    const QString path = sourcePath();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return;
    }
    // A file suffix of vcf, vcard or csv decides on its own, in any letter case; anything else,
    // including any folder, is left to guessSourceKind, with Mbox as the starting value.
    Kind guessed = Kind::Mbox;
    const QString suffix = info.suffix().toLower();
    if (info.isFile() && (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))) {
        guessed = Kind::VCard;
    } else if (info.isFile() && suffix == QLatin1String("csv")) {
        guessed = Kind::Csv;
    } else {
        switch (guessSourceKind(path)) {
        case MailSourceKind::Mbox: guessed = Kind::Mbox; break;
        case MailSourceKind::Maildir: guessed = Kind::Maildir; break;
        case MailSourceKind::Eml: guessed = Kind::Eml; break;
        }
    }
    // All five kinds are in the combo box, so findData finds the row, and changing the row fires
    // kindChanged.
    const int index = m_c.kind->findData(int(guessed));
    if (index != m_c.kind->currentIndex()) {
        m_c.kind->setCurrentIndex(index); // refreshes the preview
    }
}

void TfmImport::browse() {
    const QString current = sourcePath();
    // With an empty field the file dialog starts in the home folder; otherwise it starts at the
    // typed path.
    const QString start = current.isEmpty() ? QDir::homePath() : current;
    QString chosen;
    switch (kind()) {
    case Kind::Maildir:
        // Maildir is a folder, so only here a directory is chosen; every other kind opens a single
        // file with its own filter text.
        chosen = QFileDialog::getExistingDirectory(this, t("maildir"), start);
        break;
    case Kind::Mbox:
        chosen = QFileDialog::getOpenFileName(this, t("mbox"), start, t("mboxfilter"));
        break;
    case Kind::Eml:
        chosen = QFileDialog::getOpenFileName(this, t("eml"), start, t("emlfilter"));
        break;
    case Kind::VCard:
        chosen = QFileDialog::getOpenFileName(this, t("vcard"), start, t("vcardfilter"));
        break;
    case Kind::Csv:
        chosen = QFileDialog::getOpenFileName(this, t("csv"), start, t("csvfilter"));
        break;
    }
    if (!chosen.isEmpty()) {
        // setText does not fire textEdited, so sourceDone is called directly and the chosen path
        // is previewed at once, without waiting on the timer.
        m_c.source->setText(QDir::toNativeSeparators(chosen));
        sourceDone();
    }
}

void TfmImport::loadFolders() {
    // The destination chosen before the reload is remembered by its key, so it stays selected when
    // the list is rebuilt after an import.
    const QString chosen = m_c.folder->currentData().toString();
    TtwMailBox index;
    // If the index cannot be read, the error is shown and the list is built from a
    // default-constructed TtwMailBox instead.
    try {
        stream::LoadFromFile(index, m_files.index);
    } catch (const Error& e) {
        plainMessageBox(QMessageBox::Critical, this, windowTitle(), e.message());
    }
    m_c.folder->clear();
    for (const FolderPathEntry& entry : FolderPathList(index)) {
        m_c.folder->addItem(entry.path, entry.status);
    }
    // With nothing chosen yet the mailbox's own key is wanted; if that key is not in the list
    // either, findData gives -1 and max picks the first row.
    const int at = m_c.folder->findData(chosen.isEmpty() ? keys::Mailbox : chosen);
    m_c.folder->setCurrentIndex(std::max(at, 0));
}

void TfmImport::clearPreview(const QString& summary) {
    // Drops the kept mail plan; refreshPreview stores a new one only after showMailPlan, which
    // calls this first, has run.
    m_plan.reset();
    m_c.summary->setText(summary);
    m_c.preview->clear();
    m_c.preview->setHeaderHidden(true);
    m_c.mapping->setRowCount(0);
    m_previewPages->setCurrentWidget(m_c.preview);
    m_previewPages->setFocusProxy(m_c.preview);
}

void TfmImport::refreshPreview() {
    // A call that comes while a preview is being read starts no second read; it sets
    // m_previewAgain, and the running loop reads once more with the controls as they are by then.
    if (m_previewing) {
        m_previewAgain = true;
        return;
    }
    m_previewing = true;
    // Import stays disabled while the source is read, and runImport also returns early while
    // m_previewing is set.
    m_c.import->setEnabled(false);
    do {
        m_previewAgain = false;
        const QString path = sourcePath();
        const Kind k = kind();
        m_previewed = QStringLiteral("%1|%2|%3").arg(int(k)).arg(m_c.quoting->currentIndex()).arg(path);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            clearPreview(t("nosource"));
            // continue jumps to the loop condition, so the loop ends here unless another change
            // has arrived.
            continue;
        }
        try {
            if (isMail()) {
                const MailSource source = mailSource();
                // A large mbox takes seconds to read: progress and Cancel.
                ImportPlan plan = runWithProgress<ImportPlan>(
                    this, t("reading"), t("cancel"), [source](const TransferControl& control) {
                        return PlanMailImport(source, control);
                    });
                // A cancelled read keeps no plan, so importMail reads the source again.
                if (plan.cancelled) {
                    clearPreview(t("notread"));
                } else {
                    showMailPlan(plan);
                    m_plan = std::move(plan);
                }
            } else if (k == Kind::VCard) {
                // Contact files are read without a Cancel button. The vCard reader gets the
                // problem texts here, while a CSV table is only turned into contacts at import
                // time, with the mapping.
                showContacts(runBlocking(
                    [path, texts = problemTexts()] { return ReadVCardFile(path, texts); }));
            } else {
                showCsv(runBlocking([path] { return ReadCsvFile(path); }));
            }
        } catch (const Error& e) {
            // A read error leaves no plan and shows the error message after the unreadable text.
            clearPreview(t("unreadable") + QLatin1Char(' ') + e.message());
        }
    } while (m_previewAgain);
    m_previewing = false;
    m_c.import->setEnabled(!m_busy && !sourcePath().isEmpty());
}

void TfmImport::showMailPlan(const ImportPlan& plan) {
    // The summary gets the total message count and the number of folders.
    clearPreview(t("mailplan").arg(plan.totalMessages).arg(plan.folders.size()));
    m_c.preview->setHeaderHidden(false);
    m_c.preview->setColumnCount(2);
    m_c.preview->setHeaderLabels({t("folder"), t("messages")});
    m_c.preview->setRootIsDecorated(true); // the folder tree
    // Items are found by folder path, so a folder hangs under the item stored under its path minus
    // the last name: {"Work", "Old"} goes under {"Work"}. A parent must come earlier in
    // plan.folders, otherwise value gives nullptr and the folder is listed at the top level. The
    // empty path is the source itself, named by SourceTopName.
    QHash<QStringList, QTreeWidgetItem*> items;
    const QString top = SourceTopName(plan.source);
    for (const SourceFolder& folder : plan.folders) {
        QTreeWidgetItem* parent = folder.path.isEmpty()
                                      ? nullptr
                                      : items.value(folder.path.mid(0, folder.path.size() - 1));
        const QStringList row{folder.path.isEmpty() ? top : folder.path.last(),
                              QString::number(folder.messages)};
        auto* item = parent ? new QTreeWidgetItem(parent, row)
                            : new QTreeWidgetItem(m_c.preview, row);
        item->setIcon(0, transferIcon("folder", QStyle::SP_DirIcon));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items.insert(folder.path, item);
    }
    m_c.preview->expandAll();
    m_c.preview->resizeColumnToContents(0);
}

void TfmImport::showContacts(const ParsedContacts& parsed) {
    // The summary counts every contact read, while the list shows only the first kContactsShown.
    clearPreview(t("contactplan").arg(parsed.contacts.size()));
    m_c.preview->setHeaderHidden(false);
    m_c.preview->setColumnCount(2);
    m_c.preview->setHeaderLabels({t("name"), t("address")});
    m_c.preview->setRootIsDecorated(false); // a plain list
    for (const TAddress& a : parsed.contacts.mid(0, kContactsShown)) {
        new QTreeWidgetItem(m_c.preview, {ContactDisplayName(a), a.E6});
    }
    m_c.preview->resizeColumnToContents(0);
}

void TfmImport::showCsv(const CsvTable& table) {
    clearPreview(t("csvplan").arg(table.rows.size()));
    // clearPreview turned to the tree page, so CSV switches to the mapping table and moves the
    // focus proxy with it, so the buddy label reaches the table.
    m_previewPages->setCurrentWidget(m_c.mapping);
    m_previewPages->setFocusProxy(m_c.mapping);
    const QList<int> guessed = GuessCsvMapping(table.header);
    const QList<CsvColumn> fields = CsvExportColumns();
    m_c.mapping->setRowCount(int(table.header.size()));
    for (int column = 0; column < table.header.size(); ++column) {
        QString sample;
        // The sample is the first non-blank value of this column in any row, with its whitespace
        // simplified. Rows too short for the column are passed over, and a column blank in every
        // row shows an empty sample.
        for (const QStringList& row : table.rows) {
            if (column < row.size() && !row[column].trimmed().isEmpty()) {
                sample = row[column].simplified();
                break;
            }
        }
        m_c.mapping->setItem(column, 0, new QTableWidgetItem(table.header[column]));
        m_c.mapping->setItem(column, 1, new QTableWidgetItem(sample));
        auto* field = new QComboBox(m_c.mapping);
        // As wide as the column allows; the list shows the long names whole.
        field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        field->setMinimumContentsLength(12);
        // Data 0 means the column fills no field, the same value csvMapping gives for a row
        // without a combo box.
        field->addItem(t("nofield"), 0);
        for (const CsvColumn& c : fields) {
            field->addItem(fieldCaption(c), c.field);
        }
        // Columns beyond the guessed list get 0. A guessed field number that no listed column
        // carries is added as its own item, shown as the number, so the guess stays selected.
        const int wanted = column < guessed.size() ? guessed[column] : 0;
        int at = field->findData(wanted);
        if (at < 0) {
            field->addItem(QString::number(wanted), wanted);
            at = field->count() - 1;
        }
        field->setCurrentIndex(at);
        m_c.mapping->setCellWidget(column, 2, field);
    }
    m_c.mapping->resizeColumnsToContents();
}

QString TfmImport::fieldCaption(const CsvColumn& column) const {
    // Custom caption fields count from 1 above kCsvCustomCaption, so kCsvCustomCaption itself
    // gives "caption1" and the next one "caption2". Lower fields use "field" plus their number, so
    // field 3 gives "field3".
    const QByteArray key = column.field >= kCsvCustomCaption
                               ? "caption" + QByteArray::number(column.field - kCsvCustomCaption + 1)
                               : "field" + QByteArray::number(column.field);
    const QString text = t(key.constData());
    // An empty translation falls back to the column's own name.
    return text.isEmpty() ? column.name : text;
}

QList<int> TfmImport::csvMapping() const {
    QList<int> mapping;
    for (int row = 0; row < m_c.mapping->rowCount(); ++row) {
        // There is one entry per table row, that is per CSV column, in file order.
        const auto* field = qobject_cast<QComboBox*>(m_c.mapping->cellWidget(row, 2));
        mapping << (field ? field->currentData().toInt() : 0);
    }
    return mapping;
}

void TfmImport::setBusy(bool busy) {
    m_busy = busy;
    m_c.import->setEnabled(!busy && !sourcePath().isEmpty());
    // Close is disabled alongside reject's m_busy check, so the window stays until the work
    // returns.
    m_c.close->setEnabled(!busy);
    m_c.browse->setEnabled(!busy);
    m_c.kind->setEnabled(!busy);
    m_c.source->setEnabled(!busy);
}

void TfmImport::runImport() {
    // Returns at once while a preview is reading, during an import, or when there is no path.
    if (m_busy || m_previewing || sourcePath().isEmpty()) {
        return;
    }
    // A path typed but not yet previewed is read the way it looks.
    if (m_previewed != QStringLiteral("%1|%2|%3")
                           .arg(int(kind()))
                           .arg(m_c.quoting->currentIndex())
                           .arg(sourcePath())) {
        // sourceDone may change the kind through guessKind and previews again, so the plan and
        // mapping used below belong to the current path.
        sourceDone();
    }
    // The catch handles any Error first, so setBusy(false) below runs whether the import finishes,
    // is cancelled or throws one.
    setBusy(true);
    try {
        if (isMail()) {
            importMail();
        } else {
            importContacts();
        }
    } catch (const Error& e) {
        plainMessageBox(QMessageBox::Critical, this, windowTitle(),
                        t("failed") + QStringLiteral("\n\n") + e.message());
    }
    setBusy(false);
    // A mail import can add folders, so the destination list is rebuilt, keeping the one that was
    // chosen.
    if (isMail()) {
        loadFolders();
    }
}

void TfmImport::importMail() {
    const MailSource source = mailSource();
    MailImportOptions options;
    options.texts = problemTexts();
    // The chosen folder's key is where imported folders are placed; with none, the mailbox key is
    // used.
    options.parentKey = m_c.folder->currentData().toString();
    if (options.parentKey.isEmpty()) {
        options.parentKey = keys::Mailbox;
    }
    // These copies are for the worker lambda, which captures them by value instead of reading this
    // window.
    const MailboxFiles files = m_files;
    // The preview has read the source already, unless it was stopped.
    std::optional<ImportPlan> shown = m_plan;
    // The kept plan is used only if it was read with the same kind, path and quoting; otherwise
    // the worker plans again, with Cancel available.
    if (shown && (shown->source.kind != source.kind || shown->source.path != source.path ||
                  shown->source.quoting != source.quoting)) {
        shown.reset();
    }
    // The import saves what it did even when it fails part-way, so the
    // program reads the mailbox again whatever happens.
    m_flags |= kMailImported;
    const MailImportResult r = runWithProgress<MailImportResult>(
        this, t("importing"), t("cancel"),
        [source, options, files, shown](const TransferControl& control) {
            const ImportPlan plan = shown ? *shown : PlanMailImport(source, control);
            MailImportResult out;
            if (plan.cancelled) {
                out.cancelled = true;
                return out;
            }
            // The index is read from disk on the worker after planning, and its id lookup is
            // rebuilt before ImportMail uses it.
            TtwMailBox index;
            stream::LoadFromFile(index, files.index);
            index.rebuildIdLookup();
            return ImportMail(index, files, plan, options, control);
        });
    // Deleted and skipped messages are reported as one number.
    showResult(t("mailresult").arg(r.imported).arg(r.duplicates).arg(r.deleted + r.skipped),
               r.problems, r.cancelled);
}

void TfmImport::importContacts() {
    // Gathers what the worker produces, so it can be shown once runWithProgress returns.
    struct Outcome {
        ContactImportResult added;
        qint64 skipped = 0;
        QStringList problems;
    };
    const QString path = sourcePath();
    const bool vcard = kind() == Kind::VCard;
    const QList<int> mapping = csvMapping();
    // profileFolder ends with a separator, so the contacts file name is simply appended.
    const QString bookPath = m_profileFolder + QLatin1String(kContactsFileName);
    const Outcome out = runWithProgress<Outcome>(
        this, t("importing"), t("cancel"),
        [path, vcard, mapping, bookPath, texts = problemTexts()](const TransferControl& control) {
            // The file is read again on the worker rather than taken from the preview; CSV rows
            // become contacts through the mapping the table shows now.
            const ParsedContacts parsed = vcard
                                              ? ReadVCardFile(path, texts)
                                              : ContactsFromCsv(ReadCsvFile(path), mapping, texts);
            TtwAddrList book;
            LoadContacts(book, bookPath);
            Outcome o;
            o.added = AddContacts(book, parsed.contacts, control);
            o.skipped = parsed.skipped;
            o.problems = parsed.problems;
            // The address book is written only when at least one contact was added, and m_flags
            // reports contacts only in that case.
            if (o.added.added > 0) {
                SaveContacts(book, bookPath);
            }
            return o;
        });
    if (out.added.added > 0) {
        m_flags |= kContactsImported;
    }
    showResult(
        t("contactresult").arg(out.added.added).arg(out.added.duplicates).arg(out.skipped),
        out.problems, out.added.cancelled);
}

void TfmImport::showResult(const QString& text, const QStringList& problems, bool cancelled) {
    // A cancelled run gets the stopped text after its counts, and the problems list is passed on
    // unchanged.
    m_outcome.show(cancelled ? text + QLatin1Char(' ') + t("stopped") : text, problems);
}

} // namespace qm
