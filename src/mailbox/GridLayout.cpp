/*
 * Moves the message list's column layout between a GridLayout and the profile's three
 * comma-separated strings. The constructor sets the designed layout; apply lays the profile's
 * strings over it piece by piece through applyPieces, each string with its own parser and setter;
 * store writes the three strings back. displayOrder sorts the column numbers by their stored
 * positions.
 */
#include "GridLayout.h"

#include "store/Profile.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <numeric>

namespace qm {

namespace {

// Designed widths, in column order; column 0's 24 matches kMailColumnWidth.
constexpr std::array<int, GridLayout::kStoredColumns> kDesignedWidths = {24,  11, 15, 16, 49, 57,
                                                                         100, 88, 50, 68, 40, 41};
constexpr int kToColumn = 6;
constexpr int kLabelColumn = 10;
// Wider than any screen: a larger width in a hand-edited profile is not a
// width.
constexpr int kMaxWidth = 100000;

// Calls `set(column, value)` for every piece of `text` that `parse` accepts.
void applyPieces(const QString& text, const std::function<bool(const QString&, int*)>& parse,
                 const std::function<void(int, int)>& set) {
    // A blank string changes no column.
    if (text.trimmed().isEmpty()) {
        return;
    }
    const QStringList pieces = text.split(QLatin1Char(','));
    // Pieces past the twelfth are ignored; in "1,,0" the empty middle piece fails to parse and
    // column 1 keeps its value.
    for (int i = 0; i < pieces.size() && i < GridLayout::kStoredColumns; ++i) {
        int value = 0;
        if (parse(pieces[i].trimmed(), &value)) {
            set(i, value);
        }
    }
}

bool parseNumber(const QString& piece, int* value, int low, int high) {
    bool ok = false;
    const int n = piece.toInt(&ok);
    // Example: "120" with range 0..100000 gives 120; "-5", "abc" or "200000" are refused.
    if (!ok || n < low || n > high) {
        return false;
    }
    *value = n;
    return true;
}

} // namespace

GridLayout::GridLayout() {
    for (int i = 0; i < kStoredColumns; ++i) {
        columns[i].position = i;
        columns[i].width = kDesignedWidths[i];
        columns[i].visible = i != kToColumn && i != kLabelColumn;
    }
}

void GridLayout::apply(const TtwProfile& profile) {
    applyPieces(
        profile.GridShow,
        [](const QString& piece, int* value) {
            if (piece != QLatin1String("0") && piece != QLatin1String("1")) {
                return false;
            }
            *value = piece == QLatin1String("1");
            return true;
        },
        [this](int column, int value) { columns[column].visible = value != 0; });
    applyPieces(
        profile.GridSizes,
        [](const QString& piece, int* value) { return parseNumber(piece, value, 0, kMaxWidth); },
        [this](int column, int value) { columns[column].width = value; });
    applyPieces(
        profile.GridOrder,
        [](const QString& piece, int* value) {
            // Positions are limited to 0..11 but may repeat; displayOrder settles ties.
            return parseNumber(piece, value, 0, kStoredColumns - 1);
        },
        [this](int column, int value) { columns[column].position = value; });
    // Set after GridSizes, so a stored width for column 0 never survives.
    columns[0].width = kMailColumnWidth;
}

void GridLayout::store(TtwProfile& profile) const {
    QStringList order;
    QStringList sizes;
    QStringList show;
    for (const GridColumn& c : columns) {
        order << QString::number(c.position);
        sizes << QString::number(c.width);
        show << (c.visible ? QStringLiteral("1") : QStringLiteral("0"));
    }
    profile.GridOrder = order.join(QLatin1Char(','));
    profile.GridSizes = sizes.join(QLatin1Char(','));
    profile.GridShow = show.join(QLatin1Char(','));
}

std::array<int, GridLayout::kStoredColumns> GridLayout::displayOrder() const {
    std::array<int, kStoredColumns> order{};
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps equal positions in column order: columns 3 and 5 both at position 2 come
    // out as 3, then 5.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return columns[a].position < columns[b].position; });
    return order;
}

} // namespace qm
