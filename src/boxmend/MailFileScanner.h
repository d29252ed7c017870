#pragma once

// Reads a mail file front to back in one pass and cuts it into messages at
// its separator lines, holding no more than the message being read.

#include "SeparatorStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace qm {
class TtwMailBox;
}

namespace qm::boxmend {

// One message found between two separator lines (or the last one and the end
// of the file), without its separator line.
struct FoundMessage {
    // Every line of the message, each followed by CR LF. A line of the file
    // ends at LF or CR LF; any other CR is dropped from the line.
    QByteArray text;
    qsizetype lineCount = 0;
    bool lastLineEmpty = false; // also true when there are no lines
};

// Where the old index says the entries of the mail file lie. Only the
// records that agree with the file count: one whose offset holds a separator
// line marks where an entry starts; one that also ends in an empty line
// followed by another separator line (or the end of the file) marks bytes
// that belong to a single message.
class EntryMap {
public:
    EntryMap() = default;
    // Reads the lines the records of `index` point at in `mailFile`; a file
    // that cannot be read gives an empty map.
    static EntryMap fromIndex(const TtwMailBox& index, const QString& mailFile,
                              const SeparatorStamp& stamps);

    bool startsEntry(qint64 offset) const;
    // Strictly inside a message the index knows whole.
    bool insideEntry(qint64 offset) const;

private:
    std::vector<qint64> m_starts;                   // sorted
    std::vector<std::pair<qint64, qint64>> m_spans; // sorted, not overlapping
};

class MailFileScanner {
public:
    // A separator-shaped line begins a message where an entry can begin: at
    // an offset where `entries` says one starts; else not inside a message
    // it knows whole, and only after an empty line (every entry ends with
    // one) or before the first message. A message's own text cannot split
    // it then, even in a mail file written before such lines were quoted.
    explicit MailFileScanner(const SeparatorStamp& stamps, const EntryMap& entries = {})
        : m_stamps(stamps), m_entries(entries) {}

    // Called with each message as soon as its end is known; the message is
    // gone when the call returns.
    using Sink = std::function<void(const FoundMessage&)>;

    // Reads the file at `path` to its physical end. Lines before the first
    // separator line belong to no message and are counted, not kept. Raises
    // "Cannot open file "%s". %s" and "Cannot read file "%s". %s".
    void scan(const QString& path, const Sink& sink);

    // Lines that came before the first separator line.
    qint64 linesBeforeFirstMessage() const { return m_linesBefore; }

private:
    void line(const char* data, qsizetype size, const Sink& sink);
    bool mayBeginEntry(bool afterEmptyLine) const;

    const SeparatorStamp& m_stamps;
    EntryMap m_entries;
    FoundMessage m_message;
    bool m_open = false;
    qint64 m_lineStart = 0;        // offset of the line being read
    bool m_afterEmptyLine = false; // the line before it was empty
    qint64 m_linesBefore = 0;
};

} // namespace qm::boxmend
