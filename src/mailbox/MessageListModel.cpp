/*
 * A table model over one folder of the mailbox: m_rows maps each view row to a record position,
 * and m_rowOf maps a position back to its row. FillGrid collects the positions whose F0 equals the
 * folder key, orders them by the stored sort column and kind, and rebuilds the reverse map. sort()
 * reorders the same rows and moves the view's persistent indexes along with them. data() reads the
 * records on each call and supplies display text, alignment, picture numbers, bold, label colour,
 * dates and sort keys. The records are only read here, and a row can point past the end of the
 * record list until the next FillGrid.
 */
#include "MessageListModel.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <numeric>

namespace qm {

namespace {

// Sizes are shown in thousands of bytes, and never as 0: anything below a
// thousand bytes counts as one.
qint64 sizeInKb(qint64 bytes) {
    // Integer division truncates: 999 bytes gives 1, 1000 gives 1 and 2500 gives 2.
    return bytes < 1000 ? 1 : bytes / 1000;
}

// The picture of columns 0..3, -1 for none.
int pictureOf(const TMailMessageItem& record, int column) {
    // gcMail always has a picture (1 when F1 is set, otherwise 0). The other picture columns give
    // -1 unless their field is set, and gcPriority shows only when F3 equals 2.
    switch (column) {
    case MessageListModel::gcMail:
        return record.F1 ? 1 : 0;
    case MessageListModel::gcPriority:
        return record.F3 == 2 ? 2 : -1;
    case MessageListModel::gcAttachment:
        return record.F4 ? 3 : -1;
    case MessageListModel::gcFlag:
        return record.F5 ? 4 : -1;
    default:
        return -1;
    }
}

// Text columns sort by their case-folded cell text; every other sortable column sorts by a number.
bool isTextColumn(int column) {
    switch (column) {
    case MessageListModel::gcAccount:
    case MessageListModel::gcFrom:
    case MessageListModel::gcTo:
    case MessageListModel::gcSubject:
    case MessageListModel::gcLabel:
    case MessageListModel::gcNote:
        return true;
    default:
        return false;
    }
}

bool hasLabel(const TMailMessageItem& record) {
    // Only 1..6 index m_labels, so 0 or any value out of range shows no label name and no colour.
    return record.F13 >= 1 && record.F13 <= 6;
}

} // namespace

MessageListModel::MessageListModel(const TtwMailBox& mailbox, const TtwProfile& profile,
                                   const std::array<LabelEntry, 7>& labels, QObject* parent)
    : QAbstractTableModel(parent), m_mailbox(mailbox), m_profile(profile), m_labels(labels),
      m_sortColumn(profile.GridSortCol), m_sortKind(profile.GridSortKind) {
    m_captions[gcAccount] = QStringLiteral("Account");
    m_captions[gcFrom] = QStringLiteral("From");
    m_captions[gcTo] = QStringLiteral("To");
    m_captions[gcSubject] = QStringLiteral("Subject");
    m_captions[gcSize] = QStringLiteral("Size");
    m_captions[gcDate] = QStringLiteral("Date");
    m_captions[gcLabel] = QStringLiteral("Label");
    m_captions[gcNote] = QStringLiteral("Note");
    m_captions[gcListNo] = QStringLiteral("ListNo");
}

bool MessageListModel::FillGrid(const QString& key) {
    const auto& records = m_mailbox.MailItems;
    // The whole rebuild sits inside one reset, so views drop all their indexes. The lookup is
    // rebuilt after sortRows because sorting reorders m_rows.
    beginResetModel();
    m_rows.clear();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].F0 == key) {
            m_rows.push_back(i);
        }
    }
    m_currentFolder = key;
    sortRows();
    rebuildRowLookup();
    endResetModel();
    // True whenever the mailbox holds any record, even when this folder has none.
    return !records.isEmpty();
}

void MessageListModel::AddMessageRow(qsizetype recordPosition) {
    if (recordPosition < 0 || recordPosition >= m_mailbox.MailItems.size()) {
        return;
    }
    // The new row is appended last and not sorted in; it keeps that place until the next FillGrid
    // or sort.
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back(recordPosition);
    // try_emplace keeps the earlier row when the position is already listed.
    m_rowOf.try_emplace(recordPosition, row);
    endInsertRows();
}

void MessageListModel::refreshRows() {
    if (!m_rows.empty()) {
        // Every cell is repainted; no rows are added or removed.
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

qsizetype MessageListModel::recordAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return -1;
    }
    return m_rows[static_cast<size_t>(row)];
}

int MessageListModel::rowOfRecord(qsizetype recordPosition) const {
    const auto it = m_rowOf.find(recordPosition);
    // -1 when the record is not shown in the current folder.
    return it == m_rowOf.end() ? -1 : it->second;
}

FolderCount MessageListModel::currentCounts() const {
    FolderCount counts;
    for (int row = 0; row < rowCount(); ++row) {
        // Rows whose record is gone count neither as total nor as unread.
        if (const TMailMessageItem* record = recordOfRow(row)) {
            ++counts.total;
            if (!record->F1) {
                ++counts.unread;
            }
        }
    }
    return counts;
}

void MessageListModel::setSort(int column, int kind) {
    m_sortColumn = column;
    m_sortKind = kind;
}

bool MessageListModel::isSortable(int column) {
    // gcMail and anything before it cannot be sorted, and neither can columns at or past
    // ColumnCount.
    return column > gcMail && column < ColumnCount;
}

void MessageListModel::setHeaderCaptions(const QStringList& captions) {
    // Only gcAccount through gcNote are renamed, in order. Surplus captions are ignored, and when
    // there are fewer captions the remaining columns keep their old caption.
    const int count = std::min(static_cast<int>(captions.size()), gcNote - gcAccount + 1);
    for (int i = 0; i < count; ++i) {
        m_captions[static_cast<size_t>(gcAccount + i)] = captions[i];
    }
    if (count > 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, gcAccount, gcAccount + count - 1);
    }
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

const TMailMessageItem* MessageListModel::recordOfRow(int row) const {
    const qsizetype position = recordAt(row);
    // A row can outlive its record when records are removed before the
    // next FillGrid; such a row shows nothing rather than another record.
    if (position < 0 || position >= m_mailbox.MailItems.size()) {
        return nullptr;
    }
    return &m_mailbox.MailItems[position];
}

double MessageListModel::dateOf(const TMailMessageItem& record) const {
    // The profile's DateSent chooses F11; otherwise F12 is shown and sorted on.
    return m_profile.DateSent ? record.F11 : record.F12;
}

QString MessageListModel::cellText(const TMailMessageItem& record, qsizetype position,
                                   int column) const {
    switch (column) {
    case gcAccount:
        return record.F6;
    case gcFrom: {
        // Only the text before the first '<' is kept, so "Name <x>" shows as "Name " with its
        // trailing space.
        const qsizetype angle = record.F7.indexOf(QLatin1Char('<'));
        return angle < 0 ? record.F7 : record.F7.left(angle);
    }
    case gcTo:
        // Every double quote is removed from the copy; the record keeps its own text.
        return QString(record.F8).remove(QLatin1Char('"'));
    case gcSubject:
        return record.F9;
    case gcSize:
        // For example, 2500 bytes reads "2 KB ".
        return QString::number(sizeInKb(record.F10)) + QLatin1String(" KB ");
    case gcDate:
        return formatDateTime(QStringLiteral("c"), dateOf(record));
    case gcLabel:
        return hasLabel(record) ? m_labels[static_cast<size_t>(record.F13)].name : QString();
    case gcNote:
        return record.F14;
    case gcListNo:
        return QString::number(position);
    default:
        return {};
    }
}

double MessageListModel::cellNumber(const TMailMessageItem& record, qsizetype position,
                                    int column) const {
    switch (column) {
    case gcPriority:
    case gcAttachment:
    case gcFlag:
        return pictureOf(record, column);
    case gcSize:
        return static_cast<double>(sizeInKb(record.F10));
    case gcDate:
        return dateOf(record);
    case gcListNo:
        return static_cast<double>(position);
    default:
        return 0;
    }
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TMailMessageItem* record = recordOfRow(index.row());
    if (record == nullptr) {
        return {};
    }
    const int column = index.column();
    const qsizetype position = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // ListNo is handed to the view as an integer, not as text.
        if (column == gcListNo) {
            return static_cast<qlonglong>(position);
        }
        // Picture columns have no text; their content comes through ImageRole.
        if (column < gcAccount) {
            return {};
        }
        return cellText(*record, position, column);
    case Qt::TextAlignmentRole:
        if (column == gcSize) {
            return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    case ImageRole:
        if (column > gcFlag) {
            return {};
        }
        return pictureOf(*record, column);
    case BoldRole:
        // A cell is bold only in gcAccount through gcNote, when the profile asks for it and F1 is
        // not set.
        return column >= gcAccount && column <= gcNote && m_profile.UnreadBold && !record->F1;
    case LabelColorRole:
        if (!hasLabel(*record)) {
            return {};
        }
        // The label colour is given for every column of a labelled row.
        return static_cast<int>(m_labels[static_cast<size_t>(record->F13)].color);
    case DateRole:
        if (column != gcDate) {
            return {};
        }
        return dateOf(*record);
    case SortRole:
        // Sort keys match those sortRows builds: case-folded text, the date, whole numbers for
        // size and position, and picture numbers otherwise.
        if (!isSortable(column)) {
            return {};
        }
        if (isTextColumn(column)) {
            return cellText(*record, position, column).toCaseFolded();
        }
        if (column == gcDate) {
            return dateOf(*record);
        }
        if (column == gcSize || column == gcListNo) {
            return static_cast<qlonglong>(cellNumber(*record, position, column));
        }
        return pictureOf(*record, column);
    default:
        return {};
    }
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return {};
    }
    return m_captions[static_cast<size_t>(section)];
}

void MessageListModel::sort(int column, Qt::SortOrder order) {
    if (!isSortable(column)) {
        return;
    }
    m_sortColumn = column;
    // Any order other than descending is stored as ascending.
    m_sortKind = order == Qt::DescendingOrder ? Descending : Ascending;

    // The announcement must come before sortRows, because sortRows reorders m_rows in place.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> moved = sortRows();
    // An empty result means nothing moved (not sortable, or fewer than two rows). layoutChanged is
    // still emitted so it pairs with the announcement.
    if (!moved.empty()) {
        // moved[new row] = old row; persistent indexes need the reverse.
        std::vector<int> newRowOf(moved.size());
        for (size_t row = 0; row < moved.size(); ++row) {
            // For example, moved {2,0,1} means new row 0 holds old row 2; the inverse {1,2,0}
            // sends old row 0 to row 1.
            newRowOf[static_cast<size_t>(moved[row])] = static_cast<int>(row);
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
        }
        changePersistentIndexList(before, after);
        rebuildRowLookup();
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<int> MessageListModel::sortRows() {
    const int column = m_sortColumn;
    const size_t count = m_rows.size();
    // Nothing is reordered, and callers see an empty permutation.
    if (!isSortable(column) || count < 2) {
        return {};
    }
    const bool descending = m_sortKind == Descending;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);

    // Keys are worked out once per row rather than in every comparison:
    // text keys need case folding, and a large folder makes millions of
    // comparisons.
    const auto sortBy = [&](const auto& keys) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto& ka = keys[static_cast<size_t>(a)];
            const auto& kb = keys[static_cast<size_t>(b)];
            // Swapping the operands keeps stable_sort stable in both directions, so equal keys
            // keep their current row order.
            return descending ? kb < ka : ka < kb;
        });
    };
    if (isTextColumn(column)) {
        std::vector<QString> keys(count);
        for (size_t row = 0; row < count; ++row) {
            // A row whose record is gone keeps an empty key and sorts with other empty keys.
            if (const TMailMessageItem* record = recordOfRow(static_cast<int>(row))) {
                keys[row] = cellText(*record, m_rows[row], column).toCaseFolded();
            }
        }
        sortBy(keys);
    } else {
        std::vector<double> keys(count);
        for (size_t row = 0; row < count; ++row) {
            if (const TMailMessageItem* record = recordOfRow(static_cast<int>(row))) {
                keys[row] = cellNumber(*record, m_rows[row], column);
            }
        }
        sortBy(keys);
    }

    std::vector<qsizetype> sorted(count);
    // order[new row] is the old row, so each new row takes the position that row held.
    for (size_t row = 0; row < count; ++row) {
        sorted[row] = m_rows[static_cast<size_t>(order[row])];
    }
    m_rows = std::move(sorted);
    return order;
}

void MessageListModel::rebuildRowLookup() {
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // If a position appears in two rows, the lookup keeps the first.
        m_rowOf.try_emplace(m_rows[row], static_cast<int>(row));
    }
}

} // namespace qm
