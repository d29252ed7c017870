// The main window's part of keeping the program up to date: the update
// component with its wizard window, Help > Check For Updates..., and the
// check at the end of start-up.

#include "TfmMain.h"
#include "TfmWizard.h"

#include "core/Folders.h"
#include "store/Profile.h"
#include "update/TtwPatchwell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace qm {

namespace {
// The date of this program's version, as the update descriptions give it.
constexpr char kProgramVersionDate[] = "2006-11-11 10:36:23";
} // namespace

void TfmMain::createUpdater() {
    UpdateEnvironment env;
    env.programFolder = m_engine.folders.program;
    env.dataFolder = m_engine.folders.data;
    env.programPath = QCoreApplication::applicationFilePath();
    env.mainCaption = windowTitle();
    env.folderWritable = isFolderWritable;
    env.closeProgram = [this] { close(); };
    env.openUrl = [](const QString& address) {
        return QDesktopServices::openUrl(QUrl::fromUserInput(address));
    };
    env.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    m_patchwell = std::make_unique<TtwPatchwell>(env, m_engine.prompts);
    m_patchwell->configureForProgram(QString::fromLatin1(kProgramVersion),
                                     QString::fromLatin1(kProgramVersionDate));
    m_wizard = std::make_unique<TfmWizard>(*m_patchwell);
    connect(a.mmCheckUpdates, &QAction::triggered, this, [this] { m_patchwell->CheckNow(true); });
}

void TfmMain::startUpdateCheck() {
    // The check waits the component's delay, so it never competes with the
    // start-up or a first check for mail.
    QTimer::singleShot(m_patchwell->AutoCheckDelay(), this, [this] {
        if (m_engine.profile.AutoUpdate && !m_engine.ShuttingDown && !m_engine.MailboxBusy) {
            m_patchwell->CheckNow(false);
        }
    });
}

} // namespace qm
