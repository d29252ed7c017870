#pragma once

// The settings vocabulary of the update machinery: the enumerations (their
// names and order are part of the stored formats), the message table and
// the bits of the sets.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qm {

enum TpwAccessType : qint32 { atPreconfig, atDirect, atUseProxy };
enum TpwProtocol : qint32 { pHTTP, pHTTPS, pFTP, pFILE };
enum TpwRunMode : qint32 { rmNormal, rmSilent, rmHide };
enum TpwSchedule : qint32 { schStart, schDay, schWeek, schNone };
enum TpwDay : qint32 { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };
enum TpwVersionControl : qint32 { byDate, byVersion };
enum TpwUpgradeMethod : qint32 { umSelfUpgrade, umUseExternalSetup, umRedirectToURL };
enum TpwTargetDir : qint32 {
    tdApp,
    tdProgramFiles,
    tdWindows,
    tdSystem,
    tdCommonAppData,
    tdCommonDesktop,
    tdCommonProgramFiles,
    tdTempDir
};
enum TpwMiscFilesUpgradeBehavior : qint32 { mfuAlwaysDownload, mfuOnlyIfSizeDifferent };
enum TThreadPriority : qint32 { tpLow, tpNormal, tpHigh };

// Set elements, as bit positions.
enum TpwCacheOption : quint32 {
    coAlwaysReload,
    coReloadIfNoExpireInformation,
    coReloadUpdatedObjects,
    coPragmaNoCache,
    coNoCacheWrite,
    coCreateTempFilesIfCantCache,
    coUseCacheIfNetFail
};
enum TpwInternetOption : quint32 {
    ioIgnoreCertificateInvalid,
    ioIgnoreCertificateDateInvalid,
    ioIgnoreRedirectToHTTP,
    ioIgnoreRedirectToHTTPS,
    ioKeepConnection,
    ioNoAuthentication,
    ioNoAutoRedirect,
    ioNoCookies,
    ioNoCookieDialog,
    ioSecure
};
enum TpwShowMessages : quint32 {
    mAskUpgrade,
    mPromptCancel,
    mConnLost,
    mHostUnreachable,
    mNoFile,
    mNoUpdateAvailable,
    mPasswordRequest
};

constexpr quint32 bit(quint32 element) { return 1u << element; }
constexpr bool has(quint32 set, quint32 element) { return (set & bit(element)) != 0; }

// The identifiers of the enumerations, in order, for the object stream.
const QList<QByteArray>& upgradeMethodNames();
const QList<QByteArray>& targetDirNames();
const QList<QByteArray>& miscFilesNames();

// Indexes into the message table (`MsgStrs`).
enum UpdateMessage : int {
    msgTitle = 0,
    msgRetrieving = 8,
    msgSource = 6,
    msgFile = 7,
    msgProgress = 9,
    msgDownloadingFile = 10,
    msgInstallingFile = 11,
    msgRestart = 12,
    msgCancelCaption = 18,
    msgNewerReleased = 25,
    msgWantUpdate = 26,
    msgNoNewer = 27,
    msgLocalFileMissing = 28,
    msgSetupMissing = 29,
    msgHostUnreachable = 31,
    msgCancelQuestion = 32,
    msgNotFound = 33,
    msgConnectionLost = 34,
};
inline constexpr int kMessageCount = 35;

// The 35 texts of the message table, entry 0 being `title`.
QStringList defaultUpdateMessages(const QString& title = QStringLiteral("Patchwell"));

} // namespace qm
