#pragma once

// The filter rules of a profile, kept in "filters.dat": an ordered list of
// filter headers and, apart from them, the conditions and actions of every
// filter. An item belongs to the filter whose UID it carries; items whose
// UID matches no header are never evaluated, but stay in the file.

#include "ObjectStream.h"

#include <optional>

namespace qm {

class HelperLibrary;

inline constexpr char kFiltersFileName[] = "filters.dat";

// The enumerations are written by name; their values are the positions in
// these lists, so the order must not change.
enum TtwFilterPart : qint32 { fpMatch, fpPerform };
enum TtwFilterField : qint32 {
    ffSubject,
    ffFrom,
    ffTo,
    ffCc,
    ffToCc,
    ffBody,
    ffDate,
    ffPriority,
    ffSize,
    ffRegEx
};
enum TtwFilterOperation : qint32 {
    foContains,
    foNotContains,
    foEqual,
    foNotEqual,
    foBegins,
    foEnds,
    foGreater,
    foLess,
    foMatch
};
enum TtwFilterAction : qint32 {
    faMove,
    faCopy,
    faLabel,
    faPriority,
    faJunk,
    faForward,
    faFlag,
    faMark,
    faPrivate,
    faDelete,
    faStop
};

// One filter's header.
class TtwFilterName : public stream::Streamable {
public:
    QString Name;         // shown in the lists
    bool Enabled = false; // only enabled filters are evaluated
    bool Hide = false;    // private: editing asks for the password
    bool AndOr = false;   // true: any condition suffices; false: all must hold
    QString UID;          // ties the filter to its items; made once, on first save

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TtwFilterName&) const = default;
};

// One condition (`Part` fpMatch: Field, Operation, Criteria) or one action
// (`Part` fpPerform: Action, Result) of the filter whose UID it carries. The
// fields of the other kind are carried but unused.
class TtwFilterItem : public stream::Streamable {
public:
    QString UID;
    TtwFilterPart Part = fpMatch;
    TtwFilterField Field = ffSubject;
    TtwFilterOperation Operation = foContains;
    QString Criteria;
    TtwFilterAction Action = faMove;
    QString Result;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TtwFilterItem&) const = default;
};

class TtwFilter : public stream::Component {
public:
    TtwFilter();

    stream::Collection<TtwFilterName> Filters; // in evaluation order
    stream::Collection<TtwFilterItem> Items;   // items of all filters
    QString Password;                          // empty, or the profile's password digest

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Empties `Items`, then reads the file at `path` over the store. A collection
// stored non-empty replaces the one in memory; one stored empty leaves it as
// it was (so `Filters` survives a file without filters). A missing file
// reads nothing. The reader's errors propagate; what was read before a
// failure stays set.
void LoadFilters(TtwFilter& filters, const QString& path);

// Rewrites the file at `path` from the store (atomically).
void SaveFilters(const TtwFilter& filters, const QString& path);

// A UID for a filter saved for the first time: the 32-digit digest of the
// current local date-time (pattern "c") with random hex digits added, made
// again until no header in `existing.Filters` carries it. nullopt when the
// helper library is unavailable, or keeps giving identifiers in use.
std::optional<QString> NewFilterUID(HelperLibrary& library, const TtwFilter& existing);

} // namespace qm
