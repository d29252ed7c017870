/*
 * The mailbox commands of the main window: deleting, moving and marking messages, emptying folders
 * and Trash, compaction, making, renaming and deleting folders, and making, opening, restoring and
 * reimporting mailboxes. Each changes the engine's records, folders or profile in `m_e`, has the
 * view redraw and saves the index. Most commands begin with refusedWhileBusy, which beeps and
 * stops while MailboxBusy is set; DeleteMessages and CompactMailbox also hold it during their
 * work. Deleting sets a record's key to Trash or Purge; in this code records leave the files only
 * by compaction.
 */
#include "MailboxOperations.h"

#include "lang/FormatText.h"
#include "lang/LanguageFile.h"
#include "outside/LibraryTexts.h"
#include "outside/MailboxBackup.h"
#include "permissions/Address.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "platform/Worker.h"
#include "store/Compaction.h"
#include "store/FolderTree.h"
#include "store/MailFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {
// Message texts of the shared table.
enum : int {
    // Caption, message and status texts come from separate tables, so equal numbers here do not
    // clash.
    mbCompacted = 0,
    mbNewSubFolder = 2,
    mbRenameFolder = 3,
    mbDeleteFolder = 4,
    mbHasSubFolders = 5,
    mbHasMessages = 6,
    mbMailboxExists = 18,
    mbMailboxCreated = 19,
    mbDontAskAgain = 22,
    mbDeleteMessages = 23,
    mbCompactError = 61,
    capCreateSubFolder = 2,
    capRenameFolder = 3,
    capCreateMailbox = 11,
    capNameOfMailbox = 12,
    sbCompacting = 18,
};

// A mailbox name is a file name in the profile folder, never a path.
bool isValidMailboxName(const QString& name) {
    // Refuses empty names, "." and "..", and any "/" or NUL, which would leave the profile folder
    // or cut the file name.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
} // namespace

bool MailboxOperations::refusedWhileBusy() {
    if (!m_e.MailboxBusy) {
        return false;
    }
    // Refused with a beep only, no message.
    m_e.prompts.beep();
    return true;
}

bool MailboxOperations::ConfirmWithOptOut(const QString& text, bool* askAgain) {
    bool dontAsk = false;
    const bool yes = m_e.prompts.confirmWithOptOut(text + QStringLiteral("\n\n\n"),
                                                   m_e.texts.mb(mbDontAskAgain), &dontAsk);
    if (askAgain) {
        *askAgain = !dontAsk;
    }
    return yes;
}

bool MailboxOperations::confirmDeletion() {
    // With confirmation off nothing is asked; the box's answer is stored back, so ticking it turns
    // confirmation off.
    if (!m_e.profile.ConfirmDelete) {
        return true;
    }
    bool askAgain = true;
    const bool yes = ConfirmWithOptOut(m_e.texts.mb(mbDeleteMessages), &askAgain);
    m_e.profile.ConfirmDelete = askAgain;
    return yes;
}

QString MailboxOperations::deleteTarget(const QString& folderKey) const {
    // Example: deleting in Trash always purges; in Junk with JunkDeletePerm it purges; elsewhere
    // PermenentDelete picks Purge or Trash.
    if (folderKey == keys::Trash) {
        return keys::Purge;
    }
    if (folderKey == keys::Junk && m_e.profile.JunkDeletePerm) {
        return keys::Purge;
    }
    return m_e.profile.PermenentDelete ? keys::Purge : keys::Trash;
}

void MailboxOperations::reselect(int p, bool lessOneAtEnd) {
    // rowCount is read after the refill: 10 rows, last row deleted, 9 left, so p 9 becomes 8, the
    // new last row; below 0 the first row is chosen.
    if (lessOneAtEnd && p >= m_e.view->rowCount() - 1) {
        --p;
    }
    if (p < 0) {
        m_e.view->SelectFirstRow();
    } else {
        m_e.view->ShowRow(p);
    }
}

void MailboxOperations::removePendingFor(const QStringList& addresses) {
    // Each address takes out the first pending entry with that exact text
    // still there: an address remembered twice takes out the first two. One
    // pass over the list for any number of selected messages.
    QHash<QString, int> wanted;
    wanted.reserve(addresses.size());
    for (const QString& address : addresses) {
        ++wanted[address];
    }
    // Only pending entries are looked at; with an address remembered twice and three pending
    // entries for it, the first two go.
    std::erase_if(m_e.permissions.Items.items(), [&wanted](const TPermItem& p) {
        if (p.T1 != ptPending) {
            return false;
        }
        const auto it = wanted.find(p.D1);
        if (it == wanted.end() || *it == 0) {
            return false;
        }
        --*it;
        return true;
    });
}

void MailboxOperations::DeleteMessages(const QList<qsizetype>& selected, int firstSelectedRow) {
    if (refusedWhileBusy()) {
        return;
    }
    QStringList senders;
    {
        // The busy scope closes before the compaction below, which would otherwise refuse itself.
        BusyGuard busy(m_e.MailboxBusy);
        if (!confirmDeletion()) {
            return;
        }
        const QString target = deleteTarget(m_e.CurrentFolder);
        for (qsizetype position : selected) {
            TMailMessageItem& r = m_e.mailbox.MailItems[position];
            r.F0 = target;
            if (m_e.profile.DeleteRead) {
                r.F1 = true;
            }
            // Senders are gathered for the Junk case below, where their pending entries are
            // dropped.
            senders << ExtractAddress(r.F7);
        }
        m_e.view->FillGrid(m_e.CurrentFolder);
        m_e.view->refreshFolderTree();
    }
    reselect(firstSelectedRow, true);
    // Deleting from Junk may also compact and drops the senders' pending permission entries.
    if (m_e.CurrentFolder == keys::Junk) {
        if (m_e.profile.JunkDeletePerm && m_e.profile.JunkCompact) {
            CompactMailbox(false);
        }
        removePendingFor(senders);
        m_e.SavePermissions();
    }
    m_e.SaveIndex();
    m_e.view->UpdateTray();
}

void MailboxOperations::MoveMessagesToFolder(const QList<qsizetype>& selected, int firstSelectedRow,
                                             const QString& targetKey) {
    if (refusedWhileBusy()) {
        return;
    }
    QString key = targetKey;
    const bool toTrash = key == keys::Trash;
    // Only a move to Trash asks first, and only it may purge or mark read.
    if (toTrash && !confirmDeletion()) {
        return;
    }
    if (toTrash && m_e.profile.PermenentDelete) {
        key = keys::Purge;
    }
    for (qsizetype position : selected) {
        TMailMessageItem& r = m_e.mailbox.MailItems[position];
        r.F0 = key;
        if (toTrash && m_e.profile.DeleteRead) {
            r.F1 = true;
        }
    }
    m_e.view->FillGrid(m_e.CurrentFolder);
    m_e.view->refreshFolderTree();
    // The row above the first selected one; from row 0 this gives -1, the first row.
    reselect(firstSelectedRow - 1, false);
    m_e.SaveIndex();
}

void MailboxOperations::MoveShownMessage(const std::optional<QString>& pickedKey, int focusedRow) {
    if (refusedWhileBusy()) {
        return;
    }
    const qint64 shown = m_e.ShownMessage;
    // Without a picked key or a valid shown record nothing moves, but the index is still saved.
    if (pickedKey && shown >= 0 && shown < m_e.mailbox.MailItems.size()) {
        const int rowsBefore = m_e.view->rowCount();
        m_e.mailbox.MailItems[shown].F0 = *pickedKey;
        m_e.view->FillGrid(m_e.CurrentFolder);
        int row = focusedRow;
        // Example: 5 rows before, row 4 focused, so row 3 is shown after the move.
        if (row >= rowsBefore - 1) {
            --row;
        }
        if (m_e.view->rowCount() > 0) {
            m_e.view->ShowRow(std::max(row, 0));
        }
        m_e.view->refreshFolderTree();
    }
    m_e.SaveIndex();
}

void MailboxOperations::MarkFolder(const QString& key, bool read) {
    if (refusedWhileBusy()) {
        return;
    }
    for (TMailMessageItem& r : m_e.mailbox.MailItems) {
        // Every record with the key, whether or not it is shown.
        if (r.F0 == key) {
            r.F1 = read;
        }
    }
    if (key == m_e.CurrentFolder) {
        // As "Mark All Read" / "Mark All Unread" on the list itself.
        m_e.view->refreshRows();
        m_e.view->refreshFolderTree();
        m_e.NewInboxCount = 0;
        m_e.view->UpdateStatus();
        m_e.view->UpdateTray();
    } else {
        m_e.view->refreshFolderTree();
    }
    m_e.SaveIndex();
}

void MailboxOperations::DeleteFolderContents(const QString& key) {
    if (refusedWhileBusy()) {
        return;
    }
    if (!confirmDeletion()) {
        return;
    }
    QString target = m_e.profile.PermenentDelete ? keys::Purge : keys::Trash;
    if (key == keys::Junk && m_e.profile.JunkDeletePerm) {
        target = keys::Purge;
    }
    for (TMailMessageItem& r : m_e.mailbox.MailItems) {
        if (r.F0 == key) {
            r.F0 = target;
            if (m_e.profile.DeleteRead) {
                r.F1 = true;
            }
        }
    }
    if (key == m_e.CurrentFolder) {
        m_e.view->FillGrid(key);
        m_e.view->ClearPreview();
    }
    m_e.view->refreshFolderTree();
    if (key == keys::Junk) {
        if (m_e.profile.JunkDeletePerm && m_e.profile.JunkCompact) {
            CompactMailbox(false);
        }
        auto& items = m_e.permissions.Items.items();
        // Emptying Junk drops every pending entry, not just those of its senders.
        std::erase_if(items, [](const TPermItem& p) { return p.T1 == ptPending; });
        m_e.SavePermissions();
    }
    m_e.SaveIndex();
}

void MailboxOperations::EmptyTrash() {
    if (refusedWhileBusy()) {
        return;
    }
    for (TMailMessageItem& r : m_e.mailbox.MailItems) {
        if (r.F0 == keys::Trash) {
            r.F0 = keys::Purge;
        }
    }
    if (m_e.CurrentFolder == keys::Trash) {
        m_e.view->FillGrid(keys::Trash);
        m_e.view->ClearPreview();
    }
    m_e.view->refreshFolderTree();
    // Compaction is left to run after the other steps; without it the index is saved here.
    if (m_e.profile.CompactTrash) {
        CompactMailbox(false);
    } else {
        m_e.SaveIndex();
    }
    m_e.view->UpdateStatus();
    m_e.view->UpdateTray();
}

namespace {

// While a compaction rewrites the files on a worker, the index file is its.
class HeldIndexWrites {
public:
    // Starts with no save owed, so IndexSaveOwed afterwards tells whether a save was asked for
    // while held.
    explicit HeldIndexWrites(Engine& e) : m_e(e) {
        m_e.IndexWritesHeld = true;
        m_e.IndexSaveOwed = false;
    }
    ~HeldIndexWrites() { m_e.IndexWritesHeld = false; }
    HeldIndexWrites(const HeldIndexWrites&) = delete;
    HeldIndexWrites& operator=(const HeldIndexWrites&) = delete;

private:
    Engine& m_e;
};

} // namespace

void MailboxOperations::CompactMailbox(bool report) {
    if (m_e.MailboxBusy) {
        // The user's command is refused aloud; a compaction that follows
        // another operation just does not happen.
        if (report) {
            m_e.prompts.beep();
        }
        return;
    }
    BusyGuard busy(m_e.MailboxBusy);
    // Resets the cursor on every way out, an exception included.
    struct Cursor {
        MailView* v;
        explicit Cursor(MailView* view) : v(view) { v->setBusyCursor(true); }
        ~Cursor() { v->setBusyCursor(false); }
    } cursor(m_e.view);
    m_e.view->setStatusText(0, m_e.texts.sb(sbCompacting));

    // The files are rewritten on a worker from a copy of the records while
    // the window goes on. Commands that add, move or delete records or read
    // the mail file wait for MailboxBusy; what may still change meanwhile
    // (flags, labels, notes) changes the records here and is carried over.
    // The index file is the worker's until it is done.
    auto& items = m_e.mailbox.MailItems;
    for (TMailMessageItem& r : items) {
        // Every record whose key lacks "_ms" is sent to Purge with the deleted ones.
        if (!r.F0.contains(QLatin1String("_ms"))) {
            r.F0 = keys::Purge;
        }
    }
    // Purge flags are taken before the copy, so the kept records can be told apart afterwards by
    // position.
    std::vector<bool> purged(static_cast<size_t>(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        purged[static_cast<size_t>(i)] = items[i].F0 == keys::Purge;
    }
    // The worker gets this copy; the records here may still change meanwhile.
    TtwMailBox copy = m_e.mailbox;
    const CompactionFiles files =
        CompactionFiles::of(m_e.folders.profileDir(), m_e.profile.Mailbox);
    WorkControl control;
    control.progress = [this](int percent) { m_e.view->setProgress(percent, 100); };
    CompactionResult result;
    QString failure;
    {
        RunningWork running(m_e, control);
        HeldIndexWrites held(m_e);
        try {
            result = runBlocking([&] { return CompactMailboxFiles(copy, files, &control); });
        } catch (const Error& e) {
            failure = e.message();
        }
    }
    m_e.view->setProgress(0, 0);
    // Compacted only with no exception, no error code and no cancel.
    const bool compacted = failure.isEmpty() && result.error == 0 && !result.cancelled;
    if (compacted) {
        // The kept records, with their places in the new mail file.
        std::vector<TMailMessageItem> kept;
        kept.reserve(static_cast<size_t>(copy.MailItems.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!purged[static_cast<size_t>(i)]) {
                kept.push_back(std::move(items[i]));
            }
        }
        // Equal counts mean the kept records line up one to one with the copy's: record k takes
        // the copy's new offset F15 and F19 becomes 0. Otherwise the copy replaces the mailbox.
        if (kept.size() == static_cast<size_t>(copy.MailItems.size())) {
            for (size_t k = 0; k < kept.size(); ++k) {
                kept[k].F15 = copy.MailItems[static_cast<qsizetype>(k)].F15;
                kept[k].F19 = 0;
            }
            items.items().swap(kept);
            m_e.mailbox.rebuildIdLookup();
        } else {
            m_e.mailbox = std::move(copy);
        }
        // The records moved: the preview and the list refer to new positions.
        m_e.ShownMessage = -1;
        m_e.view->FillGrid(m_e.CurrentFolder);
    }
    // A save asked for while the worker held the index is made once now.
    if (m_e.IndexSaveOwed) {
        m_e.IndexSaveOwed = false;
        try {
            m_e.SaveIndex();
        } catch (const Error& e) {
            // The first failure is the one told.
            failure = failure.isEmpty() ? e.message() : failure;
        }
    }
    m_e.view->setStatusText(0, QString());
    if (!failure.isEmpty()) {
        m_e.prompts.beep();
        m_e.prompts.error(failure);
    } else if (result.error != 0) {
        m_e.prompts.beep();
        m_e.prompts.error(
            formatText(m_e.texts.mb(mbCompactError), {QString::number(result.error)}));
    } else if (compacted && report) {
        m_e.prompts.beep();
        m_e.prompts.information(
            formatText(m_e.texts.mb(mbCompacted), {QString::number(result.purgedBytes / 1000)}));
    }
}

void MailboxOperations::NewSubFolder(qsizetype parent) {
    if (refusedWhileBusy()) {
        return;
    }
    auto& folders = m_e.mailbox.TreeItems;
    if (parent < 0 || parent >= folders.size()) {
        return;
    }
    if (folders[parent].Level >= kMaxFolderLevel) {
        // The index could not be read back with a folder deeper than this.
        m_e.prompts.beep();
        m_e.prompts.error(QStringLiteral("Cannot create a folder more than %1 levels deep.")
                              .arg(kMaxFolderLevel));
        return;
    }
    const std::optional<QString> name = m_e.prompts.input(
        InputRequest{m_e.texts.cap(capCreateSubFolder), m_e.texts.mb(mbNewSubFolder), false, {}});
    if (!name || name->isEmpty()) {
        return;
    }
    // The position is both the insertion point and the key's suffix: "Bills" at 12 gets
    // "_msBills12".
    const qsizetype n = subFolderPosition(folders, parent, *name);
    TMailTreeItem folder;
    folder.Text = *name;
    folder.Level = folders[parent].Level + 1;
    folder.Status = QStringLiteral("_ms") + *name + QString::number(n);
    folder.ImageIndex = 13;
    folder.SelectedIndex = 14;
    folder.Expanded = true;
    folder.IsProtected = false;
    folder.IsVisible = true;
    folders.items().insert(folders.items().begin() + n, std::move(folder));
    // The parent is expanded so the new folder shows; the tree is rebuilt around the parent.
    folders[parent].Expanded = true;
    m_e.view->rebuildFolderTree(static_cast<int>(parent));
    updateFolderVisibility(folders);
    m_e.SaveIndex();
}

void MailboxOperations::RenameFolder(qsizetype position) {
    if (refusedWhileBusy()) {
        return;
    }
    auto& folders = m_e.mailbox.TreeItems;
    if (position < 0 || position >= folders.size()) {
        return;
    }
    const std::optional<QString> name =
        m_e.prompts.input(InputRequest{m_e.texts.cap(capRenameFolder), m_e.texts.mb(mbRenameFolder),
                                       false, folders[position].Text});
    if (!name || name->isEmpty()) {
        return;
    }
    folders[position].Text = *name;
    m_e.view->refreshFolderTree();
    updateFolderVisibility(folders);
    m_e.SaveIndex();
}

void MailboxOperations::DeleteFolder(qsizetype position) {
    if (refusedWhileBusy()) {
        return;
    }
    auto& folders = m_e.mailbox.TreeItems;
    // Protected folders are never deleted.
    if (position < 0 || position >= folders.size() || folders[position].IsProtected) {
        return;
    }
    m_e.prompts.beep();
    if (!m_e.prompts.confirm(m_e.texts.mb(mbDeleteFolder))) {
        return;
    }
    // The next folder being deeper means this one has a subfolder; checked after the question.
    if (position + 1 < folders.size() && folders[position + 1].Level > folders[position].Level) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbHasSubFolders));
        return;
    }
    const QString key = folders[position].Status;
    // Any record still carrying the key blocks the deletion.
    for (const TMailMessageItem& r : m_e.mailbox.MailItems) {
        if (r.F0 == key) {
            m_e.prompts.beep();
            m_e.prompts.error(m_e.texts.mb(mbHasMessages));
            return;
        }
    }
    folders.removeAt(position);
    m_e.view->rebuildFolderTree(-1);
    updateFolderVisibility(folders);
    m_e.SaveIndex();
}

void MailboxOperations::switchMailbox(const QString& name, bool builtInFolders) {
    // The old records go first so neither preview nor tree refers to them while the next mailbox
    // loads.
    m_e.view->ClearPreview();
    m_e.mailbox.MailItems.clear();
    m_e.mailbox.TreeItems.clear();
    m_e.mailbox.rebuildIdLookup();
    m_e.view->rebuildFolderTree(-1);

    const QString previous = m_e.profile.Mailbox;
    const QString previousStart = m_e.profile.StartFolder;
    m_e.profile.Mailbox = name;
    m_e.profile.StartFolder = keys::Inbox;
    m_e.mailbox.Language.clear();
    // A new mailbox gets its built-in folders saved, each with Index 0, before it is loaded.
    if (builtInFolders) {
        m_e.mailbox.TreeItems = BuiltInFolders();
        for (TMailTreeItem& f : m_e.mailbox.TreeItems) {
            f.Index = 0;
        }
        m_e.SaveIndex();
    }
    try {
        m_e.LoadMailbox();
    } catch (const Error&) {
        // A damaged index must not be overwritten by the next save: go back
        // to the mailbox that was open, and let the caller tell the user.
        m_e.profile.Mailbox = previous;
        m_e.profile.StartFolder = previousStart;
        m_e.mailbox.MailItems.clear();
        m_e.mailbox.TreeItems = BuiltInFolders();
        m_e.mailbox.Language.clear();
        // The earlier mailbox is loaded again; the rethrow below lets the caller report the first
        // error.
        m_e.LoadMailbox();
        m_e.LocalizeFolderNames();
        showStartOfNewMailbox();
        throw;
    }
    if (m_e.mailbox.TreeItems.isEmpty()) {
        // A mail file without an index: give it the folders of a new one.
        m_e.mailbox.TreeItems = BuiltInFolders();
        m_e.SaveIndex();
    }
    m_e.LocalizeFolderNames();
    showStartOfNewMailbox();
}

void MailboxOperations::ReloadAfterRestore() {
    m_e.view->ClearPreview();
    m_e.mailbox.MailItems.clear();
    m_e.mailbox.TreeItems.clear();
    m_e.mailbox.rebuildIdLookup();
    m_e.view->rebuildFolderTree(-1);
    m_e.mailbox.Language.clear();
    m_e.LoadPermissions();
    m_e.LoadFilters();
    m_e.LoadContacts();
    m_e.LoadMailbox();
    // A start folder the restored mailbox lacks becomes the Inbox.
    if (m_e.mailbox.folderPosition(m_e.profile.StartFolder) < 0) {
        m_e.profile.StartFolder = keys::Inbox;
    }
    m_e.LocalizeFolderNames();
    showStartOfNewMailbox();
}

bool MailboxOperations::TakeRestoredMailbox(const QString& mailboxBase) {
    try {
        ReloadAfterRestore();
        finishRestore(mailboxBase);
        return true;
    } catch (const Error& e) {
        // The restore is undone, then reloaded; an error in that second reload is swallowed, the
        // message below covering it.
        const bool back = undoRestore(mailboxBase);
        try {
            ReloadAfterRestore();
        } catch (const Error&) {
            // Told below: the files from before are where the user can find them.
        }
        const LanguageFile language(m_e.languageFilePath());
        // Each text comes from the language file, with its English text when missing.
        const auto text = [&language](const char* key) {
            return language.text(QLatin1String(kBackupSection), QLatin1String(key),
                                 QString::fromUtf8(englishOf(kBackupTexts, key)));
        };
        m_e.prompts.error(
            e.message() + QStringLiteral("\n\n") +
            (back ? text("restoreundone")
                  : text("restorekept")
                        .replace(QLatin1String("%1"),
                                 m_e.folders.profileDir() + QLatin1String(kRestoreKeptFolder))));
        return false;
    }
}

void MailboxOperations::ReloadAfterImport(int imported) {
    // Worked cases: 1 reloads contacts, 2 the mailbox, 3 both.
    if (imported == 1 || imported == 3) {
        m_e.LoadContacts();
        bool added = false;
        for (const TAddress& contact : m_e.contacts.Addresses) {
            for (const QString& address : {contact.E6, contact.E7}) {
                // The call comes first in the `||`, so every address is offered even after one was
                // added.
                added = m_e.AcceptAddress(address, false) || added;
            }
        }
        if (added) {
            m_e.SavePermissions();
        }
    }
    if (imported == 2 || imported == 3) {
        m_e.view->ClearPreview();
        m_e.ShownMessage = -1;
        m_e.LoadMailbox();
        m_e.LocalizeFolderNames();
        m_e.view->rebuildFolderTree(static_cast<int>(m_e.mailbox.folderPosition(m_e.CurrentFolder)));
        m_e.view->FillGrid(m_e.CurrentFolder);
        m_e.view->SelectFirstRow();
    }
}

void MailboxOperations::showStartOfNewMailbox() {
    m_e.ShownMessage = -1;
    // The start folder becomes the current one and its tree node and first row are shown.
    m_e.CurrentFolder = m_e.profile.StartFolder;
    m_e.view->rebuildFolderTree(static_cast<int>(m_e.mailbox.folderPosition(m_e.CurrentFolder)));
    m_e.view->FillGrid(m_e.CurrentFolder);
    m_e.view->SelectFirstRow();
}

void MailboxOperations::CreateMailbox() {
    if (refusedWhileBusy()) {
        return;
    }
    const std::optional<QString> answer = m_e.prompts.input(
        InputRequest{m_e.texts.cap(capCreateMailbox), m_e.texts.cap(capNameOfMailbox), false, {}});
    if (!answer || answer->isEmpty()) {
        return;
    }
    const QString name = *answer;
    if (!isValidMailboxName(name)) {
        m_e.prompts.beep();
        m_e.prompts.error(QStringLiteral("\"%1\" is not a valid mailbox name.").arg(name));
        return;
    }
    makePrivateFolder(m_e.folders.profileDir());
    const QString mailFile = MailFilePath(m_e.folders.profileDir(), name);
    const bool existed = QFile::exists(mailFile);
    if (existed) {
        m_e.prompts.beep();
        if (!m_e.prompts.confirm(m_e.texts.mb(mbMailboxExists))) {
            return;
        }
    }
    const bool isOpenOne = name == m_e.profile.Mailbox;
    if (isOpenOne) {
        // Keep the old index and mail file consistent until the switch.
        m_e.SaveIndex();
    }
    {
        // The user's alone when new; an overwritten one keeps its permissions.
        const int fd = ::open(QFile::encodeName(mailFile).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
        if (fd < 0) {
            // errno is saved before any other call can change it.
            const int err = errno;
            throw Error(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(mailFile), systemErrorText(err)));
        }
        ::close(fd);
    }
    if (existed) {
        // An overwritten mail file takes a fresh index with it, so no index
        // is left pointing into the emptied file.
        TtwMailBox fresh;
        // A fresh index with each folder's Index set to 0 replaces the old one.
        for (TMailTreeItem& folder : fresh.TreeItems) {
            folder.Index = 0;
        }
        SaveToFile(fresh, IndexFilePath(m_e.folders.profileDir(), name));
    }
    // Declining here keeps the new file but stays in the mailbox that is open.
    if (QFile::exists(mailFile) && !isOpenOne) {
        m_e.prompts.beep();
        if (!m_e.prompts.confirm(m_e.texts.mb(mbMailboxCreated))) {
            return;
        }
    }
    // The open mailbox's index is saved before the switch, unless it was saved above.
    if (!isOpenOne) {
        m_e.SaveIndex();
    }
    switchMailbox(name, true);
}

void MailboxOperations::OpenMailbox(const std::optional<QString>& chosenMailFile) {
    if (!chosenMailFile || refusedWhileBusy()) {
        return;
    }
    // The last four characters of the file name are dropped to give the mailbox name.
    const QString name = QFileInfo(*chosenMailFile).fileName().chopped(4);
    if (!isValidMailboxName(name)) {
        return;
    }
    // The open mailbox's index is saved before the switch clears its records.
    m_e.SaveIndex();
    switchMailbox(name, false);
}

} // namespace qm
