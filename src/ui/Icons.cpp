#include "Icons.h"

#include "store/MailboxIndex.h"

#include <QHash>

namespace qm {

QIcon themeIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it == cache.cend()) {
        it = cache.insert(name, QIcon::fromTheme(name, QIcon(QStringLiteral(":/icons/") + name +
                                                             QStringLiteral(".svg"))));
    }
    return *it;
}

QIcon folderIcon(const QString& key) {
    static const QHash<QString, QString> kNames = {
        {keys::Inbox, QStringLiteral("mail-folder-inbox")},
        {keys::Outbox, QStringLiteral("mail-folder-outbox")},
        {keys::Sent, QStringLiteral("mail-folder-sent")},
        {keys::Draft, QStringLiteral("folder-drafts")},
        {keys::Template, QStringLiteral("folder-templates")},
        {keys::Trash, QStringLiteral("user-trash")},
        {keys::Junk, QStringLiteral("mail-mark-junk")},
    };
    return themeIcon(kNames.value(key, QStringLiteral("folder")));
}

QIcon programIcon(bool unread) {
    // The program's own drawing, so that the tray always looks the same.
    static const QIcon plain(QStringLiteral(":/icons/quillmar.svg"));
    static const QIcon withMail(QStringLiteral(":/icons/quillmar-unread.svg"));
    return unread ? withMail : plain;
}

} // namespace qm
