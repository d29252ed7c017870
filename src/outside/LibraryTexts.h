/*
 * Holds one section name and one key-to-English table for each of the backup, import and export
 * libraries. englishOf looks a key up in any one of these tables. They are inline constexpr, so
 * every file that includes them shares one definition and nothing is built at start-up.
 */
#pragma once

// The texts the libraries beside the program show, with their language
// keys and English defaults. The libraries read them from the language file
// the program names; the table is the one place that lists them, so the
// program's catalogue of texts can take them from here.

#include <cstring>
#include <span>

namespace qm {

// One entry pairs a key in a library's section of the language file with its English default.
struct LibraryText {
    // englishOf returns the first entry with this key, so a repeated key in one table would hide
    // the later entries.
    const char* key;
    // %1 to %3 mark values that are put in when the text is shown, and '&' comes before the
    // shortcut letter of a label.
    const char* english;
};

// The name of the language-file section that holds the kBackupTexts keys.
inline constexpr char kBackupSection[] = "backup";

// Texts of the backup and restore dialogs. backupdone and restorekept put a location into %1;
// forwardsto and disabled wrap another text in %1, and forwardsto adds a second value as %2.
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
    {"restoreundone", "The mailbox as it was before the restore is back."},
    {"restorekept", "The files from before the restore are in the folder \"%1\"."},
    {"checking", "Checking the backup..."},
    {"filtershead", "The backup holds these filter rules; restoring puts them in place of yours:"},
    {"filtersask",
     "Restore these rules? With No, everything else is restored and your own rules stay."},
    {"forwardsto", "%1 (forwards mail to %2)"},
    {"disabled", "%1 (switched off)"},
};

// The name of the language-file section that holds the kImportTexts keys.
inline constexpr char kImportSection[] = "import";

// Texts of the import dialog and its problems list. mailresult and contactresult take three
// counts. The field keys run from field1 to field32 without gaps, and caption1 to caption4 are
// separate keys.
inline constexpr LibraryText kImportTexts[] = {
    {"caption", "Import"},
    {"what", "&What:"},
    {"mbox", "Mail from an mbox file"},
    {"maildir", "Mail from a Maildir folder"},
    {"eml", "Mail from .eml files (a file or a folder)"},
    {"vcard", "Contacts from a vCard file"},
    {"csv", "Contacts from a CSV file"},
    {"source", "&Source:"},
    {"browse", "&Browse..."},
    {"quoting", "&Quoting:"},
    {"mboxrd", "mboxrd (most programs)"},
    {"mboxo", "mboxo (older programs)"},
    {"into", "Import &into:"},
    {"preview", "&Preview:"},
    {"folder", "Folder"},
    {"messages", "Messages"},
    {"name", "Name"},
    {"address", "E-mail address"},
    {"column", "Column"},
    {"sample", "Sample"},
    {"field", "Field"},
    {"nofield", "(not imported)"},
    {"nosource", "Choose what to import and where it is."},
    {"mailplan", "%1 messages in %2 folders."},
    {"contactplan", "%1 contacts."},
    {"csvplan", "%1 rows. Choose the field each column fills."},
    {"unreadable", "The source cannot be read."},
    {"reading", "Reading the source..."},
    {"notread", "Reading was stopped. Import reads the source again first."},
    {"details", "&Details:"},
    {"import", "I&mport"},
    {"close", "&Close"},
    {"importing", "Importing..."},
    {"cancel", "Cancel"},
    {"mailresult", "%1 messages imported, %2 already in the mailbox, %3 left out."},
    {"contactresult", "%1 contacts imported, %2 already in the address book, %3 left out."},
    {"stopped", "The import was stopped; what was imported before is kept."},
    {"mboxfilter", "mbox files (*.mbox *.mbx *.mbs);;All files (*)"},
    {"emlfilter", "Messages (*.eml);;All files (*)"},
    {"vcardfilter", "vCard files (*.vcf *.vcard);;All files (*)"},
    {"csvfilter", "CSV files (*.csv *.txt);;All files (*)"},
    {"failed", "Nothing more was imported."},
    // The lines of the problems list.
    {"problemat", "%1: %2"},
    {"emptymessage", "empty message"},
    {"notamessage", "not a message"},
    {"moreproblems", "(further problems are only counted)"},
    {"cardat", "Card at line %1: %2"},
    {"rowat", "Row %1: %2"},
    {"noend", "it has no END:VCARD line"},
    {"endsearly", "the file ends before its END:VCARD line"},
    {"noname", "it has neither a name nor an e-mail address"},
    // The contact fields a CSV column can fill, by field number.
    {"field1", "Title"},
    {"field2", "First Name"},
    {"field3", "Last Name"},
    {"field4", "Display Name"},
    {"field5", "Nickname"},
    {"field6", "E-mail Address"},
    {"field7", "E-mail 2 Address"},
    {"field8", "Web Page"},
    {"field9", "Business Phone"},
    {"field10", "Home Phone"},
    {"field11", "Fax"},
    {"field12", "Mobile Phone"},
    {"field13", "Home Street"},
    {"field14", "Home Street 2"},
    {"field15", "Home City"},
    {"field16", "Home State"},
    {"field17", "Home Postal Code"},
    {"field18", "Home Country"},
    {"field19", "Job Title"},
    {"field20", "Company"},
    {"field21", "Department"},
    {"field22", "Business Street"},
    {"field23", "Business Street 2"},
    {"field24", "Business City"},
    {"field25", "Business State"},
    {"field26", "Business Postal Code"},
    {"field27", "Business Country"},
    {"field28", "Custom 1"},
    {"field29", "Custom 2"},
    {"field30", "Custom 3"},
    {"field31", "Custom 4"},
    {"field32", "Notes"},
    {"caption1", "Custom 1 Caption"},
    {"caption2", "Custom 2 Caption"},
    {"caption3", "Custom 3 Caption"},
    {"caption4", "Custom 4 Caption"},
};

// The name of the language-file section that holds the kExportTexts keys.
inline constexpr char kExportSection[] = "export";

// Texts of the export dialog. mailresult takes a count, the target and a second count; unreadable
// takes one message's description.
inline constexpr LibraryText kExportTexts[] = {
    {"caption", "Export"},
    {"what", "&What:"},
    {"mbox", "Mail to an mbox file"},
    {"eml", "Mail to .eml files (one per message)"},
    {"vcard", "Contacts to a vCard file"},
    {"csv", "Contacts to a CSV file"},
    {"folder", "&Folder:"},
    {"subfolders", "Include s&ub-folders"},
    {"target", "&Target:"},
    {"browse", "&Browse..."},
    {"details", "&Details:"},
    {"export", "&Export"},
    {"close", "&Close"},
    {"exporting", "Exporting..."},
    {"cancel", "Cancel"},
    {"mailresult", "%1 messages exported to \"%2\", %3 could not be read."},
    {"contactresult", "%1 contacts exported to \"%2\"."},
    {"stopped", "The export was stopped."},
    {"mboxfilter", "mbox files (*.mbox);;All files (*)"},
    {"vcardfilter", "vCard files (*.vcf);;All files (*)"},
    {"csvfilter", "CSV files (*.csv);;All files (*)"},
    {"failed", "Nothing was exported."},
    {"unreadable", "\"%1\": the stored message cannot be read."},
};

// The English default of `key` in `texts`; empty when the table has none.
inline const char* englishOf(std::span<const LibraryText> texts, const char* key) {
    // A linear scan with strcmp, so keys compare by content rather than by pointer, and a key
    // built at run time still finds its entry.
    for (const LibraryText& t : texts) {
        if (std::strcmp(t.key, key) == 0) {
            // The pointer refers into the constexpr table and is never freed.
            return t.english;
        }
    }
    // A string literal, so the pointer stays valid for the life of the program, like those in the
    // tables.
    return "";
}

} // namespace qm
