#pragma once

// Reading mail that other programs stored: mbox files, Maildir folders and
// single message files (.eml). A source is first planned (the folders it
// holds and how many messages each has, for the import dialog to show),
// then read one message at a time: nothing ever holds more than the message
// at hand, whatever the size of the source.

#include "TransferControl.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qm {

enum class MailSourceKind {
    Mbox,    // one mbox file: one folder
    Maildir, // a Maildir, its sub-folders in Maildir++ (".Parent.Child") or nested form
    Eml,     // one .eml file, or a folder of them (sub-folders become folders)
};

// How the program that wrote an mbox file protected body lines that begin
// with "From ". Both read a quoted ">From " back as "From "; they differ only
// for lines with more than one ">".
enum class MboxQuoting {
    Mboxrd, // every line matching ">*From " got one more ">": one is taken off each
    Mboxo,  // only "From " got a ">": only ">From " loses it, ">>From " stays
};

struct MailSource {
    MailSourceKind kind = MailSourceKind::Mbox;
    QString path; // the mbox file, the Maildir folder, the .eml file or folder
    MboxQuoting quoting = MboxQuoting::Mboxrd;
};

// What kind of source `path` looks like: a folder with "cur"/"new" or
// Maildir++ sub-folders is a Maildir, another folder a folder of .eml
// files; a file whose first line is an mbox separator line is an mbox, any
// other file a single message.
MailSourceKind guessSourceKind(const QString& path);

// One folder of a source, in the order folders are made: a parent always
// comes before its children.
struct SourceFolder {
    QStringList path;    // names from the source's top (empty: the top itself)
    qint64 messages = 0; // messages it holds
    // Where its messages are: the mbox file, the Maildir folder (holding
    // cur/ and new/), the .eml file or the folder of .eml files. Empty for a
    // folder that only holds other folders.
    QString location;
};

struct ImportPlan {
    MailSource source;
    QList<SourceFolder> folders;
    qint64 totalMessages = 0;
    bool cancelled = false; // stopped before the end: nothing else is filled in
};

// Scans the source without importing; an mbox file reports how far it got
// (bytes) and stops at Cancel. Raises an Error with a clear text when the
// source cannot be read or is not of its kind (an mbox file that does not
// begin with a separator line).
ImportPlan PlanMailImport(const MailSource& source, const TransferControl& control = {});

// One message read from a source.
struct SourceMessage {
    QByteArray bytes;   // the message, line ends as in the source, mbox quoting undone
    bool read = false;  // the source's read flag
    bool deleted = false; // removed in the program that wrote it, only not yet purged
    double storedAt = 0; // when it arrived (local date-time value), 0 unknown
    QString where;       // for error texts: file and position
};

// The mbox separator line ("From " sender date, e.g. "From - Mon Jan  1
// 00:00:00 2024" or "From a@b.c Tue Feb 20 10:11:12 +0100 2024"), line end
// excluded. Lines that begin with "From " but carry no date are body text.
bool isMboxSeparator(const QByteArray& line);
// The date of a separator line as a local date-time value; 0 when none.
double mboxSeparatorDate(const QByteArray& line);

// Reads an mbox file message by message through a fixed-size buffer.
class MboxReader {
public:
    explicit MboxReader(QString path, MboxQuoting quoting = MboxQuoting::Mboxrd);
    // Raises "Cannot open file "%s". %s", and "... is not an mbox file" when
    // the first non-empty line is not a separator line.
    void open();
    // The next message; false at the end. Raises "Cannot read file ..." on
    // a read error.
    bool next(SourceMessage& out);
    qint64 size() const { return m_size; }
    // How far into the file the reader is.
    qint64 position() const { return m_file.pos() - (m_buffer.size() - m_pos); }

private:
    // The next line including its line end; false at the end of the file.
    bool readLine(QByteArray& line);

    QString m_path;
    MboxQuoting m_quoting;
    QFile m_file;
    qint64 m_size = 0;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    QByteArray m_pendingSeparator; // the separator line that starts the next message
    qint64 m_lineNumber = 0;
    qint64 m_separatorLine = 0;
};

// Reads one message file (.eml, a Maildir entry). A leading mbox separator
// line is dropped. Raises "Cannot open file ...".
SourceMessage ReadMessageFile(const QString& path);

// The Maildir read flag of a file name: "S" among the flags after ":2,".
bool maildirSeen(const QString& fileName);

// Takes the mailbox-state header fields other programs keep inside the
// message ("Status", "X-Status", "X-Mozilla-Status", "X-Mozilla-Status2")
// out of the message's header and adds what they say to `message`: read
// ("R" in Status, bit 0x0001 of X-Mozilla-Status) and deleted (bit 0x0008 of
// X-Mozilla-Status, a message removed but not yet purged).
void takeMailboxState(SourceMessage& message);

// Calls `visit` for every message of one folder of a plan, in the source's
// order; `visit` returns false to stop. Damaged entries are reported to
// `problem` (with `where`) and skipped. Raises when the folder cannot be read
// at all.
void ReadFolderMessages(const ImportPlan& plan, const SourceFolder& folder,
                        const std::function<bool(SourceMessage&)>& visit,
                        const std::function<void(const QString&)>& problem);

// Folder names of Maildir++ and IMAP mailboxes are modified UTF-7
// ("Entw&APw-rfe"); text that is not valid in it is returned as it is.
QString decodeModifiedUtf7(const QString& name);

} // namespace qm
