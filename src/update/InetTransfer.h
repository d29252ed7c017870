#pragma once

// File transfers of the update machinery on libcurl: HTTP, HTTPS, FTP
// (passive) and file://, and plain copies of local files. Both are blocking
// and meant for a worker thread (runBlocking). A transfer writes beside its
// target and renames only when everything arrived, so a failed or cancelled
// transfer never leaves a partial file under the target's name.

#include "UpdateTypes.h"

#include <QString>

#include <atomic>
#include <functional>

namespace qm {

// The most an update description may hold: it is a small text.
inline constexpr qint64 kDescriptionSizeLimit = 1 << 20;

struct TransferSettings {
    TpwAccessType accessType = atPreconfig;
    QString proxyServer;
    qint32 proxyPort = 8080;
    QString proxyBypass;
    QString proxyUser;
    QString proxyPassword; // plain text
    QString user;
    QString password; // plain text
    qint32 port = 0;  // used when the address names none; 0 = the scheme's
    quint32 cacheOptions = bit(coAlwaysReload) | bit(coPragmaNoCache);
    quint32 internetOptions = bit(ioKeepConnection);
    bool noCachePragma = true;
    qint64 expectedSize = 0; // 0 = unknown; more bytes than this stop the transfer
    // The most bytes taken when the size is unknown (0: no bound): an update
    // description has one, so a server cannot fill the disk with it.
    qint64 sizeLimit = 0;
    // Certificates trusted besides the system's (PEM file); empty for none.
    // Certificate errors themselves are never ignored.
    QString extraCaFile;
};

enum class TransferFailure {
    None,
    BadAddress,
    HostUnreachable,
    NotFound,
    Refused, // the server answered with a status other than success
    ConnectionLost,
    Incomplete, // fewer (or more) bytes than announced
    Certificate,
    Cancelled,
    LocalFile, // the local file could not be written or read
};

struct TransferResult {
    TransferFailure failure = TransferFailure::None;
    QString detail; // the library's or the system's words
    QString host;
    qint64 bytes = 0;
    qint64 total = 0;
    bool ok() const { return failure == TransferFailure::None; }
};

// Told after every chunk: bytes done, total bytes (0 unknown) and the
// transfer's start in milliseconds since the epoch. Called on the thread
// that runs the transfer.
using TransferProgress = std::function<void(qint64 done, qint64 total, qint64 startMs)>;

// Network reads come in chunks of this size, local copies in blocks of the other.
inline constexpr int kDownloadChunk = 12288;
inline constexpr int kCopyBlock = 49152;

// Downloads `address` into `localPath` (its folders are made). `cancel` is
// read after every chunk; when set, the transfer ends as Cancelled.
TransferResult downloadFile(const QString& address, const QString& localPath,
                            const TransferSettings& settings, const TransferProgress& progress,
                            const std::atomic<bool>& cancel);

// Copies the local file `source` to `target` in blocks, with the same
// progress and cancel. Copying a file onto itself does nothing.
TransferResult copyFileWithProgress(const QString& source, const QString& target,
                                    const TransferProgress& progress,
                                    const std::atomic<bool>& cancel);

// Makes every missing folder of `path` (a folder path).
bool ForceFolders(const QString& path);

} // namespace qm
