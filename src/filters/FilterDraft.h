#pragma once

// One filter as the rule editor holds it while the user works on it: the
// header's switches and a list of rows, each a future condition or action
// with the text the editor shows for it. Every rule about what may be added
// lives here; the editor's window only passes on what the user chose. The
// user is told of every refusal through the engine's prompts.

#include "core/Engine.h"
#include "filters/FilterWords.h"
#include "mailbox/FolderPaths.h"

#include <QDate>
#include <QList>
#include <QString>

namespace qm {

// One row of the editor.
struct FilterRow {
    TtwFilterItem item; // its UID is set when the filter is saved
    QString text;       // what the row says, without its connecting word
    QString key;        // "A1", "A2", ... for conditions; "B1", ... for actions
    QString shown;      // the text followed by its connecting word
};

// The positions of the editor's operation list. The first eight equal the
// stored `TtwFilterOperation`; the two date orderings are stored as
// foGreater and foLess, which the filter engine compares as day numbers for
// the date field; "matches" is stored as foMatch.
enum EditorOperation : int {
    eoContains,
    eoNotContains,
    eoEqual,
    eoNotEqual,
    eoBegins,
    eoEnds,
    eoGreater,
    eoLess,
    eoLater,
    eoBefore,
    eoMatches
};

// What the editor offers to enter a condition's criteria with.
enum class CriteriaInput { Text, Date, Priority };
// What the editor offers to enter an action's argument with.
enum class ArgumentInput { None, Folder, Label, Priority, Junk, Text };

class FilterDraft {
public:
    explicit FilterDraft(Engine& engine, FilterWords words = FilterWords());

    // The words of the lists and rows; the rows' texts are made again.
    void setWords(FilterWords words);
    const FilterWords& words() const { return m_words; }

    // An empty filter named `name`, enabled, not private, matching ANY, not
    // yet saved.
    void startNew(const QString& name);
    // The saved filter `uid`: its header and one row per item, in the order
    // of the filter set. False, leaving the draft as it was, when no filter
    // carries that UID.
    bool load(const QString& uid);

    // Empty until a new filter is saved for the first time.
    const QString& uid() const { return m_uid; }
    QString name;
    bool enabled = true;
    bool hide = false; // "Private"
    bool matchAny() const { return m_matchAny; }
    // Switching between ANY and ALL changes the rows' connecting words.
    void setMatchAny(bool any);

    // Conditions first, then actions, each group in the order added.
    const QList<FilterRow>& rows() const { return m_rows; }
    int conditionCount() const;
    int actionCount() const;
    // At least one condition and one action.
    bool canSave() const { return conditionCount() > 0 && actionCount() > 0; }

    // The operations offered for `field`, in list order.
    static QList<EditorOperation> operationsFor(TtwFilterField field);
    static CriteriaInput criteriaInputFor(TtwFilterField field);
    static ArgumentInput argumentInputFor(TtwFilterAction action);
    // The criteria of a date condition for `day`: its day number.
    static QString dateCriteria(const QDate& day);
    // The folders a message can be moved or copied to.
    QList<FolderPathEntry> folderTargets() const { return FolderPathList(m_engine.mailbox); }

    // Adds a condition. `criteria` is the typed text for the text fields,
    // Size and Regular expression (trimmed here), the day number for Date
    // (see dateCriteria) and "0", "1" or "2" for Priority. Refused, with the
    // user told, when the text is blank, the size no number, the pattern
    // does not compile, the date or priority cannot be read, or the
    // operation is not one offered for the field.
    bool addCondition(TtwFilterField field, EditorOperation operation, const QString& criteria);
    // Adds an action whose stored argument is `result`: a folder key for
    // move and copy, "1".."6" for a label, "0".."2" for a priority, "0" or
    // "1" for the junk status, the address to forward to, empty for the
    // others. Refused, with the user told, when the filter already holds one
    // of move, junk status, private and delete, when a forward address does
    // not look like one, or when the folder does not exist.
    bool addAction(TtwFilterAction action, const QString& result);

    // Removes row `row` (nothing for a row that is not there).
    void removeRow(int row);
    // Asks whether to delete every row; true when the rows were deleted.
    bool clearRows();

    // Writes the filter into the filter set and saves the set: a new filter
    // gets its UID first and is appended; the filter's old items are
    // replaced by the rows. Refused, with the user told and nothing changed,
    // when the filter cannot be saved (see canSave), when a move or copy
    // target no longer exists, when no UID can be made ("Unable to Load
    // DLL."), or when the file cannot be written.
    bool save();

private:
    QString conditionText(const TtwFilterItem& item) const;
    QString actionText(const TtwFilterItem& item) const;
    QString labelName(const QString& result) const;
    bool refuse(const QString& text);
    bool forwardAddressValid(const QString& address) const;
    // Re-keys, re-sorts and re-words the rows after a change.
    void arrange();
    void retext();

    Engine& m_engine;
    FilterWords m_words;
    QString m_uid;
    bool m_matchAny = true;
    QList<FilterRow> m_rows;
};

} // namespace qm
