#pragma once

#include "core/MailView.h"
#include "shell/Startup.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QSoundEffect;

namespace qm {

class CheckTimer;

// The main window: owns the engine's run. Creating it runs the first
// start-up stage; the second runs from the event loop. It is the engine's
// view while it lives.
class TfmMain : public QMainWindow, public StartupWindow, public MailView {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 7;

    explicit TfmMain(Engine& engine, QWidget* parent = nullptr);
    ~TfmMain() override;

    bool startupFailed() const { return m_engine.StartupFailed; }
    Startup& startup() { return *m_startup; }

    // The command line handed over by a second start.
    void processCommandLine(const QString& commandLine);
    // A second start asks this instance to come to the front.
    void bringToFront();

    QString statusText(int panel) const;
    // Status panel 1 as a download bar: the count and total shown, or
    // (0, 0) while the panel shows text.
    std::pair<int, int> progress() const;
    CheckTimer& checkTimer() { return *m_checkTimer; }

    QMenu* mmFile = nullptr;
    QAction* mmSendMail = nullptr;
    QAction* mmCheckMail = nullptr;
    QAction* mmExit = nullptr;
    QMenu* mmTools = nullptr;
    QMenu* mmSuspendFor = nullptr;
    // The "Suspend For" items in menu order, then "Clear".
    QList<QAction*> mmSuspendItems;
    QAction* mmSuspendClear = nullptr;
    QAction* mmInactivate = nullptr;

    // StartupWindow
    void applyProfile(const TtwProfile& profile) override;
    void applyLanguage(const LanguageFile& language) override;
    void applyGridColumns(const TtwProfile& profile) override;
    void showAtStart() override;
    void applyToolbarText(bool showText) override;
    void collectWindowState(TtwProfile& profile) override;
    void startTimers() override;
    void closeMainWindow() override;

    // MailView. The message list, preview, folder tree and tray arrive
    // with their own windows; until then those calls change nothing here.
    void FillGrid(const QString&) override {}
    void SelectFirstRow() override {}
    void ShowRow(int) override {}
    void ClearPreview() override {}
    int rowCount() const override { return 0; }
    int selectedRow() const override { return -1; }
    void AddMessageRow(qsizetype) override {}
    void setProgress(int count, int total) override;
    void playSound(const QString& file) override;
    void setTrayAnimation(bool) override {}
    void refreshRows() override {}
    void rebuildFolderTree(int) override {}
    void refreshFolderTree() override {}
    void UpdateStatus() override {}
    void UpdateTray() override {}
    void setStatusText(int panel, const QString& text) override;
    void setBusyCursor(bool busy) override;
    void setMailboxCaption(const QString&) override {}

Q_SIGNALS:
    void commandLineReceived(const QString& commandLine);
    void secondStageDone();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createStatusBar();
    void suspendMenuOpening();
    void suspendChosen(int index);

    Engine& m_engine;
    std::unique_ptr<Startup> m_startup;
    std::array<QLabel*, kStatusPanels> m_panels{};
    QProgressBar* m_progress = nullptr;
    QActionGroup* m_suspendGroup = nullptr;
    std::unique_ptr<CheckTimer> m_checkTimer;
    QSoundEffect* m_sound = nullptr;
    bool m_busyCursor = false;
    bool m_ended = false;
};

} // namespace qm
