#pragma once

// The Screener: the held mail of the junk folder, one row per sender, with
// why he is held, whether a notice went out and how long his mail stays;
// the sender's newest held message below. Accept, Accept Domain, Block and
// Not Now act on every selected sender, and the last of them can be undone.
// The engine groups and decides; the window collects the choice.

#include "mailbox/Screener.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QLabel;
class QStackedWidget;
class QTreeView;

namespace qm {

class Engine;
class PreviewPane;
class ScreenerModel;

class TfmScreener : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmScreener(Engine& engine, QWidget* parent = nullptr);
    ~TfmScreener() override;

    // Reads the held mail again, keeping the selected senders selected.
    void reload();

    QTreeView* list() const { return m_list; }
    PreviewPane* preview() const { return m_preview; }
    QAction* acceptAction() const { return m_accept; }
    QAction* acceptDomainAction() const { return m_acceptDomain; }
    QAction* blockAction() const { return m_block; }
    QAction* notNowAction() const { return m_notNow; }
    QAction* undoAction() const { return m_undo; }
    // The addresses of the selected rows, in row order.
    QStringList selectedAddresses() const;

Q_SIGNALS:
    // The number of senders shown changed.
    void sendersChanged(int senders);

private:
    void run(ScreenerChange (*command)(Engine&, const QStringList&), const QString& undoText);
    // Keeps `change` for Undo (named after `command`), then shows the result.
    void remember(ScreenerChange change, const QString& command);
    void acceptDomains();
    void undo();
    void showCurrent();
    void updateActions();

    Engine& m_engine;
    ScreenerModel* m_model;
    QStackedWidget* m_stack;
    QLabel* m_empty;
    QTreeView* m_list;
    PreviewPane* m_preview;
    QLabel* m_summary;
    QAction *m_accept, *m_acceptDomain, *m_block, *m_notNow, *m_undo, *m_close;
    std::optional<ScreenerChange> m_lastChange;
    qsizetype m_previewed = -1;
    QString m_undoCaption;
    QString m_domainQuestion;
    QString m_summaryText;
};

} // namespace qm
