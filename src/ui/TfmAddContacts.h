#pragma once

// The address picker of the compose window: the contacts and groups, and
// buttons that append the selected ones to the To, CC or BCC field. It
// stays open for more until Close.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qm {

class BookTree;
class ContactBook;
class LanguageFile;

class TfmAddContacts : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddContacts(ContactBook& book, QWidget* parent = nullptr);

    // What receives the picked recipients ("Ann, Team"), one per button.
    using Target = std::function<void(const QString& recipients)>;
    void setTargets(Target to, Target cc, Target bcc);
    // The recipients are appended to these fields' text (see
    // AppendRecipients); a null field leaves its button disabled.
    void setTargets(QLineEdit* to, QLineEdit* cc, QLineEdit* bcc);

    // Shows the picker, holding the program until Close.
    void execute(const LanguageFile& language);

    // The window's parts, for the program's tests.
    BookTree* grid() const { return m_grid; }
    QPushButton* toButton() const { return m_buttons[0]; }
    QPushButton* ccButton() const { return m_buttons[1]; }
    QPushButton* bccButton() const { return m_buttons[2]; }
    QPushButton* closeButton() const { return m_close; }

private:
    void add(int target);

    ContactBook& m_book;
    BookTree* m_grid;
    std::array<Target, 3> m_targets;
    std::array<QPushButton*, 3> m_buttons{};
    QPushButton* m_close = nullptr;
};

} // namespace qm
