#pragma once

// The mailbox index: the folder tree (flat, in pre-order, with levels) and
// the message records of every folder, kept in "<Mailbox>.idx". A record
// finds its message in the mail file by offset `F15` and length `F10`.

#include "ObjectStream.h"

#include <QHash>

namespace qm {

inline constexpr char kIndexExtension[] = ".idx";

// The deepest folder level an index may hold; a sub-folder is never made
// below it, so a level plus one always fits.
inline constexpr qint32 kMaxFolderLevel = 1000;
// The largest offset or length of a mail-file entry an index may hold
// (256 TB): sums of many of them still fit in 64 bits.
inline constexpr qint64 kMaxMailFileSize = qint64(1) << 48;

// Folder keys.
namespace keys {
inline const QString Mailbox = QStringLiteral("_msMailbox");
inline const QString Inbox = QStringLiteral("_msInbox");
inline const QString Outbox = QStringLiteral("_msOutbox");
inline const QString Sent = QStringLiteral("_msSent");
inline const QString Draft = QStringLiteral("_msDraft");
inline const QString Template = QStringLiteral("_msTemplate");
inline const QString Trash = QStringLiteral("_msTrash");
inline const QString Junk = QStringLiteral("_msJunk");
inline const QString Saved = QStringLiteral("_msSaved");
// Keys that name no folder.
inline const QString Purge = QStringLiteral("_msPurge");
inline const QString Forward = QStringLiteral("_msForward");
inline const QString Private = QStringLiteral("_msPrivate");
} // namespace keys

// One folder.
class TMailTreeItem : public stream::Streamable {
public:
    qint32 Index = 0; // carried, not used
    qint32 Level = 0; // 0 the root, 1 its children, ...
    QString Text;     // name shown
    QString Status;   // folder key
    bool Expanded = false;
    qint32 ImageIndex = 0;
    qint32 SelectedIndex = 0;
    bool IsVisible = false;
    bool IsProtected = false; // a special folder: cannot be deleted
    qint32 Unread = 0;        // carried, always 0

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TMailTreeItem&) const = default;
};

// One message record.
class TMailMessageItem : public stream::Streamable {
public:
    QString F0;       // folder key
    bool F1 = false;  // read
    QString F2;       // identity: server id, or the Message-ID
    qint32 F3 = 0;    // priority: 2 high, -1 none
    bool F4 = false;  // has attachments
    bool F5 = false;  // flagged
    QString F6;       // account name
    QString F7;       // From, double quotes removed
    QString F8;       // To list as comma text
    QString F9;       // subject
    qint64 F10 = 0;   // length of the entry in the mail file
    double F11 = 0;   // date sent
    double F12 = 0;   // date stored
    qint32 F13 = 0;   // label: 0 none, 1..6; -1 none (composed)
    QString F14;      // note; the forward address of a "_msForward" record
    qint64 F15 = 0;   // offset of the entry in the mail file
    bool F16 = false; // keep a copy after sending
    bool F17 = false; // carried, never set
    qint32 F18 = 0;   // return receipt: 0 none/done, 1 automatic, 2 ask
    qint64 F19 = 0;   // new offset while a compaction runs
    QString F20;      // carried, never set

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TMailMessageItem&) const = default;
};

// The nine special folders of a new mailbox, with their English names.
stream::Collection<TMailTreeItem> BuiltInFolders();
// True for the nine special folder keys.
bool isSpecialFolderKey(const QString& key);

// Unread and total records of one folder key.
struct FolderCount {
    qint64 unread = 0;
    qint64 total = 0;
};

class TtwMailBox : public stream::Component {
public:
    TtwMailBox();

    QString Treeview = QStringLiteral("fmMain.TreeView");
    stream::Collection<TMailTreeItem> TreeItems;
    stream::Collection<TMailMessageItem> MailItems;
    QString MailDir = QStringLiteral("\\mail");
    QString Language;
    QString Password;
    qint32 F1 = 0;
    qint32 F2 = 0;
    QString F3;
    QString F4;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }

    // Appends a record and returns its position. Records are added only
    // this way, so the identity lookup stays in step.
    qsizetype addMessage(TMailMessageItem record);
    // Changes a record's identity (`F2`).
    void setMessageId(qsizetype position, const QString& id);
    // The position of the first record whose `F2` equals `id` exactly, -1
    // when none. A hash lookup.
    qsizetype FindMessageById(const QString& id) const;
    // Must follow any change of `MailItems` made other than by the two
    // calls above (loading, removing records).
    void rebuildIdLookup() const;

    // Unread and total records per folder key, in one pass.
    QHash<QString, FolderCount> folderCounts() const;
    // Position of the folder with this key in `TreeItems`, -1 when none.
    qsizetype folderPosition(const QString& key) const;

private:
    mutable QHash<QString, qsizetype> m_idLookup;
    mutable bool m_idLookupValid = false;
};

// "<profile folder><Mailbox>.idx"; the profile folder is created when
// missing (a failure is left to the save that follows).
QString IndexFilePath(const QString& profileFolder, const QString& mailboxName);

// Each letter that starts the text or follows a non-letter becomes upper
// case, every other letter lower case.
QString CapitalizeWords(const QString& text);

} // namespace qm
