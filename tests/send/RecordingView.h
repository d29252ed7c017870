#pragma once

// A main-window view that records what the engine asks of it, in order.

#include "core/MailView.h"

#include <QStringList>

namespace qm::test {

class RecordingView : public MailView {
public:
    QStringList calls;
    // Set by the test to the row count the list would hold after the engine refreshes it.
    int rows = 0;
    int shownRow = -1;

    void FillGrid(const QString& key) override { calls << QStringLiteral("FillGrid ") + key; }
    void SelectFirstRow() override {
        calls << QStringLiteral("SelectFirstRow");
        // An empty list leaves nothing selected, so selectedRow then reports -1.
        shownRow = rows > 0 ? 0 : -1;
    }
    void ShowRow(int row) override {
        calls << QStringLiteral("ShowRow %1").arg(row);
        shownRow = row;
    }
    void ClearPreview() override { calls << QStringLiteral("ClearPreview"); }
    int rowCount() const override { return rows; }
    int selectedRow() const override { return shownRow; }
    void AddMessageRow(qsizetype) override { calls << QStringLiteral("AddMessageRow"); }
    // Overrides with empty bodies record nothing, so expected call sequences never contain them.
    void setProgress(int, int) override {}
    void playSound(const QString& file) override { calls << QStringLiteral("playSound ") + file; }
    void setTrayAnimation(bool running) override {
        calls << QStringLiteral("setTrayAnimation %1").arg(running);
    }
    void refreshRows() override {}
    void rebuildFolderTree(int) override {}
    void refreshFolderTree() override { calls << QStringLiteral("refreshFolderTree"); }
    void UpdateStatus() override { calls << QStringLiteral("UpdateStatus"); }
    void UpdateTray() override { calls << QStringLiteral("UpdateTray"); }
    void setStatusText(int panel, const QString& text) override {
        calls << QStringLiteral("status %1: ").arg(panel) + text;
    }
    void setBusyCursor(bool busy) override {
        calls << QStringLiteral("setBusyCursor %1").arg(busy);
    }
    void setMailboxCaption(const QString&) override {}
    void closeMainWindow() override {}
    void offerKnownPeople() override { calls << QStringLiteral("offerKnownPeople"); }
};

} // namespace qm::test
