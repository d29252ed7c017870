#pragma once

// The program-wide state of the mail program, owned by the main window for
// the whole run: the folders, the stores, the shared texts and the flags
// that guard the mailbox. Everything here is touched on the main thread
// only.

#include "AccountPasswords.h"
#include "Folders.h"
#include "MailView.h"
#include "SharedRegex.h"

#include "lang/SharedTexts.h"
#include "platform/HelperLibrary.h"
#include "platform/Prompts.h"
#include "platform/WorkControl.h"
#include "store/AddressBook.h"
#include "store/FilterSet.h"
#include "store/MailboxIndex.h"
#include "store/Permissions.h"
#include "store/Profile.h"
#include "store/SentIds.h"

#include <QSet>

#include <array>
#include <memory>
#include <optional>

namespace qm {

// A label a message can carry: its name and colour (RGB integer, low byte red).
struct LabelEntry {
    QString name;
    qint32 color = 0xFFFFFF;
};

class Engine {
public:
    Engine(Folders folders, Prompts& prompts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Folders folders;
    Prompts& prompts;
    MailView* view; // never null: a NullMailView until a window attaches
    TtwProfile profile;
    TtwMailBox mailbox;
    TtwPermission permissions;
    TtwAddrList contacts;
    TtwFilter filters;
    SharedTexts texts;
    SharedRegex sharedRegex;

    void attachView(MailView* v) { view = v ? v : &m_nullView; }

    bool StartupFailed = false;
    bool StartupDone = false;
    bool ShuttingDown = false;
    bool MailboxBusy = false;
    int NewInboxCount = -1;       // -1 none reported yet, else new inbox messages
    bool RetrievalFailed = false; // the last account's retrieval ended with an error
    bool CheckOnNextTick = false; // the next tick of the check timer starts a check
    // Nobody asked for the work under way (the check timer started it): it
    // tells nothing in a box.
    bool Unattended = false;
    bool ForwardPending = false;  // a filter queued a forward during this check
    // An account was added: the next check ends by offering to accept the
    // people the user already knows (MailView::offerKnownPeople).
    bool OfferKnownPeople = false;
    // The senders (lower case) whose mail the last check held, until the
    // user opens the Screener; and the number of senders whose held mail
    // expires within two days, when today's summary is due. The tray tells
    // of either once, when ScreenerNewsOwed.
    QSet<QString> NewHeldSenders;
    int ExpiringHeldSenders = 0;
    bool ScreenerNewsOwed = false;
    qint64 ShownMessage = -1;     // position of the previewed message record, -1 none
    // The file work running on a worker (a search, a compaction), so the
    // window can stop it; null when none runs.
    WorkControl* RunningWork = nullptr;
    // While a compaction rewrites the files on a worker, SaveIndex only notes
    // that a save is owed; the compaction saves when it has finished.
    bool IndexWritesHeld = false;
    bool IndexSaveOwed = false;
    QString CurrentFolder; // folder key the message list shows
    // When each address (lower case) was last sent a verification notice
    // in this run.
    QHash<QString, double> NoticesSent;
    // What the retrievals of the current check left on a server for a
    // reason of the server's making, one line each (shown with the result).
    QStringList RetrievalNotes;
    // Entry 0 is "no label" (empty, white); 1..6 the profile's labels.
    std::array<LabelEntry, 7> LabelTable;

    QString profilePath() const { return folders.profileFile(QLatin1String(kProfileFileName)); }
    QString indexPath() const;
    QString mailFilePath() const;
    QString permissionsPath() const {
        return folders.profileFile(QLatin1String(kPermissionsFileName));
    }
    QString contactsPath() const { return folders.profileFile(QLatin1String(kContactsFileName)); }
    QString filtersPath() const { return folders.profileFile(QLatin1String(kFiltersFileName)); }

    // The helper library (MD5 text for filter identifiers).
    HelperLibrary& helperLibrary() { return *m_helper; }
    void setHelperLibrary(std::unique_ptr<HelperLibrary> library) { m_helper = std::move(library); }
    // The keyring the remembered account passwords go to: the desktop's,
    // made at first use. Tests put their own in place.
    SecretStore& secretStore();
    void setSecretStore(std::unique_ptr<SecretStore> store) { m_secrets = std::move(store); }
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

    // Reads the mailbox index (after bringing an interrupted compaction to
    // an end), writing it at once when it holds no record. Does nothing while
    // the mailbox is busy. After start-up a new load asks for the profile
    // password and closes the main window on a refusal.
    void LoadMailbox();
    void SaveIndex();
    // Gives the special folders the names of the current language when the
    // index was named in another.
    void LocalizeFolderNames();

    // Reads "permissions.dat" over the notice of the current language.
    void LoadPermissions();
    void SavePermissions();
    // Adds an entry (trimmed, lower case, no duplicates per kind); saves when
    // asked. True when added.
    bool AddPermission(TtwPermType kind, const QString& value, bool save);
    // Puts `address` on the accepted list on the program's own behalf (a
    // contact, an import): only a real address (isValidAddress), never a
    // text that stands for a whole domain ("@gmail.com"); domains come only
    // from the permission settings. True when added; saves when asked.
    bool AcceptAddress(const QString& address, bool save);
    // Adds an outgoing recipient when the profile asks for it, if it is a
    // real address (as AcceptAddress).
    void AddRecipientPermission(const QString& address);

    // The address book: emptied, read, groups without a name dropped. A
    // file that cannot be read leaves the book empty and is kept as it is:
    // nothing saves the book until the user changes it, and that first save
    // sets the damaged file aside rather than overwrite it.
    void LoadContacts();
    void SaveContacts();
    // True from a failed LoadContacts until the book is saved or loaded.
    bool contactsDamaged() const { return m_contactsDamaged; }
    // The Message-IDs of the mail the user sent, read at first use. When
    // the file is missing or cannot be read they are taken from the Sent
    // folder, so that mail sent before the file existed counts too.
    SentIds& sentIds();
    QString sentIdsPath() const { return folders.profileFile(QLatin1String(kSentIdsFileName)); }
    // Notes the Message-ID of a message just sent; SaveSentIds writes them.
    void RememberSentId(const QString& messageId);
    // Writes the sent Message-IDs when some were noted since the last
    // write. Raises the writer's errors.
    void SaveSentIds();

    // The filter set: items emptied, then read.
    void LoadFilters();
    void SaveFilters();

private:
    NullMailView m_nullView;
    bool m_contactsDamaged = false;
    std::unique_ptr<HelperLibrary> m_helper;
    std::unique_ptr<SecretStore> m_secrets;
    std::optional<SentIds> m_sentIds;
    bool m_sentIdsOwed = false;
};

// Names the work running for a scope (Engine::RunningWork).
class RunningWork {
public:
    RunningWork(Engine& e, WorkControl& work) : m_e(e) { m_e.RunningWork = &work; }
    ~RunningWork() { m_e.RunningWork = nullptr; }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

private:
    Engine& m_e;
};

// Sets a busy flag for a scope and clears it on every way out.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace qm
