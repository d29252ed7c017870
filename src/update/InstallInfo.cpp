/*
 * Reads and writes the installation information file and swaps files into place during an update.
 * writeInstallInfo and readInstallInfo share one layout: the version, the date, then the remaining
 * lines, each ending in CR LF. appendCompleted later adds the "Completed" marker to that file.
 * replaceFile first saves the old destination as "<destination>.qmold", then writes the new
 * content to "<destination>.qmnew" through copyFlushed and renames it over the destination.
 * restoreKeptOriginals and removeKeptOriginals then either roll that back or discard the saved
 * originals, working from the same source/destination pairs.
 */
#include "InstallInfo.h"

#include "platform/AtomicFile.h"
#include "platform/SyncFolder.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString errorText(const QString& what, const QString& path) {
    return QStringLiteral("%1 \"%2\": %3").arg(what, path, systemErrorText(errno));
}

// Copies `from` to the new file `to` (mode `mode`), flushed to disk.
QString copyFlushed(const QString& from, const QString& to, mode_t mode) {
    // On any failure the partly written target is deleted and an error text is returned; an empty
    // text means success.
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errorText(QStringLiteral("Cannot read"), from);
    }
    ::unlink(encoded(to).constData());
    const int out =
        ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const QString e = errorText(QStringLiteral("Cannot create"), to);
        ::close(in);
        return e;
    }
    QString failure;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            failure = errorText(QStringLiteral("Cannot read"), from);
            break;
        }
        if (n == 0) {
            break;
        }
        // write may accept fewer bytes than asked, so this loop repeats until the whole chunk is
        // out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                failure = errorText(QStringLiteral("Cannot write"), to);
                break;
            }
            done += w;
        }
        if (!failure.isEmpty()) {
            break;
        }
    }
    // fchmod applies the exact mode, which the umask may have narrowed in open. fsync puts the
    // content on disk before a caller renames the file into place.
    if (failure.isEmpty() && (::fchmod(out, mode) != 0 || ::fsync(out) != 0)) {
        failure = errorText(QStringLiteral("Cannot write"), to);
    }
    ::close(in);
    ::close(out);
    if (!failure.isEmpty()) {
        ::unlink(encoded(to).constData());
    }
    return failure;
}

} // namespace

QList<QPair<QString, QString>> InstallInfo::pairs() const {
    QList<QPair<QString, QString>> out;
    // An odd number of lines cannot form pairs, so no pairs are returned at all.
    if (rest.size() % 2 != 0) {
        return out;
    }
    for (qsizetype i = 0; i + 1 < rest.size(); i += 2) {
        out.append({rest[i], rest[i + 1]});
    }
    return out;
}

void writeInstallInfo(const QString& path, const QString& version, const QString& date,
                      const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : QStringList{version, date} + lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    writeFileAtomically(path, bytes);
}

std::optional<InstallInfo> readInstallInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    InstallInfo info;
    int n = 0;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Every trailing CR and LF is removed, so files with either LF or CR LF line ends read the
        // same.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        ++n;
        if (n == 1) {
            info.version = line;
        } else if (n == 2) {
            info.date = line;
        } else if (line == QLatin1String(kCompletedLine)) {
            info.completed = true;
        } else if (!line.isEmpty()) {
            info.rest << line;
        }
    }
    return info;
}

bool appendCompleted(const QString& path) {
    // There is no O_CREAT, so a missing file gives false. The line only counts as written if a
    // single write call takes all of it.
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const QByteArray line = QByteArray(kCompletedLine) + "\r\n";
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size() &&
                    ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString keptOriginalPath(const QString& destination) {
    return destination + QStringLiteral(".qmold");
}

QString replaceFile(const QString& source, const QString& destination) {
    const QFileInfo dest(destination);
    const QString folder = dest.absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("Cannot create folder \"%1\"").arg(folder);
    }
    struct stat st {};
    mode_t mode = 0644;
    // A replaced file keeps its whole mode, including the setuid, setgid and sticky bits; for
    // example a 0755 program stays 0755. A new file takes only the source's permission bits, and
    // 0644 if even the source cannot be stat'ed.
    const bool replacing = ::stat(encoded(destination).constData(), &st) == 0;
    if (replacing) {
        mode = st.st_mode & 07777;
    } else if (::stat(encoded(source).constData(), &st) == 0) {
        mode = st.st_mode & 0777;
    }
    if (replacing) {
        // The original stays reachable under its kept name: a hard link
        // costs nothing, a copy where links are not possible.
        const QString kept = keptOriginalPath(destination);
        ::unlink(encoded(kept).constData());
        // Any earlier kept copy was deleted just above, so link can create the name fresh. If link
        // fails, for example because the file system allows no links, the content is copied
        // instead.
        if (::link(encoded(destination).constData(), encoded(kept).constData()) != 0) {
            const QString failure = copyFlushed(destination, kept, mode);
            if (!failure.isEmpty()) {
                return failure;
            }
        }
    }
    const QString beside = destination + QStringLiteral(".qmnew");
    const QString failure = copyFlushed(source, beside, mode);
    if (!failure.isEmpty()) {
        return failure;
    }
    if (::rename(encoded(beside).constData(), encoded(destination).constData()) != 0) {
        const QString e = errorText(QStringLiteral("Cannot replace"), destination);
        ::unlink(encoded(beside).constData());
        return e;
    }
    // Syncing the folder makes the rename itself survive a crash, not only the file's content.
    syncFolder(folder);
    return {};
}

void restoreKeptOriginals(const QList<QPair<QString, QString>>& pairs) {
    for (const auto& [source, destination] : pairs) {
        const QString kept = keptOriginalPath(destination);
        // The rename happens only when a kept copy exists, so a destination that was never
        // replaced stays as it is. Any ".qmnew" file left over is deleted in every case.
        if (QFileInfo::exists(kept) &&
            ::rename(encoded(kept).constData(), encoded(destination).constData()) == 0) {
            syncFolder(QFileInfo(destination).absolutePath());
        }
        ::unlink(encoded(destination + QStringLiteral(".qmnew")).constData());
    }
}

void removeKeptOriginals(const QList<QPair<QString, QString>>& pairs) {
    for (const auto& [source, destination] : pairs) {
        ::unlink(encoded(keptOriginalPath(destination)).constData());
    }
}

} // namespace qm
