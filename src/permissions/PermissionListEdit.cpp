/*
 * Edits one kind of permission entry at a time: listing entries sorted, adding, deleting,
 * replacing, importing from text, a file or the address book, and storing the notice text. Every
 * adding path goes through AddPermission, so the stored form can differ from what was typed. Each
 * call that changes the list saves it once at its end.
 */
#include "PermissionListEdit.h"

#include "core/Engine.h"
#include "lang/FormatText.h"
#include "lang/LanguageFile.h"
#include "mailkit/AddressList.h"
#include "platform/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace qm {

namespace {

// The position of the first entry of `kind` whose text is `line`, or -1.
qsizetype findEntry(const TtwPermission& permissions, TtwPermType kind, const QString& line) {
    // Linear scan with an exact, case-sensitive text match within one kind; only the first hit is
    // returned.
    for (qsizetype i = 0; i < permissions.Items.size(); ++i) {
        const TPermItem& item = permissions.Items[i];
        if (item.T1 == kind && item.D1 == line) {
            return i;
        }
    }
    return -1;
}

// Adds without saving; the stored text when added.
std::optional<QString> addUnsaved(Engine& engine, TtwPermType kind, const QString& text) {
    // A false result means nothing was added. On success the stored text is read back from the
    // last item, giving AddPermission's stored form rather than `text`.
    if (!AddPermission(engine.permissions, kind, text)) {
        return std::nullopt;
    }
    return engine.permissions.Items[engine.permissions.Items.size() - 1].D1;
}

} // namespace

QStringList permissionEntries(const TtwPermission& permissions, TtwPermType kind) {
    QStringList entries;
    for (const TPermItem& item : permissions.Items) {
        if (item.T1 == kind) {
            entries.append(item.D1);
        }
    }
    // Sorted by text, so the order shown does not follow the stored order.
    entries.sort();
    return entries;
}

std::optional<QString> addPermissionEntry(Engine& engine, TtwPermType kind, const QString& text) {
    std::optional<QString> stored = addUnsaved(engine, kind, text);
    if (stored) {
        engine.SavePermissions();
    }
    return stored;
}

// Only the first matching entry is removed, and the list is saved only when one was.
bool deletePermissionEntry(Engine& engine, TtwPermType kind, const QString& line) {
    const qsizetype at = findEntry(engine.permissions, kind, line);
    if (at < 0) {
        return false;
    }
    engine.permissions.Items.removeAt(at);
    engine.SavePermissions();
    return true;
}

std::optional<QString> replacePermissionEntry(Engine& engine, TtwPermType kind, const QString& line,
                                              const QString& text) {
    const qsizetype at = findEntry(engine.permissions, kind, line);
    if (at < 0) {
        return std::nullopt;
    }
    // The new text is stored as an added one would be: an entry the
    // classifier compares in lower case must be kept in lower case, or it
    // would silently stop matching.
    TtwPermission probe;
    // A throwaway list runs the same conversion without touching the real one; text AddPermission
    // refuses gives nullopt.
    if (!AddPermission(probe, kind, text)) {
        return std::nullopt;
    }
    const QString stored = probe.Items[0].D1;
    // Text that converts to the existing line counts as success, with nothing changed or saved.
    if (stored == line) {
        return stored;
    }
    // Refused when another entry of the same kind already holds the stored text, so replacing
    // never creates a duplicate.
    if (findEntry(engine.permissions, kind, stored) >= 0) {
        return std::nullopt;
    }
    // Only the text changes; the entry keeps its position and its other fields.
    engine.permissions.Items[at].D1 = stored;
    engine.SavePermissions();
    return stored;
}

QStringList importPermissionEntries(Engine& engine, TtwPermType kind, const QString& fileText) {
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    QStringList added;
    for (const QString& piece : fileText.split(separators, Qt::SkipEmptyParts)) {
        if (std::optional<QString> stored = addUnsaved(engine, kind, piece.trimmed())) {
            added.append(*stored);
        }
    }
    // One save for the whole batch, and none when every piece was refused.
    if (!added.isEmpty()) {
        engine.SavePermissions();
    }
    return added;
}

QStringList importPermissionFile(Engine& engine, TtwPermType kind, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Failures reach the caller as Error exceptions carrying the system's reason.
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    // The size is checked before reading, so an oversized file is never loaded.
    if (file.size() > kMaxPermissionListBytes) {
        const LanguageFile language(engine.languageFilePath());
        throw Error(
            formatText(language.text(QStringLiteral("settings"), QStringLiteral("lImportTooLarge"),
                                     QStringLiteral("%s is too large to be a list of entries.")),
                       {path}));
    }
    const QByteArray bytes = file.readAll();
    // Tried as UTF-8 first. On any decoding error the bytes are decoded again as windows-1252, or
    // as Latin-1 when that codec is not available.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder ansi("windows-1252");
        text = ansi.isValid() ? ansi.decode(bytes) : QString::fromLatin1(bytes);
    }
    return importPermissionEntries(engine, kind, text);
}

QStringList importContactAddresses(Engine& engine) {
    QStringList added;
    for (const TAddress& contact : engine.contacts.Addresses) {
        // Both addresses of each contact are tried. Validity is tested on the trimmed text, but
        // the text as stored in the contact is what gets added.
        for (const QString& address : {contact.E6, contact.E7}) {
            // A contact's address, never a domain it might spell ("@x.org").
            if (!isValidAddress(address.trimmed())) {
                continue;
            }
            if (std::optional<QString> stored = addUnsaved(engine, ptAddress, address)) {
                added.append(*stored);
            }
        }
    }
    if (!added.isEmpty()) {
        engine.SavePermissions();
    }
    return added;
}

// Replaces the notice lines and saves the whole permission list with them.
void saveNotice(Engine& engine, const QStringList& lines) {
    engine.permissions.Notice = lines;
    engine.SavePermissions();
}

} // namespace qm
