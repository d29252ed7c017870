/*
 * Fetches a file with libcurl, or copies a local one, into a ".part" file beside the target, and
 * renames it over the target only when everything went well; otherwise the partial file is
 * deleted. During a download, the write and progress callbacks share a Download record where they
 * note cancellation, an oversized body or a failed write. After the transfer these notes win over
 * the libcurl code. Both paths report bytes done, the known total and the start time to the
 * progress function, and poll the cancel flag.
 */
#include "InetTransfer.h"

#include "platform/PrivateFiles.h"

#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

namespace qm {

namespace {

void initCurlOnce() {
    // A function-local static is set up once, even when several threads arrive; the result is not
    // used.
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

// The file a transfer writes before it is complete.
QString partPath(const QString& path) {
    return path + QStringLiteral(".part");
}

// Makes the folder of `path` and opens its partial file for writing; false
// with the failure in `result` when either cannot be done.
bool openPart(QFile& part, const QString& path, TransferResult& result) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is made first, so a target in a new folder can be written.
    if (!ForceFolders(folder)) {
        result.failure = TransferFailure::LocalFile;
        result.detail = folder;
        return false;
    }
    part.setFileName(partPath(path));
    if (!openPrivate(part)) {
        result.failure = TransferFailure::LocalFile;
        result.detail = part.errorString();
        return false;
    }
    return true;
}

// A transfer that went well: the partial file flushed, synced and renamed
// over `path`. Otherwise, or when that fails, the partial file is removed.
void finishPart(QFile& part, const QString& path, TransferResult& result) {
    // Flushing and syncing before the rename means a renamed file's contents are already on disk;
    // the rename replaces the target in one step.
    if (result.ok()) {
        const bool done = part.flush() && ::fsync(part.handle()) == 0;
        part.close();
        if (!done || ::rename(QFile::encodeName(part.fileName()).constData(),
                              QFile::encodeName(path).constData()) != 0) {
            result.failure = TransferFailure::LocalFile;
            result.detail = part.errorString();
        }
    }
    // Also covers a sync or rename failure just above: the partial file is closed and deleted.
    if (!result.ok()) {
        part.close();
        part.remove();
    }
}

// Shared by writeChunk and transferInfo through libcurl's user pointers. done counts bytes
// written, total is the best known size, and expected is the size the settings announced.
struct Download {
    CURL* curl = nullptr;
    QFile* file = nullptr;
    const TransferProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    qint64 done = 0;
    qint64 total = 0;
    qint64 expected = 0;
    qint64 limit = 0; // the most bytes taken: the expected size, else the settings' limit
    qint64 startMs = 0;
    bool writeFailed = false;
    bool cancelled = false;
    bool tooLarge = false;
    bool web = false; // http or https
};

// Returning less than n makes libcurl abort with a write error; the flags tell downloadFile the
// real reason.
size_t writeChunk(char* data, size_t size, size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const size_t n = size * count;
    // A web server's page of refusal (404 …) is not the file: not kept, and
    // not measured against the file's size.
    long status = 0;
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
    if (d->web && status >= 300) {
        return n;
    }
    // More than was announced is not the file that was announced: nothing
    // of it beyond the announced size reaches the disk.
    if (d->limit > 0 && d->done + qint64(n) > d->limit) {
        d->tooLarge = true;
        return 0;
    }
    if (d->file->write(data, qint64(n)) != qint64(n)) {
        d->writeFailed = true;
        return 0;
    }
    d->done += qint64(n);
    // With no size known, the server's announced length is taken once, when it gives one.
    if (d->total == 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0) {
            d->total = length;
        }
    }
    if (*d->progress) {
        (*d->progress)(d->done, d->total, d->startMs);
    }
    // Tested after the write, so the chunk just received is kept in the partial file.
    if (d->cancel->load()) {
        d->cancelled = true;
        return 0;
    }
    return n;
}

// Returning non-zero aborts the transfer with CURLE_ABORTED_BY_CALLBACK. The total from libcurl is
// used only when the settings gave no expected size.
int transferInfo(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* d = static_cast<Download*>(user);
    if (d->expected == 0 && total > 0) {
        d->total = total;
    }
    if (d->cancel->load()) {
        d->cancelled = true;
        return 1;
    }
    return 0;
}

// Maps libcurl's outcome to the program's failure kinds.
TransferFailure failureOf(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return TransferFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return TransferFailure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TransferFailure::HostUnreachable;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FILE_COULDNT_READ_FILE:
        return TransferFailure::NotFound;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CONNECT_ERROR:
        return TransferFailure::Certificate;
    case CURLE_ABORTED_BY_CALLBACK:
        return TransferFailure::Cancelled;
    case CURLE_WRITE_ERROR:
        return TransferFailure::LocalFile;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_HTTP_RETURNED_ERROR:
        return TransferFailure::Refused;
    default:
        // Partial files, receive errors, time-outs in the middle of a file,
        // closed connections: the connection was lost.
        return TransferFailure::ConnectionLost;
    }
}

// libcurl copies string options, so the temporary UTF-8 buffer may end with this statement.
void setText(CURL* c, CURLoption option, const QString& text) {
    curl_easy_setopt(c, option, text.toUtf8().constData());
}

} // namespace

bool ForceFolders(const QString& path) {
    // An empty path counts as done.
    return path.isEmpty() || makePrivateFolder(path);
}

TransferResult downloadFile(const QString& address, const QString& localPath,
                            const TransferSettings& s, const TransferProgress& progress,
                            const std::atomic<bool>& cancel) {
    initCurlOnce();
    TransferResult result;
    // Surrounding blanks are dropped, and only the four accepted schemes pass.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    result.host = url.host();
    if (!url.isValid() || !QStringList{QStringLiteral("http"), QStringLiteral("https"),
                                       QStringLiteral("ftp"), QStringLiteral("file")}
                               .contains(scheme)) {
        result.failure = TransferFailure::BadAddress;
        result.detail = address;
        return result;
    }
    QFile part;
    if (!openPart(part, localPath, result)) {
        return result;
    }

    CURL* c = curl_easy_init();
    Download d;
    d.curl = c;
    d.file = &part;
    d.progress = &progress;
    d.cancel = &cancel;
    d.expected = s.expectedSize;
    d.total = s.expectedSize;
    // The expected size limits the body exactly; without one, the settings' limit applies, and a
    // limit of 0 means none.
    d.limit = s.expectedSize > 0 ? s.expectedSize : s.sizeLimit;
    d.web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    d.startMs = QDateTime::currentMSecsSinceEpoch();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_URL, url.toEncoded().constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
    // Redirects cannot lead to file addresses.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Patchwell");
    // Stops libcurl from using signals for its time-outs, which matters when this runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(kDownloadChunk));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeChunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
    // Progress must be enabled, or transferInfo is never called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &d);
    // A stalled connection fails; a slow one does not.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Aborted when fewer than 1 byte per second arrive for 60 seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // Error statuses still complete, so the status is checked after the transfer.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
    // Certificates are always verified, whatever the settings say: an
    // update is code the program will run.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.extraCaFile.isEmpty()) {
        // CAINFO names the certificate bundle libcurl verifies against.
        setText(c, CURLOPT_CAINFO, s.extraCaFile);
    }
    // A port written in the address wins over the settings' port.
    if (url.port() < 0 && s.port > 0) {
        curl_easy_setopt(c, CURLOPT_PORT, long(s.port));
    }
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, has(s.internetOptions, ioNoAutoRedirect) ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L); // passive, always
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, has(s.internetOptions, ioKeepConnection) ? 1L : 0L);

    switch (s.accessType) {
    case atDirect:
        // "*" makes every host bypass a proxy, including one set by environment variables.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        break;
    case atUseProxy:
        if (!s.proxyServer.isEmpty()) {
            setText(c, CURLOPT_PROXY, QStringLiteral("%1:%2").arg(s.proxyServer).arg(s.proxyPort));
            QString bypass = s.proxyBypass;
            // Semicolons in the settings' list become the commas libcurl expects.
            bypass.replace(QLatin1Char(';'), QLatin1Char(','));
            setText(c, CURLOPT_NOPROXY, bypass);
            if (!s.proxyUser.isEmpty()) {
                setText(c, CURLOPT_PROXYUSERNAME, s.proxyUser);
                setText(c, CURLOPT_PROXYPASSWORD, s.proxyPassword);
                curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
            }
        }
        break;
    case atPreconfig:
        break; // the system's proxy variables, as libcurl reads them
    }
    if (!s.user.isEmpty() && !has(s.internetOptions, ioNoAuthentication)) {
        setText(c, CURLOPT_USERNAME, s.user);
        setText(c, CURLOPT_PASSWORD, s.password);
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    }
    curl_slist* headers = nullptr;
    // Asks proxies and caches for a fresh copy.
    if (s.noCachePragma || has(s.cacheOptions, coAlwaysReload)) {
        headers = curl_slist_append(headers, "Pragma: no-cache");
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    // The status must be read before cleanup frees the handle.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    curl_slist_free_all(headers);

    result.failure = failureOf(code);
    result.detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
    // A flag set by a callback is the real cause of an abort, so it replaces the mapped code;
    // cancellation is checked first.
    if (d.cancelled) {
        result.failure = TransferFailure::Cancelled;
    } else if (d.tooLarge) {
        result.failure = TransferFailure::Incomplete;
        result.detail = QStringLiteral("more than the %1 bytes announced").arg(d.limit);
    } else if (d.writeFailed) {
        result.failure = TransferFailure::LocalFile;
        result.detail = part.errorString();
    }
    // Checked only when the transfer itself went well: 404 and 410 mean NotFound, and any other
    // status but 200 (a redirect left unfollowed, for example) means Refused.
    if (result.ok() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        if (status == 404 || status == 410) {
            result.failure = TransferFailure::NotFound;
        } else if (status != 200) {
            result.failure = TransferFailure::Refused;
        }
        result.detail = QStringLiteral("status %1").arg(status);
    }
    result.bytes = d.done;
    result.total = d.total;
    // Example: 900 bytes where 1000 were expected give Incomplete.
    if (result.ok() && s.expectedSize > 0 && d.done != s.expectedSize) {
        result.failure = TransferFailure::Incomplete;
    }
    // The partial file becomes the target only when the result is still good.
    finishPart(part, localPath, result);
    return result;
}

TransferResult copyFileWithProgress(const QString& source, const QString& target,
                                    const TransferProgress& progress,
                                    const std::atomic<bool>& cancel) {
    TransferResult result;
    // Copying a file onto itself counts as success, with no bytes reported.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath()) {
        return result;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        // A source that cannot be opened is NotFound when it does not exist and LocalFile
        // otherwise.
        result.failure = in.exists() ? TransferFailure::LocalFile : TransferFailure::NotFound;
        result.detail = in.errorString();
        return result;
    }
    QFile out;
    if (!openPart(out, target, result)) {
        return result;
    }
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    result.total = in.size();
    QByteArray block(kCopyBlock, Qt::Uninitialized);
    // Ends on a short read. Example: 2.5 blocks take three reads. A file that is an exact multiple
    // of the block size needs one more read of 0 bytes, which writes nothing and reports progress
    // once more.
    for (;;) {
        const qint64 n = in.read(block.data(), kCopyBlock);
        if (n < 0 || out.write(block.constData(), n) != n) {
            result.failure = TransferFailure::LocalFile;
            result.detail = n < 0 ? in.errorString() : out.errorString();
            break;
        }
        result.bytes += n;
        if (progress) {
            progress(result.bytes, result.total, start);
        }
        // Tested after the block is written and reported.
        if (cancel.load()) {
            result.failure = TransferFailure::Cancelled;
            break;
        }
        if (n < kCopyBlock) {
            break;
        }
    }
    finishPart(out, target, result);
    // The copy takes the source's modification time; a failure to set it does not change the
    // result.
    if (result.ok()) {
        QFile written(target);
        if (written.open(QIODevice::ReadWrite)) {
            written.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
        }
    }
    return result;
}

} // namespace qm
