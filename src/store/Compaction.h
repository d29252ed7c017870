#pragma once

// Compaction rewrites the mail file without the entries that only purged
// records use, and the index with the purged records removed. The two files
// change together or not at all: the new index is written beside the old one
// before either file is replaced, so an interrupted compaction can always be
// finished or undone by RecoverCompaction().
//
// Files in the profile folder, for mailbox name M:
//   M.tmp  the new mail file while it is written
//   M.cpt  the new index, complete: from here on the compaction is finished
//          at the next start, whatever happens
//   M.123  the old mail file while the new one takes its place

#include "MailboxIndex.h"
#include "platform/WorkControl.h"

#include <functional>

namespace qm {

struct CompactionFiles {
    QString mailFile;    // M.mbx
    QString index;       // M.idx
    QString newMailFile; // M.tmp
    QString newIndex;    // M.cpt
    QString oldMailFile; // M.123

    static CompactionFiles of(const QString& profileFolder, const QString& mailboxName);
};

struct CompactionResult {
    int error = 0;          // 0 done; 2 the mail file could not be set aside; 3 the new one
                            // could not take its place
    qint64 purgedBytes = 0; // the `F10` of the removed records, added up
    bool cancelled = false; // stopped while the new mail file was written: nothing changed
};

// Brings the files of an interrupted compaction to a consistent state: a
// compaction whose new index was complete is finished, any other is undone.
// Safe to call at every load; does nothing when no compaction was under way.
void RecoverCompaction(const CompactionFiles& files);

// Compacts `index` and its mail file. Records whose `F0` does not contain
// "_ms" become "_msPurge" first. On error 2 or 3, and on any raised error
// (a mail file that cannot be read or written), the files and `index` keep
// their previous contents. On success `index` holds the compacted records
// and the index file has been written. `control` (when given) hears the
// progress and can stop the compaction while the new mail file is written,
// which leaves every file as it was. Touches nothing but `index` and the
// files, so it can run on a worker.
CompactionResult CompactMailboxFiles(TtwMailBox& index, const CompactionFiles& files,
                                     WorkControl* control = nullptr);

// Called between the steps of a compaction (0 before the new mail file, 1
// after it, 2 after the new index, 3 after the old mail file was set aside,
// 4 after the new one took its place, 5 after the new index took its
// place); lets tests stop a compaction anywhere. Null in the program.
extern std::function<void(int step)> compactionStepHook;

} // namespace qm
