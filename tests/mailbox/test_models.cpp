// The folder tree and message list models: how the flat folder list becomes
// a tree, what the tree writes back, unread counts, and what each message
// list cell shows and how rows are chosen and ordered.

#include "mailbox/FolderTreeModel.h"
#include "mailbox/MessageListModel.h"

#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <functional>
#include <numeric>
#include <vector>

using namespace qm;

namespace {

// Collects the warnings QAbstractItemModelTester reports while it lives,
// including those of the checks it makes on construction.
class ModelChecker {
public:
    explicit ModelChecker(QAbstractItemModel* model)
        : m_previous(startCollecting()),
          m_tester(model, QAbstractItemModelTester::FailureReportingMode::Warning) {}
    ~ModelChecker() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static QtMessageHandler startCollecting() {
        s_messages.clear();
        return qInstallMessageHandler(&ModelChecker::collect);
    }
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            s_messages.append(text);
        }
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
    QAbstractItemModelTester m_tester;
};

// A mailbox whose folders have the given levels; folder i has the key
// "_msF<i>" and is expanded.
void setLevels(TtwMailBox& box, const std::vector<int>& levels) {
    box.TreeItems.clear();
    for (size_t i = 0; i < levels.size(); ++i) {
        TMailTreeItem& f = box.TreeItems.append();
        f.Level = levels[i];
        f.Text = QStringLiteral("Folder %1").arg(i);
        f.Status = QStringLiteral("_msF%1").arg(i);
        f.Expanded = true;
    }
}

TMailMessageItem record(const QString& folder, bool read = false) {
    TMailMessageItem r;
    r.F0 = folder;
    r.F1 = read;
    return r;
}

// Positions of the nodes in pre-order, walked through index()/rowCount().
void preOrder(const FolderTreeModel& model, const QModelIndex& parent,
              std::vector<qsizetype>& out) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        out.push_back(model.positionOf(child));
        preOrder(model, child, out);
    }
}

// ---------------------------------------------------------------- folder tree

struct TreeShape {
    const char* name;
    std::vector<int> levels;
    std::vector<qsizetype> parents; // expected parent position per folder, -1 top level
};
void PrintTo(const TreeShape& c, std::ostream* os) {
    *os << c.name;
}

class FolderTreeShape : public ::testing::TestWithParam<TreeShape> {};

TEST_P(FolderTreeShape, NodesGetTheExpectedParentsAndKeepTheirPositions) {
    const TreeShape& shape = GetParam();
    TtwMailBox box;
    setLevels(box, shape.levels);
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());

    const qsizetype count = static_cast<qsizetype>(shape.levels.size());
    std::vector<std::vector<qsizetype>> expectedChildren(shape.levels.size() + 1);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype p = shape.parents[static_cast<size_t>(i)];
        expectedChildren[static_cast<size_t>(p + 1)].push_back(i);
    }
    for (qsizetype i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex node = model.indexOfPosition(i);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(model.positionOf(node), i);
        EXPECT_EQ(model.positionOf(model.parent(node)), shape.parents[static_cast<size_t>(i)]);
        EXPECT_EQ(model.data(node).toString(), box.TreeItems[i].Text);
        // The children appear in list order.
        const auto& children = expectedChildren[static_cast<size_t>(i + 1)];
        ASSERT_EQ(model.rowCount(node), static_cast<int>(children.size()));
        for (size_t row = 0; row < children.size(); ++row) {
            const QModelIndex child = model.index(static_cast<int>(row), 0, node);
            EXPECT_EQ(model.positionOf(child), children[row]);
            EXPECT_EQ(model.indexOfPosition(children[row]), child);
        }
    }
    EXPECT_EQ(model.rowCount(), static_cast<int>(expectedChildren[0].size()));
    // Walking the tree in pre-order gives back the folder list order.
    std::vector<qsizetype> walked;
    preOrder(model, {}, walked);
    std::vector<qsizetype> listOrder(static_cast<size_t>(count));
    std::iota(listOrder.begin(), listOrder.end(), 0);
    EXPECT_EQ(walked, listOrder);
    EXPECT_FALSE(model.indexOfPosition(count).isValid());
    EXPECT_FALSE(model.indexOfPosition(-1).isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FolderTreeShape,
    ::testing::Values(
        TreeShape{"TwoChildrenThenOne", {0, 1, 2, 2, 1, 2}, {-1, 0, 1, 1, 0, 4}},
        TreeShape{"StraightBackFromThreeToOne", {0, 1, 2, 3, 1}, {-1, 0, 1, 2, 0}},
        TreeShape{
            "BackTwoLevelsBesideANestedFolder", {0, 1, 1, 2, 3, 2, 1}, {-1, 0, 0, 2, 3, 2, 0}},
        TreeShape{"BuiltIn", {0, 1, 1, 1, 1, 1, 1, 1, 1}, {-1, 0, 0, 0, 0, 0, 0, 0, 0}},
        TreeShape{"OnlyTheRoot", {0}, {-1}},
        // A jump of several levels still makes one child; returning goes by
        // the depth of the nodes built, not the stored levels.
        TreeShape{"LevelJump", {0, 3, 3, 1}, {-1, 0, 0, 0}},
        TreeShape{"LevelJumpThenBetween", {0, 2, 1}, {-1, 0, 0}},
        TreeShape{"SecondTopLevelFolder", {0, 1, 0, 1}, {-1, 0, -1, 2}},
        TreeShape{"BelowTheRootLevel", {0, 1, 2, -1}, {-1, 0, 1, -1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FolderTreeModel, NoFoldersGiveAnEmptyModelAndTheInboxKey) {
    TtwMailBox box; // starts with the built-in folders
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());
    ASSERT_EQ(model.rowCount(), 1);

    box.TreeItems.clear();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    EXPECT_FALSE(model.BuildFolderTree());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.indexOfPosition(0).isValid());
    EXPECT_EQ(model.SelectedFolderKey({}), keys::Inbox);
}

TEST(FolderTreeModel, SelectedFolderKeyFollowsThePositionAndFallsBackToTheRoot) {
    TtwMailBox box;
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());
    EXPECT_EQ(model.SelectedFolderKey({}), keys::Mailbox);
    EXPECT_EQ(model.SelectedFolderKey(model.indexOfPosition(6)), keys::Trash);
    EXPECT_EQ(model.SelectedFolderKey(model.index(2, 0, model.index(0, 0))), keys::Sent);
}

TEST(FolderTreeModel, RolesReadTheFolderRecord) {
    TtwMailBox box;
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());
    const QModelIndex saved = model.indexOfPosition(8);
    EXPECT_EQ(model.data(saved).toString(), QStringLiteral("Saved"));
    EXPECT_EQ(model.data(saved, FolderTreeModel::KeyRole).toString(), keys::Saved);
    EXPECT_EQ(model.data(saved, FolderTreeModel::ImageRole).toInt(), 13);
    EXPECT_EQ(model.data(saved, FolderTreeModel::SelectedImageRole).toInt(), 14);
    EXPECT_TRUE(model.data(saved, FolderTreeModel::ProtectedRole).toBool());
    EXPECT_TRUE(model.data(saved, FolderTreeModel::ExpandedRole).toBool());

    // A renamed folder shows its new name without a rebuild.
    box.TreeItems[8].Text = QStringLiteral("Kept");
    EXPECT_EQ(model.data(saved).toString(), QStringLiteral("Kept"));
}

TEST(FolderTreeModel, UnreadCountsPerFolderKey) {
    TtwMailBox box;
    box.addMessage(record(keys::Inbox));
    box.addMessage(record(keys::Inbox, true));
    box.addMessage(record(keys::Inbox));
    box.addMessage(record(QStringLiteral("_msinbox"))); // keys are case-sensitive
    box.addMessage(record(keys::Sent, true));
    box.addMessage(record(keys::Purge));
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());

    struct Expect {
        qsizetype position;
        qlonglong unread;
    };
    const auto check = [&](const std::vector<Expect>& expected) {
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.position);
            const QModelIndex node = model.indexOfPosition(e.position);
            EXPECT_EQ(model.data(node, FolderTreeModel::UnreadRole).toLongLong(), e.unread);
            EXPECT_EQ(model.data(node, FolderTreeModel::BoldRole).toBool(), e.unread >= 1);
        }
    };
    check({{0, 0}, {1, 2}, {3, 0}, {6, 0}});

    box.MailItems[0].F1 = true;
    box.MailItems[4].F1 = false;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshCounts();
    // One report per group of siblings: the root, and the eight below it.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].value<QModelIndex>(), model.indexOfPosition(1));
    EXPECT_EQ(changed[1][1].value<QModelIndex>(), model.indexOfPosition(8));
    check({{0, 0}, {1, 1}, {3, 1}});
}

// Arrivals, reads and moves change the counts of the folders they touch,
// each for the price of one record: records the model was not told about
// stay uncounted until a full recount, which shows that nothing walks the
// mailbox per message.
TEST(FolderTreeModel, UnreadCountsFollowSingleRecordsWithoutARecount) {
    TtwMailBox box;
    box.addMessage(record(keys::Inbox));
    FolderTreeModel model(box);
    ModelChecker checker(&model);
    ASSERT_TRUE(model.BuildFolderTree());
    const auto unread = [&](const QString& key) {
        return model
            .data(model.indexOfPosition(box.folderPosition(key)), FolderTreeModel::UnreadRole)
            .toLongLong();
    };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto reported = [&]() {
        QList<qsizetype> positions;
        for (const QList<QVariant>& signal : changed) {
            EXPECT_EQ(signal[0], signal[1]) << "one node at a time";
            positions << model.positionOf(signal[0].value<QModelIndex>());
        }
        changed.clear();
        return positions;
    };

    for (int i = 0; i < 1000; ++i) {
        model.recordAdded(box.MailItems[box.addMessage(record(keys::Inbox))]);
    }
    EXPECT_EQ(unread(keys::Inbox), 1001);
    EXPECT_EQ(reported().size(), 1000);
    box.addMessage(record(keys::Inbox)); // arrived, not reported yet
    model.recordAdded(box.MailItems[box.addMessage(record(keys::Junk, true))]);
    EXPECT_EQ(unread(keys::Inbox), 1001);
    EXPECT_TRUE(reported().isEmpty()) << "a read record changes no count";

    // Read in the inbox, then moved unread to the junk folder.
    TMailMessageItem& r = box.MailItems[5];
    r.F1 = true;
    model.recordChanged(keys::Inbox, false, r);
    EXPECT_EQ(unread(keys::Inbox), 1000);
    EXPECT_EQ(reported(), QList<qsizetype>{box.folderPosition(keys::Inbox)});
    r.F1 = false;
    r.F0 = keys::Junk;
    model.recordChanged(keys::Inbox, true, r);
    EXPECT_EQ(unread(keys::Junk), 1);
    EXPECT_EQ(reported(), QList<qsizetype>{box.folderPosition(keys::Junk)});
    // Purged: no folder shows it, only the junk count drops.
    r.F0 = keys::Purge;
    model.recordChanged(keys::Junk, false, r);
    EXPECT_EQ(unread(keys::Junk), 0);
    EXPECT_EQ(reported(), QList<qsizetype>{box.folderPosition(keys::Junk)});

    model.refreshCounts();
    EXPECT_EQ(unread(keys::Inbox), 1001) << "the recount finds the unreported arrival";
    EXPECT_TRUE(checker.messages().isEmpty()) << checker.messages().join(u'\n').toStdString();
}

struct VisibilityCase {
    const char* name;
    std::vector<int> levels;
    std::vector<bool> expanded;
    std::vector<bool> visible;
};
void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.name;
}

class TreeVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(TreeVisibility, SaveTreeStateHidesEverythingBelowACollapsedFolder) {
    const VisibilityCase& c = GetParam();
    TtwMailBox box;
    setLevels(box, c.levels);
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());
    for (size_t i = 0; i < c.levels.size(); ++i) {
        box.TreeItems[static_cast<qsizetype>(i)].IsVisible = !c.visible[i];
        ASSERT_TRUE(model.setData(model.indexOfPosition(static_cast<qsizetype>(i)), c.expanded[i],
                                  FolderTreeModel::ExpandedRole));
    }
    model.SaveTreeState();
    for (size_t i = 0; i < c.levels.size(); ++i) {
        SCOPED_TRACE(i);
        const TMailTreeItem& f = box.TreeItems[static_cast<qsizetype>(i)];
        EXPECT_EQ(f.Expanded, c.expanded[i]);
        EXPECT_EQ(f.IsVisible, c.visible[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, TreeVisibility,
    ::testing::Values(VisibilityCase{"AllExpanded", {0, 1, 2, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
                      // Folder 3 sits below an expanded parent but a collapsed grandparent.
                      VisibilityCase{"CollapsedGrandparent",
                                     {0, 1, 2, 3, 1, 2},
                                     {1, 0, 1, 1, 1, 0},
                                     {1, 1, 0, 0, 1, 1}},
                      VisibilityCase{"CollapsedRoot", {0, 1, 2, 1}, {0, 1, 1, 1}, {1, 0, 0, 0}},
                      VisibilityCase{"CollapsedLeafHidesNothing", {0, 1, 1}, {1, 0, 0}, {1, 1, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FolderTreeModel, SetDataTakesOnlyTheExpandedState) {
    TtwMailBox box;
    FolderTreeModel model(box);
    ASSERT_TRUE(model.BuildFolderTree());
    const QModelIndex inbox = model.indexOfPosition(1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(inbox, false, FolderTreeModel::ExpandedRole));
    EXPECT_FALSE(box.TreeItems[1].Expanded);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.setData(inbox, QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_EQ(box.TreeItems[1].Text, QStringLiteral("Inbox"));
    EXPECT_FALSE(model.setData({}, true, FolderTreeModel::ExpandedRole));
}

TEST(FolderTreeModel, PassesTheModelTesterThroughRebuildsAndChanges) {
    TtwMailBox box;
    box.addMessage(record(keys::Inbox));
    FolderTreeModel model(box);
    ModelChecker checker(&model);
    ASSERT_TRUE(model.BuildFolderTree());

    TMailTreeItem sub;
    sub.Level = 2;
    sub.Text = QStringLiteral("Sub");
    sub.Status = QStringLiteral("_msSub2");
    box.TreeItems.items().insert(box.TreeItems.items().begin() + 2, sub);
    ASSERT_TRUE(model.BuildFolderTree());
    EXPECT_EQ(model.positionOf(model.parent(model.indexOfPosition(2))), 1);

    model.setData(model.indexOfPosition(1), false, FolderTreeModel::ExpandedRole);
    model.refreshCounts();
    box.TreeItems.removeAt(2);
    ASSERT_TRUE(model.BuildFolderTree());
    box.TreeItems.clear();
    EXPECT_FALSE(model.BuildFolderTree());
    EXPECT_TRUE(checker.messages().isEmpty()) << checker.messages().join(u'\n').toStdString();
}

// --------------------------------------------------------------- message list

class MessageList : public ::testing::Test {
protected:
    MessageList() {
        model.setSort(0, 0); // stored order unless a test sorts
        for (int i = 1; i <= 6; ++i) {
            labels[static_cast<size_t>(i)] = {QStringLiteral("Label%1").arg(i), 0x010203 * i};
        }
    }

    qsizetype add(TMailMessageItem r) { return box.addMessage(std::move(r)); }

    QVariant cell(int row, int column, int role = Qt::DisplayRole) const {
        return model.data(model.index(row, column), role);
    }

    // Record positions of the rows, top to bottom.
    std::vector<qsizetype> shown() const {
        std::vector<qsizetype> out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out.push_back(model.recordAt(row));
        }
        return out;
    }

    TtwMailBox box;
    TtwProfile profile;
    std::array<LabelEntry, 7> labels;
    MessageListModel model{box, profile, labels};
};

TEST_F(MessageList, ShowsOnlyRecordsOfTheExactKeyInStoredOrder) {
    add(record(keys::Inbox));
    add(record(QStringLiteral("_msinbox")));
    add(record(keys::Inbox + QLatin1Char(' ')));
    add(record(keys::Sent));
    add(record(keys::Inbox, true));
    add(record(keys::Inbox));

    EXPECT_TRUE(model.FillGrid(keys::Inbox));
    EXPECT_EQ(model.currentFolder(), keys::Inbox);
    EXPECT_EQ(shown(), (std::vector<qsizetype>{0, 4, 5}));
    EXPECT_EQ(model.rowOfRecord(4), 1);
    EXPECT_EQ(model.rowOfRecord(3), -1);
    EXPECT_EQ(model.recordAt(3), -1);
    EXPECT_EQ(model.recordAt(-1), -1);
    const FolderCount counts = model.currentCounts();
    EXPECT_EQ(counts.unread, 2);
    EXPECT_EQ(counts.total, 3);

    EXPECT_TRUE(model.FillGrid(QStringLiteral("_msNothing")));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentFolder(), QStringLiteral("_msNothing"));
}

// The trash is emptied and compacted while it is shown, leaving no record
// at all; then mail arrives. The trash view must not show (and let the user
// purge) the new inbox message in the row its last record had.
TEST_F(MessageList, FolderEmptiedByCompactionShowsNoStaleRows) {
    add(record(keys::Trash));
    ASSERT_TRUE(model.FillGrid(keys::Trash));
    ASSERT_EQ(model.rowCount(), 1);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    box.MailItems.clear(); // the last record purged
    box.rebuildIdLookup();
    EXPECT_FALSE(model.FillGrid(keys::Trash));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentFolder(), keys::Trash);

    TMailMessageItem arrived = record(keys::Inbox);
    arrived.F9 = QStringLiteral("new inbox mail");
    add(arrived); // takes position 0
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.recordAt(0), -1);
    EXPECT_EQ(model.rowOfRecord(0), -1);
    EXPECT_EQ(model.currentCounts().total, 0);
}

struct CellCase {
    const char* name;
    std::function<void(TMailMessageItem&)> set;
    int column;
    int role;
    QVariant expected; // invalid: no value
};
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageCells : public MessageList, public ::testing::WithParamInterface<CellCase> {};

TEST_P(MessageCells, ShowsTheRecordAsTheColumnSays) {
    const CellCase& c = GetParam();
    // Records of other folders first, so the row and record positions differ.
    add(record(keys::Sent));
    add(record(keys::Sent));
    TMailMessageItem r = record(keys::Inbox);
    c.set(r);
    add(r);
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    ASSERT_EQ(model.rowCount(), 1);
    const QVariant value = cell(0, c.column, c.role);
    if (!c.expected.isValid()) {
        EXPECT_FALSE(value.isValid()) << value.toString().toStdString();
    } else if (c.expected.typeId() == QMetaType::QString) {
        EXPECT_EQ(value.toString(), c.expected.toString());
    } else {
        EXPECT_EQ(value.toLongLong(), c.expected.toLongLong());
    }
}

constexpr int Display = Qt::DisplayRole;
constexpr int Image = MessageListModel::ImageRole;
constexpr int Sort = MessageListModel::SortRole;
constexpr int LabelColor = MessageListModel::LabelColorRole;
const auto nothing = [](TMailMessageItem&) {};

INSTANTIATE_TEST_SUITE_P(
    Columns, MessageCells,
    ::testing::Values(
        CellCase{"Unread", [](auto& r) { r.F1 = false; }, 0, Image, 0},
        CellCase{"Read", [](auto& r) { r.F1 = true; }, 0, Image, 1},
        CellCase{"HighPriority", [](auto& r) { r.F3 = 2; }, 1, Image, 2},
        CellCase{"OtherPriority", [](auto& r) { r.F3 = 1; }, 1, Image, -1},
        CellCase{"NoPriority", [](auto& r) { r.F3 = -1; }, 1, Image, -1},
        CellCase{"Attachment", [](auto& r) { r.F4 = true; }, 2, Image, 3},
        CellCase{"NoAttachment", nothing, 2, Image, -1},
        CellCase{"Flagged", [](auto& r) { r.F5 = true; }, 3, Image, 4},
        CellCase{"NotFlagged", nothing, 3, Image, -1},
        CellCase{"NoPictureOnTextColumns", nothing, 4, Image, QVariant()},
        CellCase{"Account", [](auto& r) { r.F6 = QStringLiteral("Work"); }, 4, Display, "Work"},
        CellCase{"FromBeforeTheAddress",
                 [](auto& r) { r.F7 = QStringLiteral("Ann Lee <ann@x.org>"); }, 5, Display,
                 "Ann Lee "},
        CellCase{"FromWithoutAddressPart", [](auto& r) { r.F7 = QStringLiteral(" ann@x.org "); }, 5,
                 Display, " ann@x.org "},
        CellCase{"FromOnlyAddress", [](auto& r) { r.F7 = QStringLiteral("<ann@x.org>"); }, 5,
                 Display, ""},
        CellCase{"ToWithoutQuotes",
                 [](auto& r) { r.F8 = QStringLiteral("\"Lee, \"\"Ann\"\"\" <a@x>,b@y"); }, 6,
                 Display, "Lee, Ann <a@x>,b@y"},
        CellCase{"Subject", [](auto& r) { r.F9 = QStringLiteral("Hello"); }, 7, Display, "Hello"},
        CellCase{"SizeEmpty", [](auto& r) { r.F10 = 0; }, 8, Display, "1 KB "},
        CellCase{"Size999", [](auto& r) { r.F10 = 999; }, 8, Display, "1 KB "},
        CellCase{"Size1000", [](auto& r) { r.F10 = 1000; }, 8, Display, "1 KB "},
        CellCase{"Size1999", [](auto& r) { r.F10 = 1999; }, 8, Display, "1 KB "},
        CellCase{"Size2000", [](auto& r) { r.F10 = 2000; }, 8, Display, "2 KB "},
        CellCase{"SizeLarge", [](auto& r) { r.F10 = 5'000'000'123; }, 8, Display, "5000000 KB "},
        CellCase{"SizeSortsByNumber", [](auto& r) { r.F10 = 2500; }, 8, Sort, 2},
        CellCase{"LabelComposed", [](auto& r) { r.F13 = -1; }, 10, Display, ""},
        CellCase{"LabelNone", [](auto& r) { r.F13 = 0; }, 10, Display, ""},
        CellCase{"LabelThree", [](auto& r) { r.F13 = 3; }, 10, Display, "Label3"},
        CellCase{"LabelSix", [](auto& r) { r.F13 = 6; }, 10, Display, "Label6"},
        CellCase{"LabelOutOfRange", [](auto& r) { r.F13 = 7; }, 10, Display, ""},
        CellCase{"LabelColour", [](auto& r) { r.F13 = 3; }, 2, LabelColor, 0x030609},
        CellCase{"NoColourWithoutLabel", [](auto& r) { r.F13 = 0; }, 10, LabelColor, QVariant()},
        CellCase{"NoColourOutOfRange", [](auto& r) { r.F13 = 7; }, 10, LabelColor, QVariant()},
        CellCase{"NoColourComposed", [](auto& r) { r.F13 = -1; }, 10, LabelColor, QVariant()},
        CellCase{"Note", [](auto& r) { r.F14 = QStringLiteral("call back"); }, 11, Display,
                 "call back"},
        CellCase{"ListNoIsTheRecordPosition", nothing, 12, Display, 2},
        CellCase{"TextSortsCaseFolded", [](auto& r) { r.F7 = QStringLiteral("ÄNN Lee <a@x>"); }, 5,
                 Sort, "änn lee "},
        CellCase{"ReadStateNotSortable", nothing, 0, Sort, QVariant()}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MessageList, DateColumnFollowsDateSent) {
    TMailMessageItem r = record(keys::Inbox);
    r.F11 = 45000.25; // sent
    r.F12 = 45001.5;  // stored
    add(r);
    for (const bool dateSent : {false, true}) {
        SCOPED_TRACE(dateSent);
        profile.DateSent = dateSent;
        ASSERT_TRUE(model.FillGrid(keys::Inbox));
        const double expected = dateSent ? r.F11 : r.F12;
        EXPECT_EQ(cell(0, 9, MessageListModel::DateRole).toDouble(), expected);
        EXPECT_EQ(cell(0, 9, Sort).toDouble(), expected);
        EXPECT_EQ(cell(0, 9).toString(), formatDateTime(QStringLiteral("c"), expected));
        EXPECT_FALSE(cell(0, 8, MessageListModel::DateRole).isValid());
    }
}

TEST_F(MessageList, BoldOnlyForUnreadTextColumnsWhenAsked) {
    struct Case {
        bool unreadBold;
        bool read;
        bool bold;
    };
    add(record(keys::Inbox, false));
    add(record(keys::Inbox, true));
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    for (const Case c : {Case{true, false, true}, Case{true, true, false},
                         Case{false, false, false}, Case{false, true, false}}) {
        profile.UnreadBold = c.unreadBold;
        const int row = c.read ? 1 : 0;
        for (int column = 0; column < MessageListModel::ColumnCount; ++column) {
            SCOPED_TRACE(testing::Message() << c.unreadBold << c.read << " column " << column);
            const bool textColumn = column >= 4 && column <= 11;
            EXPECT_EQ(cell(row, column, MessageListModel::BoldRole).toBool(), c.bold && textColumn);
        }
    }
}

struct SortCase {
    const char* name;
    int column;
    int kind;
    std::vector<qsizetype> order; // record positions top to bottom
};
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageSort : public MessageList, public ::testing::WithParamInterface<SortCase> {
protected:
    void SetUp() override {
        struct Row {
            const char* subject;
            double date;
            qint64 size;
            bool flagged;
        };
        // Records 1..5, with equal keys on purpose: subjects of 2 and 4
        // differ only in case, 1 and 5 share a date, 2, 3 and 4 all show
        // "1 KB", and 1, 3, 4 and 2, 5 share a flag.
        const Row rows[] = {
            {"banana", 45002, 9000, false},       {"Apple", 45000.5, 999, true},
            {"cherry", 45001, 1000, false},       {"apple", 45000, 1999, false},
            {"Banana split", 45002, 10000, true},
        };
        add(record(keys::Sent)); // not shown: position 0
        for (const Row& row : rows) {
            TMailMessageItem r = record(keys::Inbox);
            r.F9 = QString::fromUtf8(row.subject);
            r.F12 = row.date;
            r.F10 = row.size;
            r.F5 = row.flagged;
            add(r);
        }
    }
};

TEST_P(MessageSort, OrdersStablyByTheColumnKey) {
    const SortCase& c = GetParam();
    // Through FillGrid with a preset order ...
    model.setSort(c.column, c.kind);
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    EXPECT_EQ(shown(), c.order);

    // ... and by sorting rows shown in stored order, which must carry
    // persistent indexes along with their records.
    model.setSort(0, 0);
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    const QPersistentModelIndex tracked(model.index(3, 7));
    const qsizetype trackedRecord = model.recordAt(3);
    model.sort(c.column, c.kind == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    EXPECT_EQ(shown(), c.order);
    EXPECT_EQ(tracked.row(), model.rowOfRecord(trackedRecord));
    EXPECT_EQ(tracked.column(), 7);
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.rowOfRecord(model.recordAt(row)), row);
    }
    if (MessageListModel::isSortable(c.column)) {
        EXPECT_EQ(model.sortColumn(), c.column);
        EXPECT_EQ(model.sortKind(), c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, MessageSort,
    ::testing::Values(SortCase{"DateDescending", 9, 1, {1, 5, 3, 2, 4}},
                      SortCase{"DateAscending", 9, 0, {4, 2, 3, 1, 5}},
                      SortCase{"SubjectAscending", 7, 0, {2, 4, 1, 5, 3}},
                      SortCase{"SubjectDescending", 7, 1, {3, 5, 1, 2, 4}},
                      // Numeric: 9 KB before 10 KB; the three 1 KB rows tie.
                      SortCase{"SizeAscending", 8, 0, {2, 3, 4, 1, 5}},
                      SortCase{"FlagDescending", 3, 1, {2, 5, 1, 3, 4}},
                      SortCase{"ListNoDescending", 12, 1, {5, 4, 3, 2, 1}},
                      SortCase{"ReadStateLeavesStoredOrder", 0, 1, {1, 2, 3, 4, 5}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MessageList, EqualKeysKeepStoredOrderInLargeFolders) {
    // Enough rows that a sort which is merely stable for short runs would
    // show it.
    for (int i = 0; i < 200; ++i) {
        TMailMessageItem r = record(keys::Inbox);
        r.F12 = 45000 + i % 3;
        r.F9 = i % 2 ? QStringLiteral("Same") : QStringLiteral("sAME");
        add(r);
    }
    for (const int column : {9, 7}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << column << " " << order);
            // Stability is relative to the rows shown, so start from stored order.
            model.setSort(0, 0);
            ASSERT_TRUE(model.FillGrid(keys::Inbox));
            model.sort(column, order);
            for (int row = 1; row < model.rowCount(); ++row) {
                const QVariant a = cell(row - 1, column, Sort);
                const QVariant b = cell(row, column, Sort);
                if (a == b) {
                    ASSERT_LT(model.recordAt(row - 1), model.recordAt(row)) << row;
                }
            }
        }
    }
}

TEST_F(MessageList, StartsWithTheProfileSort) {
    profile.GridSortCol = 9;
    profile.GridSortKind = 1;
    MessageListModel fresh(box, profile, labels);
    EXPECT_EQ(fresh.sortColumn(), 9);
    EXPECT_EQ(fresh.sortKind(), 1);
    for (const double date : {45000.0, 45002.0, 45001.0}) {
        TMailMessageItem r = record(keys::Inbox);
        r.F12 = date;
        add(r);
    }
    ASSERT_TRUE(fresh.FillGrid(keys::Inbox));
    EXPECT_EQ(fresh.recordAt(0), 1);
    EXPECT_EQ(fresh.recordAt(2), 0);
}

TEST_F(MessageList, AddMessageRowAppendsWithoutSorting) {
    for (const double date : {45001.0, 45000.0}) {
        TMailMessageItem r = record(keys::Inbox);
        r.F12 = date;
        add(r);
    }
    model.setSort(9, 0);
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    ASSERT_EQ(shown(), (std::vector<qsizetype>{1, 0}));

    TMailMessageItem older = record(keys::Inbox);
    older.F12 = 44000;
    const qsizetype position = add(older);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.AddMessageRow(position);
    EXPECT_EQ(shown(), (std::vector<qsizetype>{1, 0, 2}));
    EXPECT_EQ(model.rowOfRecord(position), 2);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);

    model.AddMessageRow(99);
    model.AddMessageRow(-1);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(MessageList, RefreshRowsShowsChangedRecords) {
    add(record(keys::Inbox));
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    EXPECT_EQ(cell(0, 0, Image).toInt(), 0);
    box.MailItems[0].F1 = true;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshRows();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(0, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(0, 12));
    EXPECT_EQ(cell(0, 0, Image).toInt(), 1);
    EXPECT_EQ(model.currentCounts().unread, 0);
}

TEST_F(MessageList, HeaderCaptions) {
    const QStringList defaults = {"",        "",     "",     "",      "Account", "From",  "To",
                                  "Subject", "Size", "Date", "Label", "Note",    "ListNo"};
    for (int column = 0; column < MessageListModel::ColumnCount; ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), defaults[column]) << column;
    }
    QSignalSpy changed(&model, &QAbstractItemModel::headerDataChanged);
    model.setHeaderCaptions({QStringLiteral("Konto"), QStringLiteral("Von")});
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Konto"));
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Von"));
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("To"));
    EXPECT_EQ(model.headerData(12, Qt::Horizontal).toString(), QStringLiteral("ListNo"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MessageList, PassesTheModelTesterThroughFillsSortsAndAppends) {
    for (int i = 0; i < 20; ++i) {
        TMailMessageItem r = record(i % 3 ? keys::Inbox : keys::Sent, i % 2);
        r.F9 = QStringLiteral("s%1").arg(i * 7 % 11);
        r.F12 = 45000 + i % 5;
        add(r);
    }
    ModelChecker checker(&model);
    ASSERT_TRUE(model.FillGrid(keys::Inbox));
    model.sort(7, Qt::AscendingOrder);
    model.sort(9, Qt::DescendingOrder);
    model.AddMessageRow(0);
    model.refreshRows();
    ASSERT_TRUE(model.FillGrid(keys::Sent));
    ASSERT_TRUE(model.FillGrid(QStringLiteral("_msNone")));
    EXPECT_TRUE(checker.messages().isEmpty()) << checker.messages().join(u'\n').toStdString();
}

} // namespace
