#pragma once

// Importing a planned mail source into a mailbox: its folders are made
// under a chosen folder of the tree, each message becomes an entry in the
// mail file and a record in the index, with the source's read state. A
// message the mailbox already holds (same Message-ID, or for a message
// without one the same stored bytes) is never imported again, so an import
// can simply be run once more after it was stopped.
//
// Touches nothing but the index object it is given and the two files, so
// it can run on a worker with a copy of the program's index; the caller
// loads the mailbox again afterwards.

#include "MailSource.h"
#include "ProblemTexts.h"
#include "TransferControl.h"

#include "store/MailboxIndex.h"

namespace qm {

struct MailboxFiles {
    QString index;    // "<Mailbox>.idx"
    QString mailFile; // "<Mailbox>.mbx"
};

struct MailImportOptions {
    // The folder the source's folders are made under ("_msMailbox" the root).
    QString parentKey = keys::Mailbox;
    // The name of the folder made for the source's top (the plan's own
    // messages); empty for the source's own name (SourceTopName).
    QString topName;
    // The source's top messages go straight into the parent, its sub-folders
    // become the parent's sub-folders.
    bool topIntoParent = false;
    // Messages that the program which wrote the source had deleted but not
    // yet purged (Thunderbird keeps them in the file until it compacts).
    bool skipDeleted = true;
    // The words of the problems list.
    ProblemTexts texts = englishProblemText;
};

struct MailImportResult {
    qint64 imported = 0;
    qint64 duplicates = 0; // already in the mailbox (or twice in the source)
    qint64 deleted = 0;    // left out: marked deleted in the source
    qint64 skipped = 0;    // left out: empty or not a message (see problems)
    QStringList problems;  // one line per message or file left out, with where it is
    bool cancelled = false;
    // Folder keys of the folders made (existing ones reused are not listed).
    QStringList createdFolders;
};

// The name the source's top folder gets by default: the mbox file's name
// without ".mbox"/".mbx", the folder's or the .eml file's name.
QString SourceTopName(const MailSource& source);

// Imports `plan` into `index` and the mail file, then saves the index.
// Stopped through `control`, it keeps what was imported so far: the mail
// file is flushed and the index saved on every way out, so the two always
// agree. Raises the mail file's and the index's write errors, and the
// source's read errors for a folder that cannot be read at all (what was
// imported before stays, saved).
MailImportResult ImportMail(TtwMailBox& index, const MailboxFiles& files, const ImportPlan& plan,
                            const MailImportOptions& options, const TransferControl& control = {});

// The folder named `name` directly below the folder at `parent`, made (in
// name order among its siblings, with a key no other folder has) when
// there is none. Returns its position; `created` tells whether it is new.
qsizetype EnsureSubFolder(TtwMailBox& index, qsizetype parent, const QString& name,
                          bool* created = nullptr);

} // namespace qm
