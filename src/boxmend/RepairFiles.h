#pragma once

// The files of a repair, and how the rebuilt mail file and index take the
// place of the old ones without a moment in which the mailbox cannot be
// loaded.
//
// Files in the profile folder, for mailbox name M:
//   M.idx, M.mbx          the index and the mail file
//   M.xyz                 the new mail file while the scan writes it
//   M.idx.bak, M.mbx.bak  the index and the mail file as they were before the
//                         repair; kept afterwards, so a repair can be undone
//   M.tmp, M.cpt, M.123   the hand-over, the same as a compaction's: the new
//                         mail file once complete, the new index (written
//                         last: from then on the repair counts as done), the
//                         old mail file while the new one takes its place.
//
// The mail program brings the files of an interrupted compaction to a
// consistent state each time it loads the mailbox (RecoverCompaction); the
// repair hands its files over the same way, so that load also finishes or
// undoes an interrupted repair: before M.cpt is complete, the old index and
// mail file stand; after, the new ones.

#include "store/Compaction.h"

#include <QString>

#include <functional>

namespace qm::boxmend {

struct RepairFiles {
    QString index;
    QString mailFile;
    QString newMailFile;
    QString indexBackup;
    QString mailBackup;
    CompactionFiles handOver;

    // `folder` ends with "/".
    static RepairFiles of(const QString& folder, const QString& mailboxName);
};

// Finishes or undoes a repair or compaction that was cut short, and removes
// what an interrupted scan or backup left behind. Only while no other
// program uses the mailbox.
void recoverInterruptedRepair(const RepairFiles& files);

// Puts the new mail file (complete, on disk and closed) and `index` in the
// place of the old ones, after hard links (or copies) of the old ones were
// made as backups. Raises "Cannot create file "%s". %s" for a backup, the
// errors of writing the index and "Cannot rename file "%s" to "%s". %s".
// A failure before the new index is complete leaves the old files in use
// and removes the new mail file; one after it leaves the rest of the
// hand-over to the next load.
void replaceMailbox(const RepairFiles& files, const TtwMailBox& index);

// Writes `index` in the place of the old index when there is no mail file
// to replace, after backing up the old index.
void replaceIndex(const RepairFiles& files, const TtwMailBox& index);

// The steps of a repair, for tests that cut it short at each.
enum class RepairStep {
    MessageStored,    // one more entry in the new mail file
    NewMailFileDone,  // the new mail file complete and on disk
    BackupsMade,      // M.idx.bak and M.mbx.bak in place
    NewMailFileMoved, // the new mail file renamed for the hand-over
    NewIndexWritten,  // the new index complete: the repair is done
    Replaced,         // the new files in place
};

// Called at each step; null in the program.
extern std::function<void(RepairStep)> repairStepHook;

} // namespace qm::boxmend
