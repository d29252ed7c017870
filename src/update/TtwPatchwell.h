#pragma once

// The update component: its settings, the schedule of automatic checks, the
// version bookkeeping, and CheckNow. It owns the wizard (UpdateWizard), which
// carries out a check and an update.

#include "UpdateLog.h"
#include "UpdateTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <functional>
#include <memory>

namespace qm {

class Prompts;
class UpdateWizard;
class WizardView;

// What the component needs from the program around it.
struct UpdateEnvironment {
    QString programFolder; // ends with "/"
    QString programPath;   // the program file the updater restarts
    QString dataFolder;    // ends with "/"; the private update folder lies below it
    QString applicationTitle = QStringLiteral("Quillmar");
    QString mainCaption = QStringLiteral("Quillmar"); // the main window's caption
    // The key update descriptions must be signed with.
    QByteArray publicKey;
    // Certificates trusted for downloads besides the system's (PEM file).
    QString extraCaFile;
    // The bookkeeping file (INI); empty for "<config>/quillmar/update.ini".
    QString bookkeepingFile;
    // The current local time (tests set their own clock).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // True when files can be created in the folder (tried for real).
    std::function<bool(const QString&)> folderWritable;
    // Ends the program after the updater was started (CloseEXE).
    std::function<void()> closeProgram;
    // Opens an address in the user's browser (umRedirectToURL).
    std::function<bool(const QString&)> openUrl;
    // Starts a program without waiting; false when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};

class TtwPatchwell {
public:
    // The first tick of the check timer comes this long after creation.
    static constexpr int kFirstTickMs = 250;
    static constexpr int kMinuteMs = 60000;

    TtwPatchwell(UpdateEnvironment environment, Prompts& prompts);
    ~TtwPatchwell();
    TtwPatchwell(const TtwPatchwell&) = delete;
    TtwPatchwell& operator=(const TtwPatchwell&) = delete;

    // Settings, with the component's defaults (Configure*() applies the
    // program's own).
    TpwAccessType AccessType = atPreconfig;
    quint32 CacheOptions = bit(coAlwaysReload) | bit(coPragmaNoCache);
    TpwDay CheckDay = Sunday;
    bool CloseEXE = true;
    bool CreateBackup = false;
    bool HideFileLocation = false;
    quint32 InternetOptions = bit(ioKeepConnection);
    bool LaunchApp = true;
    QString LaunchParams;
    bool LogFile = true;
    QString ProxyBypass = QStringLiteral("127.0.0.1,");
    QString ProxyPassword; // scrambled
    qint32 ProxyPort = 8080;
    QString ProxyServer;
    QString ProxyUsername;
    TpwRunMode RunMode = rmNormal;
    TpwSchedule Schedule = schStart;
    quint32 ShowMessages =
        bit(mAskUpgrade) | bit(mPromptCancel) | bit(mNoUpdateAvailable) | bit(mPasswordRequest);
    bool StayOnTop = true;
    TThreadPriority ThreadPriority = tpNormal;
    bool WarnOnCancel = true;
    bool WarnOnRestart = true;
    bool FTPPassive = true;
    bool Login = false;
    QString Password; // scrambled
    qint32 Port = 80;
    QString URLFile = QStringLiteral("update_01.inf");
    bool UseRegistry = true;
    QString UserName;
    TpwVersionControl VersionControl = byVersion;
    QString VersionNumber = QStringLiteral("1.00.00");

    bool Active() const { return m_active; }
    void setActive(bool on);
    qint32 AutoCheckDelay() const { return m_autoCheckDelay; }
    void setAutoCheckDelay(qint32 ms); // below 1000 stored as 1000
    TpwProtocol URLProtocol() const { return m_protocol; }
    void setURLProtocol(TpwProtocol protocol); // also sets `Port`
    QString protocolPrefix() const;
    const QString& URLPath() const { return m_urlPath; }
    void setURLPath(const QString& path); // a "/" is appended when missing
    const QString& CheckTime() const { return m_checkTimeText; }
    void setCheckTime(const QString& text);
    QTime checkTimeOfDay() const { return m_checkTime; }
    const QString& VersionDate() const { return m_versionDate; }
    void setVersionDate(const QString& date); // empty: now
    const QStringList& MsgStrs() const { return m_messages; }
    void setMsgStrs(const QStringList& messages);
    QString msg(int index) const { return m_messages.value(index); }

    // The program's own configuration of the component (title "Quillmar
    // Updater", its update address, no schedule, messages without log).
    void configureForProgram(const QString& versionNumber, const QString& versionDate);

    // Events (the program assigns none; tests and the test program do).
    std::function<void()> OnCheck;
    std::function<void()> OnCompleted;
    std::function<void()> OnCheckCompleted;
    std::function<void(bool& launch)> OnLaunchUpdater;
    std::function<void(QString& newVerDate, QString& newVerNum)> OnSetRegistry;

    // A check, asked for by the user (interactive) or at start-up.
    void CheckNow(bool interactive);

    // The check timer and what one tick does (tests call the tick directly).
    QTimer& checkTimer() { return m_timer; }
    void OnCheckTimer();

    // Bookkeeping ("registry"): the INI group and the two steps.
    QString bookkeepingFile() const;
    QString bookkeepingGroup() const;
    void applyStartupBookkeeping();
    void recordInstalledVersion(QString newDate, QString newVersion);

    UpdateWizard& wizard() { return *m_wizard; }
    void attachView(WizardView* view);
    const UpdateEnvironment& environment() const { return m_env; }
    Prompts& prompts() const { return m_prompts; }
    const UpdateLog& log() const { return m_log; }
    UpdateLog& log() { return m_log; }

    // Files of the update machinery.
    QString logPath() const { return m_env.programFolder + QStringLiteral("pw.log"); }
    // The private folder downloads and the updater are written to.
    QString tempFolder() const;
    QString installInfoPath() const;
    QString updaterPath() const { return tempFolder() + QStringLiteral("updater"); }

private:
    void firstTick();

    UpdateEnvironment m_env;
    Prompts& m_prompts;
    std::unique_ptr<UpdateWizard> m_wizard;
    UpdateLog m_log;
    QTimer m_timer;
    bool m_active = true;
    bool m_firstTickDone = false;
    bool m_ticking = false;
    qint32 m_autoCheckDelay = 2000;
    TpwProtocol m_protocol = pHTTP;
    QString m_urlPath = QStringLiteral("updates.quillmar.org/patchwell/");
    QString m_checkTimeText;
    QTime m_checkTime;
    QString m_versionDate;
    QStringList m_messages = defaultUpdateMessages();
};

} // namespace qm
