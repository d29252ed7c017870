#pragma once

// One backup file holds a profile's mailbox whole: the index, the mail file,
// the permission list, the address book and the filter set, with a manifest
// that gives every file's size and SHA-256. It is a tar archive compressed
// with zstd, written and read in pieces so that a mailbox of any size goes
// through in little memory.
//
// A restore checks the whole archive against its manifest before it touches
// the profile, then moves the restored files into place one rename each. The
// files it replaces are kept aside in "restore-previous/" in the profile
// folder until the program has loaded the restored mailbox
// (finishRestore()); when that fails, undoRestore() puts them back.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

// Told the bytes done of the bytes in all; answers false to stop.
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;

inline constexpr char kBackupSuffix[] = ".qmbackup";
inline constexpr char kRestoreKeptFolder[] = "restore-previous";

struct BackupOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error;   // why it failed, for the user; empty on success
    int files = 0;   // files written or restored
    qint64 bytes = 0; // their bytes before compression
};

// The files a backup of the mailbox `mailboxBase` (profile folder + the
// profile's mailbox name, no extension) holds, as full paths; those that
// do not exist are left out of a backup.
QStringList backupSources(const QString& mailboxBase);

// Writes the backup of `mailboxBase` to `archivePath`. The archive appears
// under its name only when it is complete; a failed or stopped backup
// leaves no file behind. The archive is the user's alone (it holds mail).
BackupOutcome writeBackup(const QString& mailboxBase, const QString& archivePath,
                          const BackupProgress& progress = {});

// What a backup would restore, read from it before anything is written:
// each file and its size, which the archive's own entry and the manifest
// agree on, and the filter rules it would install.
struct RestorePlan {
    bool ok = false;
    bool cancelled = false;
    QString error;                // why it cannot be restored, for the user
    QHash<QString, qint64> sizes; // each file of the backup (its name in the archive)
    qint64 bytes = 0;             // all of them
    QByteArray filters;           // the backup's "filters.dat", when it has one
    // The user's answer: restore everything but the filter rules, which
    // stay as they are.
    bool keepFilters = false;
};

// Reads the archive at `archivePath` through (nothing is written) and plans
// its restore over `mailboxBase`: refused when an entry's size is not the
// one its manifest gives, when the manifest is missing or names what is not
// there, or when the profile's disk has less room than the files need.
RestorePlan planRestore(const QString& archivePath, const QString& mailboxBase,
                        const BackupProgress& progress = {});

// One filter rule a backup would install, for the user to see first.
struct FilterRuleSummary {
    QString name;
    bool enabled = false;
    QStringList forwardsTo; // the addresses it forwards mail to
};
// The rules of a "filters.dat", those that forward mail first; empty when
// it holds none or cannot be read.
QList<FilterRuleSummary> filterRulesOf(const QByteArray& filtersFile);

// Restores the archive at `archivePath` over the mailbox `mailboxBase`, as
// `plan` says (planned here when none is given). Nothing in the profile
// changes unless every file of the manifest is in the archive with its size
// and digest, and nothing else is; an entry is stopped the moment it grows
// past its planned size.
BackupOutcome restoreBackup(const QString& archivePath, const QString& mailboxBase,
                            const BackupProgress& progress = {}, const RestorePlan* plan = nullptr);

// The restored mailbox has loaded: the files kept aside go.
void finishRestore(const QString& mailboxBase);

// The restored mailbox would not load: the files kept aside come back, and
// the restored ones go. True when the earlier state is back whole.
bool undoRestore(const QString& mailboxBase);

} // namespace qm
