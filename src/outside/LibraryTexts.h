#pragma once

// The texts the libraries beside the program show, with their language
// keys and English defaults. The libraries read them from the language file
// the program names; the table is the one place that lists them, so the
// program's catalogue of texts can take them from here.

#include <span>

namespace qm {

struct LibraryText {
    const char* key;
    const char* english;
};

inline constexpr char kBackupSection[] = "backup";

inline constexpr LibraryText kBackupTexts[] = {
    {"backupcaption", "Backup Mailbox"},
    {"restorecaption", "Restore Mailbox"},
    {"filter", "Quillmar mailbox backups"},
    {"backingup", "Backing up the mailbox..."},
    {"restoring", "Restoring the mailbox..."},
    {"cancel", "Cancel"},
    {"backupdone", "The mailbox was backed up to \"%1\"."},
    {"backupfailed", "The mailbox was not backed up."},
    {"restoreconfirm",
     "Restoring replaces the messages, folders, permissions, contacts and filters with those "
     "in the backup. Continue?"},
    {"restorefailed", "The mailbox was not restored."},
};

// The English default of `key` in `texts`; empty when the table has none.
inline const char* englishOf(std::span<const LibraryText> texts, const char* key) {
    for (const LibraryText& t : texts) {
        const char* a = t.key;
        const char* b = key;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a == *b) {
            return t.english;
        }
    }
    return "";
}

} // namespace qm
