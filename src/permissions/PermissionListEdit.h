#pragma once

// The user's own edits of the permission list: the four lists of accepted
// addresses, domains and keywords and of blacklisted addresses, and the
// notice text. Every edit is saved at once.

#include "store/Permissions.h"

#include <QStringList>

#include <optional>

namespace qm {

class Engine;

// The entries of `kind`, sorted for showing.
QStringList permissionEntries(const TtwPermission& permissions, TtwPermType kind);

// Adds `text` as an entry of `kind` (trimmed, lower case) and saves. The
// stored text when it was added; nothing when it was empty or there already.
std::optional<QString> addPermissionEntry(Engine& engine, TtwPermType kind, const QString& text);

// Deletes the first entry of `kind` whose text is `line` and saves. False
// when there is none.
bool deletePermissionEntry(Engine& engine, TtwPermType kind, const QString& line);

// Changes the first entry of `kind` whose text is `line` to `text`, stored
// the way an added entry is (trimmed, lower case), and saves. Nothing
// changes when `text` is empty or another entry of the kind has it already.
// The stored text when the entry changed.
std::optional<QString> replacePermissionEntry(Engine& engine, TtwPermType kind, const QString& line,
                                              const QString& text);

// Adds every entry of an imported list: the text is split at commas and line
// breaks, each piece trimmed. Saved once at the end. The stored texts of the
// entries added.
QStringList importPermissionEntries(Engine& engine, TtwPermType kind, const QString& fileText);

// The largest list file taken: a list can be long, but not a whole disk.
inline constexpr qint64 kMaxPermissionListBytes = 16 * 1024 * 1024;

// Imports the list file at `path` as importPermissionEntries does: read
// as UTF-8, or as Windows-1252 when it is not UTF-8. Raises the file's
// error, and "<path> is too large to be a list of entries." (in the
// program's language) past kMaxPermissionListBytes; nothing is added then.
QStringList importPermissionFile(Engine& engine, TtwPermType kind, const QString& path);

// Adds the e-mail addresses (both of each contact) of the address book as
// accepted addresses, saved once. The stored texts of the entries added.
QStringList importContactAddresses(Engine& engine);

// Stores `lines` as the verification notice and saves.
void saveNotice(Engine& engine, const QStringList& lines);

} // namespace qm
