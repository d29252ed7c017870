/*
 * Reads mail sources in three layouts (an mbox file, a Maildir tree in Maildir++ dot form or
 * nested form, or .eml files in a folder tree) into SourceMessage values. PlanMailImport walks the
 * source once and builds an ImportPlan of folders with message counts, parents first.
 * ReadFolderMessages then reads one planned folder and hands each message to a callback, which
 * stops the reading by returning false. MboxReader streams an mbox in chunks, splits it at "From "
 * lines that carry a parseable date, and holds the next separator until the following next() call.
 * takeMailboxState turns the status header fields written by mail programs into read and deleted
 * flags and removes those fields.
 */
#include "MailSource.h"

#include "platform/DateTime.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Bytes fetched per read by MboxReader::readLine: 1 << 20 is 1048576, so a longer line is
// assembled across several reads.
constexpr qint64 kReadChunk = 1 << 20;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void raiseFile(const char* what, const QString& path, const QString& reason) {
    throw Error(QStringLiteral("%1 \"%2\". %3").arg(QString::fromLatin1(what), shown(path), reason));
}

// The line without its line end (LF or CR LF).
QByteArrayView content(QByteArrayView line) {
    // '\n' is cut before '\r', so both LF and CR LF endings go, and so does a lone trailing '\r'.
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

// Returns 1 to 12 for a three-letter English month abbreviation in any letter case, and 0
// otherwise; "Sept" fails the length check.
int monthNumber(QByteArrayView token) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() != 3) {
        return 0;
    }
    for (int i = 0; i < 12; ++i) {
        if (qstrnicmp(token.data(), names[i], 3) == 0) {
            return i + 1;
        }
    }
    return 0;
}

bool allDigits(QByteArrayView t) {
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hh:mm" or "hh:mm:ss".
bool parseTime(QByteArrayView t, QTime* time) {
    const QList<QByteArray> parts = t.toByteArray().split(':');
    if (parts.size() < 2 || parts.size() > 3) {
        return false;
    }
    // Seconds stay 0 for "hh:mm". Each part has one or two digits, so "9:05" passes, and QTime's
    // isValid rejects hours or minutes out of range, such as "25:00".
    int v[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > 2) {
            return false;
        }
        v[i] = parts[i].toInt();
    }
    *time = QTime(v[0], v[1], v[2]);
    return time->isValid();
}

// The date of a separator line: a month name, then the day, the time, and
// a four-digit year among the next two words (a zone may come between).
QDateTime separatorDateTime(QByteArrayView line) {
    if (!line.startsWith("From ")) {
        return {};
    }
    // simplified() turns runs of blanks into one space and trims the ends, so the words line up
    // even when the day is padded with an extra blank.
    const QList<QByteArray> words = line.sliced(5).toByteArray().simplified().split(' ');
    // Word 0 is the sender; the date follows it (some senders hold blanks,
    // so the month is looked for rather than counted to).
    for (qsizetype i = 1; i + 2 < words.size(); ++i) {
        const int month = monthNumber(words[i]);
        if (!month || !allDigits(words[i + 1]) || words[i + 1].size() > 2) {
            continue;
        }
        QTime time;
        if (!parseTime(words[i + 2], &time)) {
            continue;
        }
        // The year may only be the word right after the time or the one after that. A date that
        // does not exist, such as day 31 in a 30-day month, lets the search go on to a later month
        // word.
        for (qsizetype y = i + 3; y < words.size() && y <= i + 4; ++y) {
            if (words[y].size() == 4 && allDigits(words[y])) {
                const QDate date(words[y].toInt(), month, words[i + 1].toInt());
                if (date.isValid()) {
                    return QDateTime(date, time);
                }
            }
        }
    }
    return {};
}

// With mboxrd any number of leading '>' marks a quoted "From " line; with Mboxo exactly one does.
// The caller strips just one '>', so ">>From " comes out as ">From ".
bool isQuotedFrom(QByteArrayView line, MboxQuoting quoting) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == '>') {
        ++n;
    }
    if (n == 0 || (quoting == MboxQuoting::Mboxo && n != 1)) {
        return false;
    }
    return line.sliced(n).startsWith("From ");
}

} // namespace

// A line counts as a separator only if its date parses, so a body line such as "From then on"
// stays in the message.
bool isMboxSeparator(const QByteArray& line) {
    return separatorDateTime(content(line)).isValid();
}

double mboxSeparatorDate(const QByteArray& line) {
    const QDateTime at = separatorDateTime(content(line));
    return at.isValid() ? toDateTimeValue(at) : 0;
}

MboxReader::MboxReader(QString path, MboxQuoting quoting)
    : m_path(std::move(path)), m_quoting(quoting), m_file(m_path) {}

// Blank lines before the first separator are skipped, and that separator is kept as pending so the
// first next() starts from it. An empty or all-blank file leaves nothing pending, so next()
// returns false at once.
void MboxReader::open() {
    if (!m_file.open(QIODevice::ReadOnly)) {
        raiseFile("Cannot open file", m_path, m_file.errorString());
    }
    m_size = m_file.size();
    QByteArray line;
    while (readLine(line)) {
        if (content(line).isEmpty()) {
            continue;
        }
        if (!isMboxSeparator(line)) {
            throw Error(QStringLiteral("\"%1\" is not an mbox file: it does not begin with a "
                                       "\"From \" line.")
                            .arg(shown(m_path)));
        }
        m_pendingSeparator = line;
        m_separatorLine = m_lineNumber;
        break;
    }
}

// Appends bytes up to and including '\n', refilling the buffer when the rest runs out, so a line
// that spans two chunks is joined. At end of file a last line without '\n' is still returned;
// false comes only when nothing is left.
bool MboxReader::readLine(QByteArray& line) {
    line.truncate(0);
    for (;;) {
        if (m_pos < m_buffer.size()) {
            const char* start = m_buffer.constData() + m_pos;
            const qsizetype left = m_buffer.size() - m_pos;
            const char* nl = static_cast<const char*>(std::memchr(start, '\n', size_t(left)));
            if (nl) {
                const qsizetype n = nl - start + 1;
                line.append(start, n);
                m_pos += n;
                ++m_lineNumber;
                return true;
            }
            line.append(start, left);
            m_pos = m_buffer.size();
        }
        if (m_eof) {
            if (!line.isEmpty()) {
                ++m_lineNumber;
                return true;
            }
            return false;
        }
        // The buffer grows to a full chunk for the read and is then shrunk to the bytes actually
        // got; a read of 0 bytes marks end of file.
        m_buffer.resize(kReadChunk);
        const qint64 got = m_file.read(m_buffer.data(), kReadChunk);
        if (got < 0) {
            raiseFile("Cannot read file", m_path, m_file.errorString());
        }
        m_buffer.resize(got);
        m_pos = 0;
        m_eof = got == 0;
    }
}

bool MboxReader::next(SourceMessage& out) {
    if (m_pendingSeparator.isEmpty()) {
        return false;
    }
    // storedAt comes from the pending separator's date, and where names that separator's line. The
    // separator is cleared before reading, so a message that runs to end of file leaves nothing
    // pending and the next call returns false.
    out = SourceMessage();
    out.storedAt = mboxSeparatorDate(m_pendingSeparator);
    out.where = QStringLiteral("%1, line %2").arg(shown(m_path)).arg(m_separatorLine);
    m_pendingSeparator.clear();

    QByteArray line;
    qsizetype lastLineStart = -1;
    while (readLine(line)) {
        // The cheap prefix test runs before the date parse, which splits the line into words.
        if (line.startsWith("From ") && isMboxSeparator(line)) {
            m_pendingSeparator = line;
            m_separatorLine = m_lineNumber;
            break;
        }
        lastLineStart = out.bytes.size();
        if (isQuotedFrom(line, m_quoting)) {
            out.bytes.append(line.constData() + 1, line.size() - 1);
        } else {
            out.bytes.append(line);
        }
    }
    // The empty line before the next separator (or at the end of the file)
    // belongs to the mbox, not to the message.
    if (lastLineStart >= 0 && content(QByteArrayView(out.bytes).sliced(lastLineStart)).isEmpty()) {
        // Only one blank line is removed: a message whose lines are "text\n", "\n", "\n" before
        // the next separator keeps "text\n\n".
        out.bytes.truncate(lastLineStart);
    }
    return true;
}

namespace {

// Returns 0 when the file has no valid modification time.
double fileTimeValue(const QFileInfo& info) {
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        return 0;
    }
    // Whole seconds: what a file's time and an mbox separator can carry.
    return toDateTimeValue(QDateTime::fromSecsSinceEpoch(modified.toSecsSinceEpoch()));
}

QByteArray readWholeFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        raiseFile("Cannot open file", path, f.errorString());
    }
    QByteArray bytes = f.readAll();
    // readAll gives no sign of a failed read, so the device's error is checked afterwards.
    if (f.error() != QFileDevice::NoError) {
        raiseFile("Cannot read file", path, f.errorString());
    }
    return bytes;
}

} // namespace

SourceMessage ReadMessageFile(const QString& path) {
    SourceMessage m;
    m.bytes = readWholeFile(path);
    // An mbox separator line saved with the message is not part of it; no
    // header line can begin with "From " (a field name ends with ":").
    if (m.bytes.startsWith("From ")) {
        // With no line end, the whole file is the separator and the message is left empty.
        const qsizetype nl = m.bytes.indexOf('\n');
        m.bytes.remove(0, nl < 0 ? m.bytes.size() : nl + 1);
    }
    m.storedAt = fileTimeValue(QFileInfo(path));
    m.where = shown(path);
    return m;
}

// Maildir flags follow the last ":2," in the file name, and 'S' among them means seen: "x:2,RS"
// gives true, "x:2,R" gives false, and a name without ":2," gives false.
bool maildirSeen(const QString& fileName) {
    const qsizetype info = fileName.lastIndexOf(QLatin1String(":2,"));
    if (info < 0) {
        return false;
    }
    return fileName.indexOf(QLatin1Char('S'), info + 3) >= 0;
}

// Scans header lines only, up to the first empty line. It drops Status, X-Status, X-Mozilla-Status
// and X-Mozilla-Status2 together with their continuation lines. read is set when Status contains
// 'R'; read and deleted come from the hex bits 0x0001 and 0x0008 of X-Mozilla-Status. The flags
// are only ever added, so a read state set by the caller beforehand is kept.
void takeMailboxState(SourceMessage& message) {
    static const QByteArrayView names[] = {"status", "x-status", "x-mozilla-status",
                                           "x-mozilla-status2"};
    const QByteArray& b = message.bytes;
    QByteArray kept;
    bool dropping = false;
    bool changed = false;
    qsizetype pos = 0;
    while (pos < b.size()) {
        qsizetype end = b.indexOf('\n', pos);
        end = end < 0 ? b.size() : end + 1;
        const QByteArrayView line(b.constData() + pos, end - pos);
        const QByteArrayView text = content(line);
        if (text.isEmpty()) {
            break; // the end of the header
        }
        // A continuation line starts with a blank or tab and keeps the dropping state of the field
        // above it.
        const bool continuation = text.front() == ' ' || text.front() == '\t';
        if (!continuation) {
            dropping = false;
            const qsizetype colon = text.indexOf(':');
            // A line without ':' or starting with ':' is kept as it is.
            if (colon > 0) {
                const QByteArrayView name = text.first(colon).trimmed();
                for (const QByteArrayView n : names) {
                    if (name.compare(n, Qt::CaseInsensitive) == 0) {
                        dropping = true;
                        const QByteArray value = text.sliced(colon + 1).trimmed().toByteArray();
                        if (n == "status") {
                            message.read = message.read || value.contains('R');
                        } else if (n == "x-mozilla-status") {
                            bool ok = false;
                            const uint flags = value.toUInt(&ok, 16);
                            if (ok) {
                                message.read = message.read || (flags & 0x0001);
                                message.deleted = message.deleted || (flags & 0x0008);
                            }
                        }
                        break;
                    }
                }
            }
        }
        if (dropping) {
            // kept is built only from the first dropped line on, taking every byte before it, so a
            // message with none of these fields keeps its bytes untouched.
            if (!changed) {
                kept = b.left(pos);
                changed = true;
            }
        } else if (changed) {
            kept.append(line);
        }
        pos = end;
    }
    if (changed) {
        // Whatever follows the scanned header lines (the empty line and the body) is appended
        // unchanged.
        kept.append(b.constData() + pos, b.size() - pos);
        message.bytes = std::move(kept);
    }
}

// Decodes modified UTF-7 folder names. Each "&...-" run is base64 with ',' standing for '/',
// decoded as big-endian UTF-16 units, and "&-" is a literal '&', so "A&-B" becomes "A&B". Any
// malformed run (no closing '-', bad base64, an odd byte count) returns the whole input unchanged
// rather than a partly decoded name.
QString decodeModifiedUtf7(const QString& name) {
    if (!name.contains(QLatin1Char('&'))) {
        return name;
    }
    QString out;
    qsizetype i = 0;
    while (i < name.size()) {
        const QChar c = name[i];
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype end = name.indexOf(QLatin1Char('-'), i + 1);
        if (end < 0) {
            return name;
        }
        if (end == i + 1) {
            out += QLatin1Char('&');
            i = end + 1;
            continue;
        }
        QByteArray b64 = name.mid(i + 1, end - i - 1).toLatin1().replace(',', '/');
        const auto decoded = QByteArray::fromBase64Encoding(
            b64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() % 2 != 0) {
            return name;
        }
        const QByteArray& utf16 = decoded.decoded;
        for (qsizetype k = 0; k < utf16.size(); k += 2) {
            out += QChar(char16_t((uchar(utf16[k]) << 8) | uchar(utf16[k + 1])));
        }
        i = end + 1;
    }
    return out;
}

namespace {

// A folder counts as a Maildir when it has a "cur" or a "new" subfolder.
bool isMaildir(const QDir& dir) {
    return dir.exists(QStringLiteral("cur")) || dir.exists(QStringLiteral("new"));
}

QStringList messageFiles(const QString& folder) {
    QDir dir(folder);
    return dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Counts every file in cur and new, sorted by name; files in tmp are not counted.
qint64 maildirCount(const QString& folder) {
    qint64 n = 0;
    for (const char* sub : {"cur", "new"}) {
        n += messageFiles(folder + QLatin1Char('/') + QLatin1String(sub)).size();
    }
    return n;
}

bool isEmlName(const QString& name) {
    return name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive);
}

QStringList emlFiles(const QString& folder) {
    QStringList out;
    for (const QString& f : messageFiles(folder)) {
        if (isEmlName(f)) {
            out << f;
        }
    }
    return out;
}

QStringList subFolders(const QString& folder, bool hidden) {
    QDir dir(folder);
    // Maildir++ folders start with '.', so they are listed only when hidden is asked for. Symbolic
    // links to folders are never listed, so the recursive walks below do not follow them.
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    if (hidden) {
        filters |= QDir::Hidden;
    }
    return dir.entryList(filters, QDir::Name);
}

using FolderMap = QMap<QStringList, SourceFolder>;

void addFolder(FolderMap& map, const QStringList& path, const QString& location, qint64 count) {
    // operator[] creates the entry or overwrites it, so a later add for the same path replaces the
    // location and count.
    SourceFolder& f = map[path];
    f.path = path;
    f.location = location;
    f.messages = count;
}

// Maildir sub-folders in nested form ("Parent/Child/cur") below `dir`.
void walkNestedMaildir(FolderMap& map, const QString& dir, const QStringList& prefix) {
    for (const QString& name : subFolders(dir, false)) {
        if (name == QLatin1String("cur") || name == QLatin1String("new") ||
            name == QLatin1String("tmp")) {
            continue;
        }
        const QString sub = dir + QLatin1Char('/') + name;
        const QStringList path = prefix + QStringList{name};
        if (isMaildir(QDir(sub))) {
            addFolder(map, path, sub, maildirCount(sub));
        }
        // The walk goes on below folders that are not Maildirs, so deeper Maildirs are still
        // found; inTreeOrder fills in the folders between them.
        walkNestedMaildir(map, sub, path);
    }
}

void walkEmlFolder(FolderMap& map, const QString& dir, const QStringList& prefix) {
    for (const QString& name : subFolders(dir, false)) {
        const QString sub = dir + QLatin1Char('/') + name;
        const QStringList path = prefix + QStringList{name};
        const qint64 n = emlFiles(sub).size();
        // A folder without .eml files is not added itself, but its subfolders are still walked.
        if (n > 0) {
            addFolder(map, path, sub, n);
        }
        walkEmlFolder(map, sub, path);
    }
}

// Every folder with its ancestors, parents first.
QList<SourceFolder> inTreeOrder(FolderMap map) {
    // The map is taken by value. Missing ancestors get only their path, with an empty location.
    // For ["A","B"] alone, [] and ["A"] are added, and the lexicographic key order gives [],
    // ["A"], ["A","B"].
    const QList<QStringList> paths = map.keys();
    for (const QStringList& p : paths) {
        for (qsizetype n = 0; n < p.size(); ++n) {
            const QStringList ancestor = p.first(n);
            if (!map.contains(ancestor)) {
                map[ancestor].path = ancestor;
            }
        }
    }
    return map.values(); // QStringList compares element by element: parents first
}

} // namespace

// For a folder, it is a Maildir if it has cur or new, or a dot-named subfolder that does;
// otherwise Eml. For a file, the first non-blank line (length bounded) decides: a dated separator
// means Mbox, and anything else, including a file that cannot be opened, means Eml.
MailSourceKind guessSourceKind(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        QDir dir(path);
        if (isMaildir(dir)) {
            return MailSourceKind::Maildir;
        }
        for (const QString& name : subFolders(path, true)) {
            if (name.startsWith(QLatin1Char('.')) && isMaildir(QDir(path + QLatin1Char('/') + name))) {
                return MailSourceKind::Maildir;
            }
        }
        return MailSourceKind::Eml;
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray first;
        while (!f.atEnd()) {
            first = f.readLine(64 * 1024);
            if (!content(first).isEmpty()) {
                break;
            }
        }
        if (isMboxSeparator(first)) {
            return MailSourceKind::Mbox;
        }
    }
    return MailSourceKind::Eml;
}

ImportPlan PlanMailImport(const MailSource& source, const TransferControl& control) {
    ImportPlan plan;
    plan.source = source;
    const QFileInfo info(source.path);
    if (!info.exists()) {
        throw Error(QStringLiteral("\"%1\" does not exist.").arg(shown(source.path)));
    }
    FolderMap map;
    switch (source.kind) {
    case MailSourceKind::Mbox: {
        if (!info.isFile()) {
            throw Error(QStringLiteral("\"%1\" is not an mbox file.").arg(shown(source.path)));
        }
        MboxReader reader(source.path, source.quoting);
        reader.open();
        qint64 n = 0;
        SourceMessage m;
        while (reader.next(m)) {
            // An mbox is read through fully just to count its messages. Cancellation and progress
            // are checked on every 256th message, and a cancelled plan is returned without
            // folders.
            if (++n % 256 == 0) {
                if (control.cancelled()) {
                    plan.cancelled = true;
                    return plan;
                }
                control.report(reader.position(), reader.size());
            }
        }
        addFolder(map, {}, source.path, n);
        break;
    }
    case MailSourceKind::Maildir: {
        if (!info.isDir()) {
            throw Error(QStringLiteral("\"%1\" is not a Maildir folder.").arg(shown(source.path)));
        }
        const QString root = info.absoluteFilePath();
        // The root gets an empty location when it is only a container of Maildir++ folders, so
        // ReadFolderMessages yields nothing for it.
        addFolder(map, {}, isMaildir(QDir(root)) ? root : QString(),
                  isMaildir(QDir(root)) ? maildirCount(root) : 0);
        // Maildir++: ".Parent.Child" beside cur/ and new/.
        for (const QString& name : subFolders(root, true)) {
            if (!name.startsWith(QLatin1Char('.'))) {
                continue;
            }
            const QString sub = root + QLatin1Char('/') + name;
            if (!isMaildir(QDir(sub))) {
                continue;
            }
            QStringList path;
            // ".Parent.Child" becomes ["Parent", "Child"]. Empty pieces are dropped, so a name
            // made only of dots gives an empty path and is skipped rather than overwriting the
            // root.
            for (const QString& part : name.mid(1).split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
                path << decodeModifiedUtf7(part);
            }
            if (!path.isEmpty()) {
                addFolder(map, path, sub, maildirCount(sub));
            }
        }
        // Runs after the Maildir++ pass, so a nested folder with the same path as a dot-named one
        // replaces it in the map.
        walkNestedMaildir(map, root, {});
        break;
    }
    case MailSourceKind::Eml:
        if (info.isDir()) {
            const QString root = info.absoluteFilePath();
            addFolder(map, {}, root, emlFiles(root).size());
            walkEmlFolder(map, root, {});
        } else {
            addFolder(map, {}, info.absoluteFilePath(), 1);
        }
        break;
    }
    plan.folders = inTreeOrder(std::move(map));
    for (const SourceFolder& f : plan.folders) {
        // totalMessages is the sum of the counts; ancestors added only to complete the tree bring
        // nothing to it.
        plan.totalMessages += f.messages;
    }
    return plan;
}

void ReadFolderMessages(const ImportPlan& plan, const SourceFolder& folder,
                        const std::function<bool(SourceMessage&)>& visit,
                        const std::function<void(const QString&)>& problem) {
    if (folder.location.isEmpty()) {
        return;
    }
    // A message file that cannot be read is reported through problem, and returning true lets the
    // reading go on with the next file.
    auto fromFile = [&](const QString& path, bool seen) {
        SourceMessage m;
        try {
            m = ReadMessageFile(path);
        } catch (const Error& e) {
            problem(e.message());
            return true;
        }
        m.read = seen;
        takeMailboxState(m);
        return visit(m);
    };
    switch (plan.source.kind) {
    case MailSourceKind::Mbox: {
        MboxReader reader(folder.location, plan.source.quoting);
        // Open and read errors of an mbox are not caught here and reach the caller.
        reader.open();
        SourceMessage m;
        while (reader.next(m)) {
            takeMailboxState(m);
            if (!visit(m)) {
                return;
            }
        }
        return;
    }
    case MailSourceKind::Maildir:
        for (const char* sub : {"cur", "new"}) {
            const QString dir = folder.location + QLatin1Char('/') + QLatin1String(sub);
            // Only files in cur can be marked seen from their name; files in new start unread,
            // though their headers may still mark them read.
            const bool inCur = std::strcmp(sub, "cur") == 0;
            for (const QString& name : messageFiles(dir)) {
                if (!fromFile(dir + QLatin1Char('/') + name, inCur && maildirSeen(name))) {
                    return;
                }
            }
        }
        return;
    case MailSourceKind::Eml:
        if (QFileInfo(folder.location).isDir()) {
            for (const QString& name : emlFiles(folder.location)) {
                if (!fromFile(folder.location + QLatin1Char('/') + name, false)) {
                    return;
                }
            }
        } else {
            // A single .eml file is the whole folder, so visit's result has nothing left to stop.
            fromFile(folder.location, false);
        }
        return;
    }
}

} // namespace qm
