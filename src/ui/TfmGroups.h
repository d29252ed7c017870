#pragma once

// The group editor: a group's name and its members, one e-mail address per
// line. Save is enabled once there is a name and a member; "," and ";" are
// not taken in the members, which are lines. Cancel closes without asking.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class ContactBook;
class LanguageFile;

class TfmGroups : public QDialog {
    Q_OBJECT
public:
    explicit TfmGroups(ContactBook& book, QWidget* parent = nullptr);

    // Edits group `position` (-1: a new one), holding the program until
    // the editor closes. True when the group was saved.
    bool editGroup(qsizetype position, const LanguageFile& language);

    // The window's parts, for the program's tests.
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* members() const { return m_members; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    ContactBook& m_book;
    qsizetype m_position = -1;
    QLabel* m_nameLabel;
    QLabel* m_membersLabel;
    QLineEdit* m_name;
    QPlainTextEdit* m_members;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

} // namespace qm
