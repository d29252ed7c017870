/*
 * Writes and reads the entries of a mail file: it builds each entry's bytes, appends them with
 * POSIX calls, and reads one entry back by offset and length. separatorLine starts an entry.
 * Message lines shaped like a separator get one more ">" on the way in (buildEntry,
 * quoteSeparatorLines) and lose one on the way out (ReadMessage, unquoteSeparatorLines), so a
 * message comes back unchanged. MailFileWriter keeps one descriptor across open, any number of
 * append or appendEntry calls, flush and close; AppendMessage runs that sequence for a single
 * message. Failures are thrown as Error carrying the native path and the system's error text.
 */
#include "MailFile.h"

#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Never returns, so callers can rely on it to leave the function; the message reads: what "path".
// reason.
[[noreturn]] void raise(const char* what, const QString& path, int errnum) {
    throw Error(QStringLiteral("%1 \"%2\". %3")
                    .arg(QString::fromLatin1(what), nativePath(path), systemErrorText(errnum)));
}

// Loops because write may accept fewer bytes than asked. EINTR retries; a write of zero bytes sets
// ENOSPC so the caller's errno still names a reason; any other failure returns false with errno as
// write left it.
bool writeAll(int fd, const char* p, qint64 n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

} // namespace

QString MailFilePath(const QString& profileFolder, const QString& mailboxName) {
    // Plain concatenation: profileFolder must already end in a separator, e.g. "/p/" and "Inbox"
    // give "/p/Inbox.mbx".
    return profileFolder + mailboxName + QLatin1String(kMailFileExtension);
}

namespace {

// Control characters and line or paragraph separators: any of them in the
// separator line would end it early, and the rest of the sender would be
// read back as a header line of its own (a decoded "=0D=0A" in a From
// header could otherwise plant a Subject or a From of its choosing).
bool breaksTheLine(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

} // namespace

QString separatorSender(const QString& from) {
    const qsizetype open = from.indexOf(QLatin1Char('<'));
    const qsizetype close = from.indexOf(QLatin1Char('>'));
    QString sender;
    // "Ann <x>" gives "x"; a header with no "<" or no ">" is used whole, and one with ">" before
    // "<" gives an empty sender.
    if (open < 0 || close < 0) {
        sender = from;
    } else if (close > open) {
        sender = from.mid(open + 1, close - open - 1);
    }
    sender.removeIf(breaksTheLine);
    return sender.trimmed();
}

QByteArray separatorLine(const QString& from, double storedAt) {
    QByteArray line = "From ";
    line += separatorSender(from).toUtf8();
    line += ' ';
    line += formatDateTime(QStringLiteral("ddd mmm dd hh:mm:ss yyyy"), storedAt).toUtf8();
    line += "\r\n";
    return line;
}

bool separatorShaped(QByteArrayView line) {
    // " dd hh:mm:ss yyyy"
    constexpr qsizetype kTail = 17;
    // A "0" in the shape stands for any digit, and every other character must match exactly. After
    // its quotes, a line needs at least 22 bytes ("From " plus the 17-byte tail), e.g. "From a 01
    // 02:03:04 0005" passes.
    constexpr char kShape[] = " 00 00:00:00 0000";
    qsizetype quotes = 0;
    while (quotes < line.size() && line[quotes] == '>') {
        ++quotes;
    }
    const QByteArrayView rest = line.sliced(quotes);
    if (!rest.startsWith("From ") || rest.size() < 5 + kTail) {
        return false;
    }
    const QByteArrayView tail = rest.last(kTail);
    for (qsizetype i = 0; i < kTail; ++i) {
        const bool digit = tail[i] >= '0' && tail[i] <= '9';
        if (kShape[i] == '0' ? !digit : tail[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

namespace {

// `crlfText` with a ">" put in front of every line `wanted` picks.
template <typename Wanted> QByteArray quoteLines(QByteArrayView crlfText, Wanted wanted) {
    QByteArray out;
    // Every line to quote holds "From "; most messages hold none.
    if (crlfText.indexOf("From ") < 0) {
        out = crlfText.toByteArray();
        return out;
    }
    out.reserve(crlfText.size() + 16);
    qsizetype start = 0;
    while (start < crlfText.size()) {
        qsizetype end = crlfText.indexOf("\r\n", start);
        // A last line without CR LF runs to the end of the text.
        end = end < 0 ? crlfText.size() : end;
        const QByteArrayView line = crlfText.sliced(start, end - start);
        if (wanted(line)) {
            out += '>';
        }
        // Copies the line together with its CR LF; the min keeps an unterminated last line within
        // bounds, and no CR LF is added to it.
        out += crlfText.sliced(start, std::min(end + 2, crlfText.size()) - start);
        start = end + 2;
    }
    return out;
}

// Only lines that already carry at least one ">" are unquoted, so a bare separator-shaped line in
// an entry reads back unchanged.
bool quotedSeparator(QByteArrayView line) {
    return line.startsWith('>') && separatorShaped(line);
}

} // namespace

QByteArray quoteSeparatorLines(QByteArrayView crlfText) {
    return quoteLines(crlfText, [](QByteArrayView line) { return separatorShaped(line); });
}

QByteArray quoteBareSeparatorLines(QByteArrayView crlfText) {
    // Lines that already start with ">" are taken to be in stored form and left alone, so text
    // copied between mail files is not quoted twice.
    return quoteLines(crlfText, [](QByteArrayView line) {
        return line.startsWith("From ") && separatorShaped(line);
    });
}

void unquoteSeparatorLines(QList<QByteArray>& lines) {
    for (QByteArray& line : lines) {
        if (quotedSeparator(line)) {
            // Takes off exactly one ">", e.g. ">>From …" becomes ">From …".
            line.remove(0, 1);
        }
    }
}

QByteArray unquoteSeparatorLines(QByteArrayView crlfText) {
    QByteArray out;
    out.reserve(crlfText.size());
    qsizetype start = 0;
    while (start < crlfText.size()) {
        qsizetype end = crlfText.indexOf("\r\n", start);
        end = end < 0 ? crlfText.size() : end;
        const QByteArrayView line = crlfText.sliced(start, end - start);
        // Starting one byte later drops the leading ">" of a quoted line.
        const qsizetype from = quotedSeparator(line) ? start + 1 : start;
        out += crlfText.sliced(from, std::min(end + 2, crlfText.size()) - from);
        start = end + 2;
    }
    return out;
}

QByteArray buildEntry(const QString& from, const QList<QByteArray>& lines, double storedAt) {
    QByteArray entry = separatorLine(from, storedAt);
    qsizetype size = entry.size();
    for (const QByteArray& l : lines) {
        // The 3 extra bytes per line cover a possible ">" and the CR LF; the 6 reserved below are
        // the closing empty lines.
        size += l.size() + 3;
    }
    entry.reserve(size + 6);
    for (const QByteArray& l : lines) {
        if (separatorShaped(l)) {
            entry += '>';
        }
        entry += l;
        entry += "\r\n";
    }
    // Together with the last line's CR LF, these make three empty lines that close the entry.
    entry += "\r\n\r\n\r\n";
    return entry;
}

QByteArray buildEntry(const QString& from, QByteArrayView joinedLines, double storedAt) {
    QByteArray entry = separatorLine(from, storedAt);
    entry.reserve(entry.size() + joinedLines.size() + 22);
    entry += quoteSeparatorLines(joinedLines);
    entry += "\r\n\r\n\r\n";
    return entry;
}

QByteArray joinLinesCrlf(QByteArrayView bytes) {
    // Line ends as splitLines finds them: CR LF, a lone LF or a lone CR.
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 32 + 2);
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    while (start < n) {
        // Finds the next LF, then the first CR before it. A CR ends the line there, and the LF is
        // consumed with it only when it follows directly: "a\rb\nc" gives "a\r\nb\r\nc\r\n". A
        // trailing line end adds no empty line, and empty input gives empty output.
        const void* lf = std::memchr(p + start, '\n', size_t(n - start));
        const qsizetype lfAt = lf ? static_cast<const char*>(lf) - p : n;
        const void* cr = std::memchr(p + start, '\r', size_t(lfAt - start));
        qsizetype end = lfAt;
        qsizetype next = lf ? lfAt + 1 : n;
        if (cr) {
            end = static_cast<const char*>(cr) - p;
            next = end + 1 == lfAt ? lfAt + 1 : end + 1;
        }
        out.append(p + start, end - start);
        out.append("\r\n", 2);
        start = next;
    }
    return out;
}

MailFileWriter::MailFileWriter(QString path) : m_path(std::move(path)) {}

MailFileWriter::~MailFileWriter() {
    close();
}

// Does nothing when the file is already open, so appendEntry can call it every time. O_CREAT
// without O_TRUNC keeps existing entries; the earlier exists check only chooses the error text.
void MailFileWriter::open() {
    if (m_fd >= 0) {
        return;
    }
    const QByteArray name = QFile::encodeName(m_path);
    const bool existed = QFile::exists(m_path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
    if (m_fd < 0) {
        raise(existed ? "Cannot open file" : "Cannot create file", m_path, errno);
    }
}

EntryLocation MailFileWriter::append(const QString& from, const QList<QByteArray>& lines) {
    return appendEntry(buildEntry(from, lines, nowValue()));
}

EntryLocation MailFileWriter::appendEntry(const QByteArray& entry) {
    open();
    // Seeking to the end, rather than opening with O_APPEND, yields the entry's offset, which is
    // both its returned location and the point to cut back to on failure.
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0) {
        raise("Cannot write file", m_path, errno);
    }
    if (!writeAll(m_fd, entry.constData(), entry.size())) {
        // errno is saved before ftruncate can overwrite it, so the error reported is the write's
        // own.
        const int err = errno;
        // A half-written entry would only be garbage, but keep the file as
        // it was all the same.
        [[maybe_unused]] const int t = ::ftruncate(m_fd, end);
        raise("Cannot write file", m_path, err);
    }
    // The length covers the whole entry, separator line and closing empty lines included, which is
    // the span ReadMessage takes.
    return EntryLocation{static_cast<qint64>(end), entry.size()};
}

void MailFileWriter::flush() {
    // Runs only when the file is open; a failed fsync raises even though write had accepted the
    // bytes.
    if (m_fd >= 0 && ::fsync(m_fd) != 0) {
        raise("Cannot write file", m_path, errno);
    }
}

void MailFileWriter::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

EntryLocation AppendMessage(const QString& mailFile, const QString& from,
                            const QList<QByteArray>& lines) {
    // The destructor closes as well, so an exception from append or flush does not leave the
    // descriptor open.
    MailFileWriter writer(mailFile);
    writer.open();
    const EntryLocation at = writer.append(from, lines);
    writer.flush();
    writer.close();
    return at;
}

QList<QByteArray> splitLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // A CR followed directly by LF counts as one line end, and any other CR or LF ends a line
        // by itself: "a\n\nb" gives "a", "" and "b".
        if (p[i] == '\r' || p[i] == '\n') {
            lines.append(QByteArray(p + start, i - start));
            if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < n) {
        lines.append(QByteArray(p + start, n - start));
    }
    return lines;
}

QList<QByteArray> ReadMessage(const QString& mailFile, qint64 offset, qint64 length) {
    const QByteArray name = QFile::encodeName(mailFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        raise("Cannot open file", mailFile, errno);
    }
    struct stat st = {};
    // Checking offset against the size first means st_size - offset cannot overflow, where offset
    // + length could; negative or out-of-range values throw before any allocation.
    if (::fstat(fd, &st) != 0 || offset < 0 || length < 0 || offset > st.st_size ||
        length > st.st_size - offset) {
        ::close(fd);
        throw Error(QStringLiteral("Stream read error"));
    }
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        // pread reads at an absolute offset, so no seek is needed; a return of 0 before length
        // bytes are in means the file ended early.
        const ssize_t r = ::pread(fd, bytes.data() + done, static_cast<size_t>(length - done),
                                  static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            ::close(fd);
            throw Error(QStringLiteral("Stream read error"));
        }
        done += r;
    }
    ::close(fd);
    QList<QByteArray> lines = splitLines(bytes);
    if (!lines.isEmpty()) {
        // Only the separator line is dropped; the three closing empty lines stay at the end of the
        // list.
        lines.removeFirst();
    }
    unquoteSeparatorLines(lines);
    return lines;
}

} // namespace qm
