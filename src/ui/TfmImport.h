#pragma once

// The Import window: mail from mbox files, Maildir folders and .eml files
// into the mailbox, contacts from vCard and CSV files into the address
// book. It shows what a source holds before anything is imported, runs the
// import on a worker and stays open for the next one; what it imported is
// told to the program when it closes.

#include "TransferParts.h"
#include "lang/LanguageFile.h"
#include "transfer/ContactImport.h"
#include "transfer/MailImport.h"
#include "transfer/ProblemTexts.h"

#include <QDialog>
#include <QTimer>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

namespace qm {

class TfmImport : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Mbox, Maildir, Eml, VCard, Csv };
    // What importedFlags() holds.
    static constexpr int kContactsImported = 1;
    static constexpr int kMailImported = 2;

    // `profileFolder` ends with "/"; `mailboxName` names its index and mail
    // file.
    TfmImport(const QString& profileFolder, const QString& mailboxName,
              const LanguageFile& language, QWidget* parent = nullptr);

    int importedFlags() const { return m_flags; }

    struct Controls {
        QComboBox* kind;
        QLineEdit* source;
        QPushButton* browse;
        QComboBox* quoting;
        QComboBox* folder;
        QLabel* summary;
        QTreeWidget* preview; // mail folders, or contacts
        QTableWidget* mapping; // CSV columns
        QLabel* result;
        QPlainTextEdit* details;
        QPushButton* import;
        QPushButton* close;
    };
    const Controls& controls() const { return m_c; }

    // The field each CSV column fills, as the table shows it.
    QList<int> csvMapping() const;

public:
    void reject() override;

private:
    Kind kind() const;
    bool isMail() const;
    QString sourcePath() const;
    MailSource mailSource() const;
    void kindChanged();
    void sourceTyped();
    void sourceDone();
    void browse();
    void guessKind();
    void refreshPreview();
    void showMailPlan(const ImportPlan& plan);
    void showContacts(const ParsedContacts& parsed);
    void showCsv(const CsvTable& table);
    void clearPreview(const QString& summary);
    void loadFolders();
    void runImport();
    void importMail();
    void importContacts();
    void showResult(const QString& text, const QStringList& problems, bool cancelled);
    void setBusy(bool busy);
    QString t(const char* key) const;
    // The words of the problems list, in the window's language.
    ProblemTexts problemTexts() const;
    // The name of the contact field a CSV column can fill, in the window's
    // language.
    QString fieldCaption(const CsvColumn& column) const;

    QString m_profileFolder;
    MailboxFiles m_files;
    LanguageFile m_language;
    Controls m_c{};
    QLabel* m_quotingLabel = nullptr;
    QLabel* m_folderLabel = nullptr;
    QStackedWidget* m_previewPages = nullptr;
    OutcomeView m_outcome;
    QTimer m_typing;
    QString m_previewed; // what the preview shows: kind, quoting and path
    std::optional<ImportPlan> m_plan; // the mail the preview shows, read to the end
    bool m_previewing = false;
    bool m_previewAgain = false;
    bool m_busy = false;
    int m_flags = 0;
};

} // namespace qm
