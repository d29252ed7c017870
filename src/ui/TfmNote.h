#pragma once

// The note dialog: the note of a message (at most 250 characters; Enter
// confirms), or, read-only, the details of a contact.

#include <QDialog>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

namespace qm {

class LanguageFile;

class TfmNote : public QDialog {
    Q_OBJECT
public:
    explicit TfmNote(QWidget* parent = nullptr);

    // Asks for the note of a message, starting from `note`; the text typed
    // (untrimmed), or nothing when cancelled.
    std::optional<QString> editNote(const QString& note, const LanguageFile& language);
    // Shows a contact's details; only Close.
    void showContact(const QString& name, const QString& details, const LanguageFile& language);

    QPlainTextEdit* editor() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_label;
    QPlainTextEdit* m_text;
    QDialogButtonBox* m_buttons;
    bool m_noteMode = true;
};

} // namespace qm
