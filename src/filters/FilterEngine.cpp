/*
 * Runs the filter rules on one stored index record. ApplyFilters walks the enabled filter headers
 * in order. For each one it collects the conditions, found by the filter's UID in the shared item
 * list. It tests every condition with ConditionTester against a copy of the record plus the Cc and
 * body texts. On a match it calls PerformActions, which checks that every action can run before
 * applying any of them to the live record and adding copies through the mailbox. Problems go to
 * both the status bar and the FilterResult through report, and a "Stop filtering" action ends the
 * walk.
 */
#include "FilterEngine.h"

#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"

#include <cmath>
#include <optional>

namespace qm {

namespace {

// Ends every Cc entry and body line, so a text criteria that spans lines has to contain "\r\n" to
// match.
const QString kCrLf = QStringLiteral("\r\n");

// The Size column's figure: thousands of bytes, anything below a thousand
// counting as one. Size conditions count in the unit the user sees.
qint64 sizeInKb(qint64 bytes) {
    // Integer division truncates: 2500 bytes gives 2, 999 bytes gives 1, and so do 0 bytes.
    return bytes < 1000 ? 1 : bytes / 1000;
}

// Each report replaces status slot 0, so only the latest shows there; `problems` keeps them all in
// order.
void report(Engine& engine, FilterResult& result, const QString& text) {
    result.problems << text;
    engine.view->setStatusText(0, text);
}

QString skipped(const TtwFilterName& filter, const QString& why) {
    return QStringLiteral("Filter \"%1\" skipped for this message: %2").arg(filter.Name, why);
}

// The outcome of one condition. `problem` set with `cannotRun` means the
// rule is skipped; set without it, the condition is only reported.
struct Outcome {
    bool holds = false;
    bool cannotRun = false;
    QString problem;
};

// A condition that cannot run never holds, and the caller skips the whole filter for this message.
Outcome unrunnable(const QString& problem) {
    return {false, true, problem};
}

// Rejects infinity and NaN as well as text that is not a number; surrounding spaces are trimmed
// first, so " 12.5 " gives 12.5.
std::optional<double> numberOf(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Whole numbers only: "3.0" or "3 kB" fail, which makes a date, priority, label or priority action
// with such text unrunnable.
std::optional<qint64> integerOf(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The four comparing operations on numbers; nullopt for the others.
std::optional<bool> compareNumbers(double value, double criteria, TtwFilterOperation op) {
    // Exact double comparison; a Size condition "Equal 2.5" can never hold because sizeInKb gives
    // whole numbers.
    switch (op) {
    case foEqual:
        return value == criteria;
    case foNotEqual:
        return value != criteria;
    case foGreater:
        return value > criteria;
    case foLess:
        return value < criteria;
    default:
        return std::nullopt;
    }
}

// For Date, Size and Priority only these four operations compare as numbers; any other operation
// tests the field's text form instead.
bool isComparison(TtwFilterOperation op) {
    return op == foEqual || op == foNotEqual || op == foGreater || op == foLess;
}

// Text operations: case-sensitive; an empty criteria is never found.
std::optional<bool> compareText(const QString& v, const QString& c, TtwFilterOperation op) {
    // Greater and Less compare by UTF-16 code units, so "Z" counts as less than "a".
    switch (op) {
    case foContains:
        return !c.isEmpty() && v.contains(c);
    case foNotContains:
        return c.isEmpty() || !v.contains(c);
    case foEqual:
        return v == c;
    case foNotEqual:
        return v != c;
    case foBegins:
        return !c.isEmpty() && v.startsWith(c);
    // With v "xab" and c "ab", the first index is 1, which equals 3 − 2, so it holds.
    case foEnds:
        // Only the first occurrence counts: "ab…ab" does not end with "ab".
        return !c.isEmpty() && v.size() >= c.size() && v.indexOf(c) == v.size() - c.size();
    case foGreater:
        return QString::compare(v, c, Qt::CaseSensitive) > 0;
    case foLess:
        return QString::compare(v, c, Qt::CaseSensitive) < 0;
    default:
        return std::nullopt;
    }
}

Outcome matchPattern(const QString& value, const QString& pattern) {
    // A compile failure makes the whole filter skip this message, not just this condition.
    SharedRegex re;
    if (!re.setPattern(pattern)) {
        return unrunnable(QStringLiteral("the regular expression \"%1\" does not compile (%2)")
                              .arg(pattern, re.errorText()));
    }
    const QRegularExpressionMatch m = re.match(value);
    if (!m.isValid()) {
        // PCRE2 ran into its match or stack limit: a runaway pattern.
        return {false, false,
                QStringLiteral("the regular expression \"%1\" takes too long on this "
                               "message; taken as not matching")
                    .arg(pattern)};
    }
    // A normal run carries no problem, so nothing is reported.
    return {m.hasMatch(), false, {}};
}

// Keeps a reference to the record, which must outlive the tester; ApplyFilters hands it a local
// copy for that reason. The Cc text has its double quotes removed once here, so Cc, ToCc and RegEx
// all see the same text.
class ConditionTester {
public:
    ConditionTester(const TMailMessageItem& record, const FilterTexts& texts)
        : m_record(record), m_cc(QString(texts.cc).remove(QLatin1Char('"'))), m_body(texts.body) {}

    Outcome test(const TtwFilterItem& item) const {
        const TtwFilterOperation op = item.Operation;
        const QString& c = item.Criteria;
        switch (item.Field) {
        case ffDate:
            if (isComparison(op)) {
                // The stored criteria is the day's serial number.
                const std::optional<qint64> day = integerOf(c);
                if (!day) {
                    return unrunnable(QStringLiteral("the date \"%1\" is not a day number").arg(c));
                }
                // F11 loses its fraction before the comparison, so any value within a day compares
                // equal to that day's number. The dereference is safe because isComparison let
                // through only the operations compareNumbers answers.
                return {*compareNumbers(std::trunc(m_record.F11), double(*day), op), false, {}};
            }
            break;
        case ffSize:
            if (isComparison(op)) {
                const std::optional<double> kb = numberOf(c);
                if (!kb) {
                    return unrunnable(QStringLiteral("the size \"%1\" is not a number").arg(c));
                }
                // With F10 at 2500, the figure is 2, so "Greater 1" holds and "Less 2" does not.
                return {*compareNumbers(double(sizeInKb(m_record.F10)), *kb, op), false, {}};
            }
            break;
        case ffPriority:
            if (isComparison(op)) {
                const std::optional<qint64> priority = integerOf(c);
                if (!priority) {
                    return unrunnable(QStringLiteral("the priority \"%1\" is not a number").arg(c));
                }
                return {*compareNumbers(m_record.F3, double(*priority), op), false, {}};
            }
            break;
        default:
            break;
        }
        // Numeric fields with a non-comparison operation arrive here, e.g. Size "Contains 1" tests
        // the text "12" and holds.
        const std::optional<QString> v = valueOf(item.Field);
        if (!v) {
            return unrunnable(QStringLiteral("it tests an unknown field (%1)").arg(item.Field));
        }
        // Checked before compareText, which has no case for foMatch and would call it an unknown
        // comparison.
        if (op == foMatch) {
            return matchPattern(*v, c);
        }
        const std::optional<bool> holds = compareText(*v, c, op);
        if (!holds) {
            return unrunnable(QStringLiteral("it uses an unknown comparison (%1)").arg(op));
        }
        return {*holds, false, {}};
    }

private:
    // ToCc and RegEx join their parts with ", ", so one pattern can span sender, recipients, Cc
    // and body. A field value outside these cases gives nullopt.
    std::optional<QString> valueOf(TtwFilterField field) const {
        const QString sep = QStringLiteral(", ");
        switch (field) {
        case ffSubject:
            return m_record.F9;
        case ffFrom:
            return m_record.F7;
        case ffTo:
            return m_record.F8;
        case ffCc:
            return m_cc;
        case ffToCc:
            return m_record.F8 + sep + m_cc;
        case ffBody:
            return m_body;
        case ffDate:
            // Date text operations test this formatted text, not the day number.
            return formatDateTime(QStringLiteral("ddddd"), std::trunc(m_record.F11));
        case ffPriority:
            return QString::number(m_record.F3);
        case ffSize:
            return QString::number(sizeInKb(m_record.F10));
        case ffRegEx:
            return m_record.F7 + sep + m_record.F8 + sep + m_cc + sep + m_body;
        }
        return std::nullopt;
    }

    const TMailMessageItem& m_record;
    QString m_cc;
    QString m_body;
};

// Why `action` cannot run; empty when it can.
QString actionProblem(const Engine& engine, const TtwFilterItem& action) {
    // Only checks that the action can run; nothing here changes the record or the mailbox.
    const QString& r = action.Result;
    switch (action.Action) {
    case faMove:
    case faCopy:
        // A negative position means the mailbox has no folder with that key.
        if (engine.mailbox.folderPosition(r) < 0) {
            return QStringLiteral("there is no folder \"%1\"").arg(r);
        }
        return {};
    case faLabel: {
        const std::optional<qint64> label = integerOf(r);
        // Accepts 0 to 6; anything else, or text that is not a whole number, makes the filter skip
        // this message.
        if (!label || *label < 0 || *label > 6) {
            return QStringLiteral("the label \"%1\" is not a label number").arg(r);
        }
        return {};
    }
    case faPriority: {
        const std::optional<qint64> priority = integerOf(r);
        if (!priority || *priority < 0 || *priority > 2) {
            return QStringLiteral("the priority \"%1\" is not a priority number").arg(r);
        }
        return {};
    }
    case faForward:
        // An address of only spaces counts as none; the address that is used is the trimmed one.
        if (r.trimmed().isEmpty()) {
            return QStringLiteral("it forwards to no address");
        }
        return {};
    case faJunk:
    case faFlag:
    case faMark:
    case faPrivate:
    case faDelete:
    case faStop:
        return {};
    }
    // Reached when the action value matches none of the cases above.
    return QStringLiteral("it uses an unknown action (%1)").arg(action.Action);
}

// A record sharing the mail-file entry of `original`, read, filed to `folder`.
TMailMessageItem copyOf(const TMailMessageItem& original, const QString& folder,
                        const QString& note) {
    // Takes each field of the original except that F0 becomes `folder`, F1 becomes true and F14
    // becomes `note`; fields not set here keep their default-constructed values.
    TMailMessageItem copy;
    copy.F0 = folder;
    copy.F1 = true;
    copy.F2 = original.F2;
    copy.F3 = original.F3;
    copy.F4 = original.F4;
    copy.F5 = original.F5;
    copy.F6 = original.F6;
    copy.F7 = original.F7;
    copy.F8 = original.F8;
    copy.F9 = original.F9;
    copy.F10 = original.F10;
    copy.F11 = original.F11;
    copy.F12 = original.F12;
    copy.F13 = original.F13;
    copy.F14 = note;
    copy.F15 = original.F15;
    copy.F16 = original.F16;
    // The copy is known under the same server key as the original, so it
    // carries the key's mailbox generation too.
    copy.F20 = original.F20;
    return copy;
}

// Returns pointers into engine.filters.Items in set order. They stay valid only while the filter
// set is unchanged, which holds during a run because actions add records, not items.
QList<const TtwFilterItem*> itemsOf(const Engine& engine, const TtwFilterName& filter,
                                    TtwFilterPart part) {
    QList<const TtwFilterItem*> items;
    for (const TtwFilterItem& item : engine.filters.Items) {
        if (item.UID == filter.UID && item.Part == part) {
            items << &item;
        }
    }
    return items;
}

} // namespace

// Only top-level parts of Text kind feed the body; deeper parts are not visited.
FilterTexts FilterTexts::of(const MailMessage& message) {
    FilterTexts texts;
    for (const QString& cc : message.CCList()) {
        texts.cc += cc + kCrLf;
    }
    for (const MailPart& part : message.topLevelParts()) {
        if (part.kind != MailPart::Kind::Text) {
            continue;
        }
        for (const QString& line : part.lines()) {
            texts.body += line + kCrLf;
        }
    }
    return texts;
}

bool PerformActions(Engine& engine, const TtwFilterName& filter, qsizetype recordPosition,
                    FilterResult& result) {
    // First pass: checks every action before any is applied, so a filter acts whole or not at all.
    const QList<const TtwFilterItem*> actions = itemsOf(engine, filter, fpPerform);
    for (const TtwFilterItem* action : actions) {
        const QString problem = actionProblem(engine, *action);
        if (!problem.isEmpty()) {
            report(engine, result, skipped(filter, problem));
            // False, so a broken filter that holds "Stop filtering" does not end the run.
            return false;
        }
    }
    // Looked up at each use: adding a copy may move the records in memory.
    auto record = [&]() -> TMailMessageItem& { return engine.mailbox.MailItems[recordPosition]; };
    bool stop = false;
    for (const TtwFilterItem* action : actions) {
        const QString& r = action->Result;
        switch (action->Action) {
        case faMove:
            // Actions write F0 in item order, so the last filing wins: move followed by delete
            // ends in Trash or Purge.
            record().F0 = r;
            break;
        case faCopy:
            result.addedRecords << engine.mailbox.addMessage(copyOf(record(), r, QString()));
            break;
        case faLabel:
            // The dereference cannot fail: actionProblem already read this as a whole number in
            // range.
            record().F13 = qint32(*integerOf(r));
            break;
        case faPriority:
            record().F3 = qint32(*integerOf(r));
            break;
        case faJunk:
            // "0" files to the Inbox; every other accepted result files to Junk.
            record().F0 = r == QLatin1String("0") ? keys::Inbox : keys::Junk;
            break;
        case faForward:
            // The forwarding copy sits in the Forward folder with the trimmed address as its note.
            result.addedRecords << engine.mailbox.addMessage(
                copyOf(record(), keys::Forward, r.trimmed()));
            result.forwardPending = true;
            break;
        case faFlag:
            record().F5 = true;
            break;
        case faMark:
            record().F1 = true;
            break;
        case faPrivate:
            record().F0 = keys::Private;
            break;
        case faDelete:
            // The profile's PermenentDelete picks Purge over Trash.
            record().F0 = engine.profile.PermenentDelete ? keys::Purge : keys::Trash;
            break;
        case faStop:
            // Only noted; the actions after it still run before the run ends.
            stop = true;
            break;
        }
    }
    return stop;
}

FilterResult ApplyFilters(Engine& engine, qsizetype recordPosition, const MailMessage& message) {
    // Builds the Cc and body texts from the message, then runs the same rules as for prepared
    // texts.
    return ApplyFilters(engine, recordPosition, FilterTexts::of(message));
}

FilterResult ApplyFilters(Engine& engine, qsizetype recordPosition, const FilterTexts& texts) {
    FilterResult result;
    // An out-of-range position runs no filter and returns an empty result.
    if (recordPosition < 0 || recordPosition >= engine.mailbox.MailItems.size()) {
        return result;
    }
    // Actions add records, never filters: the headers stay where they are.
    for (const TtwFilterName& filter : engine.filters.Filters) {
        if (!filter.Enabled) {
            continue;
        }
        const QList<const TtwFilterItem*> conditions = itemsOf(engine, filter, fpMatch);
        if (conditions.isEmpty()) {
            continue;
        }
        // Every condition is tested, without stopping at the first that
        // decides, so a broken one is found whatever the others give.
        const TMailMessageItem record = engine.mailbox.MailItems[recordPosition];
        const ConditionTester tester(record, texts);
        int holding = 0;
        bool cannotRun = false;
        for (const TtwFilterItem* condition : conditions) {
            const Outcome outcome = tester.test(*condition);
            if (outcome.cannotRun) {
                report(engine, result, skipped(filter, outcome.problem));
                cannotRun = true;
                // The conditions after an unrunnable one are not tested.
                break;
            }
            if (!outcome.problem.isEmpty()) {
                report(engine, result,
                       QStringLiteral("Filter \"%1\": %2").arg(filter.Name, outcome.problem));
            }
            holding += outcome.holds ? 1 : 0;
        }
        if (cannotRun) {
            continue;
        }
        // AndOr true means ANY. With three conditions of which one holds, an ANY filter acts and
        // an ALL filter does not.
        const bool matches = filter.AndOr ? holding > 0 : holding == conditions.size();
        // PerformActions returns true only for "Stop filtering", which ends the walk over the
        // filters.
        if (matches && PerformActions(engine, filter, recordPosition, result)) {
            break;
        }
    }
    return result;
}

} // namespace qm
