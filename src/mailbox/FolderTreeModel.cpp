/*
 * Lays a tree over the flat `TreeItems` list without copying it. BuildFolderTree resets the model,
 * fills `m_nodes` (parent, row, depth, children) from folderParents and maps each key to the
 * positions carrying it, then recounts unread records. Each QModelIndex carries its folder's
 * position as internalId, so index, parent and data go from an index to `m_nodes` and `TreeItems`
 * without a search. Unread counts are kept per key: refreshCounts rebuilds them all, while
 * recordAdded and recordChanged shift them by one and report only the nodes of the keys touched.
 */
#include "FolderTreeModel.h"

#include "store/FolderTree.h"

namespace qm {

FolderTreeModel::FolderTreeModel(TtwMailBox& mailbox, QObject* parent)
    : QAbstractItemModel(parent), m_mailbox(mailbox) {}

bool FolderTreeModel::BuildFolderTree() {
    // The reset begins before the nodes are cleared, so no view reads them half rebuilt.
    beginResetModel();
    m_nodes.clear();
    m_topLevel.clear();
    m_unread.clear();
    m_nodesOfKey.clear();

    const auto& folders = m_mailbox.TreeItems;
    const qsizetype count = folders.size();
    if (count == 0) {
        // Still paired with beginResetModel, so an empty mailbox leaves a valid, empty model.
        endResetModel();
        return false;
    }
    m_nodes.resize(static_cast<size_t>(count));

    // The row is the sibling count before the push, so rows follow folder order; the depth is read
    // from the parent, so a parent must be attached before its children.
    const auto attach = [this](qsizetype position, qsizetype parent) {
        Node& node = m_nodes[static_cast<size_t>(position)];
        std::vector<qsizetype>& siblings =
            parent < 0 ? m_topLevel : m_nodes[static_cast<size_t>(parent)].children;
        node.parent = parent;
        node.row = static_cast<int>(siblings.size());
        node.depth = parent < 0 ? 0 : m_nodes[static_cast<size_t>(parent)].depth + 1;
        siblings.push_back(position);
    };

    const std::vector<qsizetype> parents = folderParents(folders);
    for (qsizetype i = 0; i < count; ++i) {
        attach(i, parents[static_cast<size_t>(i)]);
        // Several folders may carry the same key; every one is listed, so all are reported when
        // its count changes.
        m_nodesOfKey[folders[i].Status].push_back(i);
    }

    recount();
    endResetModel();
    return true;
}

void FolderTreeModel::recount() {
    m_unread.clear();
    const QHash<QString, FolderCount> counts = m_mailbox.folderCounts();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Keys with no unread records are left out; data() reads them as 0 through value().
        if (it->unread > 0) {
            m_unread.insert(it.key(), it->unread);
        }
    }
}

void FolderTreeModel::refreshCounts() {
    recount();
    emitChangedForAll({UnreadRole, BoldRole});
}

void FolderTreeModel::addUnread(const QString& key, qint64 delta) {
    qint64& unread = m_unread[key];
    // operator[] starts an unseen key at 0; the clamp keeps the count from going negative, e.g. 0
    // with delta -1 stays 0.
    unread = std::max<qint64>(unread + delta, 0);
    const auto nodes = m_nodesOfKey.constFind(key);
    if (nodes == m_nodesOfKey.cend()) {
        return; // "_msPurge", "_msForward" ...: no folder shows them
    }
    for (const qsizetype position : *nodes) {
        const QModelIndex index = indexOfPosition(position);
        Q_EMIT dataChanged(index, index, {UnreadRole, BoldRole});
    }
}

void FolderTreeModel::recordAdded(const TMailMessageItem& record) {
    // F1 is read here as the read state, the same flag recordChanged compares with `oldRead`; only
    // an unread record adds to its key.
    if (!record.F1) {
        addUnread(record.F0, 1);
    }
}

void FolderTreeModel::recordChanged(const QString& oldKey, bool oldRead,
                                    const TMailMessageItem& record) {
    // Example: an unread record moved from one key to another takes one from the old key and adds
    // one to the new; a read record moved changes no count but still reports both keys' nodes when
    // it is unread-free... only changed counts emit, since addUnread is called only for unread
    // states.
    if (oldKey == record.F0 && oldRead == record.F1) {
        return;
    }
    if (!oldRead) {
        addUnread(oldKey, -1);
    }
    if (!record.F1) {
        addUnread(record.F0, 1);
    }
}

void FolderTreeModel::emitChangedForAll(const QList<int>& roles) {
    // A dataChanged range must stay within one parent, so each group of
    // siblings is reported on its own.
    const auto report = [&](const std::vector<qsizetype>& siblings) {
        if (!siblings.empty()) {
            Q_EMIT dataChanged(indexOfPosition(siblings.front()), indexOfPosition(siblings.back()),
                               roles);
        }
    };
    // Top-level nodes form one sibling group, then each node's children form another.
    report(m_topLevel);
    for (const Node& node : m_nodes) {
        report(node.children);
    }
}

void FolderTreeModel::SaveTreeState() {
    updateFolderVisibility(m_mailbox.TreeItems);
}

QString FolderTreeModel::SelectedFolderKey(const QModelIndex& selected) const {
    const auto& folders = m_mailbox.TreeItems;
    if (folders.isEmpty()) {
        return keys::Inbox;
    }
    // An invalid or foreign index falls back to position 0, the first folder.
    qsizetype position = positionOf(selected);
    if (position < 0 || position >= folders.size()) {
        position = 0;
    }
    return folders[position].Status;
}

qsizetype FolderTreeModel::positionOf(const QModelIndex& index) const {
    // An index from another model carries another model's internalId, so it is turned away.
    if (!index.isValid() || index.model() != this) {
        return -1;
    }
    return static_cast<qsizetype>(index.internalId());
}

QModelIndex FolderTreeModel::indexOfPosition(qsizetype position) const {
    if (position < 0 || position >= static_cast<qsizetype>(m_nodes.size())) {
        return {};
    }
    // The row comes from the node, the internalId is the absolute position, matching what index()
    // creates.
    return createIndex(m_nodes[static_cast<size_t>(position)].row, 0,
                       static_cast<quintptr>(position));
}

bool FolderTreeModel::isNode(qsizetype position) const {
    // Both lists are checked because `TreeItems` can change size before the next BuildFolderTree.
    return position >= 0 && position < static_cast<qsizetype>(m_nodes.size()) &&
           position < m_mailbox.TreeItems.size();
}

const std::vector<qsizetype>& FolderTreeModel::childrenOf(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return m_topLevel;
    }
    return m_nodes[static_cast<size_t>(positionOf(parent))].children;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks the row against rowCount(parent), so the row is within the children list
    // read below.
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    return createIndex(row, column, static_cast<quintptr>(childrenOf(parent)[row]));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const qsizetype position = positionOf(child);
    if (position < 0 || position >= static_cast<qsizetype>(m_nodes.size())) {
        return {};
    }
    // A top-level node has parent -1, which indexOfPosition turns into the invalid root index.
    return indexOfPosition(m_nodes[static_cast<size_t>(position)].parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(childrenOf(parent).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const qsizetype position = positionOf(index);
    if (!isNode(position)) {
        return {};
    }
    const TMailTreeItem& folder = m_mailbox.TreeItems[position];
    const qint64 unread = m_unread.value(folder.Status);
    switch (role) {
    case Qt::DisplayRole:
        return folder.Text;
    case KeyRole:
        return folder.Status;
    case UnreadRole:
        return static_cast<qlonglong>(unread);
    case BoldRole:
        // Bold exactly when the key has at least one unread record.
        return unread >= 1;
    case ImageRole:
        return folder.ImageIndex;
    case SelectedImageRole:
        return folder.SelectedIndex;
    case ExpandedRole:
        return folder.Expanded;
    case ProtectedRole:
        return folder.IsProtected;
    default:
        return {};
    }
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const qsizetype position = positionOf(index);
    if (role != ExpandedRole || !isNode(position)) {
        return false;
    }
    // Written straight into the folder record, where SaveTreeState later finds it.
    m_mailbox.TreeItems[position].Expanded = value.toBool();
    Q_EMIT dataChanged(index, index, {ExpandedRole});
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    if (!isNode(positionOf(index))) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QHash<int, QByteArray> FolderTreeModel::roleNames() const {
    // The base role names are kept so the display role still has its name.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(UnreadRole, "unread");
    names.insert(BoldRole, "bold");
    names.insert(ImageRole, "image");
    names.insert(SelectedImageRole, "selectedImage");
    names.insert(ExpandedRole, "expanded");
    names.insert(ProtectedRole, "protected");
    return names;
}

} // namespace qm
