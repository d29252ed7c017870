#pragma once

// The start-up stages and the ending of the mail program. The steps that
// touch the windows go through StartupWindow, so the order of the stages can
// be run and checked without any window.

#include "core/Engine.h"
#include "platform/AppLock.h"

namespace qm {

class LanguageFile;

// What the stages ask of the main window.
class StartupWindow {
public:
    virtual ~StartupWindow() = default;

    // The window part of loading the profile: bounds, panels, label table,
    // preview font, tray behaviour.
    virtual void applyProfile(const TtwProfile& profile) = 0;
    // The main window's own texts (menus, captions) from the language file.
    virtual void applyLanguage(const LanguageFile& language) = 0;
    // The message-list columns from `GridShow`, `GridSizes` and `GridOrder`.
    virtual void applyGridColumns(const TtwProfile& profile) = 0;
    virtual void showAtStart() = 0;
    virtual void applyToolbarText(bool showText) = 0;
    // The window state that the profile keeps (bounds, panels, columns).
    virtual void collectWindowState(TtwProfile& profile) = 0;
    virtual void startTimers() = 0;
    // Closes the main window, which ends the program.
    virtual void closeMainWindow() = 0;
};

class Startup {
public:
    Startup(Engine& engine, StartupWindow& window);

    // The first stage, run while the main window is created. On an error
    // the error box shows its message once, `StartupFailed` is set and
    // false is returned; nothing is saved afterwards.
    bool firstStage();
    // The second stage, run from the event loop once every window exists.
    void secondStage();
    // When the main window closes: saves the profile (unless start-up
    // failed), sets `ShuttingDown`, empties the temp folder.
    void ending();

    // Collects the window state into the profile and writes it.
    void saveProfile();
    // Reads the profile and applies it to the window.
    void loadProfile();

private:
    void loadLanguage();

    Engine& m_engine;
    StartupWindow& m_window;
    AppLock m_appLock;
};

} // namespace qm
