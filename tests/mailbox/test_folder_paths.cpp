// The folder lists that pick one folder: every folder in tree order, named
// by a path that shortens the third level below the top and leaves out the
// ones below it.

#include "mailbox/FolderPaths.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(FolderPaths, EveryFolderInTreeOrderByItsShortenedPath) {
    struct Row {
        qint32 level;
        const char* name;
        const char* key;
        const char* path;
    };
    // The Inbox carries its name in the language in use.
    const Row rows[] = {
        {0, "Local Folder", "_msMailbox", "Local Folder"},
        {1, "Posteingang", "_msInbox", "Posteingang"},
        {2, "Projects", "u1", "Posteingang\\Projects"},
        {3, "Reports", "u2", "Posteingang\\Projects\\Reports"},
        {4, "2024", "u3", "Posteingang\\Projects\\Rep...\\2024"},
        {5, "March", "u4", "Posteingang\\Projects\\Rep...\\March"},
        {6, "Week 1", "u5", "Posteingang\\Projects\\Rep...\\Week 1"},
        {3, "Q1", "u6", "Posteingang\\Projects\\Q1"},
        {4, "Ab", "u7", "Posteingang\\Projects\\Q1...\\Ab"},
        {1, "Trash", "_msTrash", "Trash"},
    };
    TtwMailBox mailbox;
    mailbox.TreeItems.clear();
    for (const Row& r : rows) {
        TMailTreeItem& f = mailbox.TreeItems.append();
        f.Level = r.level;
        f.Text = QString::fromUtf8(r.name);
        f.Status = QString::fromUtf8(r.key);
    }
    const QList<FolderPathEntry> list = FolderPathList(mailbox);
    ASSERT_EQ(list.size(), std::size(rows));
    for (qsizetype i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path.toStdString(), rows[i].path);
        EXPECT_EQ(list[i].status.toStdString(), rows[i].key);
        EXPECT_EQ(FolderDisplayPath(mailbox.TreeItems, i), list[i].path);
    }
    EXPECT_EQ(FolderPathIndex(list, QStringLiteral("u6")), 7);
    EXPECT_EQ(FolderPathIndex(list, QStringLiteral("gone")), -1);
    EXPECT_TRUE(FolderDisplayPath(mailbox.TreeItems, list.size()).isEmpty());
}
