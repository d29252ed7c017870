#pragma once

// What happens when the user saves the settings dialog or sets the mailbox
// password: the rules behind the windows, so that they run without one.

#include "store/Profile.h"

#include <QStringList>

namespace qm {

class Engine;
struct Folders;

// The 25 character sets offered for outgoing mail, in the order shown, as
// "Western (ISO-8859-1)": the mail's charset name is the text between the
// parentheses, in lower case.
const QStringList& characterSetNames();

// The languages whose files are installed ("lang/<name>.lng" in the program
// folder), sorted; "English" is always among them, file or not.
QStringList installedLanguages(const Folders& folders);

// A label name as stored: at most 20 characters.
QString labelNameLimited(const QString& text);

// What the window has to redo after the settings were saved.
struct SettingsOutcome {
    bool languageChanged = false; // every open window takes the new texts
    bool viewHtmlChanged = false; // the preview shows the message anew
};

// Called once the dialog has written its options into `engine.profile`;
// `before` is the profile as it was when the dialog opened. Creates or
// removes the session start entry for `programPath` after `WinLaunch` (a
// failure is shown and `WinLaunch` follows what the desktop now holds),
// saves the profile, rebuilds the label table, and, when the language
// changed, takes the shared texts of the new language and gives the special
// folders their names in it (saving the index) unless the mailbox is busy.
SettingsOutcome saveSettings(Engine& engine, const TtwProfile& before, const QString& programPath);

// The Set Password dialog's Save: when the two entries differ the error
// "Passwords do not match. Cannot save." and nothing changes (false).
// Otherwise the password's digest (empty for an empty password) becomes the
// password of the profile, the mailbox index, the permission list and the
// filter set, the hot key becomes `hotKey`, and all four are saved.
bool setMailboxPassword(Engine& engine, const QString& password, const QString& confirmation,
                        const THotKey_Private& hotKey);

} // namespace qm
