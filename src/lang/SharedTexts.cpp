/*
 * Keeps one text per row of a fixed table of section, key and English text, stored in m_texts by
 * row position. The constructor fills in the English texts, and load() overwrites each with the
 * language file's text, passing the current text as the default, so a second load layers on top of
 * the first. Every accessor turns its section and key into a row number through a hash that is
 * built on first use, then reads m_texts at that row. The numbered accessors build keys such as
 * "mbmsg[14]" from an int, and the password and screener texts have their placeholders filled
 * here.
 */
#include "SharedTexts.h"

#include "LanguageFile.h"

#include <QHash>

#include <iterator>

namespace qm {
namespace {

// One table entry; all three strings are Latin-1 literals, converted with fromLatin1 wherever they
// become QStrings.
struct Row {
    const char* section;
    const char* key;
    const char* text; // the built-in English text
};

// Every shared text with its built-in English text. The texts are shown and
// compared as they stand, so their wording (odd spellings included) is part of
// what users and existing translations know.
constexpr Row kRows[] = {
    {"treeview", "Mailbox", "Local Folder"},
    {"treeview", "Inbox", "Inbox"},
    {"treeview", "Outbox", "Outbox"},
    {"treeview", "Sent", "Sent"},
    {"treeview", "Draft", "Draft"},
    {"treeview", "Templates", "Templates"},
    {"treeview", "Trash", "Trash"},
    {"treeview", "Junk", "Junk"},
    {"treeview", "Saved", "Saved"},

    {"contact", "label9", "Work"},
    {"contact", "label10", "Home"},
    {"contact", "label11", "Fax"},
    {"contact", "label12", "Mobile"},

    {"statusbar", "sbmsg[0]", "Connecting to %s"},
    {"statusbar", "sbmsg[1]", "Downloading message %d of %d"},
    {"statusbar", "sbmsg[2]", "No new messages"},
    {"statusbar", "sbmsg[3]", "You have 1 new message"},
    {"statusbar", "sbmsg[4]", "You have %d new messages"},
    {"statusbar", "sbmsg[5]", "Error retreiving messages"},
    {"statusbar", "sbmsg[6]", "Error reading mailbox"},
    {"statusbar", "sbmsg[7]", "Sending messages..."},
    {"statusbar", "sbmsg[8]", "No messages to send"},
    {"statusbar", "sbmsg[9]", "Messages sent successfully"},
    {"statusbar", "sbmsg[10]", "Current: %d, %d"},
    {"statusbar", "sbmsg[11]", "Total: %d, %d"},
    {"statusbar", "sbmsg[12]", "Error connecting to server"},
    {"statusbar", "sbmsg[13]", "Error sending message(s)"},
    {"statusbar", "sbmsg[14]", "Message %d of %d"},
    {"statusbar", "sbmsg[15]", "Mailbox is busy... waiting..."},
    {"statusbar", "sbmsg[16]", "Saving message to Outbox..."},
    {"statusbar", "sbmsg[17]", "Message saved to Outbox"},
    {"statusbar", "sbmsg[18]", "Compacting mailbox..."},
    {"statusbar", "sbmsg[19]", "unread message(s) in your Inbox."},
    {"statusbar", "sbmsg[20]", "Sending permission notice..."},

    {"messagebox", "mbmsg[0]", "Mailbox compacted successfully. You have saved %d KB."},
    {"messagebox", "mbmsg[1]", "Please enter your password"},
    {"messagebox", "mbmsg[2]", "Enter name of new sub-folder"},
    {"messagebox", "mbmsg[3]", "Enter new name for folder"},
    {"messagebox", "mbmsg[4]", "Are you sure you want to delete folder?"},
    {"messagebox", "mbmsg[5]", "Cannot delete folder. You must delete all sub folders first."},
    {"messagebox", "mbmsg[6]", "Cannot delete folder. You must delete or move all messages first."},
    {"messagebox", "mbmsg[7]", "No account selected. Please select an account to edit."},
    {"messagebox", "mbmsg[8]", "Are you sure you want to delete this account?"},
    {"messagebox", "mbmsg[10]", "All attachments will be deleted! Do you want to continue?"},
    {"messagebox", "mbmsg[11]", "The Mailbox is currently busy and cannot save your message."},
    {"messagebox", "mbmsg[12]", "Do you want to continue waiting?"},
    {"messagebox", "mbmsg[14]", "Changes have not been saved. Exit anyway?"},
    {"messagebox", "mbmsg[15]", "Error saving the message."},
    {"messagebox", "mbmsg[16]", "Cannot send. Recipient is blank."},
    {"messagebox", "mbmsg[17]", "Subject is blank. Send anyway?"},
    {"messagebox", "mbmsg[18]", "Mailbox already exists. Do you want to overwrite it?"},
    {"messagebox", "mbmsg[19]",
     "Mailbox created successfully. Do you want to open the mailbox now?"},
    {"messagebox", "mbmsg[20]", "Quillmar is not the default email client."},
    {"messagebox", "mbmsg[21]", "Do you want to make Quillmar the default email client?"},
    {"messagebox", "mbmsg[22]", "Don't ask me this again"},
    {"messagebox", "mbmsg[23]", "Are you sure you want to delete message(s)?"},
    {"messagebox", "mbmsg[24]", "Are you sure you want to delete this contact?"},
    {"messagebox", "mbmsg[25]", "Cannot save. Email address cannot be blank."},
    {"messagebox", "mbmsg[26]", "Recipient cannot be blank."},
    {"messagebox", "mbmsg[27]", "%s is not a valid address."},
    {"messagebox", "mbmsg[28]", "Name already exists in Address Book."},
    {"messagebox", "mbmsg[29]", "%s successfully added to Address Book."},
    {"messagebox", "mbmsg[30]", "Unable to Load DLL."},
    {"messagebox", "mbmsg[31]", "Password is required to check messages."},
    {"messagebox", "mbmsg[32]", "Error connecting to SMTP server."},
    {"messagebox", "mbmsg[34]", "Account Name cannot be blank."},
    {"messagebox", "mbmsg[35]", "This account already exists. Do you want to overwrite it?"},
    {"messagebox", "mbmsg[36]", "Account configured properly."},
    {"messagebox", "mbmsg[37]", "Do you wish to proceed?"},
    {"messagebox", "mbmsg[38]", "Do you want to overwrite previous Draft message?"},
    {"messagebox", "mbmsg[39]", "Do you want to overwrite previous Template message?"},
    {"messagebox", "mbmsg[40]", "Do you want to save this message?"},
    {"messagebox", "mbmsg[41]", "The current message will be erased. Do you want to continue?"},
    {"messagebox", "mbmsg[42]", "Password is not valid."},
    {"messagebox", "mbmsg[43]", "Filter criteria cannot be blank."},
    {"messagebox", "mbmsg[44]", "%s is not a valid size (number)."},
    {"messagebox", "mbmsg[45]", "Cannot move message AND set junk status at the same time."},
    {"messagebox", "mbmsg[46]", "Cannot move message AND mark as private at the same time."},
    {"messagebox", "mbmsg[47]", "Cannot move message AND delete at the same time."},
    {"messagebox", "mbmsg[48]", "Cannot set junk status AND mark as private at the same time."},
    {"messagebox", "mbmsg[49]", "Cannot set junk status AND delete at the same time."},
    {"messagebox", "mbmsg[50]", "Cannot mark as private AND delete at the same time."},
    {"messagebox", "mbmsg[51]", "%s is not a valid email address."},
    {"messagebox", "mbmsg[52]", "Are you sure you want to delete all settings for this filter?"},
    {"messagebox", "mbmsg[53]", "Are you sure you want to delete the selected address?"},
    {"messagebox", "mbmsg[54]", "Import from contacts list?"},
    {"messagebox", "mbmsg[55]", "Are you sure you want to delete the selected domain?"},
    {"messagebox", "mbmsg[56]", "Are you sure you want to delete the selected keyword?"},
    {"messagebox", "mbmsg[58]", "Password is required to check messages."},
    {"messagebox", "mbmsg[59]", "Do you wish to proceed?"},
    {"messagebox", "mbmsg[60]", "Sender has requested a return receipt. Do you want to send one?"},
    {"messagebox", "mbmsg[61]", "Error: %d occurred while compacting mailbox."},
    {"messagebox", "mbmsg[62]", "Address added to permissions: %s"},
    {"messagebox", "mbmsg[63]", "Domain added to permissions: %s"},
    {"messagebox", "mbmsg[64]", "Address added to blacklist: %s"},
    {"messagebox", "mbmsg[65]", "Your message has been received and read."},
    {"messagebox", "mbmsg[66]", "You have no private messages."},
    {"messagebox", "mbmsg[67]",
     "I use Quillmar, the e-mail client that keeps junk out by asking unknown senders for "
     "permission. Have a look: https://www.quillmar.org/"},
    {"messagebox", "mbmsg[68]", "Passwords do not match. Cannot save."},
    {"messagebox", "mbmsg[71]", "No email account available."},
    {"messagebox", "mbmsg[72]", "Mailbox is busy checking messages."},
    {"messagebox", "mbmsg[73]", "Wait for current operation to end."},
    {"messagebox", "mbmsg[74]", "%d message(s) found."},
    {"messagebox", "mbmsg[75]", "Move message(s) to Inbox?"},
    {"messagebox", "mbmsg[76]", "Display Name already exists."},
    {"messagebox", "mbmsg[77]", "Group Name already exists."},

    {"captions", "cap[0]", "Password"},
    {"captions", "cap[2]", "Create Sub Folder"},
    {"captions", "cap[3]", "Rename Folder"},
    {"captions", "cap[4]", "From"},
    {"captions", "cap[5]", "To"},
    {"captions", "cap[6]", "Subject"},
    {"captions", "cap[7]", "Date"},
    {"captions", "cap[8]", "Sent"},
    {"captions", "cap[9]", "New Messages"},
    {"captions", "cap[10]", "Open Mailbox"},
    {"captions", "cap[11]", "Create Mailbox"},
    {"captions", "cap[12]", "Name of new Mailbox"},
    {"captions", "cap[13]", "Save Message"},
    {"captions", "cap[14]", "Default : 110"},
    {"captions", "cap[15]", "Default : 25"},
    {"captions", "cap[16]", "Default : 143"},
    {"captions", "cap[17]", "Default : 995"},
    {"captions", "cap[18]", "Default : 465"},
    {"captions", "cap[19]", "Default : Not Used"},
    {"captions", "cap[20]", "Attach HTML Document"},
    {"captions", "cap[21]", "Attach Files"},
    {"captions", "cap[22]", "----- Original Message -----"},
    {"captions", "cap[23]", "Enter new description for field."},
    {"captions", "cap[24]", "Permissions"},
    {"captions", "cap[25]", "Enter approved email address:"},
    {"captions", "cap[26]", "Enter approved domain (ie: @example.com):"},
    {"captions", "cap[27]", "Enter approved keywords:"},
    {"captions", "cap[28]", "Enter blacklisted addresses:"},
    {"captions", "cap[29]", "Untitled Filter"},
    {"captions", "cap[30]", "Return Receipt:"},
    {"captions", "cap[33]", "Search"},
    {"captions", "cap[34]", "All Folders"},

    {"settings", "notice1", "Thank you for your recent email, re: <!SUBJECT!>."},
    {"settings", "notice2",
     "Unfortunately, your email address is not recognized as an approved sender by my email "
     "application, Quillmar. Your message has not been deleted, but is being held pending "
     "verification of your email address."},
    {"settings", "notice3",
     "To ensure your message is delivered, simply reply to this email with the verification "
     "code listed below in the subject line. This is a one-time process. All future messages "
     "from the email address listed below will automatically be accepted."},
    {"settings", "notice4", "Address pending verification: <!FROMADDR!>"},
    {"settings", "notice5", "Verification code: <!VERIFICATION!>"},
    {"settings", "notice6",
     "Please be aware that if you do not verify your email address by replying to this "
     "message within <!DAYS!> day(s), Quillmar will automatically delete your original "
     "message."},
    {"settings", "notice7",
     "Quillmar is a leader in client based, anti-spam technology utilizing permissions. To "
     "learn more about Quillmar and how it can help you eliminate all spam from your inbox, "
     "please visit <!WEBSITE!>."},

    {"messagebox", "repairrunning",
     "The mailbox is being repaired. Close the repair tool, then start Quillmar again."},

    {"messagebox", "passwordfor", "Password for %1 on %2"},

    {"screener", "waiting1", "1 new sender waiting in the Screener"},
    {"screener", "waiting", "%1 new senders waiting in the Screener"},
    {"screener", "expiring1", "The held mail of 1 sender in the Screener expires within two days"},
    {"screener", "expiring", "The held mail of %1 senders in the Screener expires within two days"},
};

// Sizes m_texts and bounds every loop over the table, so index i in m_texts and in kRows refers to
// the same row.
constexpr int kRowCount = int(std::size(kRows));

// The special folders' keys in the folder tree and their keys in "treeview".
struct FolderKey {
    // Compared with folderName's argument exactly, letter case included.
    const char* folderKey;
    // A key of one of the "treeview" rows in kRows, reached through lookup, so a missing row would
    // hit its debug assertion.
    const char* textKey;
};

// Nine entries, pairing one for one with the nine "treeview" rows of kRows.
constexpr FolderKey kFolderKeys[] = {
    {"_msMailbox", "Mailbox"}, {"_msInbox", "Inbox"}, {"_msOutbox", "Outbox"},
    {"_msSent", "Sent"},       {"_msDraft", "Draft"}, {"_msTemplate", "Templates"},
    {"_msTrash", "Trash"},     {"_msJunk", "Junk"},   {"_msSaved", "Saved"},
};

// For example, ("statusbar", "sbmsg[3]") gives "statusbar\nsbmsg[3]". Unlike LanguageFile lookups
// this is case-sensitive, so callers must spell keys exactly as kRows does.
QString rowId(const QString& section, const QString& key) {
    // No section name holds a line feed, so the pair is unambiguous.
    return section + u'\n' + key;
}

// Row number by section and key, built once on first use.
const QHash<QString, int>& rowIndex() {
    // A function-local static initialised by a lambda; the language guarantees a single
    // initialisation even when several threads make the first call at once.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kRowCount; ++i) {
            h.insert(
                rowId(QString::fromLatin1(kRows[i].section), QString::fromLatin1(kRows[i].key)), i);
        }
        // If two rows shared a section and key, insert would overwrite the earlier row number and
        // the hash would end up smaller than kRowCount; only debug builds check this.
        Q_ASSERT(h.size() == kRowCount); // no row listed twice
        return h;
    }();
    return index;
}

} // namespace

// Starting from English means a SharedTexts that is never loaded still answers every known key.
SharedTexts::SharedTexts() {
    m_texts.reserve(kRowCount);
    for (const Row& row : kRows) {
        m_texts.append(QString::fromLatin1(row.text));
    }
}

// Each row's current text is the default, so keys the file lacks keep what the constructor or an
// earlier load put there. A key with nothing after "=" replaces the text with an empty one. When a
// lookup observer is installed, each call reports every row's section, key and current text, which
// is how the full set of shared texts reaches the catalogue.
void SharedTexts::load(const LanguageFile& file) {
    for (int i = 0; i < kRowCount; ++i) {
        m_texts[i] = file.text(QString::fromLatin1(kRows[i].section),
                               QString::fromLatin1(kRows[i].key), m_texts[i]);
    }
}

// An unknown pair maps to -1: a debug build stops at the assertion and a release build returns an
// empty QString. Matching is exact, so "MBMSG[1]" is unknown here even though the language file
// would accept that spelling.
QString SharedTexts::lookup(const char* section, const QString& key) const {
    const int row = rowIndex().value(rowId(QString::fromLatin1(section), key), -1);
    Q_ASSERT_X(row >= 0, "SharedTexts", "no shared text with this key");
    return row < 0 ? QString() : m_texts[row];
}

// Builds the key with QString::arg. For example, ("captions", "cap[%1]", 14) gives "cap[14]", and
// a negative n gives a key such as "cap[-1]", which no row holds.
QString SharedTexts::numbered(const char* section, const char* keyFormat, int n) const {
    return lookup(section, QString::fromLatin1(keyFormat).arg(n));
}

QString SharedTexts::sb(int n) const {
    return numbered("statusbar", "sbmsg[%1]", n);
}

// The numbering has gaps: 9, 13, 33, 57, 69 and 70 have no row and go down the unknown-key path
// like any out-of-range number.
QString SharedTexts::mb(int n) const {
    return numbered("messagebox", "mbmsg[%1]", n);
}

// There is no cap[1], cap[31] or cap[32]; those numbers are unknown keys.
QString SharedTexts::cap(int n) const {
    return numbered("captions", "cap[%1]", n);
}

// Adds 9 to the index, so i = 2 builds "label11", whose English text is "Fax", and i = 0 builds
// "label9".
QString SharedTexts::phoneKind(int i) const {
    // Outside 0..3 the key is one the table does not hold, which the lookup
    // reports like any other unknown number.
    return numbered("contact", "label%1", i >= 0 && i <= 3 ? 9 + i : -1);
}

// Its key is a word rather than a number, but it takes the same exact-match lookup and falls under
// the same assertion.
QString SharedTexts::repairRunning() const {
    return lookup("messagebox", QStringLiteral("repairrunning"));
}

// For example, with userName "a%2b" and server "s", two chained arg calls would turn the "%2"
// inside the name into "s"; the two-argument arg fills %1 and %2 in a single pass.
QString SharedTexts::passwordFor(const QString& userName, const QString& server) const {
    // Both put in at once, so that a name holding "%2" stays as it is.
    return lookup("messagebox", QStringLiteral("passwordfor")).arg(userName, server);
}

// The singular text is used only for exactly 1, so 0 gives "0 new senders waiting in the
// Screener". replace substitutes every "%1", so a translation that repeats the placeholder shows
// the number each time. lookup returns a copy, so the stored text keeps its placeholder for the
// next call.
QString SharedTexts::screenerWaiting(int senders) const {
    return senders == 1 ? lookup("screener", QStringLiteral("waiting1"))
                        : lookup("screener", QStringLiteral("waiting"))
                              .replace(QLatin1String("%1"), QString::number(senders));
}

// Follows the same rule as screenerWaiting; 2 gives "The held mail of 2 senders in the Screener
// expires within two days".
QString SharedTexts::screenerExpiring(int senders) const {
    return senders == 1 ? lookup("screener", QStringLiteral("expiring1"))
                        : lookup("screener", QStringLiteral("expiring"))
                              .replace(QLatin1String("%1"), QString::number(senders));
}

// A number outside 1..7 builds a key such as "notice0" or "notice8", which no row holds.
QString SharedTexts::notice(int i) const {
    return numbered("settings", "notice%1", i);
}

// A matched key's text is taken through lookup, so a loaded translation of the folder name
// applies.
QString SharedTexts::folderName(const QString& folderKey) const {
    // Folder keys come from the mailbox index on disk, so an unknown one is
    // data, not a programming error.
    for (const FolderKey& f : kFolderKeys) {
        if (folderKey == QLatin1String(f.folderKey)) {
            return lookup("treeview", QString::fromLatin1(f.textKey));
        }
    }
    // An unmatched key yields an empty text without any assertion, unlike an unknown key given to
    // lookup.
    return QString();
}

// The empty QStrings are the blank lines between paragraphs; notice4 and notice5 sit on adjacent
// lines with no blank between them. The markers such as <!SUBJECT!> inside the texts are passed
// through unchanged.
QStringList SharedTexts::defaultNotice() const {
    return {notice(1), QString(), notice(2), QString(), notice(3), QString(),
            notice(4), notice(5), QString(), notice(6), QString(), notice(7)};
}

} // namespace qm
