#pragma once

#include <QList>
#include <QString>

namespace qm {

// What the engine asks of the main window's view: the message list, the
// preview, the folder tree, the status bar and the tray. The window
// implements it; tests record it. Every call is made on the main thread.
class MailView {
public:
    virtual ~MailView() = default;

    // Rebuilds the message list with the records of folder `key` (nothing
    // happens when the mailbox has no record at all).
    virtual void FillGrid(const QString& key) = 0;
    // Selects the first row and previews it, or clears the preview.
    virtual void SelectFirstRow() = 0;
    // Selects row `row` and previews it.
    virtual void ShowRow(int row) = 0;
    virtual void ClearPreview() = 0;
    virtual int rowCount() const = 0;
    // The selected row, -1 when none.
    virtual int selectedRow() const = 0;
    // Appends a row for a record that just arrived in the folder shown.
    virtual void AddMessageRow(qsizetype recordPosition) = 0;
    // The download progress of status panel 1: `count` of `total`; a total
    // of 0 switches the panel back to text.
    virtual void setProgress(int count, int total) = 0;
    // The new-mail sound (nothing when the file is missing).
    virtual void playSound(const QString& file) = 0;
    // The tray icon's animation while a check runs.
    virtual void setTrayAnimation(bool running) = 0;
    // The records behind the rows changed (read state, flags): repaint them.
    virtual void refreshRows() = 0;
    // The folders changed (added, removed, renamed): build the tree again,
    // select the folder at `selectPosition` (-1 keeps none) and expand it.
    virtual void rebuildFolderTree(int selectPosition) = 0;
    // Unread counts changed: repaint the tree.
    virtual void refreshFolderTree() = 0;
    // Records were appended at these positions (mail that arrived and the
    // copies its filters made): their unread counts go to the tree. Called
    // once per message, so a window counts these records alone rather than
    // recounting the mailbox (FolderTreeModel::recordAdded); the fallback
    // repaints the whole tree.
    virtual void recordsAdded(const QList<qsizetype>& positions) {
        Q_UNUSED(positions);
        refreshFolderTree();
    }
    // The record at `position` left folder `oldKey` and read state
    // `oldRead` (FolderTreeModel::recordChanged).
    virtual void recordChanged(qsizetype position, const QString& oldKey, bool oldRead) {
        Q_UNUSED(position);
        Q_UNUSED(oldKey);
        Q_UNUSED(oldRead);
        refreshFolderTree();
    }
    virtual void UpdateStatus() = 0;
    virtual void UpdateTray() = 0;
    virtual void setStatusText(int panel, const QString& text) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // The caption of the mailbox pane.
    virtual void setMailboxCaption(const QString& caption) = 0;
    virtual void closeMainWindow() = 0;
    // Offers to accept everyone the user has written to or keeps in his
    // address book (after the first check of a new account).
    virtual void offerKnownPeople() {}
};

// A view that shows nothing: the engine's view until a window attaches.
class NullMailView : public MailView {
public:
    void FillGrid(const QString&) override {}
    void SelectFirstRow() override {}
    void ShowRow(int) override {}
    void ClearPreview() override {}
    int rowCount() const override { return 0; }
    int selectedRow() const override { return -1; }
    void AddMessageRow(qsizetype) override {}
    void setProgress(int, int) override {}
    void playSound(const QString&) override {}
    void setTrayAnimation(bool) override {}
    void refreshRows() override {}
    void rebuildFolderTree(int) override {}
    void refreshFolderTree() override {}
    void UpdateStatus() override {}
    void UpdateTray() override {}
    void setStatusText(int, const QString&) override {}
    void setBusyCursor(bool) override {}
    void setMailboxCaption(const QString&) override {}
    void closeMainWindow() override {}
};

} // namespace qm
