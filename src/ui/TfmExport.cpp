/*
 * Builds an export dialog that writes the messages of one mailbox folder, optionally with its
 * sub-folders, to an mbox file or to a directory of .eml files, or writes the profile's address
 * book to a vCard or CSV file. The constructor loads the mailbox index once, only to list the
 * folders; each folder's combo item carries the folder's status key. browse fills the target
 * field, and updateButtons enables Export only when the dialog is idle and the inputs are
 * complete. runExport reads the choices, hands the work to runWithProgress and shows the outcome,
 * while setBusy locks the dialog and reject refuses to close it.
 */
#include "TfmExport.h"

#include "PlainText.h"

#include "TransferParts.h"
#include "TransferRun.h"

#include "mailbox/FolderPaths.h"
#include "platform/Error.h"
#include "store/AddressBook.h"
#include "store/MailFile.h"
#include "store/ObjectStream.h"
#include "transfer/ContactImport.h"
#include "transfer/MailExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace qm {

// The index and mail file paths are derived once from the profile folder and mailbox name. Later
// exports reuse these paths.
TfmExport::TfmExport(const QString& profileFolder, const QString& mailboxName,
                     const LanguageFile& language, QWidget* parent)
    : QDialog(parent), m_profileFolder(profileFolder),
      m_indexFile(IndexFilePath(profileFolder, mailboxName)),
      m_mailFile(MailFilePath(profileFolder, mailboxName)), m_language(language) {
    setObjectName(QStringLiteral("fmExport"));
    setWindowTitle(t("caption"));
    setWindowIcon(transferIcon("document-export", QStyle::SP_DialogSaveButton));

    auto* form = new QFormLayout;
    m_c.kind = new QComboBox(this);
    // Each item stores its Kind as int data, and kind() casts that data back. The item order can
    // change, but the data must stay a valid Kind.
    m_c.kind->addItem(t("mbox"), int(Kind::Mbox));
    m_c.kind->addItem(t("eml"), int(Kind::Eml));
    m_c.kind->addItem(t("vcard"), int(Kind::VCard));
    m_c.kind->addItem(t("csv"), int(Kind::Csv));
    auto* kindLabel = new QLabel(t("what"), this);
    kindLabel->setBuddy(m_c.kind);
    form->addRow(kindLabel, m_c.kind);

    m_c.folder = new QComboBox(this);
    m_c.folder->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_c.subFolders = new QCheckBox(t("subfolders"), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_c.folder, 1);
    folderRow->addWidget(m_c.subFolders);
    m_folderLabel = new QLabel(t("folder"), this);
    m_folderLabel->setBuddy(m_c.folder);
    form->addRow(m_folderLabel, folderRow);

    const PathRow target = addPathRow(this, form, t("target"), t("browse"),
                                      transferIcon("document-save-as", QStyle::SP_DialogSaveButton));
    m_c.target = target.edit;
    m_c.browse = target.browse;

    // OutcomeView creates the result label and details box. They are copied into m_c so that
    // controls() exposes them with the other widgets.
    m_outcome = OutcomeView::make(this, t("details"));
    m_c.result = m_outcome.text;
    m_c.details = m_outcome.details;

    const ActionButtons buttons =
        makeActionButtons(this, t("export"),
                          transferIcon("document-export", QStyle::SP_DialogSaveButton), t("close"));
    m_c.exportButton = buttons.action;
    m_c.close = buttons.close;

    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(m_outcome.text);
    box->addWidget(m_outcome.detailsLabel);
    box->addWidget(m_outcome.details, 1);
    box->addWidget(buttons.box);

    // The focus runs top to bottom through the form, then through details, Export and Close.
    setTabOrder(m_c.kind, m_c.folder);
    setTabOrder(m_c.folder, m_c.subFolders);
    setTabOrder(m_c.subFolders, m_c.target);
    setTabOrder(m_c.target, m_c.browse);
    setTabOrder(m_c.browse, m_c.details);
    setTabOrder(m_c.details, m_c.exportButton);
    setTabOrder(m_c.exportButton, m_c.close);

    // If loading fails, the error is shown and the dialog still opens. The folder list is then
    // built from whatever the default-constructed index yields.
    TtwMailBox index;
    try {
        stream::LoadFromFile(index, m_indexFile);
    } catch (const Error& e) {
        plainMessageBox(QMessageBox::Critical, this, windowTitle(), e.message());
    }
    for (const FolderPathEntry& entry : FolderPathList(index)) {
        // The item data is the folder's status. runExport passes it as the key that selects the
        // folder to export.
        m_c.folder->addItem(entry.path, entry.status);
    }
    // findData returns -1 when Inbox isn't listed, and std::max turns that into 0, so the first
    // folder is chosen instead.
    m_c.folder->setCurrentIndex(std::max(m_c.folder->findData(keys::Inbox), 0));

    connect(m_c.kind, &QComboBox::currentIndexChanged, this, &TfmExport::kindChanged);
    connect(m_c.target, &QLineEdit::textChanged, this, &TfmExport::updateButtons);
    connect(m_c.browse, &QPushButton::clicked, this, &TfmExport::browse);
    connect(m_c.exportButton, &QPushButton::clicked, this, &TfmExport::runExport);
    connect(buttons.box, &QDialogButtonBox::rejected, this, &TfmExport::reject);

    // This runs once so that the folder row's visibility and the Export state match the first kind
    // (Mbox) before the dialog is shown.
    kindChanged();
    // The dialog starts with an empty result text and no problem lines.
    showResult(QString(), {}, false);
    // The dialog opens at its size hint, but never smaller than 520 by 300.
    resize(sizeHint().expandedTo(QSize(520, 300)));
}

QString TfmExport::t(const char* key) const {
    return TransferTexts(m_language, kExportSection, kExportTexts)(key);
}

TfmExport::Kind TfmExport::kind() const {
    return Kind(m_c.kind->currentData().toInt());
}

bool TfmExport::isMail() const {
    return kind() == Kind::Mbox || kind() == Kind::Eml;
}

QString TfmExport::targetPath() const {
    // Trimming makes a target of only spaces count as empty, which keeps Export disabled and makes
    // runExport return early.
    return m_c.target->text().trimmed();
}

void TfmExport::reject() {
    // While an export runs, Escape, the window's close and the button box's rejected signal all
    // leave the dialog open.
    if (!m_busy) {
        QDialog::reject();
    }
}

void TfmExport::kindChanged() {
    m_folderLabel->setVisible(isMail());
    m_c.folder->setVisible(isMail());
    m_c.subFolders->setVisible(isMail());
    updateButtons();
}

void TfmExport::updateButtons() {
    // Export requires an idle dialog and a non-empty target. For Mbox and Eml it also requires at
    // least one listed folder; the contact kinds need no folder.
    m_c.exportButton->setEnabled(!m_busy && !targetPath().isEmpty() &&
                                 (!isMail() || m_c.folder->count() > 0));
}

void TfmExport::browse() {
    // The file dialog starts in the Documents location, or in the home folder when that location
    // is empty or not a directory.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    const QString current = targetPath();
    // An already typed target overrides both: its directory becomes the start folder.
    if (!current.isEmpty()) {
        folder = QFileInfo(current).absolutePath();
    }
    // The default file name is the last backslash-separated part of the folder path, so
    // "Inbox\Work" gives "Work". It is passed through safeExportName with the limit and fallback
    // shown.
    const QString folderName =
        safeExportName(m_c.folder->currentText().section(u'\\', -1), 60, QStringLiteral("mail"));
    QString chosen;
    QString suffix;
    switch (kind()) {
    case Kind::Mbox:
        suffix = QStringLiteral(".mbox");
        chosen = QFileDialog::getSaveFileName(this, t("mbox"), folder + u'/' + folderName + suffix,
                                              t("mboxfilter"));
        break;
    case Kind::Eml:
        // Eml writes one file per message, so a directory is chosen. suffix stays empty and
        // nothing is appended.
        chosen = QFileDialog::getExistingDirectory(this, t("eml"), folder);
        break;
    case Kind::VCard:
        suffix = QStringLiteral(".vcf");
        chosen = QFileDialog::getSaveFileName(this, t("vcard"),
                                              folder + QStringLiteral("/contacts") + suffix,
                                              t("vcardfilter"));
        break;
    case Kind::Csv:
        suffix = QStringLiteral(".csv");
        chosen = QFileDialog::getSaveFileName(this, t("csv"),
                                              folder + QStringLiteral("/contacts") + suffix,
                                              t("csvfilter"));
        break;
    }
    if (chosen.isEmpty()) {
        return;
    }
    // The suffix is appended only when the chosen name has none. For example, "backup" becomes
    // "backup.mbox", while "backup.txt" is kept as it is.
    if (!suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) {
        chosen += suffix;
    }
    m_c.target->setText(QDir::toNativeSeparators(chosen));
}

void TfmExport::setBusy(bool busy) {
    // Export is disabled through updateButtons, which reads m_busy, so this flag must be set
    // before that call.
    m_busy = busy;
    m_c.close->setEnabled(!busy);
    m_c.browse->setEnabled(!busy);
    m_c.kind->setEnabled(!busy);
    updateButtons();
}

void TfmExport::runExport() {
    const QString target = targetPath();
    // This guard stops a second run while one is active, and stops a run with an empty target,
    // e.g. when triggered by a signal despite the disabled button.
    if (m_busy || target.isEmpty()) {
        return;
    }
    setBusy(true);
    try {
        if (isMail()) {
            // Every input is read from the widgets here, before the work starts, so the lambda
            // below works only on the values it copies and touches no widget.
            const QString indexFile = m_indexFile;
            const QString mailFile = m_mailFile;
            const QString key = m_c.folder->currentData().toString();
            const bool sub = m_c.subFolders->isChecked();
            const bool mbox = kind() == Kind::Mbox;
            const QString unreadable = t("unreadable");
            const MailExportResult r = runWithProgress<MailExportResult>(
                this, t("exporting"), t("cancel"),
                [=](const TransferControl& control) {
                    TtwMailBox index;
                    // The work reloads the index from the file rather than reusing the one loaded
                    // in the constructor.
                    stream::LoadFromFile(index, indexFile);
                    return mbox ? ExportToMbox(index, mailFile, key, sub, target, control,
                                               unreadable)
                                : ExportToEmlFolder(index, mailFile, key, sub, target, control,
                                                    unreadable);
                });
            // The "mailresult" text takes the exported count, the target and the failed count in
            // that order. r.problems go to the details box, and a cancelled run shows the stopped
            // text instead.
            showResult(t("mailresult").arg(QString::number(r.exported), target,
                                                  QString::number(r.failed)), r.problems,
                       r.cancelled);
        } else {
            // The address book path is formed by appending kContactsFileName directly to the
            // profile folder.
            const QString bookPath = m_profileFolder + QLatin1String(kContactsFileName);
            const bool vcard = kind() == Kind::VCard;
            const qsizetype count = runWithProgress<qsizetype>(
                this, t("exporting"), t("cancel"), [=](const TransferControl&) {
                    TtwAddrList book;
                    LoadContacts(book, bookPath);
                    // The addresses are copied into a QList for the writers. The count reported
                    // afterwards is the number of contacts handed to the writer.
                    const QList<TAddress> contacts(book.Addresses.begin(), book.Addresses.end());
                    WriteExportFile(target,
                                    vcard ? WriteVCards(contacts) : WriteContactsCsv(contacts));
                    return contacts.size();
                });
            // A contact export reports no problem lines and never reaches the cancelled state.
            showResult(t("contactresult").arg(QString::number(count), target), {}, false);
        }
    } catch (const Error& e) {
        plainMessageBox(QMessageBox::Critical, this, windowTitle(),
                        t("failed") + QStringLiteral("\n\n") + e.message());
    }
    setBusy(false);
}

void TfmExport::showResult(const QString& text, const QStringList& problems, bool cancelled) {
    // When cancelled is true, only the main text is replaced by "stopped"; the problem list is
    // still shown.
    m_outcome.show(cancelled ? t("stopped") : text, problems);
}

} // namespace qm
