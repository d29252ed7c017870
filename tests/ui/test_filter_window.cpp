// The filter rule editor driven with real clicks and keys under a real
// event loop, over a real profile folder: building a rule, refusals told
// through the prompts, the keyboard, and what Save leaves in "filters.dat".

#include "filters/FilterEditFixture.h"
#include "support/ModalAnswer.h"

#include "ui/TfmFilters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qm;
using namespace qm::test;

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Picks entry `index` of a list with the arrow keys, as a user would.
void choose(QComboBox* box, int index) {
    box->setFocus();
    while (box->currentIndex() < index) {
        QTest::keyClick(box, Qt::Key_Down);
    }
    while (box->currentIndex() > index) {
        QTest::keyClick(box, Qt::Key_Up);
    }
}

QStringList rows(const QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

// Opens the editor on `uid` and runs `steps` in it once it is up; a window
// the steps left open is closed, so that a failed step cannot hold the test.
bool editIn(TfmFilters& editor, const QString& uid, std::function<void(TfmFilters&)> steps) {
    qm::test::answerNextModal<TfmFilters>([steps = std::move(steps)](TfmFilters* up) {
        up->activateWindow();
        if (!QTest::qWaitForWindowActive(up)) {
            ADD_FAILURE() << "the editor did not become active";
        }
        steps(*up);
    });
    return editor.editFilter(uid);
}

} // namespace

TEST(FilterWindow, RuleBuiltWithClicksAndKeysIsSaved) {
    FilterEditFixture f;
    TfmFilters editor(*f.e);
    const bool saved = editIn(editor, {}, [&](TfmFilters& w) {
        EXPECT_EQ(w.windowTitle(), s("Filter Rules"));
        EXPECT_EQ(w.eFilterName->text(), s("Untitled Filter"));
        EXPECT_TRUE(w.cbEnabled->isChecked());
        EXPECT_TRUE(w.rbAny->isChecked());
        EXPECT_EQ(w.btnAddCondition->text(), s("Add:"));
        EXPECT_EQ(w.cbOperation->count(), 6);
        EXPECT_FALSE(w.btnSave->isEnabled());
        ASSERT_EQ(QApplication::focusWidget(), w.eFilterName);

        pressKey(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.eFilterName, s("Reports"));
        click(w.eCriteria);
        QTest::keyClicks(w.eCriteria, s("Report"));
        pressKey(Qt::Key_Return); // adds, and neither saves nor closes
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.eCriteria->text().isEmpty());
        EXPECT_FALSE(w.btnSave->isEnabled());

        // "Move message to" offers the folders, the second one chosen.
        EXPECT_EQ(w.argumentInput->currentWidget(), w.cbFolder);
        EXPECT_EQ(w.cbFolder->currentText(), s("Inbox"));
        choose(w.cbFolder, w.cbFolder->currentIndex() + 1);
        click(w.btnAddAction);
        EXPECT_TRUE(w.btnSave->isEnabled());

        choose(w.cbAction, faMark);
        EXPECT_EQ(w.argumentInput->currentWidget(), w.noArgument);
        click(w.btnAddAction);
        EXPECT_EQ(rows(w.lvRows),
                  (QStringList{s("Subject contains Report then"),
                               s("Move message to Inbox\\Projects and"), s("Mark as read")}));

        // The Delete key on the list deletes the chosen row.
        w.lvRows->setFocus();
        pressKey(Qt::Key_End);
        EXPECT_TRUE(w.btnDelete->isEnabled());
        pressKey(Qt::Key_Delete);
        EXPECT_EQ(rows(w.lvRows).size(), 2);

        click(w.rbAll);
        click(w.btnSave);
    });
    ASSERT_TRUE(saved);
    const TtwFilter set = f.saved();
    ASSERT_EQ(set.Filters.size(), 1);
    EXPECT_EQ(set.Filters[0].Name, s("Reports"));
    EXPECT_FALSE(set.Filters[0].AndOr);
    ASSERT_EQ(set.Items.size(), 2);
    EXPECT_EQ(set.Items[0].Criteria, s("Report"));
    EXPECT_EQ(set.Items[1].Action, faMove);
    EXPECT_EQ(set.Items[1].Result, s("user1"));
    EXPECT_TRUE(f.prompts.log.isEmpty()) << f.prompts.log.join(QLatin1Char('\n')).toStdString();
}

TEST(FilterWindow, InvalidRulesAreToldAndNothingIsStored) {
    FilterEditFixture f;
    TfmFilters editor(*f.e);
    const bool saved = editIn(editor, {}, [&](TfmFilters& w) {
        choose(w.cbField, ffSize);
        EXPECT_EQ(w.criteriaInput->currentWidget(), w.eCriteria);
        EXPECT_EQ(w.cbOperation->currentText(), s("is equal to"));
        QTest::keyClicks(w.eCriteria, s("abc"));
        click(w.btnAddCondition);

        choose(w.cbField, ffRegEx);
        EXPECT_EQ(w.cbOperation->count(), 1);
        w.eCriteria->clear();
        QTest::keyClicks(w.eCriteria, s("(x"));
        click(w.btnAddCondition);

        choose(w.cbAction, faForward);
        EXPECT_EQ(w.argumentInput->currentWidget(), w.eArgument);
        QTest::keyClicks(w.eArgument, s("nobody"));
        click(w.btnAddAction);

        ASSERT_EQ(f.prompts.log.size(), 3);
        EXPECT_EQ(f.prompts.log[0], s("error: abc is not a valid size (number)."));
        EXPECT_TRUE(f.prompts.log[1].startsWith(s("error: The regular expression (x cannot be")));
        EXPECT_EQ(f.prompts.log[2], s("error: nobody is not a valid email address."));
        EXPECT_EQ(w.lvRows->count(), 0);
        EXPECT_FALSE(w.btnSave->isEnabled());

        // The date and priority fields bring their own inputs.
        choose(w.cbField, ffDate);
        EXPECT_EQ(w.criteriaInput->currentWidget(), w.deCriteria);
        EXPECT_EQ(w.deCriteria->date(), QDate::currentDate());
        choose(w.cbField, ffPriority);
        EXPECT_EQ(w.criteriaInput->currentWidget(), w.cbCriteriaPriority);
        EXPECT_EQ(w.cbCriteriaPriority->currentText(), s("normal"));

        pressKey(Qt::Key_Escape);
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(f.e->filtersPath()));
    EXPECT_TRUE(f.e->filters.Filters.isEmpty());
}

TEST(FilterWindow, ExistingFilterEditedByKeyboard) {
    FilterEditFixture f;
    f.addStoredFilter(s("u1"), s("Old"),
                      {condition(ffSubject, foContains, s("a")),
                       condition(ffFrom, foContains, s("b")), action(faFlag)},
                      false);
    TfmFilters editor(*f.e);
    const bool saved = editIn(editor, s("u1"), [&](TfmFilters& w) {
        EXPECT_EQ(w.eFilterName->text(), s("Old"));
        EXPECT_TRUE(w.rbAll->isChecked());
        EXPECT_EQ(rows(w.lvRows), (QStringList{s("Subject contains a and"),
                                               s("From contains b then"), s("Flag message")}));

        // Every control in reading order: the match pair is one stop (the
        // arrow keys switch it); the hidden inputs and the Delete button,
        // with no row chosen, are passed over.
        QStringList order;
        for (int i = 0; i < 12; ++i) {
            pressKey(Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(order, (QStringList{s("cbEnabled"), s("cbPrivate"), s("rbAny"), s("cbField"),
                                      s("cbOperation"), s("eCriteria"), s("btnAddCondition"),
                                      s("cbAction"), s("cbFolder"), s("btnAddAction"), s("lvRows"),
                                      s("btnDeleteAll")}));

        // The match words follow the switch.
        click(w.rbAny);
        EXPECT_EQ(w.lvRows->item(0)->text(), s("Subject contains a or"));

        f.prompts.confirmations = {true};
        click(w.btnDeleteAll);
        EXPECT_EQ(w.lvRows->count(), 0);
        EXPECT_FALSE(w.btnSave->isEnabled());
        click(w.btnCancel);
    });
    EXPECT_FALSE(saved);
    ASSERT_EQ(f.saved().Items.size(), 3);
    EXPECT_FALSE(f.saved().Filters[0].AndOr);
}
