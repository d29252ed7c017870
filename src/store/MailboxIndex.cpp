/*
 * Describes the mailbox index to the object stream, supplies the built-in folder tree, and keeps a
 * lookup inside TtwMailBox from a record's F2 to its position in MailItems. addMessage extends the
 * lookup as records are appended, setMessageId marks it stale, and FindMessageById rebuilds it on
 * demand and checks each hit against MailItems before trusting it. folderCounts and folderPosition
 * are linear scans over MailItems and TreeItems. IndexFilePath creates the profile folder before
 * building the path.
 */
#include "MailboxIndex.h"

#include "platform/PrivateFiles.h"

#include <QDir>

namespace qm {

using namespace stream;

const ClassInfo& TMailTreeItem::staticStreamClass() {
    using T = TMailTreeItem;
    static const ClassInfo c("TMailTreeItem",
                             {
                                 property<&T::Index>("Index"),
                                 rangedProperty<&T::Level>("Level", 0, kMaxFolderLevel),
                                 property<&T::Text>("Text"),
                                 property<&T::Status>("Status"),
                                 property<&T::Expanded>("Expanded"),
                                 property<&T::ImageIndex>("ImageIndex"),
                                 property<&T::SelectedIndex>("SelectedIndex"),
                                 property<&T::IsVisible>("IsVisible"),
                                 property<&T::IsProtected>("IsProtected"),
                                 property<&T::Unread>("Unread"),
                             });
    return c;
}

const ClassInfo& TMailMessageItem::staticStreamClass() {
    using T = TMailMessageItem;
    static const ClassInfo c("TMailMessageItem",
                             {
                                 property<&T::F0>("F0"),
                                 property<&T::F1>("F1"),
                                 property<&T::F2>("F2"),
                                 property<&T::F3>("F3"),
                                 property<&T::F4>("F4"),
                                 property<&T::F5>("F5"),
                                 property<&T::F6>("F6"),
                                 property<&T::F7>("F7"),
                                 property<&T::F8>("F8"),
                                 property<&T::F9>("F9"),
                                 rangedProperty<&T::F10>("F10", 0, kMaxMailFileSize),
                                 dateTimeProperty<&T::F11>("F11"),
                                 dateTimeProperty<&T::F12>("F12"),
                                 property<&T::F13>("F13"),
                                 property<&T::F14>("F14"),
                                 rangedProperty<&T::F15>("F15", 0, kMaxMailFileSize),
                                 property<&T::F16>("F16"),
                                 property<&T::F17>("F17"),
                                 property<&T::F18>("F18"),
                                 rangedProperty<&T::F19>("F19", 0, kMaxMailFileSize),
                                 property<&T::F20>("F20"),
                             });
    return c;
}

Collection<TMailTreeItem> BuiltInFolders() {
    struct Row {
        qint32 level;
        const char* text;
        // Refers to one of the keys:: strings, which becomes the folder's Status.
        const QString& key;
        qint32 image;
        qint32 selected;
    };
    // Order matters: the root comes first and every row after it is a level-1 child, because
    // folder parents are derived only from position and Level.
    const Row rows[] = {
        {0, "Local Folder", keys::Mailbox, 5, 5}, {1, "Inbox", keys::Inbox, 6, 6},
        {1, "Outbox", keys::Outbox, 7, 7},        {1, "Sent", keys::Sent, 8, 8},
        {1, "Draft", keys::Draft, 9, 9},          {1, "Templates", keys::Template, 10, 10},
        {1, "Trash", keys::Trash, 11, 11},        {1, "Junk", keys::Junk, 12, 12},
        {1, "Saved", keys::Saved, 13, 14},
    };
    Collection<TMailTreeItem> folders;
    qint32 index = 0;
    for (const Row& r : rows) {
        TMailTreeItem& f = folders.append();
        // The folders below the root are numbered 0..7.
        f.Index = r.level == 0 ? 0 : index++;
        f.Level = r.level;
        f.Text = QString::fromLatin1(r.text);
        f.Status = r.key;
        f.Expanded = true;
        f.ImageIndex = r.image;
        f.SelectedIndex = r.selected;
        f.IsVisible = true;
        f.IsProtected = true;
    }
    return folders;
}

bool isSpecialFolderKey(const QString& key) {
    // The nine keys of BuiltInFolders, root included.
    for (const QString* k : {&keys::Mailbox, &keys::Inbox, &keys::Outbox, &keys::Sent, &keys::Draft,
                             &keys::Template, &keys::Trash, &keys::Junk, &keys::Saved}) {
        if (*k == key) {
            return true;
        }
    }
    return false;
}

TtwMailBox::TtwMailBox() : TreeItems(BuiltInFolders()) {
    Name = QStringLiteral("MailBox");
    Left = 328;
    Top = 128;
}

const ClassInfo& TtwMailBox::staticStreamClass() {
    using T = TtwMailBox;
    static const ClassInfo c(
        "TtwMailBox",
        [] {
            std::vector<PropertyInfo> v = componentProperties();
            v.push_back(referenceProperty<&T::Treeview>("Treeview"));
            v.push_back(property<&T::TreeItems>("TreeItems"));
            v.push_back(property<&T::MailItems>("MailItems"));
            v.push_back(property<&T::MailDir>("MailDir"));
            v.push_back(property<&T::Language>("Language"));
            v.push_back(property<&T::Password>("Password"));
            v.push_back(property<&T::F1>("F1"));
            v.push_back(property<&T::F2>("F2"));
            v.push_back(property<&T::F3>("F3"));
            v.push_back(property<&T::F4>("F4"));
            return v;
        }(),
        true);
    return c;
}

qsizetype TtwMailBox::addMessage(TMailMessageItem record) {
    // The new record's position is the size before appending.
    const qsizetype position = MailItems.size();
    const QString id = record.F2;
    MailItems.append(std::move(record));
    // A stale lookup is left for FindMessageById to rebuild; an id already present keeps its
    // earlier position, matching rebuildIdLookup's first-record rule.
    if (m_idLookupValid && !m_idLookup.contains(id)) {
        m_idLookup.insert(id, position);
    }
    return position;
}

void TtwMailBox::setMessageId(qsizetype position, const QString& id) {
    MailItems[position].F2 = id;
    // The whole lookup is dropped rather than patched, because the old id may still belong to
    // another record and the new one may already map elsewhere.
    m_idLookupValid = false;
}

// Called from const methods, so the lookup and its valid flag must be mutable.
void TtwMailBox::rebuildIdLookup() const {
    m_idLookup.clear();
    m_idLookup.reserve(MailItems.size());
    // Walking backwards leaves the first record of each identity in place.
    for (qsizetype i = MailItems.size() - 1; i >= 0; --i) {
        // For ids x, y, x: i = 2 stores x→2, then i = 0 overwrites it with x→0.
        m_idLookup.insert(MailItems[i].F2, i);
    }
    m_idLookupValid = true;
}

qsizetype TtwMailBox::FindMessageById(const QString& id) const {
    if (!m_idLookupValid) {
        rebuildIdLookup();
    }
    auto it = m_idLookup.constFind(id);
    if (it == m_idLookup.cend()) {
        return -1;
    }
    // A hit is stale when MailItems changed other than through addMessage and setMessageId. The
    // position is used only if it is in range and the record there still carries id; otherwise one
    // rebuild gives the answer.
    if (*it >= MailItems.size() || MailItems[*it].F2 != id) {
        // The records changed behind the lookup's back: start again.
        rebuildIdLookup();
        it = m_idLookup.constFind(id);
        return it == m_idLookup.cend() ? -1 : *it;
    }
    return *it;
}

QHash<QString, FolderCount> TtwMailBox::folderCounts() const {
    QHash<QString, FolderCount> counts;
    counts.reserve(TreeItems.size() + 4);
    for (const TMailMessageItem& r : MailItems) {
        // operator[] inserts a default FolderCount the first time a folder key is seen; folders
        // with no records get no entry.
        FolderCount& c = counts[r.F0];
        ++c.total;
        // A record whose F1 is false counts as unread.
        if (!r.F1) {
            ++c.unread;
        }
    }
    return counts;
}

// The first folder whose Status equals key, or -1 when none does.
qsizetype TtwMailBox::folderPosition(const QString& key) const {
    for (qsizetype i = 0; i < TreeItems.size(); ++i) {
        if (TreeItems[i].Status == key) {
            return i;
        }
    }
    return -1;
}

QString IndexFilePath(const QString& profileFolder, const QString& mailboxName) {
    // Unlike MailFilePath, this creates the profile folder before returning the path.
    makePrivateFolder(profileFolder);
    return profileFolder + mailboxName + QLatin1String(kIndexExtension);
}

QString CapitalizeWords(const QString& text) {
    QString out = text;
    bool afterLetter = false;
    // A letter is upper-cased when the character before it is not a letter and lower-cased
    // otherwise: "mAIL o'brien 3rd" gives "Mail O'Brien 3Rd".
    for (QChar& c : out) {
        if (c.isLetter()) {
            c = afterLetter ? c.toLower() : c.toUpper();
            afterLetter = true;
        } else {
            afterLetter = false;
        }
    }
    return out;
}

} // namespace qm
