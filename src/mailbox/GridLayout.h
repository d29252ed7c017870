#pragma once

// The message list's column layout as the profile keeps it: three strings,
// `GridOrder`, `GridSizes` and `GridShow`, each one comma-separated entry
// per column 0..11 (the record-position column 12 is never stored): the
// column's display position, its width in pixels and "1"/"0" for shown.

#include <QString>

#include <array>

namespace qm {

class TtwProfile;

struct GridColumn {
    int position = 0; // display position, 0 = leftmost
    int width = 0;    // pixels
    bool visible = true;
    bool operator==(const GridColumn&) const = default;
};

class GridLayout {
public:
    static constexpr int kStoredColumns = 12;
    // The read-state picture column always has this width.
    static constexpr int kMailColumnWidth = 24;

    // The designed layout: columns in index order, their designed widths,
    // To and Label hidden.
    GridLayout();

    // Applies `GridShow`, then `GridSizes`, then `GridOrder` of `profile`,
    // entry i to column i; a string with fewer entries leaves the other
    // columns as they are, and a piece that is not a number (for
    // `GridShow` not "0" or "1") leaves its column's value. Column 0 is
    // then given its fixed width.
    void apply(const TtwProfile& profile);
    // Writes the three strings (no spaces, no trailing comma).
    void store(TtwProfile& profile) const;

    // The stored columns in display order: a position taken twice keeps
    // the lower column first.
    std::array<int, kStoredColumns> displayOrder() const;

    std::array<GridColumn, kStoredColumns> columns;

    bool operator==(const GridLayout&) const = default;
};

} // namespace qm
