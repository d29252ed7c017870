#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class LanguageFile;

// The texts that the main window reads from the language file once at start-up
// and that other windows and operations then take from here for the rest of
// the run: the special-folder names (section "treeview"), the phone kinds
// ("contact", "label9".."label12"), the status-bar texts ("statusbar",
// "sbmsg[n]"), the message-box texts ("messagebox", "mbmsg[n]"), the captions
// ("captions", "cap[n]") and the lines of the verification notice ("settings",
// "notice1".."notice7").
//
// Only the numbers that have a built-in English text exist. Asking for any
// other number is a programming error: it gives an empty text (and stops a
// debug build).
class SharedTexts {
public:
    // Holds the built-in English texts.
    SharedTexts();

    // Replaces each text with the file's text for its section and key where the
    // file has that key; the others keep what they hold.
    void load(const LanguageFile& file);

    QString sb(int n) const;  // "sbmsg[n]", n = 0..20
    QString mb(int n) const;  // "mbmsg[n]"
    QString cap(int n) const; // "cap[n]"

    // The name of the special folder whose folder key is `folderKey`
    // ("_msMailbox", "_msInbox", ..., "_msSaved"); empty for any other key.
    QString folderName(const QString& folderKey) const;

    // Phone kind i = 0..3: "label9" (Work) .. "label12" (Mobile).
    QString phoneKind(int i) const;

    // Said when the repair tool holds the mailbox at start-up.
    QString repairRunning() const;

    // "Password for alice@example.org on smtp.example.org".
    QString passwordFor(const QString& userName, const QString& server) const;

    // "3 new senders waiting in the Screener" (the singular for 1).
    QString screenerWaiting(int senders) const;
    // The daily summary: the held mail of `senders` expires within two days.
    QString screenerExpiring(int senders) const;

    // Line i = 1..7 of the verification notice.
    QString notice(int i) const;

    // The verification notice as the twelve lines stored in the permission
    // list: notice1, "", notice2, "", notice3, "", notice4, notice5, "",
    // notice6, "", notice7.
    QStringList defaultNotice() const;

private:
    QString numbered(const char* section, const char* keyFormat, int n) const;
    QString lookup(const char* section, const QString& key) const;

    QList<QString> m_texts; // one per row of the built-in table, in its order
};

} // namespace qm
