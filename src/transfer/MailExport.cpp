/*
 * Exports the records of one folder, and optionally its sub-folders, by reading each record's
 * entry from the mail file at the offset and length stored in the record. recordsByFolder groups
 * record positions per exported folder key, and EntryReader turns each entry back into the bare
 * message. ExportToMbox gathers the output in a buffer and writes it through a QSaveFile, so the
 * target only changes at commit. ExportToEmlFolder first assigns a directory to each folder key
 * and then writes one new file per message. Unreadable entries are counted in the result, while
 * file errors throw Error.
 */
#include "MailExport.h"

#include "outside/LibraryTexts.h"

#include "platform/DateTime.h"
#include "platform/Error.h"
#include "store/FolderTree.h"
#include "store/MailFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace qm {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The message reads: what, the path in quotes with native separators, then the reason given by the
// file object.
[[noreturn]] void raiseFile(const char* what, const QString& path, const QString& reason) {
    throw Error(QStringLiteral("%1 \"%2\". %3").arg(QString::fromLatin1(what), shown(path), reason));
}

// The records to export, folder by folder in the order of `keys`, each
// folder's records in arrival order.
QList<QList<qsizetype>> recordsByFolder(const TtwMailBox& index, const QStringList& keys) {
    // A key that appears twice in `keys` keeps only its last index, so the earlier list stays
    // empty. Records whose folder is not among the keys are dropped.
    QHash<QString, qsizetype> slot;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        slot.insert(keys[i], i);
    }
    QList<QList<qsizetype>> out(keys.size());
    for (qsizetype p = 0; p < index.MailItems.size(); ++p) {
        const auto it = slot.constFind(index.MailItems[p].F0);
        if (it != slot.constEnd()) {
            out[*it].append(p);
        }
    }
    return out;
}

qint64 countOf(const QList<QList<qsizetype>>& lists) {
    qint64 n = 0;
    for (const auto& l : lists) {
        n += l.size();
    }
    return n;
}

// Reads the stored message of a record: its entry without the separator
// line and without the three empty lines that end every entry. The lines
// end with CR LF.
class EntryReader {
public:
    // Failing to open throws. ExportToMbox builds the reader before opening the target, so nothing
    // is created in that case.
    explicit EntryReader(const QString& mailFile) : m_file(mailFile) {
        if (!m_file.open(QIODevice::ReadOnly)) {
            raiseFile("Cannot open file", mailFile, m_file.errorString());
        }
    }

    // False when the entry lies outside the file.
    bool read(const TMailMessageItem& r, QByteArray* message) {
        // F15 is used as the entry offset and F10 as its length. The test `F10 > size - F15`
        // avoids adding the two values, so it cannot overflow.
        if (r.F15 < 0 || r.F10 <= 0 || r.F15 > m_file.size() || r.F10 > m_file.size() - r.F15 ||
            !m_file.seek(r.F15)) {
            return false;
        }
        QByteArray entry = m_file.read(r.F10);
        if (entry.size() != r.F10) {
            return false;
        }
        // Everything up to and including the first LF is the separator line. An entry with no LF
        // ends up as an empty message.
        const qsizetype nl = entry.indexOf('\n');
        entry.remove(0, nl < 0 ? entry.size() : nl + 1);
        if (entry.endsWith("\r\n\r\n\r\n")) {
            entry.chop(6);
        }
        *message = unquoteSeparatorLines(entry);
        return true;
    }

private:
    QFile m_file;
};

// Produces a separator-line date in the form "Www Mmm dd hh:mm:ss yyyy". The day is padded with a
// blank and the time parts with zeros, so day 5 at 9:03:07 gives " 5 09:03:07". Qt's dayOfWeek
// runs from 1 (Monday) to 7, hence the minus one.
QByteArray asctimeStamp(double storedAt) {
    QDateTime at = fromDateTimeValue(storedAt);
    if (!at.isValid() || at.date().year() < 1970) {
        at = QDateTime::currentDateTime();
    }
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = at.date();
    const QTime t = at.time();
    return QByteArray(days[d.dayOfWeek() - 1]) + ' ' + months[d.month() - 1] + ' ' +
           QByteArray::number(d.day()).rightJustified(2, ' ') + ' ' +
           QByteArray::number(t.hour()).rightJustified(2, '0') + ':' +
           QByteArray::number(t.minute()).rightJustified(2, '0') + ':' +
           QByteArray::number(t.second()).rightJustified(2, '0') + ' ' +
           QByteArray::number(d.year());
}

// The separator line is split at blanks, so a sender that is empty or holds a blank or tab would
// break it. Such senders are replaced by MAILER-DAEMON.
QByteArray mboxSender(const TMailMessageItem& r) {
    const QByteArray sender = separatorSender(r.F7).toUtf8();
    if (sender.isEmpty() || sender.contains(' ') || sender.contains('\t')) {
        return "MAILER-DAEMON";
    }
    return sender;
}

// This is the mboxrd rule: any number of '>' followed by "From " gets one more '>'. "From x"
// becomes ">From x" and ">>From x" becomes ">>>From x", so a reader can undo it by removing one
// '>'.
bool needsQuoting(QByteArrayView line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == '>') {
        ++n;
    }
    return line.sliced(n).startsWith("From ");
}

// Every failure is counted, but only the first 500 get a line. The "%1" is replaced literally by
// the subject (F9); with no text given, the English entry of the export table is used.
void noteFailure(MailExportResult& result, const TMailMessageItem& r, const QString& text) {
    ++result.failed;
    if (result.problems.size() < 500) {
        const QString line =
            text.isEmpty() ? QString::fromUtf8(englishOf(kExportTexts, "unreadable")) : text;
        result.problems << QString(line).replace(QLatin1String("%1"), r.F9);
    }
}

} // namespace

QString safeExportName(const QString& text, int maxLength, const QString& fallback) {
    QString n;
    n.reserve(text.size());
    for (const QChar c : text) {
        // These characters are refused on common file systems, and control and line-separator
        // characters would break a name.
        const bool refused = c.category() == QChar::Other_Control ||
                             c.category() == QChar::Separator_Line ||
                             c.category() == QChar::Separator_Paragraph ||
                             QStringView(u"/\\:*?\"<>|").contains(c);
        n += refused ? QLatin1Char('_') : c;
    }
    // Collapses each run of white space into one blank and trims the ends.
    n = n.simplified();
    while (n.startsWith(QLatin1Char('.'))) {
        n.remove(0, 1);
    }
    // The cut is moved back by one if it would split a surrogate pair. With maxLength 80 and a
    // high surrogate at index 79, the result has 79 characters.
    if (n.size() > maxLength) {
        qsizetype cut = maxLength;
        if (n[cut - 1].isHighSurrogate()) {
            --cut;
        }
        n.truncate(cut);
    }
    // Truncating can leave trailing dots or blanks at the end, so they are removed after the cut.
    while (!n.isEmpty() && (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' ')))) {
        n.chop(1);
    }
    n = n.trimmed();
    return n.isEmpty() ? fallback : n;
}

// TreeItems is in tree order, so the sub-folders are the items that follow with a greater Level.
// The loop stops at the first item at the same or a shallower level. Status holds the folder key.
// An unknown key is still returned alone, so records filed under it can be exported.
QStringList ExportedFolderKeys(const TtwMailBox& index, const QString& folderKey, bool subFolders) {
    const qsizetype pos = index.folderPosition(folderKey);
    if (pos < 0) {
        return {folderKey};
    }
    QStringList keys{folderKey};
    if (subFolders) {
        const qint32 level = index.TreeItems[pos].Level;
        for (qsizetype i = pos + 1; i < index.TreeItems.size() && index.TreeItems[i].Level > level;
             ++i) {
            keys << index.TreeItems[i].Status;
        }
    }
    return keys;
}

MailExportResult ExportToMbox(const TtwMailBox& index, const QString& mailFile,
                              const QString& folderKey, bool subFolders, const QString& targetFile,
                              const TransferControl& control, const QString& unreadableText) {
    MailExportResult result;
    const auto folders = recordsByFolder(index, ExportedFolderKeys(index, folderKey, subFolders));
    const qint64 total = countOf(folders);
    EntryReader reader(mailFile);
    // QSaveFile writes to a temporary file. cancelWriting discards it, and only commit replaces
    // `targetFile`.
    QSaveFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly)) {
        raiseFile("Cannot create file", targetFile, out.errorString());
    }
    qint64 done = 0;
    QByteArray chunk;
    // The buffer is written once it reaches 1 << 20 bytes (1,048,576), or at the end when forced.
    // A short write discards the whole output before throwing.
    auto write = [&](bool force) {
        if (chunk.size() >= (1 << 20) || (force && !chunk.isEmpty())) {
            if (out.write(chunk) != chunk.size()) {
                const QString reason = out.errorString();
                out.cancelWriting();
                raiseFile("Cannot write file", targetFile, reason);
            }
            chunk.truncate(0);
        }
    };
    for (const auto& records : folders) {
        for (const qsizetype p : records) {
            // Cancellation is checked before each record. Discarding the save file leaves any
            // existing target untouched.
            if (control.cancelled()) {
                result.cancelled = true;
                out.cancelWriting();
                return result;
            }
            const TMailMessageItem& r = index.MailItems[p];
            QByteArray message;
            if (!reader.read(r, &message)) {
                noteFailure(result, r, unreadableText);
            } else {
                chunk += "From " + mboxSender(r) + ' ' + asctimeStamp(r.F12) + '\n';
                // F1 is the read flag: "RO" means read, "O" means unread.
                chunk += r.F1 ? "Status: RO\n" : "Status: O\n";
                for (const QByteArray& line : splitLines(message)) {
                    if (needsQuoting(line)) {
                        chunk += '>';
                    }
                    chunk += line;
                    chunk += '\n';
                }
                chunk += '\n';
                ++result.exported;
                write(false);
            }
            // Unreadable records also advance the progress count, so `done` reaches `total`.
            control.report(++done, total);
        }
    }
    write(true);
    // A failed commit, for example when replacing the target fails, raises an error even though
    // all writes succeeded.
    if (!out.commit()) {
        raiseFile("Cannot write file", targetFile, out.errorString());
    }
    result.written << targetFile;
    return result;
}

MailExportResult ExportToEmlFolder(const TtwMailBox& index, const QString& mailFile,
                                   const QString& folderKey, bool subFolders,
                                   const QString& targetFolder, const TransferControl& control,
                                   const QString& unreadableText) {
    MailExportResult result;
    const QStringList keys = ExportedFolderKeys(index, folderKey, subFolders);
    const auto folders = recordsByFolder(index, keys);
    const qint64 total = countOf(folders);

    // A folder on disk for every exported folder: the target for the first,
    // a cleaned copy of its name below its parent's folder for the others.
    QHash<QString, QString> dirOf;
    // ExportedFolderKeys always returns at least `folderKey`, so first() is valid.
    dirOf.insert(keys.first(), targetFolder);
    QSet<QString> dirsTaken;
    const std::vector<qsizetype> parents = folderParents(index.TreeItems);
    // Keys after the first are in tree order, so a parent's directory is already in dirOf when its
    // children are reached.
    for (qsizetype k = 1; k < keys.size(); ++k) {
        const qsizetype pos = index.folderPosition(keys[k]);
        const QString parentDir = dirOf.value(index.TreeItems[parents[size_t(pos)]].Status);
        const QString base = safeExportName(index.TreeItems[pos].Text, 80, QStringLiteral("folder"));
        QString dir = parentDir + QLatin1Char('/') + base;
        // Sibling names that clean to the same text get " (2)", " (3)" and so on. dirsTaken only
        // knows this run, so a folder that already exists on disk is reused.
        for (int n = 2; dirsTaken.contains(dir); ++n) {
            dir = parentDir + QLatin1Char('/') + base + QStringLiteral(" (%1)").arg(n);
        }
        dirsTaken.insert(dir);
        dirOf.insert(keys[k], dir);
    }

    EntryReader reader(mailFile);
    qint64 done = 0;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QString dir = dirOf.value(keys[k]);
        // Runs for every key, so empty folders still get a directory.
        if (!QDir().mkpath(dir)) {
            throw Error(QStringLiteral("Cannot create folder \"%1\".").arg(shown(dir)));
        }
        // Only messages that could be read are numbered, so unreadable records leave no gap in the
        // numbers.
        int number = 0;
        for (const qsizetype p : folders[k]) {
            if (control.cancelled()) {
                result.cancelled = true;
                return result;
            }
            const TMailMessageItem& r = index.MailItems[p];
            QByteArray message;
            if (!reader.read(r, &message)) {
                noteFailure(result, r, unreadableText);
                control.report(++done, total);
                continue;
            }
            ++number;
            // The number is zero-padded to four digits: message 7 with subject "Hello" becomes
            // "0007 Hello".
            const QString stem = QStringLiteral("%1 %2")
                                     .arg(number, 4, 10, QLatin1Char('0'))
                                     .arg(safeExportName(r.F9, 60, QStringLiteral("message")));
            QString path = dir + QLatin1Char('/') + stem + QStringLiteral(".eml");
            QFile file(path);
            // NewOnly refuses an existing file, in which case " (2)", " (3)" and so on are tried.
            // Any other open failure, or more than 1000 attempts, throws.
            for (int n = 2; !file.open(QIODevice::WriteOnly | QIODevice::NewOnly); ++n) {
                if (!QFile::exists(path) || n > 1000) {
                    raiseFile("Cannot create file", path, file.errorString());
                }
                path = dir + QLatin1Char('/') + stem + QStringLiteral(" (%1).eml").arg(n);
                file.setFileName(path);
            }
            // A partly written file is removed before the error is raised.
            if (file.write(message) != message.size() || !file.flush()) {
                const QString reason = file.errorString();
                file.close();
                QFile::remove(path);
                raiseFile("Cannot write file", path, reason);
            }
            // The stored time becomes the file's modification time, and is left unset when it is
            // invalid.
            const QDateTime stored = fromDateTimeValue(r.F12);
            if (stored.isValid()) {
                file.setFileTime(stored, QFileDevice::FileModificationTime);
            }
            file.close();
            result.written << path;
            ++result.exported;
            control.report(++done, total);
        }
    }
    return result;
}

} // namespace qm
