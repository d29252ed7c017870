// The message list's column layout strings of the profile: reading them
// over the designed layout and writing them back.
#include "mailbox/GridLayout.h"

#include "store/Profile.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// A row holds the profile's three comma-separated strings (visibility, widths, positions) and the
// columns expected after applying them.
struct Row {
    const char* name;
    const char* show;
    const char* sizes;
    const char* order;
    // Expected per column: position, width, visible.
    std::array<GridColumn, 12> columns;
};

// The designed layout with `change` applied.
std::array<GridColumn, 12>
designed(const std::function<void(std::array<GridColumn, 12>&)>& change) {
    // Starts from the layout a default-constructed GridLayout holds.
    std::array<GridColumn, 12> c = GridLayout().columns;
    change(c);
    return c;
}

// In row 2, only the first entries are given. Column 1 gets show 0, width 30 and position 5, while
// column 0's values equal the designed ones. Row 4 rejects "x", "2", "-5", "abc" and "99", so only
// column 3 changes. Row 5 sets 60 for column 0, yet only column 1's width 12 is taken.
const Row kRows[] = {
    {"empty strings keep the designed layout", "", "", "", designed([](auto&) {})},
    {"fewer entries change only their columns", "1,0,1", "24,30", "0,5", designed([](auto& c) {
         c[1].visible = false;
         c[1].width = 30;
         c[1].position = 5;
     })},
    {"pieces are trimmed", " 0 , 1 ,1,1,1,1,1", "24, 11 , 20", "", designed([](auto& c) {
         c[0].visible = false;
         c[6].visible = true;
         c[2].width = 20;
     })},
    {"pieces that are no number keep their column", "1,x,2,0", "24,-5,abc,7", "0,1,99,2",
     designed([](auto& c) {
         c[3].visible = false;
         c[3].width = 7;
         c[3].position = 2;
     })},
    {"the read-state column keeps its width", "", "60,12", "",
     designed([](auto& c) { c[1].width = 12; })},
    {"more entries than columns are ignored", "0,0,0,0,0,0,0,0,0,0,0,0,0,0", "", "",
     designed([](auto& c) {
         for (GridColumn& col : c) {
             col.visible = false;
         }
     })},
};

class Layout : public ::testing::TestWithParam<Row> {};

TEST_P(Layout, AppliesEachStringOverTheDesignedLayout) {
    const Row& r = GetParam();
    TtwProfile p;
    p.GridShow = QString::fromLatin1(r.show);
    p.GridSizes = QString::fromLatin1(r.sizes);
    p.GridOrder = QString::fromLatin1(r.order);
    GridLayout layout;
    layout.apply(p);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(layout.columns[i], r.columns[i]) << "column " << i;
    }
}

// Turns each row name into a valid test name by replacing every non-alphanumeric character with
// '_'.
INSTANTIATE_TEST_SUITE_P(Rows, Layout, ::testing::ValuesIn(kRows), [](const auto& row) {
    std::string s(row.param.name);
    for (char& c : s) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return s;
});

TEST(Layout, RoundTripsThroughTheProfile) {
    TtwProfile p; // the profile's own built-in strings
    GridLayout layout;
    layout.apply(p);
    EXPECT_FALSE(layout.columns[1].visible);
    EXPECT_EQ(layout.columns[7].width, 146);
    layout.columns[5].position = 9;
    layout.columns[9].position = 5;
    layout.columns[6].visible = true;

    TtwProfile saved;
    layout.store(saved);
    // Swapping the positions of columns 5 and 9 shows up as the 9 and 5 in the sixth and tenth
    // places.
    EXPECT_EQ(saved.GridOrder, QStringLiteral("0,1,2,3,4,9,6,7,8,5,10,11"));
    EXPECT_EQ(saved.GridSizes, QStringLiteral("24,11,15,16,114,116,67,146,53,92,24,30"));
    EXPECT_EQ(saved.GridShow, QStringLiteral("1,0,1,1,1,1,1,1,1,1,0,0"));
    GridLayout again;
    again.apply(saved);
    // Reading back the stored strings must reproduce the edited layout exactly.
    EXPECT_EQ(again, layout);
}

TEST(Layout, DisplayOrderSortsByPositionKeepingTiesInColumnOrder) {
    GridLayout layout;
    TtwProfile p;
    p.GridOrder = QStringLiteral("0,3,3,1,2,5,6,7,8,9,10,11");
    layout.apply(p);
    // The positions 0,3,3,1,2 sort to column 0 (0), column 3 (1), column 4 (2), column 1 (3) and
    // column 2 (3). Tied columns 1 and 2 keep their index order.
    EXPECT_EQ(layout.displayOrder(), (std::array<int, 12>{0, 3, 4, 1, 2, 5, 6, 7, 8, 9, 10, 11}));
}

} // namespace
