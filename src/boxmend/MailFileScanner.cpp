#include "MailFileScanner.h"

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "store/MailboxIndex.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm::boxmend {

namespace {

constexpr qsizetype kChunk = 1 << 20;

} // namespace

EntryMap EntryMap::fromIndex(const TtwMailBox& index, const QString& mailFile,
                             const SeparatorStamp& stamps) {
    EntryMap map;
    // Two short reads a record, each straight from the file.
    QFile file(mailFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return map;
    }
    const qint64 size = file.size();
    // The line at `offset`, without its line end and CRs; a separator line
    // is short, a longer one is not taken for one.
    const auto separatorAt = [&](qint64 offset) {
        if (!file.seek(offset)) {
            return false;
        }
        QByteArray line = file.read(1024);
        const qsizetype end = line.indexOf('\n');
        if (end < 0) {
            return false;
        }
        line.truncate(end);
        line.removeIf([](char c) { return c == '\r'; });
        return stamps.isSeparatorLine(line);
    };
    const auto endsInEmptyLine = [&](qint64 end) {
        return end >= 4 && file.seek(end - 4) && file.read(4) == "\r\n\r\n";
    };
    for (const TMailMessageItem& r : index.MailItems) {
        if (r.F15 < 0 || r.F10 <= 0 || r.F15 >= size || r.F10 > size - r.F15 ||
            !separatorAt(r.F15)) {
            continue;
        }
        map.m_starts.push_back(r.F15);
        const qint64 end = r.F15 + r.F10;
        if (endsInEmptyLine(end) && (end == size || separatorAt(end))) {
            map.m_spans.emplace_back(r.F15, end);
        }
    }
    std::sort(map.m_starts.begin(), map.m_starts.end());
    std::sort(map.m_spans.begin(), map.m_spans.end());
    // Overlapping spans (an index that disagrees with itself) become one.
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto& span : map.m_spans) {
        if (!merged.empty() && span.first < merged.back().second) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    map.m_spans = std::move(merged);
    return map;
}

bool EntryMap::startsEntry(qint64 offset) const {
    return std::binary_search(m_starts.begin(), m_starts.end(), offset);
}

bool EntryMap::insideEntry(qint64 offset) const {
    // The last span starting before `offset`.
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), offset,
                               [](const auto& span, qint64 o) { return span.first < o; });
    if (it == m_spans.begin()) {
        return false;
    }
    --it;
    return offset < it->second;
}

void MailFileScanner::scan(const QString& path, const Sink& sink) {
    m_message = FoundMessage{};
    m_open = false;
    m_linesBefore = 0;
    m_lineStart = 0;
    m_afterEmptyLine = false;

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
                m_lineStart += nl - p + 1;
            } else {
                partial.append(p, nl - p);
                line(partial.constData(), partial.size(), sink);
                m_lineStart += partial.size() + 1;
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

bool MailFileScanner::mayBeginEntry(bool afterEmptyLine) const {
    if (m_entries.startsEntry(m_lineStart)) {
        return true;
    }
    if (m_entries.insideEntry(m_lineStart)) {
        return false;
    }
    return !m_open || afterEmptyLine;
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
    const bool afterEmptyLine = m_afterEmptyLine;
    m_afterEmptyLine = size == 0;
    if (text.startsWith("From ") && mayBeginEntry(afterEmptyLine) &&
        m_stamps.isSeparatorLine(text)) {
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
