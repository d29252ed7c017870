#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

// Writes a file whole so that a crash, a kill or a full disk never leaves a
// half-written file behind: the bytes go to "<path>.part" in the same folder,
// are flushed to disk, and only then renamed over `path`. Until commit()
// returns, the previous file stays as it was. The new file has the
// permissions of the one it replaces, or is the user's alone (0600).
//
// open() raises "Cannot create file "%s". %s"; write() and commit() raise
// "Cannot write file "%s". %s". Destroying an uncommitted file removes the
// partial copy.
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void open();
    void write(const char* data, qsizetype size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    void commit();

    const QString& path() const { return m_path; }
    static QString partPath(const QString& path) { return path + QStringLiteral(".part"); }

private:
    void flushBuffer();
    [[noreturn]] void fail(int errnum);
    void discard();

    QString m_path;
    QByteArray m_partName; // encoded path of the partial copy
    int m_fd = -1;
    QByteArray m_buffer;
};

// Writes `bytes` to `path` atomically (see AtomicFile).
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace qm
