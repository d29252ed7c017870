// Editing one filter: what a condition or action may be, how the rows read
// and are ordered, and what Save leaves in "filters.dat" and how the filter
// engine then runs it.

#include "filters/FilterDraft.h"

#include "FilterEditFixture.h"
#include "filters/FilterEngine.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Shorthand that reads a UTF-8 literal into a QString.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Lists each row as its key, a space, and its shown text. The shown text carries the trailing
// joining word ("or", "and", "then"), which row.text does not.
QStringList shown(const FilterDraft& d) {
    QStringList lines;
    for (const FilterRow& r : d.rows()) {
        lines << r.key + QLatin1Char(' ') + r.shown;
    }
    return lines;
}

// A helper library that is not there.
class MissingLibrary : public HelperLibrary {
public:
    // Always reports no result. The save-failure test installs it to make save fail with the
    // helper library's load error.
    std::optional<QString> GetMD5(const QString&) override { return std::nullopt; }
};

// An empty error means the condition must be accepted. In that case text is the row's text, and
// stored and storedCriteria are what the draft keeps in its item. These can differ from what was
// typed: the criteria may be trimmed and the editor operation mapped, for example eoLater to
// foGreater.
struct ConditionCase {
    const char* name;
    TtwFilterField field;
    EditorOperation op;
    QString criteria;
    QString error = {}; // empty: accepted
    QString text = {};  // the row's text when accepted
    TtwFilterOperation stored = foContains;
    QString storedCriteria = {};
};

class AddCondition : public ::testing::TestWithParam<ConditionCase> {};

// A refused condition must return false, leave no row, log exactly one prompt that begins "error:
// " plus the message, and beep once. startsWith is used because some messages go on past the
// listed text, such as the compile error for a bad pattern.
TEST_P(AddCondition, AcceptsOrRefusesWithItsMessage) {
    const ConditionCase& c = GetParam();
    FilterEditFixture f;
    FilterDraft d(*f.e);
    // The draft is started before anything is added, as every test here does.
    d.startNew(s("Untitled Filter"));
    const bool added = d.addCondition(c.field, c.op, c.criteria);
    if (!c.error.isEmpty()) {
        EXPECT_FALSE(added);
        EXPECT_TRUE(d.rows().isEmpty());
        ASSERT_EQ(f.prompts.log.size(), 1);
        EXPECT_TRUE(f.prompts.log[0].startsWith(s("error: ") + c.error))
            << f.prompts.log[0].toStdString();
        EXPECT_EQ(f.prompts.beeps, 1);
        return;
    }
    ASSERT_TRUE(added) << f.prompts.log.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(d.rows().size(), 1);
    const FilterRow& row = d.rows()[0];
    EXPECT_EQ(row.text, c.text);
    EXPECT_EQ(row.item.Part, fpMatch);
    EXPECT_EQ(row.item.Field, c.field);
    EXPECT_EQ(row.item.Operation, c.stored);
    EXPECT_EQ(row.item.Criteria, c.storedCriteria);
}

// kDay is the criteria text the draft builds for 2024-03-15. It is used both as input and as the
// expected stored criteria. kDayShown is built from the same day with formatDateTime, so the
// expected row text follows whatever that format yields.
const QString kDay = FilterDraft::dateCriteria(QDate(2024, 3, 15));
const QString kDayShown = formatDateTime(s("ddddd"), toDateValue(QDate(2024, 3, 15)));

// Worked rows: "  Report " is stored and shown as "Report". Size "12k" and "-5" are refused, while
// "50" is kept as is. Priority "2" is stored as "2" but shown as "high". Date operations map
// eoLater to foGreater, eoBefore to foLess and eoEqual to foEqual. "15.3." is refused as a date.
const ConditionCase kConditions[] = {
    {"text_trimmed",
     ffSubject,
     eoContains,
     s("  Report "),
     {},
     s("Subject contains Report"),
     foContains,
     s("Report")},
    {"ends_with",
     ffToCc,
     eoEnds,
     s("@example.org"),
     {},
     s("To or Cc ends with @example.org"),
     foEnds,
     s("@example.org")},
    {"blank", ffSubject, eoContains, s(""), s("Filter criteria cannot be blank.")},
    {"only_blanks", ffBody, eoContains, s("   "), s("Filter criteria cannot be blank.")},
    {"blank_pattern", ffRegEx, eoMatches, s(""), s("Filter criteria cannot be blank.")},
    {"blank_size", ffSize, eoGreater, s(""), s("Filter criteria cannot be blank.")},
    {"size_not_number", ffSize, eoGreater, s("12k"), s("12k is not a valid size (number).")},
    {"size_negative", ffSize, eoLess, s("-5"), s("-5 is not a valid size (number).")},
    {"size", ffSize, eoGreater, s("50"), {}, s("Size is greater than 50"), foGreater, s("50")},
    {"pattern",
     ffRegEx,
     eoMatches,
     s("^ann.*@example"),
     {},
     s("Regular expression matches ^ann.*@example"),
     foMatch,
     s("^ann.*@example")},
    {"pattern_not_compiling", ffRegEx, eoMatches, s("(unclosed"),
     s("The regular expression (unclosed cannot be used: ")},
    {"date_later",
     ffDate,
     eoLater,
     kDay,
     {},
     s("Date is later than ") + kDayShown,
     foGreater,
     kDay},
    {"date_before", ffDate, eoBefore, kDay, {}, s("Date is before ") + kDayShown, foLess, kDay},
    {"date_equal", ffDate, eoEqual, kDay, {}, s("Date is equal to ") + kDayShown, foEqual, kDay},
    {"date_unreadable", ffDate, eoEqual, s("15.3."), s("15.3. is not a valid date.")},
    {"priority", ffPriority, eoEqual, s("2"), {}, s("Priority is equal to high"), foEqual, s("2")},
};

INSTANTIATE_TEST_SUITE_P(Table, AddCondition, ::testing::ValuesIn(kConditions),
                         [](const auto& row) { return std::string(row.param.name); });

struct PairCase {
    TtwFilterAction first;
    TtwFilterAction second;
    QString error; // empty: both may stand in one filter
};

class ExclusiveActions : public ::testing::TestWithParam<PairCase> {};

// Gives each action an argument the draft accepts, so the first add always succeeds and only the
// pairing is tested: the Saved folder key for move and copy, "1" for junk, and empty for the rest.
QString resultFor(TtwFilterAction a) {
    switch (a) {
    case faMove:
    case faCopy:
        return keys::Saved;
    case faJunk:
        return s("1");
    default:
        return {};
    }
}

// A refused second action must leave exactly the first row and log exactly one error. An accepted
// one must log nothing at all.
TEST_P(ExclusiveActions, SecondIsRefusedWithThePairsMessage) {
    const PairCase& c = GetParam();
    FilterEditFixture f;
    FilterDraft d(*f.e);
    d.startNew(s("x"));
    ASSERT_TRUE(d.addAction(c.first, resultFor(c.first)));
    const bool added = d.addAction(c.second, resultFor(c.second));
    if (c.error.isEmpty()) {
        EXPECT_TRUE(added);
        EXPECT_TRUE(f.prompts.log.isEmpty());
    } else {
        EXPECT_FALSE(added);
        EXPECT_EQ(f.prompts.log, QStringList{s("error: ") + c.error});
        EXPECT_EQ(d.rows().size(), 1);
    }
}

// The message names the pair in the same wording whichever action came first, as both move/junk
// rows show. Two moves are refused, while move with copy, two copies, and delete with stop are all
// allowed.
const PairCase kPairs[] = {
    {faMove, faJunk, s("Cannot move message AND set junk status at the same time.")},
    {faJunk, faMove, s("Cannot move message AND set junk status at the same time.")},
    {faMove, faPrivate, s("Cannot move message AND mark as private at the same time.")},
    {faDelete, faMove, s("Cannot move message AND delete at the same time.")},
    {faJunk, faPrivate, s("Cannot set junk status AND mark as private at the same time.")},
    {faDelete, faJunk, s("Cannot set junk status AND delete at the same time.")},
    {faPrivate, faDelete, s("Cannot mark as private AND delete at the same time.")},
    {faMove, faMove, s("A filter can hold only one \"Move message to\" action.")},
    {faMove, faCopy, {}},
    {faCopy, faCopy, {}},
    {faDelete, faStop, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, ExclusiveActions, ::testing::ValuesIn(kPairs));

// The fixture's tree resolves "user2" to the path "Inbox\Projects\Reports". "user9" is not in the
// tree, so it shows as "(deleted folder)" and is refused. Forward accepts mixed case and long
// top-level names, but refuses "bob@localhost", a trailing newline and an empty text; the empty
// case's message therefore starts with a space.
TEST(FilterDraft, ActionArgumentsAreCheckedAndShown) {
    struct Case {
        TtwFilterAction action;
        QString result;
        QString text; // empty: refused
        QString error = {};
    };
    const Case cases[] = {
        {faMove, s("user2"), s("Move message to Inbox\\Projects\\Reports")},
        {faCopy, s("user9"), {}, s("The folder of \"Copy message to (deleted folder)\" no longer")},
        {faLabel, s("2"), s("Label as work")},
        {faPriority, s("0"), s("Set priority to low")},
        {faJunk, s("0"), s("Set junk status to not junk")},
        {faForward, s("bob@example.org"), s("Forward message to bob@example.org")},
        {faForward, s("Bob.Smith@Mail.Example.INFO"),
         s("Forward message to Bob.Smith@Mail.Example.INFO")},
        {faForward, s("kurator@haus.museum"), s("Forward message to kurator@haus.museum")},
        {faForward, s("ana@fotos.photography"), s("Forward message to ana@fotos.photography")},
        {faForward, s("bob@localhost"), {}, s("bob@localhost is not a valid email address.")},
        {faForward, s("bob@example.org\n"), {}, s("bob@example.org\n is not a valid email")},
        {faForward, s(""), {}, s(" is not a valid email address.")},
        {faFlag, {}, s("Flag message")},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so the one logged prompt checked below belongs to this case
        // alone.
        FilterEditFixture f;
        FilterDraft d(*f.e);
        d.startNew(s("x"));
        const bool added = d.addAction(c.action, c.result);
        // The argument is traced so a failing case can be told apart from the others in the loop's
        // output.
        SCOPED_TRACE(c.result.toStdString());
        if (c.text.isEmpty()) {
            EXPECT_FALSE(added);
            ASSERT_EQ(f.prompts.log.size(), 1);
            EXPECT_TRUE(f.prompts.log[0].startsWith(s("error: ") + c.error))
                << f.prompts.log[0].toStdString();
        } else {
            ASSERT_TRUE(added);
            EXPECT_EQ(d.rows()[0].text, c.text);
            EXPECT_EQ(d.rows()[0].item.Result, c.result);
        }
    }
}

// Rows are sorted with conditions (A keys) before actions (B keys), whatever order they were added
// in. Conditions are joined by "or" under match-any and by "and" otherwise. The last condition
// ends with "then", actions are joined by "and", and the last row has no word.
TEST(FilterDraft, RowsAreKeyedSortedAndJoinedByTheMatchWord) {
    FilterEditFixture f;
    FilterDraft d(*f.e);
    d.startNew(s("x"));
    ASSERT_TRUE(d.addAction(faFlag, {}));
    ASSERT_TRUE(d.addCondition(ffSubject, eoContains, s("one")));
    ASSERT_TRUE(d.addAction(faMark, {}));
    ASSERT_TRUE(d.addCondition(ffFrom, eoBegins, s("two")));
    EXPECT_EQ(shown(d),
              (QStringList{s("A1 Subject contains one or"), s("A2 From begins with two then"),
                           s("B1 Flag message and"), s("B2 Mark as read")}));
    d.setMatchAny(false);
    EXPECT_EQ(shown(d)[0], s("A1 Subject contains one and"));
    // Removing A2 renumbers nothing but leaves A1 as the last condition, so its word becomes
    // "then".
    d.removeRow(1);
    EXPECT_EQ(shown(d), (QStringList{s("A1 Subject contains one then"), s("B1 Flag message and"),
                                     s("B2 Mark as read")}));

    // Past nine rows the order still is the order added.
    for (int i = 2; i <= 12; ++i) {
        // Eleven more conditions bring the count to 12. Their keys run A2 to A12 in the order
        // added, so A10 sorts after A9 and not after A1.
        ASSERT_TRUE(d.addCondition(ffBody, eoContains, QString::number(i)));
    }
    ASSERT_EQ(d.conditionCount(), 12);
    for (int i = 1; i < 12; ++i) {
        EXPECT_EQ(d.rows()[i].key, s("A") + QString::number(i + 1));
        EXPECT_EQ(d.rows()[i].item.Criteria, QString::number(i + 1));
    }
    // With 12 conditions at indices 0 to 11, index 12 is the first action, and action numbering
    // starts again at B1.
    EXPECT_EQ(d.rows()[12].key, s("B1"));
}

TEST(FilterDraft, DeleteAllAsksFirst) {
    FilterEditFixture f;
    FilterDraft d(*f.e);
    d.startNew(s("x"));
    ASSERT_TRUE(d.addAction(faFlag, {}));
    // The scripted answers are consumed in order: the first clearRows is declined and keeps the
    // row, and the second is accepted and empties the draft. Both calls log the same confirmation
    // text.
    f.prompts.confirmations = {false, true};
    EXPECT_FALSE(d.clearRows());
    EXPECT_EQ(d.rows().size(), 1);
    EXPECT_TRUE(d.clearRows());
    EXPECT_TRUE(d.rows().isEmpty());
    EXPECT_EQ(f.prompts.log,
              QStringList(2, s("confirm: Are you sure you want to delete all settings for this "
                               "filter?")));
}

TEST(FilterDraft, SavingTwiceKeepsTheUidAndOneSetOfItems) {
    FilterEditFixture f;
    f.addStoredFilter(s("other"), s("Other"),
                      {condition(ffSubject, foContains, s("a")), action(faFlag)});
    FilterDraft d(*f.e);
    d.startNew(s("Reports"));
    // Saving with no rows fails. After one condition, canSave still reports false until an action
    // is added as well.
    EXPECT_FALSE(d.save()); // nothing to save yet
    ASSERT_TRUE(d.addCondition(ffSubject, eoContains, s("Report")));
    EXPECT_FALSE(d.canSave());
    ASSERT_TRUE(d.addAction(faMove, s("user1")));
    ASSERT_TRUE(d.canSave());
    d.hide = true;
    ASSERT_TRUE(d.save());
    const QString uid = d.uid();
    // The uid is assigned by the first successful save and is 32 characters long. The second save
    // reuses it rather than making a new one.
    EXPECT_EQ(uid.size(), 32);
    ASSERT_TRUE(d.addAction(faMark, {}));
    d.setMatchAny(false);
    ASSERT_TRUE(d.save());
    EXPECT_EQ(d.uid(), uid);

    // Read back from "filters.dat" rather than from memory, so this checks what the file holds.
    const TtwFilter saved = f.saved();
    ASSERT_EQ(saved.Filters.size(), 2);
    const TtwFilterName& h = saved.Filters[1];
    EXPECT_EQ(h.Name, s("Reports"));
    EXPECT_EQ(h.UID, uid);
    EXPECT_TRUE(h.Enabled);
    EXPECT_TRUE(h.Hide);
    EXPECT_FALSE(h.AndOr);
    QList<TtwFilterItem> mine;
    for (const TtwFilterItem& i : saved.Items) {
        if (i.UID == uid) {
            mine << i;
        }
    }
    // Three items for this uid, not the two from the first save plus three from the second, so a
    // save replaces the filter's items. Together with the other filter's two, that makes five in
    // all.
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine[0].Criteria, s("Report"));
    EXPECT_EQ(mine[1].Action, faMove);
    EXPECT_EQ(mine[1].Result, s("user1"));
    EXPECT_EQ(mine[2].Action, faMark);
    EXPECT_EQ(saved.Items.size(), 5); // the other filter's two items stay
}

TEST(FilterDraft, LoadedFilterCountsItsActionsAndReadsBack) {
    FilterEditFixture f;
    f.addStoredFilter(s("u1"), s("Old"),
                      {action(faMove, keys::Saved), condition(ffDate, foLess, kDay),
                       condition(ffPriority, foEqual, s("2")), action(faLabel, s("1")),
                       action(faJunk, s("1"))},
                      false);
    FilterDraft d(*f.e);
    // Loading an unknown uid fails.
    ASSERT_FALSE(d.load(s("nobody")));
    ASSERT_TRUE(d.load(s("u1")));
    EXPECT_EQ(d.name, s("Old"));
    EXPECT_FALSE(d.matchAny());
    EXPECT_EQ(
        shown(d),
        (QStringList{s("A1 Date is before ") + kDayShown + s(" and"),
                     s("A2 Priority is equal to high then"), s("B1 Move message to Saved and"),
                     s("B2 Label as important and"), s("B3 Set junk status to junk")}));
    // The loaded move counts toward the exclusive-action rules, so delete is refused just as it
    // would be for a move added in the editor.
    EXPECT_FALSE(d.addAction(faDelete, {}));
    EXPECT_EQ(f.prompts.log.last(), s("error: Cannot move message AND delete at the same time."));
}

TEST(FilterDraft, FolderThatVanishedStopsTheSave) {
    FilterEditFixture f;
    f.addStoredFilter(s("u1"), s("Old"),
                      {condition(ffSubject, foContains, s("a")), action(faCopy, s("user9"))});
    // Raw bytes taken before the failed save, to prove the file is untouched afterwards.
    const QByteArray before = readAll(f.e->filtersPath());
    FilterDraft d(*f.e);
    ASSERT_TRUE(d.load(s("u1")));
    EXPECT_EQ(d.rows()[1].text, s("Copy message to (deleted folder)"));
    d.name = s("Renamed");
    // The copy action still names the missing "user9", so save is refused with the folder message.
    // The file and the in-memory filter keep the old name.
    EXPECT_FALSE(d.save());
    EXPECT_EQ(f.prompts.log,
              QStringList{s("error: The folder of \"Copy message to (deleted folder)\" no longer "
                            "exists. Delete this action and choose another folder.")});
    EXPECT_EQ(readAll(f.e->filtersPath()), before);
    EXPECT_EQ(f.e->filters.Filters[0].Name, s("Old"));

    d.removeRow(1);
    // With the action replaced by one whose folder exists, the same draft saves and the rename
    // reaches the file.
    ASSERT_TRUE(d.addAction(faCopy, s("user1")));
    EXPECT_TRUE(d.save());
    EXPECT_EQ(f.saved().Filters[0].Name, s("Renamed"));
}

TEST(FilterDraft, SaveFailuresLeaveTheSetAsItWas) {
    FilterEditFixture f;
    FilterDraft d(*f.e);
    d.startNew(s("x"));
    ASSERT_TRUE(d.addCondition(ffSubject, eoContains, s("a")));
    ASSERT_TRUE(d.addAction(faFlag, {}));

    // The helper library now yields no result. Save fails before anything is added to the
    // in-memory set, and no file is created.
    f.e->setHelperLibrary(std::make_unique<MissingLibrary>());
    EXPECT_FALSE(d.save());
    EXPECT_EQ(f.prompts.log.last(), s("error: Unable to Load DLL."));
    EXPECT_TRUE(f.e->filters.Filters.isEmpty());
    EXPECT_FALSE(QFile::exists(f.e->filtersPath()));

    // A file that cannot be written: the set in memory stays as the file.
    f.e->setHelperLibrary(std::make_unique<BuiltInHelperLibrary>());
    // A directory at the filters path makes writing the file fail. The set in memory must then
    // match the file again, which is empty here, and the uid stays unassigned.
    ASSERT_TRUE(QDir().mkpath(f.e->filtersPath()));
    EXPECT_FALSE(d.save());
    EXPECT_TRUE(f.prompts.log.last().startsWith(s("error: Cannot ")))
        << f.prompts.log.last().toStdString();
    EXPECT_TRUE(f.e->filters.Filters.isEmpty());
    EXPECT_TRUE(f.e->filters.Items.isEmpty());
    EXPECT_TRUE(d.uid().isEmpty());
}

// Date rules as saved, read back from the file, and run by the engine on a
// message of 2024-03-15 (any time of day).
TEST(FilterDraft, SavedDateRulesHoldInTheEngine) {
    struct Case {
        EditorOperation op;
        QDate chosen;
        bool holds;
    };
    const QDate day(2024, 3, 15);
    const Case cases[] = {
        {eoEqual, day, true},
        {eoEqual, day.addDays(1), false},
        {eoNotEqual, day, false},
        {eoNotEqual, day.addDays(-1), true},
        {eoLater, day.addDays(-1), true},
        {eoLater, day, false},
        {eoBefore, day.addDays(1), true},
        {eoBefore, day, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.op));
        SCOPED_TRACE(c.chosen.toString(Qt::ISODate).toStdString());
        FilterEditFixture f;
        FilterDraft d(*f.e);
        d.startNew(s("dates"));
        ASSERT_TRUE(d.addCondition(ffDate, c.op, FilterDraft::dateCriteria(c.chosen)));
        ASSERT_TRUE(d.addAction(faFlag, {}));
        ASSERT_TRUE(d.save());
        // Reloads the filter set from the file, so the engine runs what save wrote rather than the
        // draft's in-memory copy.
        f.e->LoadFilters();
        // 0.99 of a day past the date value puts the message late on 2024-03-15. Equality must
        // therefore ignore the time of day.
        const qsizetype at = f.addRecord(s("any"), toDateValue(day) + 0.99);
        // Empty texts are passed in, because a date condition is decided from the record alone.
        const FilterResult r = ApplyFilters(*f.e, at, FilterTexts());
        EXPECT_TRUE(r.problems.isEmpty());
        // The filter's only action is faFlag, so F5 being set shows that the date condition held.
        EXPECT_EQ(f.e->mailbox.MailItems[at].F5, c.holds);
    }
}

} // namespace
