// The address book's windows over a real profile folder, driven with real
// clicks and keys under a real event loop: the contact editor, the group
// editor, the address picker, completion in a recipient field and the
// contacts pane; what they leave in "contacts.dat" and the permission list.

#include "contacts/BookFixture.h"
#include "support/ModalAnswer.h"

#include "lang/LanguageFile.h"
#include "permissions/Classifier.h"
#include "permissions/KnownPeople.h"
#include "ui/AddressCompleter.h"
#include "ui/BookTree.h"
#include "ui/ContactsPane.h"
#include "ui/TfmAddContacts.h"
#include "ui/TfmContact.h"
#include "ui/TfmGroups.h"
#include "ui/TfmKnownPeople.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

using namespace qm;
using qm::test::BookFixture;
using qm::test::contact;
using qm::test::group;

namespace {

// Keys as the desktop sends them: to the window with the focus, which
// hands them to an open pop-up list first.
void typeKeys(const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(QGuiApplication::focusWindow(), c.toLatin1());
    }
}
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QGuiApplication::focusWindow(), key, modifiers);
}

void activate(QWidget* window) {
    window->activateWindow();
    // ASSERT only leaves this helper, not the test: if the window never becomes active, the
    // failure is recorded and the caller carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Runs `steps` in the modal window once it is up and has the focus.
void inModal(std::function<void(QDialog*)> steps) {
    // Each test calls this before the call that opens the modal window (editContact, editGroup,
    // execute), so the steps run while that call is still waiting. The lambda takes ownership of
    // the steps and activates the dialog before running them.
    qm::test::answerNextModal<QDialog>([steps = std::move(steps)](QDialog* dialog) {
        activate(dialog);
        steps(dialog);
    });
}

void click(QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The click lands at the centre of the widget, in the widget's own coordinates.
    QTest::mouseClick(w, Qt::LeftButton, modifiers, w->rect().center());
}

QRect rowRect(BookTree* tree, int row) {
    // visualItemRect is in viewport coordinates, so callers click on the viewport or map from it
    // first.
    return tree->visualItemRect(tree->topLevelItem(row));
}

// A double click on a row as the desktop sends it: two clicks that the
// application finds close enough in time.
void doubleClickRow(BookTree* tree, int row) {
    QWidget* window = tree->window();
    // The row centre is in viewport coordinates; mapping it to the top-level widget gives the
    // position that a window-level event needs.
    const QPoint at = tree->viewport()->mapTo(window, rowRect(tree, row).center());
    // The event goes to the QWindow rather than to the widget, so the application's own
    // double-click handling decides what it means.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

QStringList shownOffers(QAbstractItemView* list) {
    QStringList offers;
    // Reads the column 0 text of each row in the pop-up's model, in the order the user sees it.
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        offers << list->model()->index(r, 0).data().toString();
    }
    return offers;
}

// Prompts are logged as kind, colon, text; this is the question the contact editor asks before it
// drops unsaved edits.
const QString kUnsaved = QStringLiteral("confirm: Changes have not been saved. Exit anyway?");

} // namespace

TEST(ContactWindow, NewContactTypedAndSaved) {
    BookFixture f;
    TfmContact editor(*f.book);
    // newContact returns with the editor already shown, unlike editContact below, so this test
    // drives the editor directly instead of through inModal.
    editor.newContact(LanguageFile());
    activate(&editor);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Add Contacts"));
    EXPECT_EQ(editor.tabs()->currentIndex(), 0);
    // The typing below depends on this starting focus, so a wrong focus stops the test here.
    ASSERT_EQ(QApplication::focusWidget(), editor.field(cfFirstName));

    // Tab from name to name: the display name follows.
    typeKeys(QStringLiteral("Ann"));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor.field(cfLastName));
    typeKeys(QStringLiteral("Smith"));
    pressKey(Qt::Key_Tab);
    // Only the first and last names were typed, so the display name is those two joined by a
    // space.
    EXPECT_EQ(editor.field(cfDisplay)->text(), QStringLiteral("Ann Smith"));
    // The address field is reached with a click, because the Tab order past the names is not what
    // this test checks.
    click(editor.field(cfEmail));
    typeKeys(QStringLiteral("ann@example.org"));

    // The custom captions are on the third tab, reached by keyboard too.
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    // Each Ctrl+Tab moves one tab along, so two presses go from tab 0 to tab 2.
    pressKey(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(editor.tabs()->currentIndex(), 2);
    EXPECT_EQ(editor.captionButton(0)->text(), QStringLiteral("Custom 1"));
    // The caption button asks for a name through the fixture's prompts; this one queued input
    // answers that single question.
    f.prompts.inputs = {QStringLiteral("Birthday")};
    click(editor.captionButton(0));
    EXPECT_EQ(editor.captionButton(0)->text(), QStringLiteral("Birthday"));
    click(editor.field(cfCustom1));
    typeKeys(QStringLiteral("May 1"));

    click(editor.saveButton());
    EXPECT_FALSE(editor.isVisible());
    const TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Addresses.size(), 1);
    EXPECT_EQ(saved.Addresses[0].E2, QStringLiteral("Ann"));
    EXPECT_EQ(saved.Addresses[0].E3, QStringLiteral("Smith"));
    EXPECT_EQ(saved.Addresses[0].E4, QStringLiteral("Ann Smith"));
    EXPECT_EQ(saved.Addresses[0].C1, QStringLiteral("Birthday"));
    EXPECT_EQ(saved.Addresses[0].C2, QStringLiteral("Custom 2"));
    EXPECT_EQ(saved.Addresses[0].E28, QStringLiteral("May 1"));
    // Saving a contact also puts its address on the accepted list.
    EXPECT_EQ(f.acceptedAddresses(), QStringList{QStringLiteral("ann@example.org")});
    // Nothing was asked but the caption.
    EXPECT_EQ(f.prompts.log.size(), 1);
}

TEST(ContactWindow, EditAsksBeforeLosingChangesThenSaves) {
    TAddress mum = contact("Mum", "mum@x.org");
    mum.E2 = QStringLiteral("Ann");
    mum.E3 = QStringLiteral("Smith");
    // The book holds Zed at index 0 and Mum at index 1; the edits below go to index 1.
    BookFixture f({contact("Zed", "z@x.org"), mum});
    TfmContact editor(*f.book);

    // The queued answers are used in order. This single No answers the question that Esc raises.
    f.prompts.confirmations = {false};
    inModal([&](QDialog*) {
        EXPECT_EQ(editor.field(cfDisplay)->text(), QStringLiteral("Mum"));
        // Leaving the names keeps a display name of the user's own.
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(editor.field(cfDisplay)->text(), QStringLiteral("Mum"));
        click(editor.field(cfOtherEmail));
        typeKeys(QStringLiteral("ann@work.example"));
        // Esc: the question; No keeps the editor open.
        pressKey(Qt::Key_Escape);
        EXPECT_TRUE(editor.isVisible());
        // Save closes the modal window, so editContact returns and the checks below run.
        click(editor.saveButton());
    });
    editor.editContact(1, LanguageFile());
    EXPECT_EQ(f.prompts.log, QStringList{kUnsaved});
    const TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Addresses.size(), 2);
    EXPECT_EQ(saved.Addresses[1].E4, QStringLiteral("Mum"));
    EXPECT_EQ(saved.Addresses[1].E7, QStringLiteral("ann@work.example"));
    EXPECT_EQ(f.acceptedAddresses(),
              (QStringList{QStringLiteral("mum@x.org"), QStringLiteral("ann@work.example")}));

    // Cancel after a change, answered Yes: nothing is written.
    f.prompts.confirmations = {true};
    inModal([&](QDialog*) {
        // With no click, the text goes to the field that has the focus when the editor opens.
        typeKeys(QStringLiteral("Anne"));
        click(editor.cancelButton());
    });
    editor.editContact(0, LanguageFile());
    // Only one more prompt was logged: the Cancel question, answered Yes.
    EXPECT_EQ(f.prompts.log.size(), 2);
    // Zed had nothing in this slot, so an empty value shows that the typed text was never written.
    EXPECT_EQ(f.saved().Addresses[0].E2, QString());
}

TEST(ContactWindow, SaveRefusedWithoutAnAddressKeepsTheEditorOpen) {
    BookFixture f;
    TfmContact editor(*f.book);
    editor.newContact(LanguageFile());
    activate(&editor);
    typeKeys(QStringLiteral("Ann"));
    // Only a name was typed, so Save is refused with an error prompt and the window stays up.
    click(editor.saveButton());
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(f.prompts.log,
              QStringList{QStringLiteral("error: Cannot save. Email address cannot be blank.")});
    EXPECT_EQ(editor.field(cfDisplay)->text(), QStringLiteral("Ann"));
    // The refused save wrote no contacts file at all.
    EXPECT_FALSE(QFile::exists(f.e->contactsPath()));
    // A second New only brings the open editor forward, keeping its text.
    editor.newContact(LanguageFile());
    EXPECT_EQ(editor.field(cfFirstName)->text(), QStringLiteral("Ann"));
    f.prompts.confirmations = {true};
    // Closing with unsaved text asks the question again; the queued Yes lets the window close.
    editor.close();
    EXPECT_FALSE(editor.isVisible());
}

TEST(GroupWindow, RefusesSeparatorsAndBadLinesThenSaves) {
    BookFixture f({contact("Ann", "ann@x.org")});
    TfmGroups editor(*f.book);
    inModal([&](QDialog*) {
        EXPECT_EQ(QApplication::focusWidget(), editor.nameField());
        // Save stays disabled until there is a name and at least one member.
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        typeKeys(QStringLiteral("Team"));
        EXPECT_FALSE(editor.saveButton()->isEnabled()); // no member yet
        pressKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), editor.members());
        // The comma and semicolon are dropped as they are typed, leaving only the address.
        typeKeys(QStringLiteral("ann@x.org,;"));
        EXPECT_EQ(editor.members()->toPlainText(), QStringLiteral("ann@x.org"));
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        // Return starts a new line; each line becomes one member, as the saved Items show.
        pressKey(Qt::Key_Return);
        typeKeys(QStringLiteral("bob@x"));
        click(editor.saveButton());
        // The invalid line blocks the save, logs an error and leaves the editor open.
        EXPECT_TRUE(editor.isVisible());
        // Back from Save to the members, to the end of the bad line.
        pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), editor.members());
        // Ctrl+End puts the caret at the end of the last line, right after "bob@x".
        pressKey(Qt::Key_End, Qt::ControlModifier);
        typeKeys(QStringLiteral(".museum"));
        click(editor.saveButton());
    });
    // The book starts with no groups and -1 is passed, and the result is one new group named Team.
    // The call returns true after a save.
    EXPECT_TRUE(editor.editGroup(-1, LanguageFile()));
    EXPECT_EQ(f.prompts.log,
              QStringList{QStringLiteral("error: bob@x is not a valid email address.")});
    const TtwAddrList saved = f.saved();
    ASSERT_EQ(saved.Group.size(), 1);
    EXPECT_EQ(saved.Group[0].GroupName, QStringLiteral("Team"));
    EXPECT_EQ(saved.Group[0].Items,
              (QStringList{QStringLiteral("ann@x.org"), QStringLiteral("bob@x.museum")}));
}

TEST(AddressPicker, AddsTheSelectedRowsToTheFields) {
    BookFixture f({contact("Bob", "bob@x.org"), contact("Ann", "ann@x.org")},
                  {group("Team", {"t@x.org"})});
    // cc starts with text, to show that picked names are appended after it.
    QLineEdit to, cc, bcc;
    cc.setText(QStringLiteral("boss@x.org"));
    TfmAddContacts picker(*f.book);
    picker.setTargets(&to, &cc, &bcc);
    inModal([&](QDialog*) {
        BookTree* grid = picker.grid();
        // The grid lists Ann first even though Bob was added first, and the group comes after both
        // contacts.
        ASSERT_EQ(grid->topLevelItemCount(), 3);
        EXPECT_EQ(grid->topLevelItem(0)->text(0), QStringLiteral("Ann"));
        EXPECT_EQ(grid->topLevelItem(0)->text(1), QStringLiteral("ann@x.org"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowRect(grid, 2).center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowRect(grid, 0).center());
        click(picker.ccButton());
        // The names are appended with ", " in row order (Ann, then Team), not in the order of the
        // clicks.
        EXPECT_EQ(cc.text(), QStringLiteral("boss@x.org, Ann, Team"));
        // Double click: To; the picker stays open.
        doubleClickRow(grid, 1);
        EXPECT_EQ(to.text(), QStringLiteral("Bob"));
        EXPECT_TRUE(picker.isVisible());
        click(picker.closeButton());
    });
    // execute returns only after Close in the steps above; bcc was never a target of any button.
    picker.execute(LanguageFile());
    EXPECT_EQ(bcc.text(), QString());
}

struct Completion : ::testing::Test {
    // Members are set up in declaration order, so the book exists before the field and the
    // completer that use it.
    BookFixture f{{contact("Annabel Lee", "annabel@x.org"),
                   contact("anna", "anna@x.org", "anna@work.example"),
                   contact("Bob Smith", "bob@x.org")},
                  {group("Annual Team", {"a@x.org", "b@x.org"})}};
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    AddressCompleter* completer = new AddressCompleter(*f.book, field);

    void SetUp() override {
        (new QVBoxLayout(&window))->addWidget(field);
        window.show();
        activate(&window);
        // typeKeys goes to the focus window, so the field needs the focus for the keys to reach
        // it.
        field->setFocus();
    }
};

TEST_F(Completion, OffersContactsGroupsAndOtherAddressesAfterAComma) {
    typeKeys(QStringLiteral("bob@x.org, an"));
    QAbstractItemView* list = completer->popup();
    ASSERT_TRUE(list->isVisible());
    // Only the text after the last comma is matched. A contact with two addresses gives two rows,
    // and a group shows its members in parentheses; Bob Smith does not start with "an" and is left
    // out.
    EXPECT_EQ(shownOffers(list),
              (QStringList{"anna <anna@x.org>", "anna <anna@work.example>",
                           "Annabel Lee <annabel@x.org>", "Annual Team (a@x.org, b@x.org)"}));
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Down to the other address; Enter takes it.
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    // Only the matched "an" is replaced; the earlier recipient stays and the caret ends at the end
    // of the text.
    EXPECT_EQ(field->text(), QStringLiteral("bob@x.org, anna <anna@work.example>"));
    EXPECT_EQ(field->cursorPosition(), field->text().size());

    // A group, taken with Tab.
    typeKeys(QStringLiteral(",annu"));
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(shownOffers(list), QStringList{"Annual Team (a@x.org, b@x.org)"});
    pressKey(Qt::Key_Tab);
    // Tab takes the group by its name only, and the missing space after the comma is added.
    EXPECT_EQ(field->text(), QStringLiteral("bob@x.org, anna <anna@work.example>, Annual Team"));

    // Nothing matches: no list.
    typeKeys(QStringLiteral(", zz"));
    // "zz" matches nothing, so the list stays hidden.
    EXPECT_FALSE(list->isVisible());
}

TEST_F(Completion, OnlyWhileTheProfileAsksForIt) {
    // The flag is read while typing, so switching it takes effect on the next key without a new
    // completer.
    f.e->profile.CompAutoComplete = false;
    typeKeys(QStringLiteral("ann"));
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("ann"));
    f.e->profile.CompAutoComplete = true;
    typeKeys(QStringLiteral("a"));
    EXPECT_TRUE(completer->popup()->isVisible());
    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(completer->popup()->isVisible());
    // Esc closes the list and keeps the text as typed.
    EXPECT_EQ(field->text(), QStringLiteral("anna"));
}

struct Pane : ::testing::Test {
    BookFixture f{{contact("Bob", "bob@x.org"), contact("Ann", "ann@x.org")},
                  {group("Team", {"t@x.org"})}};
    ContactsPane pane{*f.book};

    void SetUp() override {
        // The size gives the grid enough room for all three rows to be clicked.
        pane.resize(240, 300);
        pane.show();
        activate(&pane);
    }
    BookTree* grid() { return pane.grid(); }
    QStringList names() {
        QStringList n;
        for (int r = 0; r < grid()->topLevelItemCount(); ++r) {
            n << grid()->topLevelItem(r)->text(0);
        }
        return n;
    }
    // A right click on row `row` as the desktop sends it, and the command
    // `action` chosen from the menu that opens.
    void menuCommand(int row, QAction* action) {
        // The timer is queued before the right click, so it fires once the menu is up and clicks
        // the wanted command. If no pop-up is active at that moment, a failure is recorded
        // instead.
        QTimer::singleShot(0, [action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu";
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        const QPoint at = grid()->viewport()->mapTo(&pane, rowRect(grid(), row).center());
        // The right click is sent to the window so it takes the same context-menu path as a click
        // from the desktop.
        QTest::mouseClick(pane.windowHandle(), Qt::RightButton, {}, at);
    }
};

TEST_F(Pane, MenuDeleteAsksThenDeletesThatRow) {
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob", "Team"}));
    // The first Delete is answered No and leaves all rows; the second, answered Yes, removes Team
    // at row 2.
    f.prompts.confirmations = {false, true};
    menuCommand(2, pane.a.puDelete);
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob", "Team"}));
    menuCommand(2, pane.a.puDelete);
    EXPECT_EQ(names(), (QStringList{"Ann", "Bob"}));
    // Deleting the group removes it from the file and keeps both contacts.
    EXPECT_TRUE(f.saved().Group.isEmpty());
    EXPECT_EQ(f.saved().Addresses.size(), 2);
    EXPECT_EQ(f.prompts.log,
              QStringList(2, QStringLiteral("confirm: Are you sure you want to delete this contact?")));
}

TEST_F(Pane, KeysAndDoubleClick) {
    QSignalSpy sendTo(&pane, &ContactsPane::sendMessageTo);
    doubleClickRow(grid(), 1);
    ASSERT_EQ(sendTo.size(), 1);
    // A double click on row 1 emits sendMessageTo with Bob's name.
    EXPECT_EQ(sendTo[0][0].toString(), QStringLiteral("Bob"));

    // The list is reached by keyboard: Down, Enter writes, Delete deletes.
    grid()->setFocus();
    // The double click left row 1 selected, so Up moves to Ann, whom Return then writes to.
    pressKey(Qt::Key_Up);
    pressKey(Qt::Key_Return);
    ASSERT_EQ(sendTo.size(), 2);
    EXPECT_EQ(sendTo[1][0].toString(), QStringLiteral("Ann"));
    f.prompts.confirmations = {true};
    // One Yes is queued, so Delete removes Ann from the list and from the file.
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(names(), (QStringList{"Bob", "Team"}));
    EXPECT_EQ(f.saved().Addresses.size(), 1);
    EXPECT_EQ(f.saved().Addresses[0].E4, QStringLiteral("Bob"));
}

// Accept People I Know, by keys alone: everyone is ticked, Space unticks
// the selected row, Enter accepts the rest.
TEST(KnownPeopleWindow, SpaceUnticksAndEnterAcceptsTheRest) {
    BookFixture f({contact(QStringLiteral("Ann A."), QStringLiteral("ann@example.org")),
                   contact(QStringLiteral("Bob B."), QStringLiteral("bob@example.org")),
                   contact(QStringLiteral("Cy C."), QStringLiteral("cy@example.org"))});
    // The contacts are loaded into the profile first, since the dialog lists from it rather than
    // from the fixture's book.
    f.e->LoadContacts();
    TfmKnownPeople dialog(*f.e);
    ASSERT_EQ(dialog.listed(), 3);
    dialog.show();
    activate(&dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.list());
    // The list has the focus on its first row, so Down selects Bob and Space clears his tick.
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Space);
    EXPECT_EQ(dialog.list()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    pressKey(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    // Only the two rows still ticked are accepted when Enter is pressed.
    EXPECT_EQ(dialog.acceptedCount(), 2);
    EXPECT_TRUE(IsAcceptedSender(*f.e, QStringLiteral("ann@example.org")));
    EXPECT_TRUE(IsAcceptedSender(*f.e, QStringLiteral("cy@example.org")));
    EXPECT_FALSE(IsAcceptedSender(*f.e, QStringLiteral("bob@example.org")));

    // Nobody left but Bob; once he is accepted too, the window says so.
    AcceptKnownPeople(*f.e, {QStringLiteral("bob@example.org")});
    TfmKnownPeople none(*f.e);
    // A person who is already accepted is not listed, so with Bob added no one is left.
    EXPECT_EQ(none.listed(), 0);
}
