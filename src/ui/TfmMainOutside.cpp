// The main window's commands that the libraries beside the program serve:
// backup and restore of the mailbox, import and export. Each library is
// loaded for its one call while the mailbox is marked busy.

#include "TfmMain.h"

#include "lang/TextNumbers.h"
#include "mailbox/MailboxOperations.h"
#include "outside/MailboxBackup.h"
#include "platform/Error.h"
#include "platform/HelperLibrary.h"

namespace qm {
namespace {

// The mailbox path is the profile directory joined directly to the profile's Mailbox value, with
// no separator added here; backup and restore both hand this path to the library.
QString mailboxBase(const Engine& e) {
    return e.folders.profileDir() + e.profile.Mailbox;
}

} // namespace

void TfmMain::backupMailbox() {
    // A mailbox command that comes while another holds the mailbox is refused with a beep, not
    // queued.
    if (m_engine.MailboxBusy) {
        m_engine.prompts.beep();
        return;
    }
    BusyGuard busy(m_engine.MailboxBusy);
    // The backup takes the files as they are on disk.
    m_engine.SaveIndex();
    LibraryCall call(m_engine.folders.program, kHelperLibraryFile);
    using Fn = void (*)(const char*, const char*);
    const auto backup =
        call.function<Fn>("BackupMailbox", m_engine.texts.mb(text::mbCannotLoadLibrary));
    if (!backup) {
        m_engine.prompts.error(call.error());
        return;
    }
    // Both strings go out as UTF-8; the temporary byte arrays live until the end of the full
    // expression, so the pointers stay valid for the whole call.
    backup(m_engine.languageFilePath().toUtf8().constData(),
           mailboxBase(m_engine).toUtf8().constData());
}

void TfmMain::restoreMailbox() {
    if (m_engine.MailboxBusy) {
        m_engine.prompts.beep();
        return;
    }
    // The path is taken before the block so that the restore and the later take-over use the same
    // value.
    const QString base = mailboxBase(m_engine);
    {
        BusyGuard busy(m_engine.MailboxBusy);
        m_engine.SaveIndex();
        LibraryCall call(m_engine.folders.program, kHelperLibraryFile);
        using Fn = unsigned char (*)(const char*, const char*);
        const auto restore =
            call.function<Fn>("RestoreMailbox", m_engine.texts.mb(text::mbCannotLoadLibrary));
        if (!restore) {
            m_engine.prompts.error(call.error());
            return;
        }
        // A zero result from the library ends the command here, and the mailbox is not taken in.
        if (!restore(m_engine.languageFilePath().toUtf8().constData(),
                     base.toUtf8().constData())) {
            return;
        }
    }
    // The mailbox is free again, so that it can be read.
    MailboxOperations(m_engine).TakeRestoredMailbox(base);
}

void TfmMain::importData() {
    if (m_engine.MailboxBusy) {
        m_engine.prompts.beep();
        return;
    }
    // Unlike backup and restore, import and export return without a message when the library file
    // is not present, and they do so before the mailbox is marked busy.
    LibraryCall call(m_engine.folders.program, kImportLibraryFile);
    if (!call.present()) {
        return;
    }
    int imported = 0;
    {
        BusyGuard busy(m_engine.MailboxBusy);
        m_engine.SaveIndex();
        using Fn = int (*)(void*, const char*);
        const auto import =
            call.function<Fn>("ShowImportDLLModal", m_engine.texts.mb(text::mbCannotLoadLibrary));
        if (!import) {
            m_engine.prompts.error(call.error());
            return;
        }
        // The window goes out as an untyped pointer, to match Fn; the number the library returns
        // is kept for the reload.
        imported = import(static_cast<QWidget*>(this),
                          m_engine.folders.profileDir().toUtf8().constData());
    }
    try {
        // The reload runs after the busy block has closed; an Error it throws is shown as a
        // message instead of leaving the command.
        MailboxOperations(m_engine).ReloadAfterImport(imported);
    } catch (const Error& e) {
        m_engine.prompts.error(e.message());
    }
}

void TfmMain::exportData() {
    if (m_engine.MailboxBusy) {
        m_engine.prompts.beep();
        return;
    }
    LibraryCall call(m_engine.folders.program, kExportLibraryFile);
    if (!call.present()) {
        return;
    }
    // Here the mark stays until the method returns, because nothing follows the library call.
    BusyGuard busy(m_engine.MailboxBusy);
    m_engine.SaveIndex();
    using Fn = void (*)(void*, const char*);
    const auto exportFn =
        call.function<Fn>("ShowExportDLLModal", m_engine.texts.mb(text::mbCannotLoadLibrary));
    if (!exportFn) {
        m_engine.prompts.error(call.error());
        return;
    }
    exportFn(static_cast<QWidget*>(this), m_engine.folders.profileDir().toUtf8().constData());
}

} // namespace qm
