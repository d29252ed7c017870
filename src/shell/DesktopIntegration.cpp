#include "DesktopIntegration.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace qm {

namespace {

const QString kXdgMime = QStringLiteral("xdg-mime");
// xdg-mime is a short shell script; one that has not ended by then hangs.
constexpr int kToolTimeoutMs = 15000;
// The icon drawn for the program, shipped beside it; the desktop's own
// mail icon where it is missing.
const QString kIconFile = QStringLiteral("quillmar.svg");
const QString kThemeMailIcon = QStringLiteral("internet-mail");

// The escapes of a string value in a desktop entry file.
QString escapeValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString iconFor(const QString& programPath) {
    const QString icon = QFileInfo(programPath).absoluteDir().filePath(kIconFile);
    return QFileInfo::exists(icon) ? icon : kThemeMailIcon;
}

QByteArray entry(const QString& programPath, const QString& arguments, const QString& extraKeys) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=Quillmar\n"
                                  "GenericName=Mail Client\n"
                                  "Comment=Read and write e-mail\n");
    text +=
        QStringLiteral("Exec=") + desktopExecProgram(programPath) + arguments + QLatin1Char('\n');
    text += QStringLiteral("Icon=") + escapeValue(iconFor(programPath)) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "Categories=Network;Email;\n");
    text += extraKeys;
    return text.toUtf8();
}

void writeEntry(const QString& folder, const QString& name, const QByteArray& bytes) {
    if (!QDir().mkpath(folder)) {
        throw Error(QStringLiteral("Cannot create folder \"%1\".").arg(folder));
    }
    writeFileAtomically(QDir(folder).filePath(name), bytes);
}

struct ToolRun {
    bool ran = false; // started and ended by itself
    int exitCode = -1;
    QString output;
    QString errorText; // what went wrong, for the user
};

ToolRun runXdgMime(const QStringList& arguments) {
    ToolRun run;
    QProcess tool;
    tool.start(kXdgMime, arguments);
    if (!tool.waitForStarted(kToolTimeoutMs)) {
        run.errorText = QStringLiteral("The program xdg-mime (package xdg-utils) cannot be run: %1")
                            .arg(tool.errorString());
        return run;
    }
    if (!tool.waitForFinished(kToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished();
        run.errorText = QStringLiteral("The program xdg-mime did not finish.");
        return run;
    }
    run.ran = true;
    run.exitCode = tool.exitCode();
    run.output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    run.errorText = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    return run;
}

} // namespace

QString userApplicationsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications");
}

QString userAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString desktopExecProgram(const QString& programPath) {
    // The reserved characters of the Exec key: an argument holding one of
    // them is quoted, and inside the quotes '"', '`', '$' and '\' take a
    // backslash. '%' starts a field code everywhere and is doubled.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : programPath) {
        quote = quote || reserved.contains(c);
    }
    QString exec;
    for (const QChar c : programPath) {
        if (quote && QStringLiteral("\"`$\\").contains(c)) {
            exec += QLatin1Char('\\');
        }
        exec += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    if (quote) {
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    }
    return escapeValue(exec);
}

QByteArray menuDesktopEntry(const QString& programPath) {
    return entry(programPath, QString(), QString());
}

QByteArray mailtoDesktopEntry(const QString& programPath) {
    return entry(programPath, QStringLiteral(" -compose %u"),
                 QStringLiteral("NoDisplay=true\nMimeType=") + QLatin1String(kMailtoMimeType) +
                     QStringLiteral(";\n"));
}

QByteArray autostartDesktopEntry(const QString& programPath) {
    // Started in the program's folder, like the shortcut it stands for.
    return entry(programPath, QString(),
                 QStringLiteral("Path=") + escapeValue(QFileInfo(programPath).absolutePath()) +
                     QLatin1Char('\n'));
}

namespace {

// The desktop entry xdg-mime names as the mailto handler; nothing when it
// cannot be run.
std::optional<QString> mailtoHandler() {
    const ToolRun run = runXdgMime(
        {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kMailtoMimeType)});
    if (!run.ran) {
        return std::nullopt;
    }
    // The answer is the entry's file name on a line of its own; no line, or a
    // failure, when no handler is set.
    return run.output.section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

std::optional<bool> isDefaultMailClient() {
    const std::optional<QString> handler = mailtoHandler();
    if (!handler) {
        return std::nullopt;
    }
    return *handler == QLatin1String(kMailtoDesktopFile);
}

void upgradeDesktopEntries(const QString& programPath) {
    const QString folder = userApplicationsFolder();
    QFile earlier(QDir(folder).filePath(QLatin1String(kMenuDesktopFile)));
    if (!earlier.open(QIODevice::ReadOnly) || !earlier.readAll().contains("\nMimeType=")) {
        return;
    }
    earlier.close();
    const bool wasDefault = mailtoHandler() == QLatin1String(kMenuDesktopFile);
    writeEntry(folder, QLatin1String(kMenuDesktopFile), menuDesktopEntry(programPath));
    writeEntry(folder, QLatin1String(kMailtoDesktopFile), mailtoDesktopEntry(programPath));
    if (wasDefault) {
        runXdgMime({QStringLiteral("default"), QLatin1String(kMailtoDesktopFile),
                    QLatin1String(kMailtoMimeType)});
    }
}

void makeDefaultMailClient(const QString& programPath) {
    const QString failed = QStringLiteral("Quillmar could not be made the default email client. ");
    writeEntry(userApplicationsFolder(), QLatin1String(kMenuDesktopFile),
               menuDesktopEntry(programPath));
    writeEntry(userApplicationsFolder(), QLatin1String(kMailtoDesktopFile),
               mailtoDesktopEntry(programPath));
    const ToolRun run = runXdgMime({QStringLiteral("default"), QLatin1String(kMailtoDesktopFile),
                                    QLatin1String(kMailtoMimeType)});
    if (!run.ran) {
        throw Error(failed + run.errorText);
    }
    if (run.exitCode != 0) {
        throw Error(
            failed +
            QStringLiteral("xdg-mime ended with code %1: %2").arg(run.exitCode).arg(run.errorText));
    }
    // xdg-mime reports success even when it could not write its list of
    // defaults; the desktop's answer tells whether the change holds.
    if (isDefaultMailClient() != true) {
        throw Error(failed + QStringLiteral("The desktop still names another program for "
                                            "mailto links (see the file mimeapps.list in %1).")
                                 .arg(QStandardPaths::writableLocation(
                                     QStandardPaths::GenericConfigLocation)));
    }
}

void setLaunchAtLogin(const QString& programPath, bool launch) {
    const QString folder = userAutostartFolder();
    if (launch) {
        writeEntry(folder, QLatin1String(kAutostartDesktopFile),
                   autostartDesktopEntry(programPath));
        return;
    }
    QFile file(QDir(folder).filePath(QLatin1String(kAutostartDesktopFile)));
    if (file.exists() && !file.remove()) {
        throw Error(QStringLiteral("Cannot delete file \"%1\". %2")
                        .arg(file.fileName(), file.errorString()));
    }
}

bool launchesAtLogin() {
    return QFileInfo::exists(
        QDir(userAutostartFolder()).filePath(QLatin1String(kAutostartDesktopFile)));
}

} // namespace qm
