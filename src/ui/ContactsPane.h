#pragma once

// The contacts pane of the main window: the address book's contacts and
// groups by name, with a pop-up menu to add, edit, show, delete and write
// to them. It opens the editors itself and refills itself after every
// change of the book; the main window hears only what it must do, through
// sendMessageTo().

#include "contacts/ContactBook.h"

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;

namespace qm {

class BookTree;
class LanguageFile;
class TfmContact;

class ContactsPane : public QWidget {
    Q_OBJECT
public:
    explicit ContactsPane(ContactBook& book, QWidget* parent = nullptr);
    ~ContactsPane() override;

    // The texts of the pane and its pop-up menu.
    void applyLanguage(const LanguageFile& language);

    // Fills the list again from the book (after a change of it, which the
    // pane follows by itself, or when the book was loaded anew).
    void reload();

    // The commands of the pop-up menu (and of the main window's menus).
    void newContact();
    void newGroup();
    void editCurrent();
    void showDetails();
    void deleteCurrent();
    void sendToCurrent();
    // Adds a message's sender ("Name <addr>") to the book.
    void addSender(const QString& from);

    // The commands, by their menu names.
    struct Actions {
        QAction *puSendTo, *puDetails, *puEdit, *puNewContact, *puNewGroup, *puDelete;
    } a{};

    // The pane's parts, for the program's tests.
    BookTree* grid() const { return m_grid; }
    QMenu* popup() const { return m_popup; }
    TfmContact* contactEditor();

Q_SIGNALS:
    // Write a new message to `recipients` (a name, a group or an address
    // for the To field).
    void sendMessageTo(const QString& recipients);

private:
    LanguageFile language() const;
    void updateActions();

    ContactBook& m_book;
    QLabel* m_caption;
    BookTree* m_grid;
    QMenu* m_popup;
    std::unique_ptr<TfmContact> m_contactEditor;
};

} // namespace qm
