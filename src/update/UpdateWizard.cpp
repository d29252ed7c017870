/*
 * Runs one update check through to the install hand-off. Check fetches and reads the description,
 * and evaluate compares versions and verifies the signature. update then asks the user and either
 * opens a redirect address or downloads every file into the temp folder, checks each against its
 * signed hash and size, and writes an install-information file before starting a separate updater.
 * Settings come from the owning TtwPatchwell, and display goes through a WizardView that falls
 * back to a do-nothing view. m_server and m_hashes carry the description between the steps;
 * ReadBackInstallInfo later reads the updater's result.
 */
#include "UpdateWizard.h"

#include "InstallInfo.h"
#include "TtwPatchwell.h"
#include "UpdateSignature.h"
#include "VersionCompare.h"
#include "WizardView.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Prompts.h"
#include "platform/Worker.h"
#include "store/Profile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

// The updater program, compiled into this library as a resource.
static bool writeUpdaterProgram(const QString& path) {
    // The resource lives in a library, so it has to be registered before the ":/" path can be
    // opened.
    Q_INIT_RESOURCE(updater);
    QFile resource(QStringLiteral(":/quillmar/updater"));
    if (!resource.open(QIODevice::ReadOnly)) {
        return false;
    }
    try {
        // The atomic write leaves either the complete updater or nothing at path. A write failure
        // is reported as false.
        qm::writeFileAtomically(path, resource.readAll());
    } catch (const qm::Error&) {
        return false;
    }
    // Owner read, write and execute, so the file can be started as a program.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace qm {

namespace {

// Stands in whenever no view is attached, so m_view is never null and callers need no checks.
NullWizardView g_nullView;

QString nowText() {
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), QStringLiteral("hh:mm:ss"));
}

QString slashes(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString withSlash(const QString& path) {
    // An empty SubDir stays empty and adds nothing to a path: "" gives "", and "sub" gives "sub/".
    return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

UpdateWizard::UpdateWizard(TtwPatchwell& owner) : m_owner(owner), m_view(&g_nullView) {}

UpdateWizard::~UpdateWizard() = default;

void UpdateWizard::attachView(WizardView* view) {
    // A null view falls back to the shared do-nothing view.
    m_view = view ? view : &g_nullView;
}

void UpdateWizard::Log(const QString& text) const {
    m_owner.log().Log(text);
}

void UpdateWizard::prepare() {
    TtwPatchwell& o = m_owner;
    // The log path and switch are refreshed on every check, so changed settings take effect on the
    // next run.
    o.log().setPath(o.logPath());
    o.log().enabled = o.LogFile;
    // In rmHide the view is never prepared.
    if (o.RunMode != rmHide) {
        m_view->prepare(o.StayOnTop, o.RunMode != rmSilent, o.msg(msgCancelCaption));
    }
}

QString UpdateWizard::destinationOf(const TServerFile& file) const {
    const UpdateEnvironment& env = m_owner.environment();
    QString base;
    // The default case covers tdWindows, tdSystem, tdCommonDesktop and any out-of-range value. It
    // returns an empty path, which update() treats as a refusal.
    switch (file.TargetDir) {
    case tdApp:
    case tdProgramFiles:
    case tdCommonProgramFiles:
        // A program that keeps itself up to date lives in a folder of its
        // own: that folder is its program files folder.
        base = env.programFolder;
        break;
    case tdCommonAppData:
        base = env.dataFolder;
        break;
    case tdTempDir:
        base = m_owner.tempFolder();
        break;
    default:
        return {}; // the system's own folders and the desktop: never
    }
    // Example: with programFolder "/opt/app/", SubDir "lib\x" and FileName "a.so", the result is
    // "/opt/app/lib/x/a.so".
    return base + withSlash(slashes(file.SubDir)) + slashes(file.FileName);
}

TransferSettings UpdateWizard::transferSettings(bool forDescription) const {
    const TtwPatchwell& o = m_owner;
    TransferSettings s;
    s.accessType = o.AccessType;
    s.proxyServer = o.ProxyServer;
    s.proxyPort = o.ProxyPort;
    s.proxyBypass = o.ProxyBypass;
    s.proxyUser = o.ProxyUsername;
    s.proxyPassword = ScramblePassword(o.ProxyPassword);
    s.cacheOptions = o.CacheOptions;
    s.internetOptions = o.InternetOptions;
    s.extraCaFile = o.environment().extraCaFile;
    if (forDescription) {
        s.sizeLimit = kDescriptionSizeLimit;
        s.user = o.UserName;
        s.password = ScramblePassword(o.Password);
        s.port = o.Port;
        s.noCachePragma = true;
    } else {
        s.user = m_server.UserID;
        s.password = ScramblePassword(m_server.Password);
        s.port = m_server.Port;
        s.noCachePragma = has(o.CacheOptions, coPragmaNoCache);
    }
    return s;
}

void UpdateWizard::progress(qint64 done, qint64 total, qint64 startMs) {
    m_done = done;
    m_total = total;
    m_start = startMs;
    // exchange returns the previous flag, so at most one update is queued at a time. Reports that
    // arrive while one is pending only overwrite m_done, m_total and m_start, and the queued
    // lambda reads the newest values.
    if (m_progressQueued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        &m_home,
        [this] {
            // The flag is cleared first, so a report arriving during this redraw queues a new one.
            m_progressQueued = false;
            const qint64 d = m_done;
            const qint64 t = m_total;
            // The added 1 ms keeps the elapsed time above zero for the rate below.
            const qint64 e = QDateTime::currentMSecsSinceEpoch() - m_start + 1;
            // Remaining time is bytes left divided by bytes per ms so far. For example, d=1000,
            // t=3000 and e=2000 give 2000/0.5 = 4000 ms. The result is 0 before any bytes arrive
            // or once done.
            const qint64 r = d > 0 && t > d ? qint64(double(t - d) / (double(d) / double(e))) : 0;
            m_view->setProgress(d, t);
            m_view->setStatusLine(formatMessage(
                m_owner.msg(m_installing ? msgInstallingFile : msgDownloadingFile),
                {m_fileNumber, int(m_server.ServerFiles.size())}));
            m_view->setFileStatus(formatMessage(
                m_owner.msg(msgProgress),
                {e / 60000, (e % 60000) / 1000, r / 60000, (r % 60000) / 1000,
                 double(d) / 1024.0, double(t) / 1024.0}));
        },
        Qt::QueuedConnection);
}

TransferResult UpdateWizard::runTransfer(bool network, const QString& source,
                                         const QString& target, const TransferSettings& s) {
    m_downloading = network;
    auto report = [this](qint64 d, qint64 t, qint64 start) { progress(d, t, start); };
    // The transfer receives m_cancel, which CancelBtnClick sets to stop it. The same progress
    // callback serves both downloads and local copies.
    TransferResult result = runBlocking([&, network] {
        return network ? downloadFile(source, target, s, report, m_cancel)
                       : copyFileWithProgress(source, target, report, m_cancel);
    });
    m_downloading = false;
    // Progress reports reach the view as events posted to m_home. Delivering them here shows the
    // final numbers before the caller moves on.
    QCoreApplication::sendPostedEvents(&m_home); // the last progress report
    return result;
}

void UpdateWizard::CancelBtnClick() {
    TtwPatchwell& o = m_owner;
    // Without WarnOnCancel, the cancel takes effect at once. With it, declining the confirmation
    // leaves the transfer running.
    if (o.WarnOnCancel) {
        o.prompts().beep();
        if (!o.prompts().confirm(o.msg(msgCancelQuestion))) {
            return;
        }
    }
    m_cancel = true;
}

void UpdateWizard::refuse(const QString& text) {
    Log(text);
    m_view->hideWizard();
    // A refusal is always logged but shown only in rmNormal.
    if (m_owner.RunMode == rmNormal) {
        m_owner.prompts().beep();
        m_owner.prompts().error(text);
    }
}

CheckOutcome UpdateWizard::fileMissing(const QString& text) {
    Log(text);
    if (m_owner.RunMode == rmNormal && has(m_owner.ShowMessages, mNoFile)) {
        m_owner.prompts().beep();
        m_owner.prompts().error(text);
    }
    // Any files already downloaded are removed before returning Failed.
    deleteDownloadedFiles();
    return CheckOutcome::Failed;
}

void UpdateWizard::showTransferFailure(const TransferResult& r, const QString& fileName) {
    TtwPatchwell& o = m_owner;
    Log(QStringLiteral("INet download terminated due to error."));
    Log(QStringLiteral("Error code: ") + r.detail);
    // Failures are always logged. A message is shown only in rmNormal, and for the first three
    // kinds only when their ShowMessages bit is set. Certificate, incomplete and other failures
    // are always shown, and cancellation and None show nothing.
    if (o.RunMode != rmNormal) {
        return;
    }
    QString text;
    switch (r.failure) {
    case TransferFailure::HostUnreachable:
        if (has(o.ShowMessages, mHostUnreachable)) {
            text = o.msg(msgHostUnreachable) + QLatin1Char('\n') + r.host;
        }
        break;
    case TransferFailure::NotFound:
        if (has(o.ShowMessages, mNoFile)) {
            text = o.msg(msgNotFound) + fileName;
        }
        break;
    case TransferFailure::ConnectionLost:
        if (has(o.ShowMessages, mConnLost)) {
            text = o.msg(msgConnectionLost) + QLatin1Char('\n') + fileName;
        }
        break;
    case TransferFailure::Certificate:
        text = QString::fromUtf8(updateTexts::Certificate).arg(r.detail);
        break;
    case TransferFailure::Incomplete:
        text = QString::fromUtf8(updateTexts::Incomplete)
                   .arg(fileName)
                   .arg(r.bytes)
                   .arg(r.total);
        break;
    case TransferFailure::Cancelled:
    case TransferFailure::None:
        break;
    default:
        text = QString::fromUtf8(updateTexts::DownloadFailed).arg(fileName, r.detail);
        break;
    }
    if (!text.isEmpty()) {
        o.prompts().beep();
        o.prompts().error(text);
    }
}

CheckOutcome UpdateWizard::Check() {
    TtwPatchwell& o = m_owner;
    // An inactive component returns before anything else, including OnCheck and logging.
    if (!o.Active()) {
        return CheckOutcome::Inactive;
    }
    if (o.OnCheck) {
        o.OnCheck();
    }
    prepare();
    m_cancel = false;
    // A fresh description on every check. readDescription keeps current values for fields the file
    // lacks, so stale values from an earlier check must not remain.
    m_server = TpwServer();
    Log(QStringLiteral("Update check started at: %1").arg(nowText()));
    Log(QStringLiteral("Thread priority set to ") + QString::number(o.ThreadPriority));
    Log(QStringLiteral("Check for update at: %1").arg(nowText()));

    // A program installed for the whole system is the package manager's
    // to update: nothing is fetched for it.
    const UpdateEnvironment& env = o.environment();
    // folderWritable is optional. When it is unset, the system-install check is skipped.
    if (env.folderWritable && !env.folderWritable(env.programFolder)) {
        const QString text = QString::fromUtf8(updateTexts::SystemInstall)
                                 .arg(QDir::toNativeSeparators(env.programFolder));
        Log(text);
        if (o.RunMode == rmNormal && has(o.ShowMessages, mNoUpdateAvailable)) {
            o.prompts().beep();
            o.prompts().information(text);
        }
        return CheckOutcome::SystemInstall;
    }

    const QString target = o.tempFolder() + o.URLFile.trimmed();
    const bool local = o.URLProtocol() == pFILE;
    // For the file protocol no prefix is added, and the path is read directly from disk.
    const QString source = (local ? QString() : o.protocolPrefix()) + o.URLPath() + o.URLFile;
    if (local && !QFileInfo::exists(source.trimmed())) {
        Log(QStringLiteral("Error: cannot read file for downloading.\r\n%1").arg(source.trimmed()));
        return CheckOutcome::NoDescription;
    }
    const TransferResult r =
        runTransfer(!local, source.trimmed(), target, transferSettings(true));
    if (!r.ok()) {
        // A local copy that fails shows no message, only the outcome.
        if (!local) {
            showTransferFailure(r, o.URLFile);
        }
        return r.failure == TransferFailure::Cancelled ? CheckOutcome::Cancelled
                                                       : CheckOutcome::NoDescription;
    }
    if (!QFileInfo::exists(target)) {
        Log(QStringLiteral("Update file not found: %1. Error %2 file.")
                .arg(source, local ? QStringLiteral("copying") : QStringLiteral("downloading")));
        return CheckOutcome::NoDescription;
    }
    // readDescription never throws. Whatever it could not read keeps the defaults set above, and
    // the downloaded copy is deleted right after.
    readDescription(m_server, target);
    QFile::remove(target);
    Log(QStringLiteral("Update file downloaded successfully: %1").arg(source));
    CheckOutcome outcome = CheckOutcome::NoUpdate;
    evaluate(outcome);
    return outcome;
}

void UpdateWizard::evaluate(CheckOutcome& outcome) {
    TtwPatchwell& o = m_owner;
    // VersionControl selects whether dates or version numbers are compared.
    const bool newer = o.VersionControl == byDate
                           ? isNewerVersion(m_server.VersionDate, o.VersionDate())
                           : isNewerVersion(m_server.VersionNumber, o.VersionNumber);
    if (!newer) {
        if (has(o.ShowMessages, mNoUpdateAvailable)) {
            o.prompts().beep();
            o.prompts().information(o.msg(msgNoNewer));
        }
        outcome = CheckOutcome::NoUpdate;
        return;
    }
    // Nothing announced is acted on unless the maker signed it.
    try {
        // The signature is verified before ask(), so the user is never prompted about an unsigned
        // or tampered description. The hashes are kept for transferFiles.
        m_hashes = verifyDescription(m_server, o.environment().publicKey);
    } catch (const Error& e) {
        refuse(e.message());
        outcome = CheckOutcome::Refused;
        return;
    }
    outcome = update();
}

bool UpdateWizard::ask() {
    TtwPatchwell& o = m_owner;
    Log(QStringLiteral("New version found."));
    // Outside rmNormal, or without the mAskUpgrade bit, the update proceeds without asking.
    if (o.RunMode != rmNormal || !has(o.ShowMessages, mAskUpgrade)) {
        return true;
    }
    o.prompts().beep();
    const QString question = formatMessage(o.msg(msgNewerReleased), {o.environment().mainCaption}) +
                             QLatin1Char('\n') + m_server.UpgradeMsg + QLatin1Char('\n') +
                             o.msg(msgWantUpdate);
    if (!o.prompts().confirm(question)) {
        Log(QStringLiteral("Update %1 cancelled by user.").arg(o.URLFile));
        return false;
    }
    return true;
}

CheckOutcome UpdateWizard::update() {
    TtwPatchwell& o = m_owner;
    const bool network = m_server.Protocol != QLatin1String("file://");
    if (!ask()) {
        return CheckOutcome::Declined;
    }
    if (network && m_server.UpgradeMethod == umRedirectToURL) {
        const QString address = m_server.Protocol + m_server.FilePath;
        Log(QStringLiteral("Redirecting to URL: %1.").arg(address));
        const bool opened = o.environment().openUrl && o.environment().openUrl(address);
        Log(opened ? QStringLiteral("Redirection to URL successful.")
                   : QStringLiteral("Redirection to URL failed."));
        return CheckOutcome::Redirected;
    }
    // Every destination is checked before any file is fetched, so a forbidden target stops the
    // update with nothing downloaded.
    for (const TServerFile& f : m_server.ServerFiles) {
        if (destinationOf(f).isEmpty()) {
            refuse(QString::fromUtf8(updateTexts::UnsupportedTarget)
                       .arg(QString::fromLatin1(targetDirNames().value(f.TargetDir))));
            return CheckOutcome::Refused;
        }
    }
    // transferFiles returns Installing only when every file has arrived and matched its hash and
    // size. Any other outcome is passed through as is.
    const CheckOutcome transferred = transferFiles(network);
    if (transferred != CheckOutcome::Installing) {
        return transferred;
    }
    if (o.CloseEXE && o.WarnOnRestart) {
        o.prompts().beep();
        if (!o.prompts().confirm(o.msg(msgRestart))) {
            Log(QStringLiteral("Restart of application cancelled by user. Update cancelled."));
            deleteDownloadedFiles();
            return CheckOutcome::Declined;
        }
    }
    // The external-setup method hands the downloaded ExeFile to the updater, while the other
    // methods hand over the file pairs.
    return m_server.UpgradeMethod == umUseExternalSetup ? installBySetup() : installByUpdater();
}

CheckOutcome UpdateWizard::transferFiles(bool network) {
    TtwPatchwell& o = m_owner;
    if (o.RunMode != rmHide) {
        m_view->showWizard();
    }
    m_view->setProgress(0, 0);
    m_installing = false;
    const TransferSettings base = transferSettings(false);
    const QString temp = o.tempFolder();
    for (qsizetype i = 0; i < m_server.ServerFiles.size(); ++i) {
        const TServerFile& f = m_server.ServerFiles[i];
        // A 1-based number for the "file %d of %d" progress text.
        m_fileNumber = int(i + 1);
        const QString source =
            (network ? m_server.Protocol + m_server.FilePath + f.FileName
                     : m_server.FilePath + f.FileName)
                .trimmed();
        // The temp copy is named by FileName alone. deleteDownloadedFiles, installByUpdater and
        // the hash check below rebuild the same path.
        const QString target = temp + slashes(f.FileName);
        Log(QStringLiteral("Downloading: %1 to %2").arg(source, target));
        m_view->setStatusLine(o.msg(msgRetrieving));
        m_view->setFileLine(formatMessage(o.msg(msgFile), {f.FileName}));
        m_view->setFileStatus(QString());
        m_view->setPathLine(o.HideFileLocation ? QString()
                                               : formatMessage(o.msg(msgSource), {source}));
        if (!network && !QFileInfo::exists(source)) {
            return fileMissing(formatMessage(o.msg(msgLocalFileMissing), {source}));
        }
        TransferSettings s = base;
        // The expected size lets the transfer report a short file as Incomplete.
        s.expectedSize = f.FileSize;
        const TransferResult r = runTransfer(network, source, target, s);
        if (!r.ok()) {
            Log(QStringLiteral("Update did not complete. Stopped at file:\r\n") + target);
            if (r.failure == TransferFailure::Cancelled) {
                Log(QStringLiteral("Update cancelled by user."));
            } else {
                showTransferFailure(r, f.FileName);
            }
            deleteDownloadedFiles();
            return r.failure == TransferFailure::Cancelled ? CheckOutcome::Cancelled
                                                           : CheckOutcome::Failed;
        }
    }
    m_view->hideWizard();
    // A second pass that runs only after every download has finished, so nothing is handed on
    // until all files are present and verified.
    for (qsizetype i = 0; i < m_server.ServerFiles.size(); ++i) {
        const TServerFile& f = m_server.ServerFiles[i];
        const QString target = temp + slashes(f.FileName);
        if (!QFileInfo::exists(target)) {
            Log(QStringLiteral("Error downloading installation files."));
            deleteDownloadedFiles();
            return CheckOutcome::Failed;
        }
        // Every file must be the one the maker signed before anything is
        // replaced with it.
        if (fileSha256(target) != m_hashes.value(i) || QFileInfo(target).size() != f.FileSize) {
            refuse(QString::fromUtf8(updateTexts::FileMismatch).arg(f.FileName));
            deleteDownloadedFiles();
            return CheckOutcome::Refused;
        }
    }
    Log(QStringLiteral("Download of installation files completed successfully"));
    return CheckOutcome::Installing;
}

void UpdateWizard::deleteDownloadedFiles() {
    m_view->hideWizard();
    for (const TServerFile& f : m_server.ServerFiles) {
        const QString path = m_owner.tempFolder() + slashes(f.FileName);
        Log(QStringLiteral("Deleting: %1").arg(path));
        QFile::remove(path);
    }
}

CheckOutcome UpdateWizard::installByUpdater() {
    TtwPatchwell& o = m_owner;
    const QString infoPath = o.installInfoPath();
    Log(QStringLiteral("Creating installation information file: ") + infoPath);
    m_installing = true;
    QStringList lines;
    try {
        for (qsizetype i = 0; i < m_server.ServerFiles.size(); ++i) {
            const TServerFile& f = m_server.ServerFiles[i];
            const QString destination = destinationOf(f);
            // The lines alternate temp source and destination, one pair per file, in description
            // order.
            lines << o.tempFolder() + slashes(f.FileName) << destination;
            // Only existing destinations are backed up, under programFolder "backup/" with the
            // same sub-folder layout.
            if (o.CreateBackup && QFileInfo::exists(destination)) {
                const QString backup = o.environment().programFolder + QStringLiteral("backup/") +
                                       withSlash(slashes(f.SubDir)) + slashes(f.FileName);
                ForceFolders(QFileInfo(backup).absolutePath());
                Log(QStringLiteral("Backing up file: ") + destination);
                QFile original(destination);
                if (!original.open(QIODevice::ReadOnly)) {
                    throw Error(original.errorString());
                }
                writeFileAtomically(backup, original.readAll());
            }
            // Each destination folder is created now. A failure throws, so nothing is launched and
            // the downloads are removed.
            if (!ForceFolders(QFileInfo(destination).absolutePath())) {
                throw Error(QFileInfo(destination).absolutePath());
            }
        }
        writeInstallInfo(infoPath, m_server.VersionNumber, m_server.VersionDate, lines);
    } catch (const Error& e) {
        Log(e.message());
        m_installing = false;
        deleteDownloadedFiles();
        return CheckOutcome::Failed;
    }
    m_installing = false;
    Log(QStringLiteral("Installation information file created successfully."));
    Log(QStringLiteral("Launching updater."));
    // Mode 0 tells the updater the info file holds file pairs, and mode 1 that it holds one setup
    // file.
    return startUpdater(0) ? CheckOutcome::Installing : CheckOutcome::Failed;
}

CheckOutcome UpdateWizard::installBySetup() {
    TtwPatchwell& o = m_owner;
    // ExeFile must be one of the downloaded files; verifyDescription checked that it stays inside
    // the temp folder.
    const QString setup = o.tempFolder() + slashes(m_server.ExeFile);
    if (!QFileInfo::exists(setup)) {
        return fileMissing(formatMessage(o.msg(msgSetupMissing), {setup}));
    }
    QFile::setPermissions(setup, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Log(QStringLiteral("External setup file downloaded successfully."));
    const QString infoPath = o.installInfoPath();
    Log(QStringLiteral("Creating installation information file: ") + infoPath);
    try {
        writeInstallInfo(infoPath, m_server.VersionNumber, m_server.VersionDate, {setup});
    } catch (const Error& e) {
        Log(e.message());
        return CheckOutcome::Failed;
    }
    Log(QStringLiteral("Installation information file created successfully."));
    Log(QStringLiteral("Launching setup file / updater."));
    return startUpdater(1) ? CheckOutcome::Installing : CheckOutcome::Failed;
}

bool UpdateWizard::startUpdater(int mode) {
    TtwPatchwell& o = m_owner;
    if (o.CloseEXE) {
        Log(QStringLiteral("Closing application."));
    }
    bool launch = true;
    // OnLaunchUpdater can veto the start by setting launch to false.
    if (o.OnLaunchUpdater) {
        o.OnLaunchUpdater(launch);
    }
    if (!launch) {
        return false;
    }
    const QString updater = o.updaterPath();
    writeUpdaterProgram(updater);
    // The order is program path, info path, mode, launch flag, close flag, then the two parameter
    // strings. Each of those two is prefixed with '+', so an empty parameter still produces a
    // non-empty argument.
    const QStringList arguments = {
        o.environment().programPath,
        o.installInfoPath(),
        QString::number(mode),
        o.LaunchApp ? QStringLiteral("1") : QStringLiteral("0"),
        o.CloseEXE ? QStringLiteral("1") : QStringLiteral("0"),
        QLatin1Char('+') + o.LaunchParams,
        QLatin1Char('+') + m_server.ExtractParams,
    };
    const auto& start = o.environment().startDetached;
    if (!start || !start(updater, arguments)) {
        Log(QStringLiteral("The updater could not be started."));
        return false;
    }
    // The program is closed only after the updater has started.
    if (o.CloseEXE && o.environment().closeProgram) {
        o.environment().closeProgram();
    }
    return true;
}

bool UpdateWizard::ReadBackInstallInfo(bool atStartup) {
    TtwPatchwell& o = m_owner;
    if (o.OnCheckCompleted) {
        o.OnCheckCompleted();
    }
    // Without a readable info file the method returns false, and OnCompleted is not called.
    const std::optional<InstallInfo> info = readInstallInfo(o.installInfoPath());
    if (!info) {
        return false;
    }
    if (o.OnCompleted) {
        o.OnCompleted();
    }
    // An info file without a version or date is ignored, and no files are touched.
    if (info->version.isEmpty() || info->date.isEmpty()) {
        return false;
    }
    if (!info->completed) {
        // The updater did not finish (it failed, or was stopped part-way):
        // the files it replaced go back to the version that was installed,
        // and the new version is not recorded.
        if (atStartup) {
            // Originals are restored only when called at startup.
            restoreKeptOriginals(info->pairs());
            o.log().setPath(o.logPath());
            o.log().enabled = o.LogFile;
            Log(QStringLiteral("The update to version %1 did not complete; the files it "
                               "replaced were put back.")
                    .arg(info->version));
        }
        return false;
    }
    if (atStartup) {
        // Kept originals are removed only at startup. A completed update's version is recorded
        // either way.
        removeKeptOriginals(info->pairs());
    }
    o.recordInstalledVersion(info->date, info->version);
    return true;
}

} // namespace qm
