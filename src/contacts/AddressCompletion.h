#pragma once

// Completing the recipient a user is typing in a To, CC or BCC field from
// the address book. A field holds several recipients separated by ","; only
// the one at the caret is completed and the others are kept as they are.
//
// The offers are the contacts (by display name, with their address), a
// contact's other address as "Name <address>", and the groups. Those whose
// name begins with the typed text come first, then those with a later word
// of the name beginning with it, then those whose address does; within
// each, in the order of the name without regard to case.

#include "ContactBook.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

class TtwAddrList;

struct CompletionEntry {
    EntryKind kind = EntryKind::Contact;
    qsizetype position = -1; // in Addresses or Group
    QString shown;           // "Name <address>", or a group with its first members
    QString inserted;        // what goes into the field
};

// The recipient at the caret: its place in the field text and what has
// been typed of it.
struct TypedRecipient {
    qsizetype start = 0; // after the "," before it (0 for the first)
    qsizetype end = 0;   // at the "," after it, or the end of the text
    QString typed;       // trimmed
};

class AddressCompletion {
public:
    AddressCompletion() = default;
    explicit AddressCompletion(const TtwAddrList& book);

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    const CompletionEntry& entry(qsizetype i) const { return m_entries[static_cast<size_t>(i)]; }

    // The entries offered for `typed`, best first, at most `limit`.
    QList<qsizetype> matches(const QString& typed, qsizetype limit) const;

    // The recipient being typed at `caret`, when it is worth completing:
    // something typed and nothing but blanks between the caret and the
    // next ",".
    static std::optional<TypedRecipient> recipientAt(const QString& text, qsizetype caret);

    // `text` with the recipient `at` replaced by `inserted` (after ", "
    // when recipients stand before it); `caret` receives the position
    // after it.
    static QString accept(const QString& text, const TypedRecipient& at, const QString& inserted,
                          qsizetype* caret);

private:
    struct Keys {
        QString name;      // case-folded
        QString addresses; // case-folded, each preceded by "\n"
    };
    std::vector<CompletionEntry> m_entries;
    std::vector<Keys> m_keys;
};

} // namespace qm
