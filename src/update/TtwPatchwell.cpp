/*
 * Runs the update component: its settings, the timer that starts automatic checks, and the version
 * bookkeeping. The constructor fills in defaults and starts the timer for kFirstTickMs. The first
 * tick reads back the result of an earlier update through the wizard and clears its leftover
 * files; later ticks follow Schedule and call the wizard's Check. recordInstalledVersion stores
 * the old and new versions in an INI group, and applyStartupBookkeeping reads them back at the
 * next start.
 */
#include "TtwPatchwell.h"

#include "UpdateSignature.h"
#include "UpdateWizard.h"

#include "platform/DateTime.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace qm {

namespace {

constexpr char kDateFormat[] = "yyyy-MM-dd hh:mm:ss";
constexpr char kFallbackCheckTime[] = "2:00:00 AM";

// Fixed 12-hour and 24-hour patterns are tried first, then the system locale's long and short
// formats, then the C locale's. An invalid QTime means nothing matched. For example, "14:30" fails
// every pattern up to "h:mm", which gives 14:30.
QTime parseTime(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"h:mm:ss AP", "h:mm:ss ap", "h:mm AP", "h:mm ap", "h:mm:ss", "h:mm"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid()) {
            return time;
        }
    }
    for (const QLocale& locale : {QLocale(), QLocale::c()}) {
        for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
            const QTime time = locale.toTime(t, format);
            if (time.isValid()) {
                return time;
            }
        }
    }
    return {};
}

} // namespace

TtwPatchwell::TtwPatchwell(UpdateEnvironment environment, Prompts& prompts)
    : m_env(std::move(environment)), m_prompts(prompts),
      m_wizard(std::make_unique<UpdateWizard>(*this)) {
    if (m_env.publicKey.isEmpty()) {
        m_env.publicKey = builtInUpdateKey();
    }
    setCheckTime(QString::fromLatin1(kFallbackCheckTime));
    setVersionDate(QString());
    m_log.setPath(logPath());
    m_timer.setInterval(kFirstTickMs);
    // The timer is also the connection's context object, so the connection ends when the timer is
    // destroyed.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { OnCheckTimer(); });
    m_timer.start();
}

TtwPatchwell::~TtwPatchwell() = default;

void TtwPatchwell::attachView(WizardView* view) {
    m_wizard->attachView(view);
}

void TtwPatchwell::configureForProgram(const QString& versionNumber, const QString& versionDate) {
    setAutoCheckDelay(60000);
    LogFile = false;
    QStringList messages = defaultUpdateMessages(QStringLiteral("Quillmar Updater"));
    setMsgStrs(messages);
    Schedule = schNone;
    ShowMessages = bit(mAskUpgrade) | bit(mPromptCancel);
    URLFile = QStringLiteral("update1.inf");
    setURLProtocol(pHTTPS);
    setURLPath(QStringLiteral("updates.quillmar.org/quillmar/"));
    VersionNumber = versionNumber;
    setVersionDate(versionDate);
}

void TtwPatchwell::setActive(bool on) {
    const bool was = m_active;
    m_active = on;
    if (on && !was) {
        // Only a change from inactive to active runs a tick at once; setting true again while
        // already active does nothing.
        OnCheckTimer();
    }
}

void TtwPatchwell::setAutoCheckDelay(qint32 ms) {
    m_autoCheckDelay = std::max(ms, 1000);
}

void TtwPatchwell::setURLProtocol(TpwProtocol protocol) {
    m_protocol = protocol;
    // Both tables are indexed by the value of TpwProtocol, so their order must follow that enum.
    static const qint32 ports[] = {80, 443, 21, 0};
    Port = ports[protocol];
    // The path is set again because its separator depends on the protocol.
    setURLPath(m_urlPath);
}

QString TtwPatchwell::protocolPrefix() const {
    static const char* const prefixes[] = {"http://", "https://", "ftp://", "file://"};
    return QString::fromLatin1(prefixes[m_protocol]);
}

void TtwPatchwell::setURLPath(const QString& path) {
    m_urlPath = path;
    // Local folders take the system's separator, addresses a "/".
    const QChar separator = m_protocol == pFILE ? QChar(QDir::separator()) : QLatin1Char('/');
    if (!m_urlPath.isEmpty() && !m_urlPath.endsWith(separator)) {
        m_urlPath += separator;
    }
}

void TtwPatchwell::setCheckTime(const QString& text) {
    QTime time = parseTime(text);
    if (!time.isValid()) {
        time = parseTime(QString::fromLatin1(kFallbackCheckTime));
    }
    m_checkTime = time;
    // The stored text is rebuilt from the parsed time in the locale's long format, so CheckTime()
    // may read differently from the text that was given.
    m_checkTimeText = QLocale().toString(time, QLocale::LongFormat);
}

void TtwPatchwell::setVersionDate(const QString& date) {
    m_versionDate = date.isEmpty() ? m_env.clock().toString(QString::fromLatin1(kDateFormat))
                                   : date;
}

void TtwPatchwell::setMsgStrs(const QStringList& messages) {
    m_messages = messages;
    // The list is padded to at least kMessageCount entries; a longer list is kept whole.
    while (m_messages.size() < kMessageCount) {
        m_messages << QString();
    }
}

QString TtwPatchwell::tempFolder() const {
    const QString folder = m_env.dataFolder + QStringLiteral("update/");
    makePrivateFolder(folder);
    return folder;
}

QString TtwPatchwell::installInfoPath() const {
    QString name = URLFile.trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The name is cut at its last dot, and only if the dot is not the first character. For
    // example, "update1.inf" becomes "<dataFolder>update/update1.pwi".
    if (dot > 0) {
        name.truncate(dot);
    }
    return tempFolder() + name + QStringLiteral(".pwi");
}

void TtwPatchwell::CheckNow(bool interactive) {
    // A check the user asked for also says what stopped a transfer; one at
    // start-up stays quiet unless it finds something.
    const quint32 told = bit(mConnLost) | bit(mHostUnreachable) | bit(mNoFile);
    const quint32 saved = ShowMessages;
    if (interactive) {
        ShowMessages |= told | bit(mNoUpdateAvailable);
    } else {
        ShowMessages &= ~bit(mNoUpdateAvailable);
    }
    m_wizard->Check();
    // Every bit returns to its saved value except mNoUpdateAvailable, which stays set after an
    // interactive check and cleared after any other check.
    ShowMessages = (saved & ~bit(mNoUpdateAvailable)) |
                   (interactive ? bit(mNoUpdateAvailable) : 0u);
}

void TtwPatchwell::OnCheckTimer() {
    // m_ticking keeps a tick from starting while another one is still running.
    if (!m_active || m_ticking) {
        return;
    }
    m_ticking = true;
    if (!m_firstTickDone) {
        firstTick();
        m_ticking = false;
        return;
    }
    if (Schedule == schDay || Schedule == schWeek) {
        const QDateTime now = m_env.clock();
        // Only the hour and minute are compared, so with a one-minute interval a tick lands in the
        // check minute about once.
        const bool time = now.time().hour() == m_checkTime.hour() &&
                          now.time().minute() == m_checkTime.minute();
        // Qt numbers the days from Monday 1 to Sunday 7, and % 7 turns Sunday into 0 before the
        // comparison with CheckDay.
        const bool day = Schedule == schDay || now.date().dayOfWeek() % 7 == int(CheckDay);
        if (!time || !day) {
            m_ticking = false;
            return;
        }
    }
    // The timer stays stopped while Check runs, so ticks do not pile up during a long check.
    m_timer.stop();
    if (Schedule != schNone) {
        m_wizard->Check();
    }
    // schStart checks once; schNone never, so its timer stays stopped.
    if (Schedule != schStart && Schedule != schNone) {
        m_timer.start();
    }
    m_ticking = false;
}

void TtwPatchwell::firstTick() {
    m_timer.stop();
    m_firstTickDone = true;
    const bool updated = m_wizard->ReadBackInstallInfo(true);
    if (!updated) {
        applyStartupBookkeeping();
    }
    // With schStart the one check comes after m_autoCheckDelay; every other schedule ticks once a
    // minute.
    m_timer.setInterval(Schedule == schStart ? m_autoCheckDelay : kMinuteMs);
    QFile::remove(updaterPath());
    // The log of an update stays until the start after the one that
    // completed it, so it can still be read once the program is back.
    if (!updated) {
        QFile::remove(logPath());
    }
    QFile::remove(installInfoPath());
    if (Schedule != schNone) {
        m_timer.start();
    }
}

QString TtwPatchwell::bookkeepingFile() const {
    if (!m_env.bookkeepingFile.isEmpty()) {
        return m_env.bookkeepingFile;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillmar/update.ini");
}

QString TtwPatchwell::bookkeepingGroup() const {
    QString a = m_env.applicationTitle;
    const qsizetype dash = a.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        a.truncate(dash);
    }
    a = a.trimmed();
    // This cuts URLFile at its first dot, while installInfoPath cuts at the last. For example,
    // title "Quillmar - Mail" and "update1.inf" give "SOFTWARE/Quillmar/Patchwell/update1".
    const qsizetype dot = URLFile.indexOf(QLatin1Char('.'));
    const QString b = dot >= 0 ? URLFile.left(dot) : QString();
    return QStringLiteral("SOFTWARE/%1/Patchwell/%2").arg(a, b);
}

void TtwPatchwell::applyStartupBookkeeping() {
    if (!UseRegistry) {
        return;
    }
    QSettings ini(bookkeepingFile(), QSettings::IniFormat);
    ini.beginGroup(bookkeepingGroup());
    // The stored pair still matching the current one means this program is still the file recorded
    // at the last update, so the version that update brought is taken over.
    if (ini.value(QStringLiteral("InstallDate")).toString() == m_versionDate &&
        ini.value(QStringLiteral("InstallVersion")).toString() == VersionNumber) {
        // The program file is still the one installed before the last
        // update, which brought the checked version.
        const QString date = ini.value(QStringLiteral("CheckedDate"), m_versionDate).toString();
        VersionNumber = ini.value(QStringLiteral("CheckedVersion"), VersionNumber).toString();
        setVersionDate(date);
    }
}

void TtwPatchwell::recordInstalledVersion(QString newDate, QString newVersion) {
    if (OnSetRegistry) {
        // The handler can change both values, because it receives them by reference.
        OnSetRegistry(newDate, newVersion);
    }
    if (UseRegistry) {
        QSettings ini(bookkeepingFile(), QSettings::IniFormat);
        ini.beginGroup(bookkeepingGroup());
        // The current date and version are saved as the installed pair before they are replaced
        // below. applyStartupBookkeeping compares against this pair.
        ini.setValue(QStringLiteral("InstallDate"), m_versionDate);
        ini.setValue(QStringLiteral("InstallVersion"), VersionNumber);
        ini.setValue(QStringLiteral("CheckedDate"), newDate);
        ini.setValue(QStringLiteral("CheckedVersion"), newVersion);
        ini.endGroup();
        ini.sync();
    }
    VersionNumber = newVersion;
    setVersionDate(newDate);
}

} // namespace qm
