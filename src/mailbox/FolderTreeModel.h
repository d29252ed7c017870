#pragma once

// The folder tree of the mailbox as an item model. The folders live in the
// index as a flat pre-order list with levels; this model lays a node
// structure over that list without copying it, so every node is identified
// by its absolute position (the folder's index in `TreeItems`) and every
// read goes straight to the folder record.

#include "store/MailboxIndex.h"

#include <QAbstractItemModel>
#include <QHash>

#include <vector>

namespace qm {

class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1, // QString: the folder key (`Status`)
        UnreadRole,                 // qlonglong: unread records carrying the key
        BoldRole,                   // bool: at least one unread record
        ImageRole,                  // int: `ImageIndex`
        SelectedImageRole,          // int: `SelectedIndex`
        ExpandedRole,               // bool: `Expanded`; settable
        ProtectedRole,              // bool: `IsProtected`
    };

    // The mailbox must outlive the model. The model starts empty; call
    // BuildFolderTree() to lay the nodes over the folders.
    explicit FolderTreeModel(TtwMailBox& mailbox, QObject* parent = nullptr);

    // Rebuilds the nodes from `TreeItems` (a model reset) and recounts the
    // unread records. The first folder is the first top-level node; every
    // later folder i, with b its level and a the level of folder i-1, becomes
    // the last child of node i-1 when b > a; otherwise, when b < a, the last
    // sibling of the nearest earlier node whose tree depth is not greater
    // than b, and when b == a the last sibling of node i-1. Returns false and
    // leaves the model empty when there are no folders. Must follow every
    // insertion or removal of folders: until then the nodes still describe
    // the old list.
    bool BuildFolderTree();

    // Recounts the unread records per folder key (one pass over the
    // records) and reports every node as changed in UnreadRole/BoldRole.
    // For changes of the whole mailbox (a load, a compaction, a folder
    // emptied); single records go through the two calls below, which cost
    // nothing per record already stored.
    void refreshCounts();
    // The record `record` was appended to the mailbox (arrived, copied by a
    // filter, saved by the composer): counted as it is now.
    void recordAdded(const TMailMessageItem& record);
    // A record went from folder `oldKey` and read state `oldRead` to what
    // `record` holds now (moved, read, unread, deleted).
    void recordChanged(const QString& oldKey, bool oldRead, const TMailMessageItem& record);

    // Writes the view state back to the folders: `Expanded` already holds
    // what ExpandedRole set, `IsVisible` becomes true exactly when every
    // ancestor of the node is expanded.
    void SaveTreeState();

    // The key of the folder at the node's position; the root's key for an
    // invalid index and "_msInbox" when there are no folders.
    QString SelectedFolderKey(const QModelIndex& selected) const;

    // The absolute position of a node, -1 for an invalid index.
    qsizetype positionOf(const QModelIndex& index) const;
    // The node at an absolute position; invalid when there is none.
    QModelIndex indexOfPosition(qsizetype position) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only ExpandedRole is accepted.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Node {
        qsizetype parent = -1; // position of the parent node, -1 for a top-level node
        int row = 0;           // row among the parent's children
        qint32 depth = 0;      // 0 for a top-level node
        std::vector<qsizetype> children;
    };

    const std::vector<qsizetype>& childrenOf(const QModelIndex& parent) const;
    bool isNode(qsizetype position) const;
    void recount();
    // Adds `delta` to the unread count of `key` and reports its nodes.
    void addUnread(const QString& key, qint64 delta);
    // One dataChanged per group of siblings, covering every node.
    void emitChangedForAll(const QList<int>& roles);

    TtwMailBox& m_mailbox;
    std::vector<Node> m_nodes; // indexed by position
    std::vector<qsizetype> m_topLevel;
    QHash<QString, qint64> m_unread;                     // unread records per folder key
    QHash<QString, std::vector<qsizetype>> m_nodesOfKey; // folders carrying each key
};

} // namespace qm
