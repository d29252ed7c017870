#pragma once

// The program's icons: the desktop's icon theme where it has the icon
// (freedesktop names), else the program's own drawing of it.

#include <QIcon>

namespace qm {

// The theme's icon `name`, falling back to ":/icons/<name>.svg".
QIcon themeIcon(const QString& name);

// The icon of a folder of the tree, by its key.
QIcon folderIcon(const QString& key);

// The icon of a contact, or with `group` of a contact group, in the
// address book's lists.
QIcon bookEntryIcon(bool group);

// The program's own icon; with `unread`, the one that tells of unread mail
// in the Inbox (tray).
QIcon programIcon(bool unread = false);

} // namespace qm
