#pragma once

// The program's place on the user's desktop, by the freedesktop.org rules:
// the desktop entry that makes it a mail program the desktop can hand mailto
// links to, its registration as the default one (through xdg-mime of
// xdg-utils), and the entry that starts it with the user's session.
//
// Entries go to the user's own folders: $XDG_DATA_HOME/applications
// (~/.local/share/applications) and $XDG_CONFIG_HOME/autostart
// (~/.config/autostart). Failures raise Error with a text for the user.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qm {

// The program's entry in the desktop's menu, which starts it; and the
// hidden entry that handles mailto links, the name xdg-mime knows the
// program by. (One entry for both made the menu open a new message.)
inline constexpr char kMenuDesktopFile[] = "quillmar.desktop";
inline constexpr char kMailtoDesktopFile[] = "quillmar-mailto.desktop";
inline constexpr char kAutostartDesktopFile[] = "Quillmar.desktop";
inline constexpr char kMailtoMimeType[] = "x-scheme-handler/mailto";

QString userApplicationsFolder();
QString userAutostartFolder();

// `programPath` as the program of an Exec key, by freedesktop.org's desktop
// entry rules: quoted when it holds a reserved character such as a space,
// with "%" doubled and the value escaped for the file.
QString desktopExecProgram(const QString& programPath);

// The menu entry that starts `programPath`.
QByteArray menuDesktopEntry(const QString& programPath);
// The entry, not shown in menus, that starts `programPath` with "-compose"
// and the link, for the mailto scheme.
QByteArray mailtoDesktopEntry(const QString& programPath);
// The entry that starts `programPath` with the user's session.
QByteArray autostartDesktopEntry(const QString& programPath);

// Whether the desktop's default mailto handler is this program's entry.
// Nothing when that cannot be told: xdg-mime is not installed or fails.
std::optional<bool> isDefaultMailClient();
// Writes the menu and mailto entries for `programPath` and makes the mailto
// entry the default mailto handler. Raises an error when the entry cannot be written, xdg-mime
// cannot be run or fails, or the desktop still names another handler afterwards.
void makeDefaultMailClient(const QString& programPath);

// An entry of an earlier version served both the menu and mailto links;
// when the user's applications folder still holds it, it becomes the two
// entries of today, and a desktop that had it as its mail program keeps
// the program as its mail program. Raises an error when an entry cannot
// be written.
void upgradeDesktopEntries(const QString& programPath);

// Creates (or rewrites) the session start entry for `programPath` when
// `launch` is set, deletes it otherwise. Raises an error when the file
// cannot be written or deleted.
void setLaunchAtLogin(const QString& programPath, bool launch);
bool launchesAtLogin();

} // namespace qm
