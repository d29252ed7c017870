#pragma once

// The repair of a mailbox whose index lost track of its messages: every
// message found in the mail file is copied into a new mail file with a new
// separator line and gets a fresh record; records the old index still knows
// by identity keep their folder and read state, the others come back unread
// in the inbox. The folders and every other property of the index stay.
//
// Works on the files only; it never opens a window and talks to the user
// through `Prompts`, on the thread its calls run on.

#include "RecordMerge.h"
#include "RepairFiles.h"

#include "platform/Prompts.h"
#include "store/MailboxIndex.h"
#include "store/Profile.h"

#include <QLocale>
#include <QString>

#include <functional>

namespace qm::boxmend {

// The texts the user sees.
namespace texts {
inline const char* const CloseQuillmar = "Please close Quillmar before running.";
inline const char* const CannotFindMailbox = "Cannot find mailbox";
inline const char* const CannotFindMailFile = "Cannot find mailbox!";
inline const char* const CannotCreateNewMailFile = "Error creating backup mailbox.";
inline const char* const MailboxName = "Mailbox Name : ";
inline const char* const RepairingMessage = "Repairing message : ";
} // namespace texts

// The profile folder the repair works on, for the program living in
// `programFolder`: "profile/default/" below the folder the mail program keeps
// its data in (the program folder, or the per-user data folder when the
// program folder cannot be written to). "profiles.dat" is not consulted.
QString repairFolderFor(const QString& programFolder);

// True as soon as one of the comma-separated lock names (each trimmed) is
// held by a running program.
bool anyLockHeld(const QString& names);
// True while the mail program runs: it holds its lock for as long as it does.
bool mailProgramRunning();

struct RepairResult {
    enum class Outcome {
        Done,               // the files were replaced (or the index alone)
        MailProgramRunning, // refused; nothing changed
        MailboxNotFound,    // the index is gone; nothing changed
        NewMailFileFailed,  // the new mail file could not be made; nothing changed
    };
    Outcome outcome = Outcome::Done;
    qint64 stored = 0; // messages found and stored
    MergeCounts counts;
};

// What a repair would do, worked out without changing a file.
struct RepairPlan {
    bool indexFound = false;
    bool mailFileFound = false;
    qint64 found = 0;
    MergeCounts counts;
    qint64 linesBeforeFirstMessage = 0; // not part of any message, not kept
};

class MailboxRepair {
public:
    // `profileFolder` ends with "/". Month names of separator lines are read
    // in `locale`.
    MailboxRepair(QString profileFolder, Prompts& prompts, const QLocale& locale = QLocale());

    // Reads the profile (when "profile.dat" exists) for the mailbox name and
    // the accounts, and the old index when it exists. When no other program
    // holds the mailbox, a repair or compaction cut short is first finished
    // or undone. A profile that cannot be read is reported and leaves the
    // mailbox not found; an index that cannot be read is reported, and what
    // was read of it is used.
    void open();

    bool indexFound() const { return m_indexFound; }
    const QString& mailboxName() const { return m_name; }
    const RepairFiles& files() const { return m_files; }
    // "Mailbox Name : " + the name in upper case, or "Cannot find mailbox".
    QString statusText() const;

    // Beeps and says "Please close Quillmar before running." when the mail
    // program runs, and returns true then.
    bool refuseWhileMailProgramRuns();

    // Told the number of messages stored so far, after each one.
    using Progress = std::function<void(qint64 stored)>;

    // Rebuilds the mail file and the records. Holds the mail program's lock
    // while it works, so the program is seen as running when it holds it.
    // Reads the index again: it may have changed since open(). Raises the
    // errors of reading the mail file and writing the new files; every file
    // stays as it was then (see replaceMailbox).
    RepairResult repair(const Progress& progress = {});

    // What repair() would do now; changes nothing.
    RepairPlan plan(const Progress& progress = {});

private:
    // Reads the index over `index`; the reader's message on failure.
    QString readIndex(TtwMailBox& index) const;

    QString m_folder;
    Prompts& m_prompts;
    QLocale m_locale;
    TtwProfile m_profile;
    QString m_name;
    RepairFiles m_files;
    bool m_indexFound = false;
};

} // namespace qm::boxmend
