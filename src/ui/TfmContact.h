#pragma once

// The contact editor: the fields of one contact on three tabs, the
// clickable captions of the custom fields, Save and Cancel. One window for
// the whole run: a new contact is written beside the rest of the program,
// an edit holds it; opening it again while it is open brings it forward.
// What the typing means is ContactEditor's.

#include "contacts/ContactEditor.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qm {

class LanguageFile;

class TfmContact : public QDialog {
    Q_OBJECT
public:
    explicit TfmContact(ContactBook& book, QWidget* parent = nullptr);

    // A new contact, not holding the rest of the program.
    void newContact(const LanguageFile& language);
    // Contact `position`, holding the program until it closes.
    void editContact(qsizetype position, const LanguageFile& language);

    // The window's parts, for the program's tests.
    QLineEdit* field(int n) const { return m_fields[static_cast<size_t>(n - 1)]; } // 1..31
    QPlainTextEdit* notes() const { return m_notes; }                               // e32
    QPushButton* captionButton(int i) const { return m_captions[static_cast<size_t>(i)]; }
    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* saveButton() const;
    QPushButton* cancelButton() const;
    const ContactEditor& editor() const { return m_editor; }

    // Cancel, Esc and closing the window ask first when there are unsaved
    // changes.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when the window was open already (it only comes forward).
    bool prepare(qsizetype position, const LanguageFile& language);
    void applyLanguage(const LanguageFile& language);
    void showFields();
    void save();

    ContactEditor m_editor;
    bool m_filling = false;
    QTabWidget* m_tabs;
    std::array<QLineEdit*, 31> m_fields{};
    QPlainTextEdit* m_notes = nullptr;
    std::array<QPushButton*, 4> m_captions{};
    QDialogButtonBox* m_buttons = nullptr;
    struct Caption {
        QWidget* widget; // a label or a group box
        QString key;
        QString fallback;
    };
    QList<Caption> m_texts; // every label, group and tab with its language key
};

} // namespace qm
