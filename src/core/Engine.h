#pragma once

// The program-wide state of the mail program, owned by the main window for
// the whole run: the folders, the stores, the shared texts and the flags
// that guard the mailbox. Everything here is touched on the main thread
// only.

#include "Folders.h"
#include "SharedRegex.h"

#include "platform/Prompts.h"
#include "store/Profile.h"
#include "ui/lang/SharedTexts.h"

#include <array>

namespace qm {

// A label a message can carry: its name and colour (RGB integer, low byte red).
struct LabelEntry {
    QString name;
    qint32 color = 0xFFFFFF;
};

class Engine {
public:
    Engine(Folders folders, Prompts& prompts);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Folders folders;
    Prompts& prompts;
    TtwProfile profile;
    SharedTexts texts;
    SharedRegex sharedRegex;

    bool StartupFailed = false;
    bool StartupDone = false;
    bool ShuttingDown = false;
    bool MailboxBusy = false;
    int NewInboxCount = -1;   // -1 none reported yet, else new inbox messages
    qint64 ShownMessage = -1; // position of the previewed message record, -1 none
    QString CurrentFolder;    // folder key the message list shows
    // Entry 0 is "no label" (empty, white); 1..6 the profile's labels.
    std::array<LabelEntry, 7> LabelTable;

    QString profilePath() const { return folders.profileFile(QLatin1String(kProfileFileName)); }
    // The language file of the profile's `Language`.
    QString languageFilePath() const;

    // Reads "profile.dat" over the built-in values, after deciding the
    // profile folder, and rebuilds the label table. Raises the reader's
    // errors.
    void loadProfile();
    // Writes "profile.dat", creating the profile folder when it is missing;
    // when the folder cannot be made nothing is saved and nothing said.
    // Raises the writer's errors.
    void saveProfile();

    // Asks for the password whose digest is `digest` (yes at once when it is
    // empty). A wrong entry is told with "Password is not valid.".
    bool askPassword(const QString& digest);

    // Deletes every file (not folders) in the temp folder, silently.
    void emptyTempFolder();
};

} // namespace qm
