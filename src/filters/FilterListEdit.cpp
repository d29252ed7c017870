#include "FilterListEdit.h"

#include "filters/FilterSetSave.h"

#include <algorithm>
#include <utility>

namespace qm {

FilterListButtons FilterListEdit::buttonsFor(int selected, int count) {
    FilterListButtons b;
    if (selected < 0 || selected >= count) {
        return b;
    }
    b.edit = true;
    b.remove = true;
    b.moveUp = selected > 0;
    b.moveDown = selected < count - 1;
    return b;
}

bool FilterListEdit::setEnabled(int row, bool enabled) {
    if (!valid(row)) {
        return false;
    }
    const TtwFilter before = m_engine.filters;
    m_engine.filters.Filters[row].Enabled = enabled;
    return saveFilterSet(m_engine, before);
}

bool FilterListEdit::toggleEnabled(int row) {
    return valid(row) && setEnabled(row, !m_engine.filters.Filters[row].Enabled);
}

int FilterListEdit::swap(int row, int other) {
    if (!valid(row) || !valid(other)) {
        return -1;
    }
    // Only the headers move: the items stay where they are in the set, since
    // a filter finds its items by its UID.
    const TtwFilter before = m_engine.filters;
    std::swap(m_engine.filters.Filters[row], m_engine.filters.Filters[other]);
    return saveFilterSet(m_engine, before) ? other : -1;
}

int FilterListEdit::moveUp(int row) {
    return swap(row, row - 1);
}

int FilterListEdit::moveDown(int row) {
    return swap(row, row + 1);
}

bool FilterListEdit::remove(int row) {
    if (!valid(row)) {
        return false;
    }
    TtwFilter& set = m_engine.filters;
    const TtwFilter before = set;
    const QString uid = set.Filters[row].UID;
    set.Filters.removeAt(row);
    // The items go with their filter, unless another header carries the same
    // UID (only possible in a file edited by hand) and still needs them.
    const bool shared = std::any_of(set.Filters.begin(), set.Filters.end(),
                                    [&](const TtwFilterName& f) { return f.UID == uid; });
    if (!shared) {
        auto& items = set.Items.items();
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const TtwFilterItem& i) { return i.UID == uid; }),
                    items.end());
    }
    return saveFilterSet(m_engine, before);
}

bool FilterListEdit::mayEdit(int row) {
    if (!valid(row)) {
        return false;
    }
    if (!m_engine.filters.Filters[row].Hide) {
        return true;
    }
    return m_engine.askPassword(m_engine.filters.Password);
}

} // namespace qm
