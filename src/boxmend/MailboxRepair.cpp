/*
 * Rebuilds a mailbox from its mail file alone, finding the mailbox through the profile in a
 * profile folder. open() must run first: it settles the mailbox name and file paths, finishes any
 * interrupted repair while no one else holds the program lock, and reads the index only to report
 * damage. repair() copies every message the scanner finds into a new mail file as a rebuilt entry,
 * makes a fresh index record for it placed by the old records' placements, then puts both new
 * files in place of the old ones. plan() does the same scan but writes nothing, only counting what
 * a repair would store and where it would go.
 */
#include "MailboxRepair.h"

#include "MailFileScanner.h"
#include "RebuiltMessage.h"

#include "core/Folders.h"
#include "mailkit/MailMessage.h"
#include "platform/AppLock.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "store/MailFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::boxmend {

namespace {

QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

// Creates (or empties) the new mail file, with the mode of the file it is
// to replace. False when it cannot be made.
bool createEmpty(const QString& path, unsigned mode) {
    // O_TRUNC empties a leftover new file from an earlier attempt, and O_NOFOLLOW makes the open
    // fail when the last part of the path is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    return true;
}

// Scans the mail file and hands each message over parsed. Where the old
// index places its entries guides where messages may begin.
void scanMessages(const QString& mailFile, const QLocale& locale, const TtwMailBox& oldIndex,
                  qint64* linesBefore,
                  const std::function<void(const FoundMessage&, const MailMessage&)>& each) {
    const SeparatorStamp stamps(locale);
    // The old index's entries steer where a separator-shaped line may start a message; with no
    // index, or an unreadable mail file, the map is empty and only empty lines decide.
    MailFileScanner scanner(stamps, EntryMap::fromIndex(oldIndex, mailFile, stamps));
    scanner.scan(mailFile, [&](const FoundMessage& found) {
        each(found, MailMessage::fromSource(found.text));
    });
    // Only plan() asks for this count, so repair() passes null.
    if (linesBefore) {
        *linesBefore = scanner.linesBeforeFirstMessage();
    }
}

} // namespace

QString repairFolderFor(const QString& programFolder) {
    const QString program = withSlash(programFolder);
    // The data folder is chosen between the program folder and the per-user one, depending on
    // whether the program folder can be written to; the default profile folder name is appended.
    return chooseDataFolder(program, isFolderWritable(program), perUserDataFolder()) +
           QLatin1String(kDefaultProfileFolder);
}

bool anyLockHeld(const QString& names) {
    // The names are comma-separated, and blanks are skipped: " a, ,b" checks only "a" and "b".
    for (const QString& name : names.split(QLatin1Char(','))) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && AppLock::isHeld(trimmed)) {
            return true;
        }
    }
    return false;
}

bool mailProgramRunning() {
    return anyLockHeld(QString::fromLatin1(kAppMutexName));
}

MailboxRepair::MailboxRepair(QString profileFolder, Prompts& prompts, const QLocale& locale)
    : m_folder(withSlash(std::move(profileFolder))), m_prompts(prompts), m_locale(locale) {}

// Returns the load error's message, or an empty string on success.
QString MailboxRepair::readIndex(TtwMailBox& index) const {
    try {
        stream::LoadFromFile(index, m_files.index);
    } catch (const Error& e) {
        // The id lookup is rebuilt even after a failed load, so whatever records were read can
        // still be searched.
        index.rebuildIdLookup();
        return e.message();
    }
    index.rebuildIdLookup();
    return {};
}

void MailboxRepair::open() {
    m_indexFound = false;
    m_profile = TtwProfile();
    const QString profileFile = m_folder + QLatin1String(kProfileFileName);
    const bool hasProfile = QFileInfo::exists(profileFile);
    if (hasProfile) {
        try {
            // On failure, m_indexFound stays false, so repair() later reports the mailbox as not
            // found instead of touching the fallback name's files.
            loadProfileFile(m_profile, profileFile);
        } catch (const Error& e) {
            // Without the profile the mailbox's name is unknown: repairing
            // "mailbox" instead could rebuild the wrong one.
            m_name = QStringLiteral("mailbox");
            m_files = RepairFiles::of(m_folder, m_name);
            m_prompts.beep();
            m_prompts.error(e.message());
            return;
        }
    }
    // With no profile file, the mailbox is assumed to be named "mailbox".
    m_name = hasProfile ? m_profile.Mailbox : QStringLiteral("mailbox");
    m_files = RepairFiles::of(m_folder, m_name);

    {
        // The lock lives only for this block: the recovery runs only when no other holder has it,
        // and the lock is released before the index is read.
        AppLock lock(QString::fromLatin1(kAppMutexName), LockMode::Exclusive);
        if (lock.acquire()) {
            recoverInterruptedRepair(m_files);
        }
    }
    // A missing index leaves m_indexFound false, which statusText() and repair() act on.
    if (!QFileInfo::exists(m_files.index)) {
        return;
    }
    m_indexFound = true;
    TtwMailBox index;
    const QString failure = readIndex(index);
    if (!failure.isEmpty()) {
        m_prompts.beep();
        m_prompts.error(failure);
    }
}

QString MailboxRepair::statusText() const {
    return m_indexFound ? QLatin1String(texts::MailboxName) + m_name.toUpper()
                        : QString::fromLatin1(texts::CannotFindMailbox);
}

bool MailboxRepair::refuseWhileMailProgramRuns() {
    if (!mailProgramRunning()) {
        return false;
    }
    m_prompts.beep();
    m_prompts.error(QString::fromLatin1(texts::CloseQuillmar));
    return true;
}

RepairResult MailboxRepair::repair(const Progress& progress) {
    RepairResult result;
    // Held to the end, so that nothing else sees a free mailbox meanwhile.
    AppLock lock(QString::fromLatin1(kAppMutexName), LockMode::Exclusive);
    // Repair stops only when the lock cannot be taken and a program lock is also found held;
    // otherwise it goes on, with or without the lock.
    if (!lock.acquire() && refuseWhileMailProgramRuns()) {
        result.outcome = RepairResult::Outcome::MailProgramRunning;
        return result;
    }
    // A repair cut short earlier is completed or undone before the files are looked at again.
    recoverInterruptedRepair(m_files);
    if (!m_indexFound || !QFileInfo::exists(m_files.index)) {
        result.outcome = RepairResult::Outcome::MailboxNotFound;
        return result;
    }
    TtwMailBox index;
    // Any load error is ignored here; whatever records did load still supply the placements and
    // the entry starts.
    readIndex(index); // reported when the window opened
    const OldPlacements placements(index);
    TtwMailBox oldRecords;
    // Only their placements and offsets are needed from here on; the new
    // records take their place in the index.
    oldRecords.MailItems.items() = std::move(index.MailItems.items());
    index.MailItems.items() = {};

    if (!QFileInfo::exists(m_files.mailFile)) {
        m_prompts.beep();
        m_prompts.error(QString::fromLatin1(texts::CannotFindMailFile));
        // With no mail file, the index is rewritten with no records, and the result keeps the
        // outcome it was initialized with.
        replaceRecords(index, {});
        replaceIndex(m_files, index);
        return result;
    }
    // The new file takes the mode of the mail file it replaces.
    if (!createEmpty(m_files.newMailFile, modeForReplacing(m_files.mailFile))) {
        m_prompts.beep();
        m_prompts.error(QString::fromLatin1(texts::CannotCreateNewMailFile));
        result.outcome = RepairResult::Outcome::NewMailFileFailed;
        return result;
    }

    std::vector<TMailMessageItem> records;
    MailFileWriter out(m_files.newMailFile);
    // On any exception the half-written new file is closed and removed, and the error is passed
    // on; the old mail file and index are left as they were.
    try {
        out.open();
        scanMessages(m_files.mailFile, m_locale, oldRecords, nullptr,
                     [&](const FoundMessage& found, const MailMessage& message) {
                         const EntryLocation at =
                             out.appendEntry(rebuiltEntry(message.From(), found, nowValue()));
                         // The record is built from the parsed message and the profile, and points
                         // at where appendEntry() put the rebuilt entry.
                         TMailMessageItem record = rebuiltRecord(message, m_profile, at);
                         // The message is put where the old records had it, and the counts for
                         // each outcome are updated in result.counts.
                         place(record, placements, result.counts);
                         records.push_back(std::move(record));
                         // The hook is called after every stored message and after the new file is
                         // done, which marks the points at which a repair can be interrupted.
                         if (repairStepHook) {
                             repairStepHook(RepairStep::MessageStored);
                         }
                         if (progress) {
                             // Progress is reported as the number of messages stored so far, not
                             // as a share of the file.
                             progress(static_cast<qint64>(records.size()));
                         }
                     });
        out.flush();
        out.close();
    } catch (...) {
        out.close();
        QFile::remove(m_files.newMailFile);
        throw;
    }
    if (repairStepHook) {
        repairStepHook(RepairStep::NewMailFileDone);
    }
    result.stored = static_cast<qint64>(records.size());
    replaceRecords(index, std::move(records));
    // The index is given its new records first, then both files are replaced together; the scan
    // has already finished by then.
    replaceMailbox(m_files, index);
    return result;
}

// A dry run: nothing is created or written, so no lock is taken.
RepairPlan MailboxRepair::plan(const Progress& progress) {
    RepairPlan plan;
    plan.indexFound = m_indexFound && QFileInfo::exists(m_files.index);
    TtwMailBox index;
    // When the index is missing, an empty one stands in, so there are no placements and no entry
    // map.
    if (plan.indexFound) {
        readIndex(index);
    }
    plan.mailFileFound = QFileInfo::exists(m_files.mailFile);
    if (!plan.mailFileFound) {
        return plan;
    }
    const OldPlacements placements(index);
    scanMessages(m_files.mailFile, m_locale, index, &plan.linesBeforeFirstMessage,
                 [&](const FoundMessage&, const MailMessage& message) {
                     // Only the message id is filled in, which is what place() needs to count
                     // where the message would go.
                     TMailMessageItem record;
                     record.F2 = message.MessageID();
                     place(record, placements, plan.counts);
                     ++plan.found;
                     if (progress) {
                         progress(plan.found);
                     }
                 });
    return plan;
}

} // namespace qm::boxmend
