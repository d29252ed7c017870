#include "Icons.h"

#include "store/MailboxIndex.h"

#include <QHash>

// The icons live in a resource of a static library: the linker keeps it only
// when it is named.
static void loadIconResource() {
    Q_INIT_RESOURCE(icons);
}

namespace qm {

namespace {
void ensureIcons() {
    static const bool loaded = [] {
        loadIconResource();
        return true;
    }();
    Q_UNUSED(loaded);
}
} // namespace

QIcon themeIcon(const QString& name) {
    ensureIcons();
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

QIcon bookEntryIcon(bool group) {
    return themeIcon(group ? QStringLiteral("system-users") : QStringLiteral("avatar-default"));
}

QIcon programIcon(bool unread) {
    ensureIcons();
    // The program's own drawing, so that the tray always looks the same.
    static const QIcon plain(QStringLiteral(":/icons/quillmar.svg"));
    static const QIcon withMail(QStringLiteral(":/icons/quillmar-unread.svg"));
    return unread ? withMail : plain;
}

} // namespace qm
