#pragma once

// The list of filters as the settings dialog works on it: each filter
// enabled or not, their order (the order they are evaluated in), deleting
// one, and who may open one for editing. Every change is saved at once;
// a change that cannot be saved is told and undone.

#include "core/Engine.h"

namespace qm {

// Which of the list's buttons can be used.
struct FilterListButtons {
    bool edit = false;
    bool remove = false;
    bool moveUp = false;
    bool moveDown = false;
    bool operator==(const FilterListButtons&) const = default;
};

class FilterListEdit {
public:
    explicit FilterListEdit(Engine& engine) : m_engine(engine) {}

    int count() const { return int(m_engine.filters.Filters.size()); }

    // For the filter at `selected` (-1: none) in a list of `count`.
    static FilterListButtons buttonsFor(int selected, int count);

    // Sets filter `row`'s Enabled and saves. False when there is no such
    // filter or the change could not be saved.
    bool setEnabled(int row, bool enabled);
    bool toggleEnabled(int row);

    // Swaps filter `row` with the one above (below) it and saves. The
    // filter's new row, or -1 when it cannot move or the change could not
    // be saved.
    int moveUp(int row);
    int moveDown(int row);

    // Deletes filter `row` and its conditions and actions, and saves. False
    // when there is no such filter or the change could not be saved.
    bool remove(int row);

    // Whether filter `row` may be opened for editing: a private filter asks
    // for the filter set's password when there is one.
    bool mayEdit(int row);

private:
    bool valid(int row) const { return row >= 0 && row < count(); }
    int swap(int row, int other);

    Engine& m_engine;
};

} // namespace qm
