#pragma once

// The start-up stages and the ending of the mail program. The steps that
// touch the windows go through StartupWindow, so the order of the stages can
// be run and checked without any window.

#include "core/Engine.h"
#include "platform/AppLock.h"
#include "shell/CommandLine.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>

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

class Startup : public QObject {
    Q_OBJECT
public:
    // The mail-to timer's interval.
    static constexpr int kMailToMs = 200;

    // `arguments` are the program's arguments after its name.
    Startup(Engine& engine, StartupWindow& window,
            QStringList arguments = QCoreApplication::arguments().mid(1));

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

    // A command line, from this start's arguments (when the mail-to timer
    // fires) or handed over by a second start: a "-compose" line becomes a
    // composeRequested(). One that arrives before the second stage is done
    // (while the mailbox password is asked, say) waits for the mail-to
    // timer, and is dropped when the program ends first.
    void processCommandLine(const QString& commandLine);
    const QTimer& mailToTimer() const { return m_mailTo; }

    // When the profile asks for it and the desktop hands mailto links to
    // another program (or to none), offers to make this program the
    // default; the answer to "ask again" goes to `CheckDefault`. Nothing is
    // asked when the desktop cannot tell its default (no xdg-mime). A
    // failed registration is shown and leaves `CheckDefault` as it was.
    void checkDefaultClient();

Q_SIGNALS:
    // The compose window fills a new message from `request` and comes up.
    void composeRequested(const qm::ComposeRequest& request);

private:
    void loadLanguage();
    void mailToTimerFired();

    Engine& m_engine;
    StartupWindow& m_window;
    AppLock m_appLock;
    QStringList m_arguments;
    QTimer m_mailTo;
    bool m_mailToStarted = false;
    QStringList m_waiting; // handed over before the second stage was done
};

} // namespace qm
