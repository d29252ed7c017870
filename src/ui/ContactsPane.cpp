/*
 * Builds the contacts pane from a table that describes its six actions. Each entry gives the
 * Actions member to fill, the object name, the language key, the fallback text, an optional theme
 * icon and the pane's command. Both the constructor and applyLanguage() walk this table. The
 * tree's signals and the menu call the same commands, which read the current row from the BookTree
 * and act on the ContactBook. The book's changed signal then calls reload(), which refills the
 * tree and updates which actions are enabled. The contact editor is made once and kept, while
 * group editors and the details note are made on the stack for each use.
 */
#include "ContactsPane.h"

#include "BookTree.h"
#include "Icons.h"
#include "TfmContact.h"
#include "TfmGroups.h"
#include "TfmNote.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace qm {

namespace {

struct ActionText {
    // A pointer to a member of Actions lets one loop fill, or retext, any of the six action
    // fields.
    QAction* ContactsPane::Actions::*action;
    const char* name;
    int key; // "puN" of section "main"
    const char* fallback;
    const char* icon;
    void (ContactsPane::*command)();
};

using A = ContactsPane::Actions;
// The table's order only drives the loops; the menu is assembled by hand below. Each key N reads
// the language entry "puN", for example 25 gives "pu25".
const std::array<ActionText, 6> kActions = {{
    {&A::puSendTo, "puSendMessageTo", 12, "Send Message To...", "mail-message-new",
     &ContactsPane::sendToCurrent},
    {&A::puDetails, "puDetails", 13, "Details", nullptr, &ContactsPane::showDetails},
    {&A::puEdit, "puEditContact", 14, "Edit Contact / Group...", nullptr,
     &ContactsPane::editCurrent},
    {&A::puNewContact, "puNewContact", 15, "Add New Contact...", "contact-new",
     &ContactsPane::newContact},
    {&A::puNewGroup, "puNewGroup", 25, "Add New Group...", nullptr, &ContactsPane::newGroup},
    {&A::puDelete, "puDeleteContact", 16, "Delete Contact / Group", "edit-delete",
     &ContactsPane::deleteCurrent},
}};

} // namespace

ContactsPane::ContactsPane(ContactBook& book, QWidget* parent)
    : QWidget(parent), m_book(book), m_caption(new QLabel(QStringLiteral("Contacts"), this)),
      m_grid(new BookTree(false, this)), m_popup(new QMenu(this)) {
    setObjectName(QStringLiteral("fpContacts"));
    m_caption->setObjectName(QStringLiteral("fv2"));
    m_caption->setContentsMargins(4, 2, 4, 2);
    m_caption->setBuddy(m_grid);
    m_grid->setObjectName(QStringLiteral("gvContacts"));
    m_grid->setHeaderHidden(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_popup->setObjectName(QStringLiteral("ContactsPopup"));

    for (const ActionText& t : kActions) {
        // The fallback English text stands until applyLanguage() runs.
        auto* action = new QAction(QString::fromLatin1(t.fallback), this);
        action->setObjectName(QString::fromLatin1(t.name));
        if (t.icon) {
            action->setIcon(themeIcon(QString::fromLatin1(t.icon)));
        }
        // The command is a pointer to a member function. The bool that triggered carries is
        // dropped, since the commands take no arguments.
        connect(action, &QAction::triggered, this, t.command);
        a.*t.action = action;
    }
    a.puDelete->setShortcut(QKeySequence(Qt::Key_Delete)); // shown; the list takes the key
    a.puDelete->setShortcutContext(Qt::WidgetShortcut);
    m_popup->addActions({a.puSendTo, a.puDetails, a.puEdit});
    m_popup->addSeparator();
    m_popup->addActions({a.puNewContact, a.puNewGroup});
    m_popup->addSeparator();
    m_popup->addAction(a.puDelete);
    // The default action is Send, the same command that a double click or Enter on a row runs.
    m_popup->setDefaultAction(a.puSendTo);

    connect(m_grid, &BookTree::rowChosen, this, &ContactsPane::sendToCurrent);
    connect(m_grid, &BookTree::deletePressed, this, &ContactsPane::deleteCurrent);
    // A right click has made the row under the pointer current already;
    // the menu key works on the current row.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The actions are updated just before the menu opens, so their enabled state matches
        // whether a row is current at that moment.
        updateActions();
        m_popup->exec(m_grid->viewport()->mapToGlobal(at));
    });
    // Every change to the book comes back through this connection, whether from the editors,
    // remove() or addSender(). The commands therefore never refill the list themselves.
    connect(&m_book, &ContactBook::changed, this, &ContactsPane::reload);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_caption);
    layout->addWidget(m_grid, 1);
    // The first fill also sets the initial enabled state of the actions.
    reload();
}

ContactsPane::~ContactsPane() = default;

LanguageFile ContactsPane::language() const {
    // The language file is built again from the engine's path at each command, so the editors get
    // whatever file the engine names at that moment.
    return LanguageFile(m_book.engine().languageFilePath());
}

void ContactsPane::applyLanguage(const LanguageFile& language) {
    const QString main = QStringLiteral("main");
    // "fv2" serves both as the caption's object name and as its language key.
    m_caption->setText(language.text(main, QStringLiteral("fv2"), QStringLiteral("Contacts")));
    for (const ActionText& t : kActions) {
        (a.*t.action)
            ->setText(language.text(main, QStringLiteral("pu%1").arg(t.key),
                                    QString::fromLatin1(t.fallback)));
    }
}

void ContactsPane::reload() {
    // fill() keeps the current row when it is still present. The actions are updated afterwards
    // because the current row may have gone.
    m_grid->fill(m_book.rows());
    updateActions();
}

void ContactsPane::updateActions() {
    const bool onRow = m_grid->currentItem() != nullptr;
    // New Contact and New Group are left out of this list, so they stay enabled even without a
    // row.
    for (QAction* action : {a.puSendTo, a.puDetails, a.puEdit, a.puDelete}) {
        action->setEnabled(onRow);
    }
}

TfmContact* ContactsPane::contactEditor() {
    // The editor is created on first use and kept, so later calls reuse the same editor.
    if (!m_contactEditor) {
        m_contactEditor = std::make_unique<TfmContact>(m_book, this);
    }
    return m_contactEditor.get();
}

void ContactsPane::newContact() {
    contactEditor()->newContact(language());
}

void ContactsPane::newGroup() {
    TfmGroups editor(m_book, this);
    // Position -1 asks the group editor for a new group.
    editor.editGroup(-1, language());
}

void ContactsPane::editCurrent() {
    const std::optional<BookRow> row = m_grid->currentRow();
    if (!row) {
        return;
    }
    // Groups and contacts go to different editors, each given the row's position in the book.
    if (row->kind == EntryKind::Group) {
        TfmGroups editor(m_book, this);
        editor.editGroup(row->position, language());
    } else {
        contactEditor()->editContact(row->position, language());
    }
}

void ContactsPane::showDetails() {
    const std::optional<BookRow> row = m_grid->currentRow();
    if (!row) {
        return;
    }
    if (row->kind == EntryKind::Group) {
        editCurrent(); // a group's details are its members
        return;
    }
    TfmNote note(this);
    note.showContact(row->name, m_book.details(row->position), language());
}

void ContactsPane::deleteCurrent() {
    if (const std::optional<BookRow> row = m_grid->currentRow()) {
        // The list is not refreshed here; the book's changed signal calls reload().
        m_book.remove(row->kind, row->position);
    }
}

void ContactsPane::sendToCurrent() {
    if (const std::optional<BookRow> row = m_grid->currentRow()) {
        // The book turns the one-row list into To-field text, and the main window receives only
        // that text.
        Q_EMIT sendMessageTo(m_book.recipientText({*row}));
    }
}

void ContactsPane::addSender(const QString& from) {
    m_book.addSender(from);
}

} // namespace qm
