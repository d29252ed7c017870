#pragma once

#include "shell/Startup.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QLabel;
class QMenu;

namespace qm {

// The main window: owns the engine's run. Creating it runs the first
// start-up stage; the second runs from the event loop.
class TfmMain : public QMainWindow, public StartupWindow {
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

    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    QMenu* mmFile = nullptr;
    QAction* mmExit = nullptr;

    // StartupWindow
    void applyProfile(const TtwProfile& profile) override;
    void applyLanguage(const LanguageFile& language) override;
    void applyGridColumns(const TtwProfile& profile) override;
    void showAtStart() override;
    void applyToolbarText(bool showText) override;
    void collectWindowState(TtwProfile& profile) override;
    void startTimers() override;
    void closeMainWindow() override;

Q_SIGNALS:
    void commandLineReceived(const QString& commandLine);
    void secondStageDone();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createStatusBar();

    Engine& m_engine;
    std::unique_ptr<Startup> m_startup;
    std::array<QLabel*, kStatusPanels> m_panels{};
    bool m_ended = false;
};

} // namespace qm
