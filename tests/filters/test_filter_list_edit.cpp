// The list of filters as the settings dialog changes it: every change
// reaches "filters.dat" and the order the filter engine runs them in; a
// change that cannot be written is told and undone.

#include "filters/FilterListEdit.h"

#include "FilterEditFixture.h"
#include "filters/FilterEngine.h"
#include "store/PasswordDigest.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Tests drive FilterListEdit through a fixture that stores filters, then check three effects of
// each edit: the names and enabled flags as saved() returns them, the order ApplyFilters honours,
// and the prompts logged. TwoFilters makes two filters with identical conditions that both stop
// the run, so only the first enabled one labels a message, and the label shows which one ran. The
// write-failure test turns the filters file into a folder so that saving fails. It then checks
// that the list in memory is unchanged and that one error was logged for each failed edit.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Two filters that both match every "Report" and stop the run, each
// labelling the message with its own label: the label tells which ran.
struct TwoFilters : FilterEditFixture {
    FilterListEdit list{*e};
    TwoFilters() {
        addStoredFilter(s("uid-a"), s("A"),
                        {condition(ffSubject, foContains, s("Report")), action(faLabel, s("1")),
                         action(faStop)});
        addStoredFilter(s("uid-b"), s("B"),
                        {condition(ffSubject, foContains, s("Report")), action(faLabel, s("2")),
                         action(faStop)});
    }
    // Flattens the saved list to names, with " (off)" added to disabled ones, so one comparison
    // checks both the order and the enabled state, e.g. {"A (off)", "B"}.
    QStringList savedNames() const {
        QStringList names;
        for (const TtwFilterName& h : saved().Filters) {
            names << h.Name + (h.Enabled ? s("") : s(" (off)"));
        }
        return names;
    }
    // Adds a fresh "Report" record, runs the filters on that record alone and returns the label
    // field it ends with: 1 when A ran first, 2 when B did, since each filter stops the run after
    // labelling.
    qint32 labelGiven() {
        const qsizetype at = addRecord(s("Report"));
        ApplyFilters(*e, at, FilterTexts());
        return e->mailbox.MailItems[at].F13;
    }
};

TEST(FilterListEdit, ButtonsFollowSelectionAndSize) {
    struct Case {
        int selected;
        int count;
        FilterListButtons buttons;
    };
    // Each row gives the selected index (-1 for none), the list size and the expected buttons. The
    // third and fourth flags follow whether the selection can move up (index > 0) and down (index
    // < count - 1); e.g. 0 of 3 can only go down, 2 of 3 only up, and with nothing selected every
    // flag is false.
    const Case cases[] = {
        {-1, 0, {}},
        {-1, 3, {}},
        {0, 1, {true, true, false, false}},
        {0, 3, {true, true, false, true}},
        {1, 3, {true, true, true, true}},
        {2, 3, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterListEdit::buttonsFor(c.selected, c.count), c.buttons)
            << c.selected << " of " << c.count;
    }
}

TEST(FilterListEdit, MovingTheSecondUpMakesItTheFirstEvaluated) {
    TwoFilters f;
    EXPECT_EQ(f.labelGiven(), 1);
    // A move past either end returns -1 and changes nothing. A move that succeeds returns the new
    // index of the moved filter.
    EXPECT_EQ(f.list.moveUp(0), -1);
    EXPECT_EQ(f.list.moveDown(1), -1);
    EXPECT_EQ(f.list.moveUp(1), 0);
    EXPECT_EQ(f.savedNames(), (QStringList{s("B"), s("A")}));
    EXPECT_EQ(f.labelGiven(), 2);
    // The items keep their places.
    EXPECT_EQ(f.saved().Items[0].UID, s("uid-a"));

    EXPECT_EQ(f.list.moveDown(0), 1);
    EXPECT_EQ(f.savedNames(), (QStringList{s("A"), s("B")}));
    EXPECT_EQ(f.labelGiven(), 1);
}

TEST(FilterListEdit, DisabledAndDeletedFiltersNoLongerAct) {
    TwoFilters f;
    ASSERT_TRUE(f.list.toggleEnabled(0));
    EXPECT_EQ(f.savedNames(), (QStringList{s("A (off)"), s("B")}));
    EXPECT_EQ(f.labelGiven(), 2);
    ASSERT_TRUE(f.list.setEnabled(0, true));
    EXPECT_EQ(f.labelGiven(), 1);

    ASSERT_TRUE(f.list.remove(0));
    // Once A is removed only one filter is left, so index 1 is out of range and remove returns
    // false without showing a prompt.
    EXPECT_FALSE(f.list.remove(1));
    EXPECT_EQ(f.savedNames(), QStringList{s("B")});
    for (const TtwFilterItem& i : f.saved().Items) {
        EXPECT_EQ(i.UID, s("uid-b"));
    }
    EXPECT_EQ(f.labelGiven(), 2);
    // None of the edits here failed, so nothing was shown to the user.
    EXPECT_TRUE(f.prompts.log.isEmpty());
}

TEST(FilterListEdit, ChangeThatCannotBeWrittenIsUndone) {
    TwoFilters f;
    // Putting a folder at the file's path makes every later write of the list fail.
    ASSERT_TRUE(QFile::remove(f.e->filtersPath()));
    ASSERT_TRUE(QDir().mkpath(f.e->filtersPath()));
    EXPECT_EQ(f.list.moveUp(1), -1);
    EXPECT_FALSE(f.list.remove(0));
    EXPECT_FALSE(f.list.toggleEnabled(0));
    // All three edits were rolled back: two filters, A still first and enabled, and all six items
    // (three per filter) kept.
    EXPECT_EQ(f.e->filters.Filters.size(), 2);
    EXPECT_EQ(f.e->filters.Filters[0].Name, s("A"));
    EXPECT_TRUE(f.e->filters.Filters[0].Enabled);
    EXPECT_EQ(f.e->filters.Items.size(), 6);
    // Each of the three failed edits logged exactly one error prompt.
    ASSERT_EQ(f.prompts.log.size(), 3);
    EXPECT_TRUE(f.prompts.log[0].startsWith(s("error: Cannot "))) << f.prompts.log[0].toStdString();
}

TEST(FilterListEdit, PrivateFilterAsksForThePassword) {
    struct Case {
        bool hide;
        QString password; // of the filter set
        std::optional<QString> typed;
        bool opens;
        QStringList told;
    };
    const QString digest = PasswordDigest(s("secret"));
    const QString asked = s("input: Password / Please enter your password");
    // Each row gives the hide flag, the set's password digest, the answer typed (nullopt for a
    // cancelled prompt), whether editing opens and the prompts logged. A filter that is not
    // hidden, or a set with no password, opens without asking. A wrong or cancelled answer
    // refuses, and only a wrong one adds an error.
    const Case cases[] = {
        {false, digest, std::nullopt, true, {}},
        {true, QString(), std::nullopt, true, {}},
        {true, digest, s("secret"), true, {asked}},
        {true, digest, s("guess"), false, {asked, s("error: Password is not valid.")}},
        {true, digest, std::nullopt, false, {asked}},
    };
    for (const Case& c : cases) {
        TwoFilters f;
        f.e->filters.Filters[1].Hide = c.hide;
        f.e->filters.Password = c.password;
        // Answers are queued only for rows that expect a prompt.
        if (c.told.size() > 0) {
            f.prompts.inputs = {c.typed};
        }
        EXPECT_EQ(f.list.mayEdit(1), c.opens);
        EXPECT_EQ(f.prompts.log, c.told);
    }
}

} // namespace
