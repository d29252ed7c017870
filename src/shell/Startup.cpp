#include "Startup.h"

#include "core/AccountPasswords.h"
#include "platform/Error.h"
#include "lang/LanguageFile.h"
#include "shell/DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>

#include <utility>

namespace qm {

namespace {

// Message texts of the shared table.
enum : int {
    mbNotDefaultClient = 20,
    mbMakeDefaultClient = 21,
    mbDontAskAgain = 22,
};

} // namespace

Startup::Startup(Engine& engine, StartupWindow& window, QStringList arguments)
    : m_engine(engine), m_window(window),
      m_appLock(QString::fromLatin1(kAppMutexName), kAppMutexMode),
      m_arguments(std::move(arguments)) {
    m_mailTo.setSingleShot(true);
    m_mailTo.setInterval(kMailToMs);
    connect(&m_mailTo, &QTimer::timeout, this, &Startup::mailToTimerFired);
}

bool Startup::firstStage() {
    // Held by every running copy: it tells the repair tool that the mailbox
    // is in use. Only the repair tool keeps it from being taken (it holds it
    // alone while it rewrites the mailbox); without a place for lock files
    // the program runs unguarded, as before.
    const bool locked = m_appLock.acquire();
    const bool repairRunning = !locked && AppLock::isHeld(QString::fromLatin1(kAppMutexName));

    m_engine.StartupDone = false;
    m_engine.MailboxBusy = false;
    m_engine.ShuttingDown = false;
    m_engine.ShownMessage = -1;
    m_engine.NewInboxCount = -1;

    try {
        if (!QDir::setCurrent(m_engine.folders.program)) {
            throw Error(QStringLiteral("Cannot open folder \"%1\".").arg(m_engine.folders.program));
        }
        loadProfile();
        // Passwords a profile still keeps (from before the keyring, or from
        // a start without one) go to the keyring once one answers.
        movePasswordsToKeyring(m_engine);
        loadLanguage();
        if (repairRunning) {
            // Whatever it loaded now the repair would replace, and saving it
            // later would undo the repair.
            throw Error(m_engine.texts.repairRunning());
        }
        m_window.applyGridColumns(m_engine.profile);
        // The window shows itself, minimised or in the tray as the
        // profile asks.
        m_window.showAtStart();
        m_engine.LoadMailbox();
        m_engine.LoadPermissions();
        m_engine.LoadFilters();
    } catch (const Error& e) {
        m_engine.prompts.beep();
        m_engine.prompts.error(e.message());
        m_engine.StartupFailed = true;
        return false;
    }
    m_engine.profile.Version = QString::fromLatin1(kProgramVersion);
    return true;
}

void Startup::loadProfile() {
    m_engine.loadProfile();
    m_window.applyProfile(m_engine.profile);
    if (m_engine.StartupDone) {
        m_window.applyToolbarText(m_engine.profile.ToolbarText);
    }
}

void Startup::loadLanguage() {
    const LanguageFile language(m_engine.languageFilePath());
    m_engine.texts.load(language);
    m_window.applyLanguage(language);
    // A notice stored in "permissions.dat" replaces this one when it is read.
    m_engine.permissions.Notice = m_engine.texts.defaultNotice();
}

void Startup::secondStage() {
    m_window.applyToolbarText(m_engine.profile.ToolbarText);
    if (!m_engine.askPassword(m_engine.mailbox.Password)) {
        m_window.closeMainWindow();
        return;
    }
    QCoreApplication::processEvents();
    Engine& e = m_engine;
    e.LocalizeFolderNames();
    const QString start = e.profile.StartFolder;
    e.view->rebuildFolderTree(static_cast<int>(e.mailbox.folderPosition(start)));
    e.CurrentFolder = start;
    e.view->FillGrid(start);
    e.view->SelectFirstRow();
    try {
        e.LoadContacts();
    } catch (const Error& error) {
        e.prompts.beep();
        e.prompts.error(error.message());
    }
    checkDefaultClient();
    m_engine.StartupDone = true;
    if (!std::exchange(m_mailToStarted, true)) {
        m_mailTo.start();
    }
    m_window.startTimers();
}

void Startup::checkDefaultClient() {
    try {
        upgradeDesktopEntries(QCoreApplication::applicationFilePath());
    } catch (const Error&) {
        // Tried again at the next start; the program works without it.
    }
    TtwProfile& profile = m_engine.profile;
    if (!profile.CheckDefault) {
        return;
    }
    // Without xdg-mime the desktop's default can neither be told nor
    // changed: the question would only end in an error at every start.
    const std::optional<bool> isDefault = isDefaultMailClient();
    if (!isDefault.has_value() || *isDefault) {
        return;
    }
    const SharedTexts& t = m_engine.texts;
    bool dontAskAgain = false;
    const bool yes = m_engine.prompts.confirmWithOptOut(
        t.mb(mbNotDefaultClient) + QLatin1Char('\n') + t.mb(mbMakeDefaultClient),
        t.mb(mbDontAskAgain), &dontAskAgain);
    if (yes) {
        try {
            makeDefaultMailClient(QCoreApplication::applicationFilePath());
        } catch (const Error& error) {
            m_engine.prompts.beep();
            m_engine.prompts.error(error.message());
            return; // asked again next time, whatever the box said
        }
    }
    profile.CheckDefault = !dontAskAgain;
}

void Startup::processCommandLine(const QString& commandLine) {
    if (!m_engine.StartupDone) {
        m_waiting << commandLine;
        return;
    }
    if (const std::optional<ComposeRequest> request = ProcessCommandLine(commandLine)) {
        Q_EMIT composeRequested(*request);
    }
}

void Startup::mailToTimerFired() {
    const QString own = m_arguments.join(QLatin1Char(' '));
    if (!own.isEmpty()) {
        processCommandLine(own);
    }
    for (const QString& handedOver : std::exchange(m_waiting, {})) {
        processCommandLine(handedOver);
    }
}

void Startup::saveProfile() {
    m_window.collectWindowState(m_engine.profile);
    m_engine.saveProfile();
}

void Startup::ending() {
    if (!m_engine.StartupFailed) {
        try {
            saveProfile();
        } catch (const Error& e) {
            m_engine.prompts.beep();
            m_engine.prompts.error(e.message());
        }
    }
    m_engine.ShuttingDown = true;
    m_engine.emptyTempFolder();
}

} // namespace qm
