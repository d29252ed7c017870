#pragma once

#include "support/TempFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace qm::test {

// Keeps a test program off the user's session bus, and so off the user's
// keyring: the bus address points nowhere, so no keyring answers. Called
// first thing in main, before the application object (which may connect to
// the bus itself); tests that want a keyring start a private bus of their
// own (PrivateKeyring).
inline void keepOffTheSessionBus() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
}

// A desktop of the test's own: empty XDG data and config folders, so that no
// test reads or changes the user's desktop (the mailto handler, the session
// start entries), and the plain freedesktop.org rules instead of whatever
// desktop the tests run under, so that xdg-mime answers from those folders
// alone. The previous desktop comes back when it goes.
class TestDesktop {
public:
    TestDesktop() {
        EXPECT_TRUE(m_dir.isValid());
        set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        set("XDG_CURRENT_DESKTOP", "X-Generic");
        for (const char* session : {"DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                    "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"}) {
            set(session, std::nullopt);
        }
    }
    ~TestDesktop() {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second) {
                qputenv(it->first, *it->second);
            } else {
                qunsetenv(it->first);
            }
        }
    }
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    QString dataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_dir.filePath(QStringLiteral("config")); }

    // Makes `desktopFile`, starting `program`, the mailto handler, recorded
    // in the mimeapps.list of `listFolder`: by default the config folder,
    // where xdg-mime records it, as on a machine where the program was made
    // the default mail client before.
    void registerMailClient(const QString& program,
                            const QString& desktopFile = QStringLiteral("quillmar-mailto.desktop"),
                            QString listFolder = {}) {
        if (listFolder.isEmpty()) {
            listFolder = configHome();
        }
        const QString applications = dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        QDir().mkpath(listFolder);
        writeAll(
            applications + QLatin1Char('/') + desktopFile,
            "[Desktop Entry]\nType=Application\nName=Mail\nExec=" + QFile::encodeName(program) +
                " -compose %u\nMimeType=x-scheme-handler/mailto;\n");
        writeAll(listFolder + QStringLiteral("/mimeapps.list"),
                 "[Default Applications]\nx-scheme-handler/mailto=" + desktopFile.toUtf8() + "\n");
    }

private:
    void set(const char* name, const std::optional<QByteArray>& value) {
        m_saved.append({name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt});
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_dir;
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// The desktop a test program runs on, from its start to its end: on it
// Quillmar already is the mail program, so start-up asks nothing. The tests
// of that question make a fresh desktop of their own.
class TestProgramDesktop : public TestDesktop {
public:
    TestProgramDesktop() { registerMailClient(QCoreApplication::applicationFilePath()); }
};

} // namespace qm::test
