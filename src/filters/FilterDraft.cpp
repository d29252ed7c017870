/*
 * Holds one filter under edit as a list of rows, conditions (Part fpMatch) and actions (Part
 * fpPerform), checks each row as it is added and writes the result into engine.filters on save.
 * load copies a stored filter's items with their UID cleared. addCondition and addAction refuse
 * bad input with a beep and an error prompt, or else append a row and call retext. retext rebuilds
 * each row's text and then arrange orders, keys and joins the rows with the and, or and then
 * words. save makes a UID when the draft has none, replaces that UID's items in the set and hands
 * the earlier set to saveFilterSet.
 */
#include "FilterDraft.h"

#include "filters/FilterSetSave.h"
#include "lang/FormatText.h"
#include "lang/TextNumbers.h"
#include "platform/DateTime.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace qm {

namespace {

const QLatin1Char kBlank(' ');

// The actions of which a filter holds at most one, since each decides where
// the message ends up.
constexpr std::array<TtwFilterAction, 4> kExclusive = {faMove, faJunk, faPrivate, faDelete};

bool isExclusive(TtwFilterAction action) {
    return std::find(kExclusive.begin(), kExclusive.end(), action) != kExclusive.end();
}

// The shared message that refuses `a` and `b` together.
int pairMessage(TtwFilterAction a, TtwFilterAction b) {
    // The order of the pair does not matter. A pair not listed, which among exclusive actions
    // means the same action twice, gives -1.
    struct Pair {
        TtwFilterAction first;
        TtwFilterAction second;
        int message;
    };
    static constexpr Pair kPairs[] = {
        {faMove, faJunk, 45},    {faMove, faPrivate, 46}, {faMove, faDelete, 47},
        {faJunk, faPrivate, 48}, {faJunk, faDelete, 49},  {faPrivate, faDelete, 50},
    };
    for (const Pair& p : kPairs) {
        if ((p.first == a && p.second == b) || (p.first == b && p.second == a)) {
            return p.message;
        }
    }
    return -1;
}

// Needs whole-number text inside the inclusive range: "3" against 0..2, or "x", gives nullopt.
std::optional<int> smallNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high) {
        return std::nullopt;
    }
    return n;
}

// The day a date criteria names; nullopt when it names none.
std::optional<qint64> dayOf(const QString& criteria) {
    // The criteria must be an integer day that dateFromValue turns into a valid date; fractional
    // text fails toLongLong.
    bool ok = false;
    const qint64 day = criteria.toLongLong(&ok);
    if (!ok || !dateFromValue(double(day)).isValid()) {
        return std::nullopt;
    }
    return day;
}

// The editor's operation for a stored one.
EditorOperation editorOperation(TtwFilterField field, TtwFilterOperation op) {
    // Date fields show the stored greater and less as later and before. Every other operation
    // except foMatch relies on both enums sharing their numbering; storedOperation is the inverse.
    if (field == ffDate && op == foGreater) {
        return eoLater;
    }
    if (field == ffDate && op == foLess) {
        return eoBefore;
    }
    if (op == foMatch) {
        return eoMatches;
    }
    return static_cast<EditorOperation>(op);
}

TtwFilterOperation storedOperation(EditorOperation op) {
    switch (op) {
    case eoLater:
        return foGreater;
    case eoBefore:
        return foLess;
    case eoMatches:
        return foMatch;
    default:
        return static_cast<TtwFilterOperation>(op);
    }
}

// An index outside the word list gives an empty word instead of an out-of-range access.
QString listText(const QStringList& list, qsizetype i) {
    return i >= 0 && i < list.size() ? list[i] : QString();
}

} // namespace

FilterDraft::FilterDraft(Engine& engine, FilterWords words)
    : m_engine(engine), m_words(std::move(words)) {}

void FilterDraft::setWords(FilterWords words) {
    m_words = std::move(words);
    retext();
}

// An empty m_uid marks a filter not yet stored, so save will make a new UID for it. Nothing needs
// arranging, since no rows are left.
void FilterDraft::startNew(const QString& filterName) {
    m_uid.clear();
    name = filterName;
    enabled = true;
    hide = false;
    m_matchAny = true;
    m_rows.clear();
}

// An empty uid, or one that no header carries, returns false and leaves the draft as it was.
bool FilterDraft::load(const QString& filterUid) {
    const TtwFilter& set = m_engine.filters;
    const auto header = std::find_if(set.Filters.begin(), set.Filters.end(),
                                     [&](const TtwFilterName& f) { return f.UID == filterUid; });
    if (filterUid.isEmpty() || header == set.Filters.end()) {
        return false;
    }
    m_uid = filterUid;
    name = header->Name;
    enabled = header->Enabled;
    hide = header->Hide;
    m_matchAny = header->AndOr;
    m_rows.clear();
    for (const TtwFilterItem& item : set.Items) {
        if (item.UID == filterUid) {
            FilterRow row;
            row.item = item;
            // Row items carry no UID while in the draft; save stamps every row with the filter's
            // UID again.
            row.item.UID.clear();
            m_rows.append(row);
        }
    }
    retext();
    return true;
}

void FilterDraft::setMatchAny(bool any) {
    m_matchAny = any;
    // Only the joining words depend on this flag, so the row texts are kept and only arrange runs.
    arrange();
}

int FilterDraft::conditionCount() const {
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const FilterRow& r) { return r.item.Part == fpMatch; }));
}

int FilterDraft::actionCount() const {
    // Every row that is not a condition counts as an action.
    return int(m_rows.size()) - conditionCount();
}

QList<EditorOperation> FilterDraft::operationsFor(TtwFilterField field) {
    switch (field) {
    case ffDate:
        return {eoEqual, eoNotEqual, eoLater, eoBefore};
    case ffPriority:
        return {eoEqual, eoNotEqual};
    case ffSize:
        return {eoEqual, eoNotEqual, eoGreater, eoLess};
    case ffRegEx:
        return {eoMatches};
    default:
        return {eoContains, eoNotContains, eoEqual, eoNotEqual, eoBegins, eoEnds};
    }
}

CriteriaInput FilterDraft::criteriaInputFor(TtwFilterField field) {
    switch (field) {
    case ffDate:
        return CriteriaInput::Date;
    case ffPriority:
        return CriteriaInput::Priority;
    default:
        return CriteriaInput::Text;
    }
}

ArgumentInput FilterDraft::argumentInputFor(TtwFilterAction action) {
    switch (action) {
    case faMove:
    case faCopy:
        return ArgumentInput::Folder;
    case faLabel:
        return ArgumentInput::Label;
    case faPriority:
        return ArgumentInput::Priority;
    case faJunk:
        return ArgumentInput::Junk;
    case faForward:
        return ArgumentInput::Text;
    default:
        return ArgumentInput::None;
    }
}

QString FilterDraft::dateCriteria(const QDate& day) {
    return QString::number(qint64(toDateValue(day)));
}

bool FilterDraft::refuse(const QString& text) {
    m_engine.prompts.beep();
    m_engine.prompts.error(text);
    return false;
}

bool FilterDraft::addCondition(TtwFilterField field, EditorOperation operation,
                               const QString& criteria) {
    // An operation the field does not offer is rejected quietly, with no prompt.
    if (!operationsFor(field).contains(operation)) {
        return false; // the editor never offers it
    }
    // Checks and storage use the trimmed text, while the date and size messages quote the criteria
    // as typed.
    const QString typed = criteria.trimmed();
    switch (field) {
    case ffDate:
        if (!dayOf(typed)) {
            return refuse(formatText(m_words.badDate, {criteria}));
        }
        break;
    case ffPriority:
        if (!smallNumber(typed, 0, 2)) {
            return false; // the editor offers the three priorities only
        }
        break;
    default:
        // A criteria of blanks only would be stored empty, and an empty
        // criteria is never found.
        if (typed.isEmpty()) {
            return refuse(m_engine.texts.mb(text::mbFilterCriteriaBlank));
        }
        break;
    }
    // An empty criteria never reaches this check, because the default branch above refused it;
    // "10k" fails and "10" passes.
    if (field == ffSize) {
        static const QRegularExpression kNumber(QStringLiteral("^\\d*$"));
        if (!kNumber.match(typed).hasMatch()) {
            return refuse(formatText(m_engine.texts.mb(text::mbNotASize), {criteria}));
        }
    }
    if (field == ffRegEx) {
        // Compiling the pattern here catches its error, with the compiler's own message, before
        // the pattern is stored.
        SharedRegex re;
        if (!re.setPattern(typed)) {
            return refuse(formatText(m_words.badRegex, {typed, re.errorText()}));
        }
    }
    FilterRow row;
    row.item.Part = fpMatch;
    row.item.Field = field;
    row.item.Operation = storedOperation(operation);
    row.item.Criteria = typed;
    m_rows.append(row);
    retext();
    return true;
}

bool FilterDraft::forwardAddressValid(const QString& address) const {
    SharedRegex re;
    // Top-level domains run up to 63 letters today (".museum", ".travel",
    // ".photography"); a four-letter limit would refuse real addresses.
    re.setPattern(QStringLiteral("^[A-Z0-9._%-]+@[A-Z0-9.-]+\\.[A-Z]{2,63}$"));
    // "$" also matches before a final line break, which an address must not
    // carry.
    return !address.contains(QLatin1Char('\n')) && re.match(address.toUpper()).hasMatch();
}

bool FilterDraft::addAction(TtwFilterAction action, const QString& result) {
    // Only the draft's existing exclusive actions are compared. The first one found decides: a
    // listed pair gives its message, and otherwise the onlyOne text names the action.
    if (isExclusive(action)) {
        for (const FilterRow& row : std::as_const(m_rows)) {
            if (row.item.Part != fpPerform || !isExclusive(row.item.Action)) {
                continue;
            }
            const int message = pairMessage(row.item.Action, action);
            if (message >= 0) {
                return refuse(m_engine.texts.mb(message));
            }
            return refuse(formatText(m_words.onlyOne, {listText(m_words.actions, action)}));
        }
    }
    switch (argumentInputFor(action)) {
    case ArgumentInput::Folder:
        // The target folder must exist; the message names the action followed by the
        // deleted-folder word.
        if (m_engine.mailbox.folderPosition(result) < 0) {
            return refuse(formatText(m_words.missingFolder, {listText(m_words.actions, action) +
                                                             kBlank + m_words.deletedFolder}));
        }
        break;
    case ArgumentInput::Text:
        if (!forwardAddressValid(result)) {
            return refuse(formatText(m_engine.texts.mb(text::mbNotAnAddress), {result}));
        }
        break;
    case ArgumentInput::Label:
        if (!smallNumber(result, 1, 6)) {
            return false; // the editor offers the six labels only
        }
        break;
    case ArgumentInput::Priority:
        if (!smallNumber(result, 0, 2)) {
            return false;
        }
        break;
    case ArgumentInput::Junk:
        if (!smallNumber(result, 0, 1)) {
            return false;
        }
        break;
    case ArgumentInput::None:
        break;
    }
    FilterRow row;
    row.item.Part = fpPerform;
    row.item.Action = action;
    // Actions that take no argument store an empty result whatever was passed.
    row.item.Result = argumentInputFor(action) == ArgumentInput::None ? QString() : result;
    m_rows.append(row);
    retext();
    return true;
}

void FilterDraft::removeRow(int row) {
    // An index outside the rows is ignored; the rows that remain keep their texts and are keyed
    // again.
    if (row >= 0 && row < m_rows.size()) {
        m_rows.removeAt(row);
        arrange();
    }
}

// The rows are cleared only after the user confirms. No arrange is needed, since no rows are left.
bool FilterDraft::clearRows() {
    m_engine.prompts.beep();
    if (!m_engine.prompts.confirm(m_engine.texts.mb(text::mbDeleteFilter))) {
        return false;
    }
    m_rows.clear();
    return true;
}

bool FilterDraft::save() {
    if (!canSave()) {
        return false; // the editor keeps Save disabled until then
    }
    // The folder check is repeated here because a folder can be removed after its action was
    // added.
    for (const FilterRow& row : std::as_const(m_rows)) {
        if (row.item.Part == fpPerform &&
            argumentInputFor(row.item.Action) == ArgumentInput::Folder &&
            m_engine.mailbox.folderPosition(row.item.Result) < 0) {
            return refuse(formatText(m_words.missingFolder, {row.text}));
        }
    }
    TtwFilter& set = m_engine.filters;
    // This copy of the set, taken before any change, goes to saveFilterSet.
    const TtwFilter before = set;
    QString filterUid = m_uid;
    if (filterUid.isEmpty()) {
        const std::optional<QString> made = NewFilterUID(m_engine.helperLibrary(), set);
        if (!made) {
            const QString why = m_engine.helperLibrary().lastError();
            // The helper library's own error is shown when it gives one, otherwise the generic
            // cannot-load message.
            return refuse(why.isEmpty() ? m_engine.texts.mb(text::mbCannotLoadLibrary) : why);
        }
        filterUid = *made;
    }
    auto header = std::find_if(set.Filters.begin(), set.Filters.end(),
                               [&](const TtwFilterName& f) { return f.UID == filterUid; });
    // The header of an existing filter is updated in place; a new filter gets an appended header.
    TtwFilterName& h = header != set.Filters.end() ? *header : set.Filters.append();
    h.Name = name;
    h.Enabled = enabled;
    h.Hide = hide;
    h.AndOr = m_matchAny;
    h.UID = filterUid;
    // Walking backwards keeps removeAt from skipping the item that slides into the removed slot.
    for (qsizetype i = set.Items.size() - 1; i >= 0; --i) {
        if (set.Items[i].UID == filterUid) {
            set.Items.removeAt(i);
        }
    }
    // The rows go to the end of the set's items in draft order, each carrying the filter's UID.
    for (const FilterRow& row : std::as_const(m_rows)) {
        TtwFilterItem item = row.item;
        item.UID = filterUid;
        set.Items.append(item);
    }
    if (!saveFilterSet(m_engine, before)) {
        return false;
    }
    // m_uid takes the UID only after saveFilterSet succeeds.
    m_uid = filterUid;
    return true;
}

QString FilterDraft::labelName(const QString& result) const {
    // "1" to "6" show as the profile's label text in lower case; anything else shows as stored.
    const std::optional<int> n = smallNumber(result, 1, 6);
    return n ? m_engine.profile.labelText(*n).toLower() : result;
}

QString FilterDraft::conditionText(const TtwFilterItem& item) const {
    QString criteria = item.Criteria;
    if (item.Field == ffDate) {
        // A valid day shows through formatDateTime with "ddddd", a priority 0 to 2 shows as its
        // word, and anything else shows as stored.
        if (const std::optional<qint64> day = dayOf(item.Criteria)) {
            criteria = formatDateTime(QStringLiteral("ddddd"), double(*day));
        }
    } else if (item.Field == ffPriority) {
        if (const std::optional<int> n = smallNumber(item.Criteria, 0, 2)) {
            criteria = m_words.priorities.value(*n);
        }
    }
    return listText(m_words.fields, item.Field) + kBlank +
           listText(m_words.operations, editorOperation(item.Field, item.Operation)) + kBlank +
           criteria;
}

QString FilterDraft::actionText(const TtwFilterItem& item) const {
    QString argument;
    const QString& r = item.Result;
    switch (argumentInputFor(item.Action)) {
    case ArgumentInput::Folder: {
        // An existing folder shows by its display path, and a missing one by the deleted-folder
        // word.
        const qsizetype at = m_engine.mailbox.folderPosition(r);
        argument =
            at < 0 ? m_words.deletedFolder : FolderDisplayPath(m_engine.mailbox.TreeItems, at);
        break;
    }
    case ArgumentInput::Label:
        argument = labelName(r);
        break;
    case ArgumentInput::Priority: {
        const std::optional<int> n = smallNumber(r, 0, 2);
        argument = n ? m_words.priorities.value(*n) : r;
        break;
    }
    case ArgumentInput::Junk:
        // The filter engine files anything but "0" as junk.
        argument = r == QLatin1String("0") ? m_words.notJunk : m_words.junk;
        break;
    case ArgumentInput::Text:
        argument = r;
        break;
    case ArgumentInput::None:
        break;
    }
    const QString action = listText(m_words.actions, item.Action);
    // Without an argument the row shows the action word alone.
    return argument.isEmpty() ? action : action + kBlank + argument;
}

void FilterDraft::retext() {
    for (FilterRow& row : m_rows) {
        // Each row's text is rebuilt from its item, so changed words or folder names show after
        // setWords or an added row.
        row.text = row.item.Part == fpMatch ? conditionText(row.item) : actionText(row.item);
    }
    arrange();
}

void FilterDraft::arrange() {
    // Conditions above actions, each group in its own order. The keys number
    // the rows in that order; sorting on the keys as text would put "A10"
    // before "A2" and shuffle long filters at every change.
    std::stable_partition(m_rows.begin(), m_rows.end(),
                          [](const FilterRow& r) { return r.item.Part == fpMatch; });
    const int conditions = conditionCount();
    const QString between = kBlank + (m_matchAny ? m_words.orWord : m_words.andWord);
    int number = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        FilterRow& row = m_rows[i];
        const bool condition = row.item.Part == fpMatch;
        // The number restarts at the first action. With two conditions and two actions, the keys
        // are A1, A2, B1, B2; with no conditions, actions start at B1.
        number = i == conditions ? 1 : number + 1;
        row.key = (condition ? QLatin1Char('A') : QLatin1Char('B')) + QString::number(number);
        // Each condition but the last ends in "or" or "and" by m_matchAny, and the last condition
        // ends in "then". Each action but the last ends in "and". For example, with match any: "c1
        // or", "c2 then", "x and", "y".
        const bool last = condition ? i == conditions - 1 : i == m_rows.size() - 1;
        QString word;
        if (condition) {
            word = last ? kBlank + m_words.thenWord : between;
        } else if (!last) {
            word = kBlank + m_words.andWord;
        }
        row.shown = row.text + word;
    }
}

} // namespace qm
