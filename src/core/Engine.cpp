/*
 * Implements the engine's loading and saving of the profile, mailbox index, contacts, filters,
 * permissions and sent Message-IDs, each save first making the private profile folder. Some state
 * ties calls together. A failed LoadContacts makes the next SaveContacts take the damaged-file
 * path. IndexWritesHeld turns SaveIndex into a noted debt. MailboxBusy stops LoadMailbox from
 * re-entering. m_sentIdsOwed decides whether SaveSentIds writes. loadProfile must run first, since
 * the index paths and label table come from the profile.
 */
#include "Engine.h"

#include "mailkit/AddressList.h"

#include "KeyringSecretStore.h"

#include "lang/LanguageFile.h"
#include "lang/TextNumbers.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "store/Compaction.h"
#include "store/MailFile.h"
#include "store/PasswordDigest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace qm {

Engine::Engine(Folders f, Prompts& p)
    : folders(std::move(f)), prompts(p), view(&m_nullView),
      m_helper(std::make_unique<BuiltInHelperLibrary>()) {}

Engine::~Engine() = default;

SecretStore& Engine::secretStore() {
    // Only the first call makes the desktop store, and only when setSecretStore has put none in
    // place.
    if (!m_secrets) {
        m_secrets = std::make_unique<KeyringSecretStore>();
    }
    return *m_secrets;
}

void Engine::LoadContacts() {
    // Cleared first so that a successful reload ends an earlier damaged state.
    m_contactsDamaged = false;
    try {
        qm::LoadContacts(contacts, contactsPath());
    } catch (const Error&) {
        // Set before rethrowing, so the next SaveContacts sets the unreadable file aside instead
        // of overwriting it.
        m_contactsDamaged = true;
        throw;
    }
}

void Engine::SaveContacts() {
    makePrivateFolder(folders.profileDir());
    if (m_contactsDamaged) {
        SaveDamagedContacts(contacts, contactsPath());
        // Only the first save after a failed load takes this path; later saves write normally.
        m_contactsDamaged = false;
    } else {
        qm::SaveContacts(contacts, contactsPath());
    }
}

void Engine::LoadFilters() {
    qm::LoadFilters(filters, filtersPath());
}

void Engine::SaveFilters() {
    makePrivateFolder(folders.profileDir());
    qm::SaveFilters(filters, filtersPath());
}

QString Engine::indexPath() const {
    return IndexFilePath(folders.profileDir(), profile.Mailbox);
}

QString Engine::mailFilePath() const {
    return MailFilePath(folders.profileDir(), profile.Mailbox);
}

void Engine::LoadMailbox() {
    // A nested call returns without loading and without asking for the password.
    if (MailboxBusy) {
        return;
    }
    {
        // The inner block ends before the password prompt, so MailboxBusy is already clear while
        // the dialog is open.
        BusyGuard busy(MailboxBusy);
        RecoverCompaction(CompactionFiles::of(folders.profileDir(), profile.Mailbox));
        const QString path = indexPath();
        try {
            LoadFromFile(mailbox, path);
        } catch (...) {
            // Rebuilt even on failure, so the id lookup matches whatever records the mailbox
            // holds.
            mailbox.rebuildIdLookup();
            throw;
        }
        mailbox.rebuildIdLookup();
        if (mailbox.MailItems.isEmpty()) {
            SaveIndex();
        }
        view->setMailboxCaption(CapitalizeWords(profile.Mailbox));
    }
    // During start-up no password is asked here; profile.Password holds a digest, and an empty one
    // lets the load through.
    if (StartupDone && !askPassword(profile.Password)) {
        view->closeMainWindow();
    }
}

void Engine::SaveIndex() {
    // While a compaction holds writes, the save is only recorded as owed.
    if (IndexWritesHeld) {
        IndexSaveOwed = true;
        return;
    }
    SaveToFile(mailbox, indexPath());
}

void Engine::LocalizeFolderNames() {
    if (mailbox.Language == profile.Language) {
        return;
    }
    for (TMailTreeItem& folder : mailbox.TreeItems) {
        if (isSpecialFolderKey(folder.Status)) {
            folder.Text = texts.folderName(folder.Status);
        }
    }
    // Recording the language makes the next call return at once.
    mailbox.Language = profile.Language;
}

void Engine::LoadPermissions() {
    qm::LoadPermissions(permissions, permissionsPath());
}

void Engine::SavePermissions() {
    makePrivateFolder(folders.profileDir());
    qm::SavePermissions(permissions, permissionsPath());
}

bool Engine::AddPermission(TtwPermType kind, const QString& value, bool save) {
    if (!qm::AddPermission(permissions, kind, value)) {
        return false;
    }
    if (save) {
        SavePermissions();
    }
    return true;
}

bool Engine::AcceptAddress(const QString& address, bool save) {
    // The address is trimmed only for the check; AddPermission receives it as given.
    return isValidAddress(address.trimmed()) && AddPermission(ptAddress, address, save);
}

void Engine::AddRecipientPermission(const QString& address) {
    if (profile.JunkAddSendTo && isValidAddress(address.trimmed()) &&
        qm::AddRecipientPermission(permissions, address)) {
        SavePermissions();
    }
}

QString Engine::languageFilePath() const {
    return LanguageFilePath(folders.program, profile.Language);
}

void Engine::loadProfile() {
    folders.decideProfileFolder();
    loadProfileFile(profile, profilePath());
    // Entry 0 is reset to the empty white entry; entries 1 to 6 fill the rest of the seven-entry
    // table.
    LabelTable[0] = LabelEntry{};
    for (int n = 1; n <= 6; ++n) {
        LabelTable[static_cast<size_t>(n)] =
            LabelEntry{profile.labelText(n), profile.labelColor(n)};
    }
}

void Engine::saveProfile() {
    if (!makePrivateFolder(folders.profileDir())) {
        // When the folder cannot be made, nothing is saved and nothing is reported.
        return;
    }
    saveProfileFile(profile, profilePath());
}

bool Engine::askPassword(const QString& digest) {
    if (digest.isEmpty()) {
        return true;
    }
    const std::optional<QString> typed = prompts.input(InputRequest{
        texts.cap(text::capPassword), texts.mb(text::mbEnterPassword), true, QString()});
    // No value means the dialog was cancelled, which counts as a refusal.
    if (!typed) {
        return false;
    }
    // The typed text is digested and compared with the stored digest, never compared as plain
    // text.
    if (PasswordDigest(*typed) != digest) {
        prompts.beep();
        prompts.error(texts.mb(text::mbPasswordNotValid));
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

SentIds& Engine::sentIds() {
    if (m_sentIds) {
        return *m_sentIds;
    }
    // The set exists before the file is read, so a failed read still leaves a set to fill from the
    // Sent folder.
    m_sentIds.emplace();
    if (QFileInfo::exists(sentIdsPath())) {
        try {
            m_sentIds->load(sentIdsPath());
            return *m_sentIds;
        } catch (const Error&) {
            // Made again below from what the Sent folder holds.
        }
    }
    for (const TMailMessageItem& r : mailbox.MailItems) {
        if (r.F0 == keys::Sent) {
            m_sentIds->add(r.F2);
        }
    }
    // A rebuilt set is owed a write so that the file comes into being; a set read from the file is
    // not owed.
    m_sentIdsOwed = m_sentIds->size() > 0;
    return *m_sentIds;
}

void Engine::RememberSentId(const QString& messageId) {
    // add is true only for a new ID, so a repeated ID marks nothing owed.
    if (sentIds().add(messageId)) {
        m_sentIdsOwed = true;
    }
}

void Engine::SaveSentIds() {
    // Nothing is written before the set has been made, or when nothing new has been noted.
    if (m_sentIds && std::exchange(m_sentIdsOwed, false)) {
        m_sentIds->save(sentIdsPath());
    }
}

void Engine::emptyTempFolder() {
    QDir temp(folders.tempDir());
    if (!temp.exists()) {
        return;
    }
    const QStringList files = temp.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        QFile::remove(temp.filePath(name));
    }
    // Besides the files, every message-parts folder and the whole preview folder are removed.
    const QStringList parts = temp.entryList(
        {QLatin1String(kMessagePartsPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden);
    for (const QString& name : parts) {
        QDir(temp.filePath(name)).removeRecursively();
    }
    QDir(folders.previewDir()).removeRecursively();
}

} // namespace qm
