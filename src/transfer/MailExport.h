#pragma once

// Exporting the messages of a folder (and, when asked, of its sub-folders):
// to one mbox file in the mboxrd form, or to one .eml file per message in a
// folder. Every file name is made here from the message's subject and
// number, never taken from inside the message. Reads only the index object
// and the mail file, so it can run on a worker with a copy of the index.

#include "TransferControl.h"

#include "store/MailboxIndex.h"

#include <QStringList>

namespace qm {

struct MailExportResult {
    qint64 exported = 0;
    qint64 failed = 0;    // records whose entry could not be read (see problems)
    QStringList problems; // one line per message left out
    bool cancelled = false;
    QStringList written;  // the files written (the mbox file, or each .eml file)
};

// The folder keys exported for the folder `folderKey`: itself, then, with
// `subFolders`, every folder below it in tree order.
QStringList ExportedFolderKeys(const TtwMailBox& index, const QString& folderKey, bool subFolders);

// A message whose entry cannot be read is left out and listed in the
// problems as `unreadableText` says (its "%1" the subject; the export
// table's English when empty), so that the window's language is used.

// Writes the messages of the folders to `targetFile` (replaced when it
// exists, and only once it is complete): per message a separator line
// "From <sender> <date stored>", a "Status" field with the read state
// ("RO" read, "O" unread), the message with body lines matching ">*From "
// given one more ">", and an empty line. Line ends are LF. Stopped through
// `control`, no file is written. Raises "Cannot create file ..." and
// "Cannot write file ...".
MailExportResult ExportToMbox(const TtwMailBox& index, const QString& mailFile,
                              const QString& folderKey, bool subFolders, const QString& targetFile,
                              const TransferControl& control = {},
                              const QString& unreadableText = {});

// Writes each message of the folder to its own file in `targetFolder`
// (made when missing): "0001 Subject.eml", the number counting the
// folder's messages, the subject cleaned of what a file name cannot hold.
// Sub-folders, when asked, become folders of the same name below. Lines end
// with CR LF as the message is stored; the file's time is the time it was
// stored. Existing files are never replaced (the name gets a number).
// Stopped through `control`, the files written so far stay.
MailExportResult ExportToEmlFolder(const TtwMailBox& index, const QString& mailFile,
                                   const QString& folderKey, bool subFolders,
                                   const QString& targetFolder, const TransferControl& control = {},
                                   const QString& unreadableText = {});

// A text made safe as one file or folder name: path separators, control
// characters and the characters other systems refuse become "_", leading
// dots and trailing dots and blanks go, the length is cut to `maxLength`
// characters; `fallback` when nothing is left.
QString safeExportName(const QString& text, int maxLength, const QString& fallback);

} // namespace qm
