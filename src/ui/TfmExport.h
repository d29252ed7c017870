#pragma once

// The Export window: the messages of a folder (and its sub-folders) to an
// mbox file or to .eml files, the address book to a vCard or CSV file. The
// export runs on a worker; the window stays open for the next one.

#include "TransferParts.h"
#include "lang/LanguageFile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class TfmExport : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Mbox, Eml, VCard, Csv };

    TfmExport(const QString& profileFolder, const QString& mailboxName,
              const LanguageFile& language, QWidget* parent = nullptr);

    struct Controls {
        QComboBox* kind;
        QComboBox* folder;
        QCheckBox* subFolders;
        QLineEdit* target;
        QPushButton* browse;
        QLabel* result;
        QPlainTextEdit* details;
        QPushButton* exportButton;
        QPushButton* close;
    };
    const Controls& controls() const { return m_c; }

public:
    void reject() override;

private:
    Kind kind() const;
    bool isMail() const;
    QString targetPath() const;
    void kindChanged();
    void browse();
    void runExport();
    void showResult(const QString& text, const QStringList& problems, bool cancelled);
    void setBusy(bool busy);
    void updateButtons();
    QString t(const char* key) const;

    QString m_profileFolder;
    QString m_indexFile;
    QString m_mailFile;
    LanguageFile m_language;
    Controls m_c{};
    QLabel* m_folderLabel = nullptr;
    OutcomeView m_outcome;
    bool m_busy = false;
};

} // namespace qm
