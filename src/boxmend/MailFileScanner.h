#pragma once

// Reads a mail file front to back in one pass and cuts it into messages at
// its separator lines, holding no more than the message being read.

#include "SeparatorStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>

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

class MailFileScanner {
public:
    explicit MailFileScanner(const SeparatorStamp& stamps) : m_stamps(stamps) {}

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

    const SeparatorStamp& m_stamps;
    FoundMessage m_message;
    bool m_open = false;
    qint64 m_linesBefore = 0;
};

} // namespace qm::boxmend
