#pragma once

// The mail file: every message of a mailbox, one entry after another, each a
// separator line, the message's lines with CR LF, and three empty lines. The
// index finds an entry only by its offset and length; nothing searches the
// file. Offsets and lengths are 64-bit throughout, so a mail file may grow
// past 2 GB.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm {

inline constexpr char kMailFileExtension[] = ".mbx";

struct EntryLocation {
    qint64 offset = 0; // `F15`
    qint64 length = 0; // `F10`
};

// "<profile folder><Mailbox>.mbx" (no folder is created).
QString MailFilePath(const QString& profileFolder, const QString& mailboxName);

// The sender of the separator line: the text between the first "<" and the
// first ">" of the From header when both occur (empty when ">" comes
// first), else the whole header text; without control characters or line
// separators, and trimmed.
QString separatorSender(const QString& from);

// The separator line that begins an entry, CR LF included: "From " +
// separatorSender(from) + " " + the time `storedAt` (a date-time value) as
// "ddd mmm dd hh:mm:ss yyyy" in the names of the user's locale.
QByteArray separatorLine(const QString& from, double storedAt);

// A message line that a repair could take for the separator line of an
// entry: "From " after any number of ">", ending in " dd hh:mm:ss yyyy" (the
// end of every stamp, whatever the language of its day and month names).
bool separatorShaped(QByteArrayView line);

// Entries hold every separator-shaped line of their message with one more
// ">" in front, so that nothing a message says can begin an entry of its
// own; reading takes that ">" off again, giving back the message as it came.
// Lines of other shapes, and mail files written before, read as they stand.
// `crlfText` is lines each ended by CR LF.
QByteArray quoteSeparatorLines(QByteArrayView crlfText);
// Only the lines that do not begin with ">" yet: for text read from a mail
// file, where a quoted line is already in its stored form.
QByteArray quoteBareSeparatorLines(QByteArrayView crlfText);
// The stored form read back: one ">" less on every separator-shaped line
// that begins with one.
void unquoteSeparatorLines(QList<QByteArray>& lines);
QByteArray unquoteSeparatorLines(QByteArrayView crlfText);

// The bytes of one entry for a message stored at local time `storedAt`
// (a date-time value); separator-shaped lines are quoted.
QByteArray buildEntry(const QString& from, const QList<QByteArray>& lines, double storedAt);
// The same for lines already joined by joinLinesCrlf.
QByteArray buildEntry(const QString& from, QByteArrayView joinedLines, double storedAt);

// splitLines(bytes), each line followed by CR LF: the message part of an
// entry, made without a list of lines.
QByteArray joinLinesCrlf(QByteArrayView bytes);

// Appends entries to one mail file, kept open for a whole run of messages.
// Nothing reaches the index before flush(): an index saved afterwards only
// points to bytes that are on the disk.
class MailFileWriter {
public:
    explicit MailFileWriter(QString path);
    ~MailFileWriter();
    MailFileWriter(const MailFileWriter&) = delete;
    MailFileWriter& operator=(const MailFileWriter&) = delete;

    // Opens the file, creating it when missing. Raises "Cannot create file
    // "%s". %s" or "Cannot open file "%s". %s".
    void open();
    // Appends one entry at the end of the file. A write that fails leaves the
    // file as it was and raises "Cannot write file "%s". %s".
    EntryLocation append(const QString& from, const QList<QByteArray>& lines);
    // Writes raw entry bytes (already built) at the end.
    EntryLocation appendEntry(const QByteArray& entry);
    // Makes every appended entry durable.
    void flush();
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};

// Opens, appends, flushes and closes: one message.
EntryLocation AppendMessage(const QString& mailFile, const QString& from,
                            const QList<QByteArray>& lines);

// The message lines of the entry at `offset`/`length`, the separator line
// dropped and quoted lines given back as they came; a line ends at CR LF, a
// lone LF or a lone CR. Raises "Cannot open
// file "%s". %s", and "Stream read error" for an entry that lies beyond the
// end of the file.
QList<QByteArray> ReadMessage(const QString& mailFile, qint64 offset, qint64 length);

// Splits bytes into lines as ReadMessage does (without dropping any).
QList<QByteArray> splitLines(const QByteArray& bytes);

} // namespace qm
