#include "MailFileScanner.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm::boxmend {

namespace {

constexpr qsizetype kChunk = 1 << 20;

} // namespace

void MailFileScanner::scan(const QString& path, const Sink& sink) {
    m_message = FoundMessage{};
    m_open = false;
    m_linesBefore = 0;

    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        failFileOperation("Cannot open file", path, errno);
    }
    // A mail file is read once from front to back: tell the kernel, so the
    // pages read do not crowd out everything else in the cache.
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    QByteArray chunk(kChunk, Qt::Uninitialized);
    QByteArray partial; // a line that goes on in the next chunk
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), static_cast<size_t>(chunk.size()));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failFileOperation("Cannot read file", path, errno);
        }
        if (n == 0) {
            break;
        }
        const char* p = chunk.constData();
        const char* end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                partial.append(p, end - p);
                break;
            }
            if (partial.isEmpty()) {
                line(p, nl - p, sink);
            } else {
                partial.append(p, nl - p);
                line(partial.constData(), partial.size(), sink);
                partial.clear();
            }
            p = nl + 1;
        }
    }
    if (!partial.isEmpty()) {
        line(partial.constData(), partial.size(), sink);
    }
    if (m_open) {
        sink(m_message);
    }
    m_message = FoundMessage{};
    m_open = false;
}

void MailFileScanner::line(const char* data, qsizetype size, const Sink& sink) {
    // Every CR goes: the one before LF ends the line, any other is dropped.
    QByteArray cleaned;
    if (std::memchr(data, '\r', size_t(size))) {
        cleaned = QByteArray(data, size);
        cleaned.removeIf([](char c) { return c == '\r'; });
        data = cleaned.constData();
        size = cleaned.size();
    }
    const QByteArrayView text(data, size);
    if (text.startsWith("From ") && m_stamps.isSeparatorLine(text)) {
        if (m_open) {
            sink(m_message);
        }
        // Keeps the buffer's room for the next message.
        m_message.text.resize(0);
        m_message.lineCount = 0;
        m_message.lastLineEmpty = true;
        m_open = true;
        return;
    }
    if (!m_open) {
        ++m_linesBefore;
        return;
    }
    m_message.text.append(data, size);
    m_message.text.append("\r\n", 2);
    ++m_message.lineCount;
    m_message.lastLineEmpty = size == 0;
}

} // namespace qm::boxmend
