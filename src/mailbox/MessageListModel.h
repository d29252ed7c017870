#pragma once

// The message list: one row per message record of the folder being shown,
// thirteen columns. A row holds only the record's position in `MailItems`;
// every cell is read from the record when asked for, so a change to a record
// shows after refreshRows() without refilling. The last column carries the
// position itself, which is what operations on a row must go by, never the
// row number.

#include "core/Engine.h"
#include "store/MailboxIndex.h"
#include "store/Profile.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <unordered_map>
#include <vector>

namespace qm {

class MessageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        gcMail = 0,   // read state picture
        gcPriority,   // high-priority picture
        gcAttachment, // attachment picture
        gcFlag,       // flag picture
        gcAccount,
        gcFrom,
        gcTo,
        gcSubject,
        gcSize,
        gcDate,
        gcLabel,
        gcNote,
        gcListNo, // position of the record in `MailItems`
        ColumnCount
    };

    enum Role {
        ImageRole = Qt::UserRole + 1, // int: picture number of columns 0..3, -1 for none
        BoldRole,                     // bool: draw the text bold
        LabelColorRole,               // int (low byte red): the record's label colour
        SortRole,                     // the key the column sorts by
        DateRole,                     // double: the date-time value of column 9
    };

    // Sort kinds, as kept in the profile.
    static constexpr int Ascending = 0;
    static constexpr int Descending = 1;

    // All three must outlive the model; they are read, never written. The
    // sort column and kind start as the profile's `GridSortCol` and
    // `GridSortKind`.
    MessageListModel(const TtwMailBox& mailbox, const TtwProfile& profile,
                     const std::array<LabelEntry, 7>& labels, QObject* parent = nullptr);

    // Shows every record whose `F0` equals `key` (case-sensitive), in stored
    // order and then sorted by the current sort column and kind, and makes
    // `key` the current folder. False when the mailbox has no record at all:
    // the list is then empty too, since a row kept from before would show,
    // and act on, whatever record later takes its position.
    bool FillGrid(const QString& key);
    // Appends a row for the record at `recordPosition` without sorting;
    // positions outside `MailItems` are ignored.
    void AddMessageRow(qsizetype recordPosition);
    // Reports every cell as changed, after records were changed in place.
    void refreshRows();

    // The key last given to FillGrid.
    const QString& currentFolder() const { return m_currentFolder; }
    // The record a row shows, -1 for a row that does not exist.
    qsizetype recordAt(int row) const;
    // The first row showing the record, -1 when none does.
    int rowOfRecord(qsizetype recordPosition) const;
    // Unread and total records among the rows shown.
    FolderCount currentCounts() const;

    // Sets the order FillGrid applies, without reordering the rows shown.
    // Column 0 and columns outside the grid leave the stored order.
    void setSort(int column, int kind);
    int sortColumn() const { return m_sortColumn; }
    int sortKind() const { return m_sortKind; }
    // Whether rows can be ordered by the column.
    static bool isSortable(int column);

    // Captions of columns 4..11 in order; a shorter list leaves the rest.
    void setHeaderCaptions(const QStringList& captions);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Stable sort by the column's SortRole keys (equal keys keep their
    // order in either direction) and makes it the current sort; column 0
    // and columns outside the grid are ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    const TMailMessageItem* recordOfRow(int row) const;
    QString cellText(const TMailMessageItem& record, qsizetype position, int column) const;
    double cellNumber(const TMailMessageItem& record, qsizetype position, int column) const;
    double dateOf(const TMailMessageItem& record) const;
    // Reorders m_rows by the current sort and returns, for each new row,
    // the row it came from (empty when nothing was reordered). Signals are
    // left to the caller.
    std::vector<int> sortRows();
    void rebuildRowLookup();

    const TtwMailBox& m_mailbox;
    const TtwProfile& m_profile;
    const std::array<LabelEntry, 7>& m_labels;

    std::vector<qsizetype> m_rows;              // record position per row
    std::unordered_map<qsizetype, int> m_rowOf; // first row showing a record
    QString m_currentFolder;
    int m_sortColumn = gcDate;
    int m_sortKind = Descending;
    std::array<QString, ColumnCount> m_captions;
};

} // namespace qm
