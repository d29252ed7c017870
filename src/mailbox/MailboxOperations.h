#pragma once

// The operations that change where messages live and which folders exist:
// deleting and moving messages, marking, emptying and compacting, making,
// renaming and deleting folders, creating and opening mailboxes. Each talks
// to the user through the prompts, to the window through the view, and ends
// with the index saved.
//
// None of them runs while the mailbox is busy (a check, a send, a save or a
// load holds it, and the index may be half-loaded or about to be saved by
// its holder): the command beeps and changes nothing.

#include "core/Engine.h"

#include <optional>

namespace qm {

class MailboxOperations {
public:
    explicit MailboxOperations(Engine& engine) : m_e(engine) {}

    // The yes/no question with "Don't ask me this again"; `askAgain`
    // receives whether the box stayed unticked.
    bool ConfirmWithOptOut(const QString& text, bool* askAgain);

    // Where messages deleted from `folderKey` go: "_msPurge" or "_msTrash".
    QString deleteTarget(const QString& folderKey) const;

    // Deletes the records `selected` (record positions, in row order) shown
    // in the current folder; `firstSelectedRow` is the first selected row.
    void DeleteMessages(const QList<qsizetype>& selected, int firstSelectedRow);
    // Moves the records `selected` to the folder `targetKey` (a drop on the
    // folder tree).
    void MoveMessagesToFolder(const QList<qsizetype>& selected, int firstSelectedRow,
                              const QString& targetKey);
    // Moves the previewed message to `pickedKey` (nothing when the picker
    // was cancelled); `focusedRow` is the list's focused row.
    void MoveShownMessage(const std::optional<QString>& pickedKey, int focusedRow);
    // Marks every record of a folder read or unread.
    void MarkFolder(const QString& key, bool read);
    void DeleteFolderContents(const QString& key);
    void EmptyTrash();
    // Compacts the mail file; `report` tells the user the result (and
    // beeps when the mailbox is busy; a silent one then just does not run).
    void CompactMailbox(bool report);

    void NewSubFolder(qsizetype parentPosition);
    void RenameFolder(qsizetype position);
    void DeleteFolder(qsizetype position);

    void CreateMailbox();
    // Opens the mailbox of the chosen mail file (nothing when the file
    // dialog was cancelled). Only the name counts: mailboxes live in the
    // profile folder.
    void OpenMailbox(const std::optional<QString>& chosenMailFile);

    // The profile's mailbox files were replaced from a backup: the index,
    // the permissions, the address book and the filters are read again and
    // the window shows the start folder. Throws what loading throws; the
    // caller then puts the earlier files back and reloads once more.
    void ReloadAfterRestore();
    // The restore replaced the files of the mailbox at `mailboxBase`: they
    // are read, and the files kept from before are let go. Files that will
    // not load are replaced by those from before, which are read again;
    // the user is told why and what he has now. True when the restored
    // mailbox is in place.
    bool TakeRestoredMailbox(const QString& mailboxBase);

    // What an import brought in (1 contacts, 2 mail, 3 both): the address
    // book is read again and every contact's addresses become accepted
    // senders, saved once; the mailbox is read again and the list refilled.
    void ReloadAfterImport(int imported);

private:
    // True, after the error beep, when the mailbox is busy.
    bool refusedWhileBusy();
    // Asks "Are you sure you want to delete message(s)?" when the profile
    // says so, storing whether to ask again; true to go on.
    bool confirmDeletion();
    void reselect(int firstSelectedRow, bool lessOneAtEnd);
    void removePendingFor(const QStringList& addresses);
    void switchMailbox(const QString& name, bool builtInFolders);
    void showStartOfNewMailbox();

    Engine& m_e;
};

} // namespace qm
