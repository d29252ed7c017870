// The filter engine on a freshly stored message: every field and
// comparison, ANY and ALL, every action, and the rules that cannot run or
// run away, which are skipped and told without stopping the others.

#include "filters/FilterEngine.h"

#include "mailkit/MailMessage.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// Keeps only the texts set on panel 0, so tests can compare the status messages with the problems
// the run returns.
class StatusView : public NullMailView {
public:
    QStringList texts;
    void setStatusText(int panel, const QString& text) override {
        if (panel == 0) {
            texts << text;
        }
    }
};

struct Condition {
    TtwFilterField field;
    TtwFilterOperation op;
    QString criteria;
};

struct Action {
    TtwFilterAction action;
    // Defaults to empty for actions that take no argument, such as faFlag or faMark.
    QString result = {};
};

// Parsed once per fixture. To and Cc each name two recipients, one Cc with a quoted display name,
// and the body has two lines. Condition rows on Cc and the body depend on how these are split and
// unquoted.
const QByteArray kSource = "From: Ann Smith <ann@example.org>\r\n"
                           "To: bob@example.org, carol@example.org\r\n"
                           "Cc: \"Dan Jones\" <dan@example.org>, eve@example.org\r\n"
                           "Subject: Quarterly Report ready\r\n"
                           "\r\n"
                           "Hello team\r\n"
                           "See attached\r\n";

// An engine over a temporary folder, with one user folder "user1" and one Inbox record at position
// 0. The record's values mirror kSource and are used by the condition rows. uid counts the filters
// added.
struct Fixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    StatusView view;
    std::unique_ptr<Engine> e;
    MailMessage message = MailMessage::fromSource(kSource);
    int uid = 0;

    Fixture() {
        Folders f;
        // Program and data folders share the temporary path with a trailing slash, and the profile
        // is given relative to it.
        f.program = f.data = dir.path() + QLatin1Char('/');
        f.profile = QStringLiteral("profile/default/");
        e = std::make_unique<Engine>(f, prompts);
        // Attached so that problems shown on the status line reach StatusView.
        e->attachView(&view);
        TMailTreeItem user;
        user.Level = 1;
        user.Text = QStringLiteral("Projects");
        user.Status = QStringLiteral("user1");
        e->mailbox.TreeItems.append(user);

        TMailMessageItem r;
        r.F0 = keys::Inbox;
        r.F2 = QStringLiteral("<id1@example.org>");
        // 2 is the value the priority conditions compare against: "2" holds for equal and "1" does
        // not.
        r.F3 = 2;
        r.F6 = QStringLiteral("Work");
        r.F7 = QStringLiteral("Ann Smith <ann@example.org>");
        r.F8 = QStringLiteral("bob@example.org, carol@example.org");
        r.F9 = QStringLiteral("Quarterly Report ready");
        r.F10 = 2500; // 2 KB in the Size column
        // A date value of day 45000 plus a fraction. The date rows show that conditions compare
        // the whole day 45000.
        r.F11 = 45000.75;
        r.F12 = 45001.25;
        r.F13 = 1;
        r.F15 = 1234;
        r.F16 = true;
        e->mailbox.addMessage(r);
    }

    // Appends a header and then its conditions and actions, all under the same UID. Filters run in
    // the order they are added.
    void addFilter(bool any, const QList<Condition>& conditions, const QList<Action>& actions,
                   bool enabled = true) {
        TtwFilterName h;
        // The pre-increment makes the first filter "rule 1" with UID "uid1", which the problem
        // checks search for.
        h.Name = QStringLiteral("rule %1").arg(++uid);
        h.UID = QStringLiteral("uid%1").arg(uid);
        h.Enabled = enabled;
        h.AndOr = any;
        e->filters.Filters.append(h);
        for (const Condition& c : conditions) {
            TtwFilterItem i;
            i.UID = h.UID;
            i.Part = fpMatch;
            i.Field = c.field;
            i.Operation = c.op;
            i.Criteria = c.criteria;
            e->filters.Items.append(i);
        }
        for (const Action& a : actions) {
            TtwFilterItem i;
            i.UID = h.UID;
            i.Part = fpPerform;
            i.Action = a.action;
            i.Result = a.result;
            e->filters.Items.append(i);
        }
    }
    // Runs every filter on record 0, with the parsed message supplying the header and body texts.
    FilterResult run() { return ApplyFilters(*e, 0, message); }
    TMailMessageItem& rec(qsizetype i = 0) { return e->mailbox.MailItems[i]; }
};

// Subject "Quarterly Report ready" contains "Report" but not "Invoice", so these two are a
// condition that holds and one that fails.
const Condition kHolds{ffSubject, foContains, QStringLiteral("Report")};
const Condition kFails{ffSubject, foContains, QStringLiteral("Invoice")};

struct ConditionRow {
    const char* name;
    Condition condition;
    bool holds;
};

class ConditionTable : public ::testing::TestWithParam<ConditionRow> {};

// One ANY filter with a flag action: the record ends up flagged exactly when the row's condition
// holds, and no problem is reported.
TEST_P(ConditionTable, FilterActsExactlyWhenTheConditionHolds) {
    const ConditionRow& row = GetParam();
    Fixture fx;
    fx.addFilter(true, {row.condition}, {{faFlag}});
    const FilterResult result = fx.run();
    EXPECT_EQ(fx.rec().F5, row.holds);
    EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(QLatin1Char('\n')).toStdString();
}

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Worked rows on "Quarterly Report ready": contains is case-sensitive, and an empty criteria is
// never found, so not-contains on it always holds. Greater and less compare character codes, so
// "a" is above "Q" and less holds. Match ignores case. Size compares whole KB as numbers: 2500
// bytes counts as 2, which is below 10 even though the text "2" sorts above "10".
const ConditionRow kConditionRows[] = {
    {"subject_contains", {ffSubject, foContains, s("Report")}, true},
    {"subject_contains_is_case_sensitive", {ffSubject, foContains, s("report")}, false},
    {"subject_contains_empty_never_found", {ffSubject, foContains, s("")}, false},
    {"subject_not_contains", {ffSubject, foNotContains, s("Invoice")}, true},
    {"subject_not_contains_present", {ffSubject, foNotContains, s("Report")}, false},
    {"subject_not_contains_empty_always", {ffSubject, foNotContains, s("")}, true},
    {"subject_equal", {ffSubject, foEqual, s("Quarterly Report ready")}, true},
    {"subject_equal_part_only", {ffSubject, foEqual, s("Quarterly")}, false},
    {"subject_not_equal", {ffSubject, foNotEqual, s("Quarterly")}, true},
    {"subject_not_equal_same", {ffSubject, foNotEqual, s("Quarterly Report ready")}, false},
    {"subject_begins", {ffSubject, foBegins, s("Quarterly")}, true},
    {"subject_begins_elsewhere", {ffSubject, foBegins, s("Report")}, false},
    {"subject_ends", {ffSubject, foEnds, s("ready")}, true},
    {"subject_ends_elsewhere", {ffSubject, foEnds, s("Report")}, false},
    {"subject_ends_longer_than_value", {ffSubject, foEnds, s("x Quarterly Report ready")}, false},
    // One character longer than the value and not in it: no "end" at -1.
    {"subject_ends_one_longer_than_value",
     {ffSubject, foEnds, s("Quarterly Report ready.")},
     false},
    {"subject_greater", {ffSubject, foGreater, s("Pz")}, true},
    {"subject_greater_not", {ffSubject, foGreater, s("R")}, false},
    {"subject_less", {ffSubject, foLess, s("R")}, true},
    {"subject_less_uses_character_codes", {ffSubject, foLess, s("a")}, true},
    {"subject_match_is_caseless", {ffSubject, foMatch, s("quarterly.*READY")}, true},
    {"subject_match_fails", {ffSubject, foMatch, s("^report")}, false},
    {"from_contains", {ffFrom, foContains, s("ann@example.org")}, true},
    {"from_begins", {ffFrom, foBegins, s("Ann Smith")}, true},
    {"from_ends", {ffFrom, foEnds, s("org>")}, true},
    {"to_contains", {ffTo, foContains, s("carol@")}, true},
    {"to_equal_one_of_several", {ffTo, foEqual, s("bob@example.org")}, false},
    {"to_not_cc", {ffTo, foContains, s("dan@")}, false},
    {"cc_contains", {ffCc, foContains, s("dan@example.org")}, true},
    {"cc_without_double_quotes", {ffCc, foContains, s("\"")}, false},
    {"cc_one_recipient_a_line",
     {ffCc, foContains, s("dan@example.org>\r\neve@example.org\r\n")},
     true},
    {"cc_not_to", {ffCc, foContains, s("carol@")}, false},
    {"tocc_joins_to_and_cc", {ffToCc, foContains, s("carol@example.org, Dan Jones")}, true},
    {"tocc_not_from", {ffToCc, foContains, s("ann@")}, false},
    {"body_contains_across_lines", {ffBody, foContains, s("Hello team\r\nSee attached")}, true},
    {"body_begins", {ffBody, foBegins, s("Hello")}, true},
    {"body_not_contains", {ffBody, foNotContains, s("Quarterly")}, true},
    {"date_equal_same_day", {ffDate, foEqual, s("45000")}, true},
    {"date_equal_other_day", {ffDate, foEqual, s("45001")}, false},
    {"date_not_equal", {ffDate, foNotEqual, s("45001")}, true},
    {"date_not_equal_same_day", {ffDate, foNotEqual, s("45000")}, false},
    {"date_later", {ffDate, foGreater, s("44999")}, true},
    {"date_later_same_day", {ffDate, foGreater, s("45000")}, false},
    {"date_before", {ffDate, foLess, s("45001")}, true},
    {"date_before_same_day", {ffDate, foLess, s("45000")}, false},
    {"size_greater_counts_kb", {ffSize, foGreater, s("1")}, true},
    {"size_greater_not", {ffSize, foGreater, s("2")}, false},
    {"size_greater_compares_numbers", {ffSize, foGreater, s("10")}, false},
    {"size_less_compares_numbers", {ffSize, foLess, s("10")}, true},
    {"size_equal_kb", {ffSize, foEqual, s("2")}, true},
    {"size_equal_bytes_is_not_kb", {ffSize, foEqual, s("2500")}, false},
    {"size_not_equal", {ffSize, foNotEqual, s("3")}, true},
    {"priority_equal_high", {ffPriority, foEqual, s("2")}, true},
    {"priority_equal_normal", {ffPriority, foEqual, s("1")}, false},
    {"priority_not_equal", {ffPriority, foNotEqual, s("1")}, true},
    {"priority_greater", {ffPriority, foGreater, s("1")}, true},
    {"priority_less", {ffPriority, foLess, s("1")}, false},
    {"priority_contains", {ffPriority, foContains, s("2")}, true},
    {"regex_from", {ffRegEx, foMatch, s("ANN SMITH")}, true},
    {"regex_cc", {ffRegEx, foMatch, s("dan@example\\.org")}, true},
    {"regex_body", {ffRegEx, foMatch, s("see\\s+attached")}, true},
    {"regex_no_match", {ffRegEx, foMatch, s("invoice")}, false},
    {"regex_not_subject", {ffRegEx, foMatch, s("Quarterly")}, false},
};

// Instances are named by each row's name, which is already identifier-safe.
INSTANTIATE_TEST_SUITE_P(Fields, ConditionTable, ::testing::ValuesIn(kConditionRows),
                         [](const auto& p) { return std::string(p.param.name); });

// Ends fails for "ab and ab", where the criteria also starts the value, holds for "x and ab", and
// holds when the value is just "ab".
TEST(FilterEngine, EndsDoesNotHoldWhenTheCriteriaAlsoStartsTheValue) {
    struct Row {
        const char* subject;
        bool holds;
    } rows[] = {{"ab and ab", false}, {"x and ab", true}, {"ab", true}};
    for (const Row& row : rows) {
        Fixture fx;
        fx.rec().F9 = s(row.subject);
        fx.addFilter(true, {{ffSubject, foEnds, s("ab")}}, {{faFlag}});
        fx.run();
        EXPECT_EQ(fx.rec().F5, row.holds) << row.subject;
    }
}

// Order does not matter for ALL, since a failing first or last condition both block it. A filter
// with no conditions never acts, even under ANY.
TEST(FilterEngine, AnyNeedsOneConditionAllNeedsEvery) {
    struct Row {
        const char* name;
        bool any;
        QList<Condition> conditions;
        bool acts;
    } rows[] = {
        {"any_one_of_two", true, {kFails, kHolds}, true},
        {"any_none", true, {kFails, kFails}, false},
        {"all_one_of_two", false, {kHolds, kFails}, false},
        {"all_one_of_two_last_holds", false, {kFails, kHolds}, false},
        {"all_both", false, {kHolds, kHolds}, true},
        {"all_single", false, {kHolds}, true},
        {"no_condition", true, {}, false},
    };
    for (const Row& row : rows) {
        Fixture fx;
        fx.addFilter(row.any, row.conditions, {{faFlag}});
        fx.run();
        EXPECT_EQ(fx.rec().F5, row.acts) << row.name;
    }
}

TEST(FilterEngine, CopyAndMarkReadMakeOneReadCopySharingTheEntry) {
    Fixture fx;
    fx.addFilter(true, {kHolds, kHolds}, {{faCopy, keys::Saved}, {faMark}});
    const FilterResult result = fx.run();

    ASSERT_EQ(fx.e->mailbox.MailItems.size(), 2);
    // Record 1 is the only record the run added, and no forward is pending.
    EXPECT_EQ(result.addedRecords, QList<qsizetype>{1});
    EXPECT_FALSE(result.forwardPending);
    const TMailMessageItem& original = fx.rec(0);
    EXPECT_EQ(original.F0, keys::Inbox);
    EXPECT_TRUE(original.F1);

    TMailMessageItem expected = original;
    expected.F0 = keys::Saved;
    // The copy equals the original field for field apart from the folder key, and both are marked
    // read. The mark therefore applies to the copy as well.
    EXPECT_EQ(fx.rec(1), expected); // same entry (F15, F10), same identity, read
}

// Each row starts the record in the given folder with PermenentDelete set as given. Not-junk moves
// a record from Junk to Inbox, and delete goes to Trash or to Purge depending on that setting. No
// action here adds a record or reports a problem.
TEST(FilterEngine, EachActionChangesTheRecordAsDescribed) {
    using Check = std::function<bool(const TMailMessageItem&)>;
    struct Row {
        const char* name;
        QString folder;
        bool permanentDelete;
        Action action;
        Check check;
    } rows[] = {
        {"move_special",
         keys::Inbox,
         false,
         {faMove, keys::Saved},
         [](auto& r) { return r.F0 == keys::Saved; }},
        {"move_user_folder",
         keys::Junk,
         false,
         {faMove, s("user1")},
         [](auto& r) { return r.F0 == s("user1"); }},
        {"label", keys::Inbox, false, {faLabel, s("4")}, [](auto& r) { return r.F13 == 4; }},
        {"priority_low",
         keys::Inbox,
         false,
         {faPriority, s("0")},
         [](auto& r) { return r.F3 == 0; }},
        {"junk", keys::Inbox, false, {faJunk, s("1")}, [](auto& r) { return r.F0 == keys::Junk; }},
        {"not_junk",
         keys::Junk,
         false,
         {faJunk, s("0")},
         [](auto& r) { return r.F0 == keys::Inbox; }},
        {"flag", keys::Inbox, false, {faFlag}, [](auto& r) { return r.F5 && !r.F1; }},
        {"mark_read", keys::Inbox, false, {faMark}, [](auto& r) { return r.F1 && !r.F5; }},
        {"private", keys::Inbox, false, {faPrivate}, [](auto& r) { return r.F0 == keys::Private; }},
        {"delete_to_trash",
         keys::Inbox,
         false,
         {faDelete},
         [](auto& r) { return r.F0 == keys::Trash; }},
        {"delete_permanently",
         keys::Inbox,
         true,
         {faDelete},
         [](auto& r) { return r.F0 == keys::Purge; }},
    };
    for (const Row& row : rows) {
        Fixture fx;
        fx.rec().F0 = row.folder;
        fx.e->profile.PermenentDelete = row.permanentDelete;
        fx.addFilter(true, {kHolds}, {row.action});
        const FilterResult result = fx.run();
        EXPECT_TRUE(row.check(fx.rec())) << row.name;
        EXPECT_EQ(fx.e->mailbox.MailItems.size(), 1) << row.name;
        EXPECT_TRUE(result.problems.isEmpty()) << row.name;
    }
}

// Stop ends the run after its own filter's remaining actions, so the mark still applies. The
// second filter's label never runs, and the label stays at 1.
TEST(FilterEngine, StopFilteringEndsTheRunAfterTheFilterItself) {
    Fixture fx;
    fx.addFilter(true, {kHolds}, {{faFlag}, {faStop}, {faMark}});
    fx.addFilter(true, {kHolds}, {{faLabel, s("3")}});
    fx.run();
    EXPECT_TRUE(fx.rec().F5);
    EXPECT_TRUE(fx.rec().F1); // actions after the stop in the same filter still run
    EXPECT_EQ(fx.rec().F13, 1);
}

// Both filters act in order. The second filter's move comes last and decides record 0's folder,
// and its copy, made before that move, lands in "user1" as record 1.
TEST(FilterEngine, MatchingFiltersAllActInOrder) {
    Fixture fx;
    fx.addFilter(true, {kHolds}, {{faMove, keys::Saved}});
    fx.addFilter(true, {kHolds}, {{faCopy, s("user1")}, {faMove, keys::Junk}});
    fx.run();
    ASSERT_EQ(fx.e->mailbox.MailItems.size(), 2);
    EXPECT_EQ(fx.rec(0).F0, keys::Junk); // the last filing wins
    EXPECT_EQ(fx.rec(1).F0, s("user1"));
}

// A disabled filter's actions do not run, its stop included, so the second filter still marks the
// record read.
TEST(FilterEngine, DisabledFilterNeverActs) {
    Fixture fx;
    fx.addFilter(true, {kHolds}, {{faFlag}, {faStop}}, false);
    fx.addFilter(true, {kHolds}, {{faMark}});
    fx.run();
    EXPECT_FALSE(fx.rec().F5);
    EXPECT_TRUE(fx.rec().F1);
}

// Items belong to a filter by UID: the failing filter's flag is not picked up by the filter whose
// condition holds.
TEST(FilterEngine, ItemsOfAnotherFilterAreNotItsOwn) {
    Fixture fx;
    fx.addFilter(true, {kFails}, {{faFlag}});
    fx.addFilter(true, {kHolds}, {{faMark}});
    fx.run();
    EXPECT_FALSE(fx.rec().F5);
    EXPECT_TRUE(fx.rec().F1);
}

// Forward adds a read record in the Forward folder carrying the address, and keeps the original's
// account, entry and size. The original stays in the Inbox.
TEST(FilterEngine, ForwardQueuesACopyAndSetsForwardPending) {
    Fixture fx;
    fx.addFilter(true, {kHolds}, {{faForward, s("boss@example.net")}});
    const FilterResult result = fx.run();

    EXPECT_TRUE(result.forwardPending);
    ASSERT_EQ(fx.e->mailbox.MailItems.size(), 2);
    const TMailMessageItem& queued = fx.rec(1);
    EXPECT_EQ(queued.F0, keys::Forward);
    EXPECT_EQ(queued.F14, s("boss@example.net"));
    EXPECT_EQ(queued.F6, s("Work")); // the account it is sent through
    EXPECT_EQ(queued.F15, 1234);
    EXPECT_EQ(queued.F10, 2500);
    EXPECT_TRUE(queued.F1);
    EXPECT_EQ(fx.rec(0).F0, keys::Inbox);
}

// Only a forward that actually runs sets forwardPending; a copy alone leaves it clear.
TEST(FilterEngine, NoForwardLeavesForwardPendingClear) {
    Fixture fx;
    fx.addFilter(true, {kFails}, {{faForward, s("boss@example.net")}});
    fx.addFilter(true, {kHolds}, {{faCopy, keys::Saved}});
    EXPECT_FALSE(fx.run().forwardPending);
}

// Every row breaks either a condition or an action. Either way, the whole rule is skipped, even
// under ANY with another condition that holds: the flag is not set, the folder, label and priority
// are unchanged, and no record is added. The next rule still runs, and exactly one problem naming
// "rule 1" is reported and also shown on the status line.
TEST(FilterEngine, RuleThatCannotRunIsSkippedAndToldOthersStillRun) {
    struct Row {
        const char* name;
        Condition condition;
        Action action;
    } rows[] = {
        {"regex_does_not_compile", {ffRegEx, foMatch, s("(unclosed")}, {faFlag}},
        {"label_not_a_number", kHolds, {faLabel, s("red")}},
        {"label_out_of_range", kHolds, {faLabel, s("9")}},
        {"priority_not_a_number", kHolds, {faPriority, s("high")}},
        {"date_not_a_day_number", {ffDate, foGreater, s("tomorrow")}, {faFlag}},
        {"size_not_a_number", {ffSize, foLess, s("big")}, {faFlag}},
        {"priority_criteria_not_a_number", {ffPriority, foEqual, s("high")}, {faFlag}},
        {"move_to_missing_folder", kHolds, {faMove, s("user9")}},
        {"forward_to_nobody", kHolds, {faForward, s(" ")}},
    };
    for (const Row& row : rows) {
        Fixture fx;
        // ANY with a condition that holds: the broken part still skips the rule.
        fx.addFilter(true, {kHolds, row.condition}, {{faFlag}, row.action});
        fx.addFilter(true, {kHolds}, {{faMark}});
        const FilterResult result = fx.run();

        const TMailMessageItem& r = fx.rec();
        EXPECT_FALSE(r.F5) << row.name; // no action of the broken rule applied
        EXPECT_EQ(r.F0, keys::Inbox) << row.name;
        EXPECT_EQ(r.F13, 1) << row.name;
        EXPECT_EQ(r.F3, 2) << row.name;
        EXPECT_FALSE(result.forwardPending) << row.name;
        EXPECT_EQ(fx.e->mailbox.MailItems.size(), 1) << row.name;
        EXPECT_TRUE(r.F1) << row.name; // the next rule ran
        ASSERT_EQ(result.problems.size(), 1) << row.name;
        EXPECT_TRUE(result.problems[0].contains(s("rule 1"))) << row.name;
        EXPECT_EQ(fx.view.texts, result.problems) << row.name;
    }
}

TEST(FilterEngine, RunawayPatternCountsAsNoMatchAndIsTold) {
    Fixture fx;
    // 5000 "a" then "!": the nested quantifier in "(a+)+$" cannot match because of the final "!",
    // and the engine has to give up on it.
    fx.rec().F9 = QString(5000, QLatin1Char('a')) + QLatin1Char('!');
    fx.addFilter(true, {{ffSubject, foMatch, s("(a+)+$")}}, {{faFlag}});
    fx.addFilter(true, {{ffSubject, foMatch, s("(a+)+$")}, {ffSubject, foBegins, s("aaa")}},
                 {{faMark}});
    const FilterResult result = fx.run();

    EXPECT_FALSE(fx.rec().F5);
    EXPECT_TRUE(fx.rec().F1); // ANY: the other condition still decides
    // One problem per filter that tried the pattern. In the second filter, ANY lets "begins with
    // aaa" decide, so only the mark applies.
    EXPECT_EQ(result.problems.size(), 2);
    EXPECT_EQ(fx.view.texts, result.problems);
}

TEST(FilterEngine, BodyTextHoldsOnlyTheDirectTextParts) {
    const MailMessage m =
        MailMessage::fromSource("From: a@example.org\r\n"
                                "Cc: x@example.org\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                                "\r\n"
                                "--b1\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "top text\r\n"
                                "--b1\r\n"
                                "Content-Type: multipart/alternative; boundary=\"b2\"\r\n"
                                "\r\n"
                                "--b2\r\n"
                                "Content-Type: text/plain\r\n"
                                "\r\n"
                                "nested text\r\n"
                                "--b2--\r\n"
                                "--b1--\r\n");
    // Only the top-level text/plain part counts as body text: "nested text" inside the
    // multipart/alternative part is left out. Like the body, the Cc text ends with a line break.
    const FilterTexts texts = FilterTexts::of(m);
    EXPECT_EQ(texts.body, s("top text\r\n"));
    EXPECT_EQ(texts.cc, s("x@example.org\r\n"));
}

} // namespace
