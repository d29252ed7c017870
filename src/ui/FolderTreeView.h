#pragma once

// The folder tree of the main window: the platform style's own branch lines
// and expand glyphs, each folder's name bold while it holds unread mail,
// followed by the unread count "(U)" in the link colour. Messages dragged
// from the list drop onto a folder.

#include <QList>
#include <QTreeView>

namespace qm {

class FolderTreeModel;

class FolderTreeView : public QTreeView {
    Q_OBJECT
public:
    FolderTreeView(FolderTreeModel* folders, QWidget* parent = nullptr);

    FolderTreeModel* folders() const { return m_folders; }
    // Selects the folder at `position` of the folder list (none for -1)
    // without telling anyone.
    void selectFolder(qsizetype position);
    // Expands the nodes whose folders say so.
    void restoreExpansion();

Q_SIGNALS:
    // The user picked the folder with this key (mouse or keyboard).
    void folderChosen(const QString& key);
    // Messages (record positions) dropped onto the folder with this key.
    void recordsDropped(const QList<qsizetype>& records, const QString& key);
    void folderMenuRequested(const QPoint& globalPos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString keyAt(const QPoint& pos) const;

    FolderTreeModel* m_folders;
    qsizetype m_beforeDrag = -1;
};

} // namespace qm
