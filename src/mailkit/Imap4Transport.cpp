/*
 * Builds the connection under the IMAP client: connectTcp opens a blocking socket within a
 * deadline, openPlain or openTls puts a libetpan layer on it, and watch wraps that layer in a
 * driver that forwards every call to it. The watching read records in a shared LinkState what
 * arrived and why reads stopped, and follows the server's literal announcements so that one larger
 * than the limit fails the read. Once the state says the stream ended, timed out or went over the
 * limit, every later read fails. SigpipeBlock keeps a vanished server from ending the program with
 * SIGPIPE while libetpan writes.
 */
#include "Imap4Transport.h"

#include "platform/Error.h"

#include <QHostAddress>
#include <QUrl>

#include <libetpan/mailstream_low.h>
#include <libetpan/mailstream_socket.h>
#include <libetpan/mailstream_ssl.h>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qm::imap4 {

namespace {

using Clock = std::chrono::steady_clock;

// A read that failed this close to the time-out ran into it.
constexpr std::chrono::milliseconds kTimeoutSlack{250};

// Data of the watching layer: the inner layer, which watchedFree frees, and the LinkState it
// records into, which it does not free.
struct Watched {
    mailstream_low* inner;
    LinkState* state;
};

Watched* watchedOf(mailstream_low* s) {
    return static_cast<Watched*>(s->data);
}

// Follows `bytes` through the server's lines and literals; false when a
// literal announced there is larger than the limit.
bool literalsWithinLimit(LinkState& st, const char* bytes, qint64 n) {
    // The scan state lives in the LinkState, so an announcement split across reads is still
    // followed. Example: "{5}\r\nhello" goes '{' to state 1, '5' to state 2 with number 5, '}' to
    // 3, '\r' to 4, and '\n' checks 5 against the limit and skips "hello".
    LinkState::LiteralScan& sc = st.scan;
    // Caps the size so a long run of digits cannot overflow the multiply; the cap times ten plus
    // nine still fits in qint64.
    constexpr qint64 kSaturated = qint64(1) << 50;
    for (qint64 i = 0; i < n; ++i) {
        if (sc.skip > 0) {
            const qint64 step = qMin(sc.skip, n - i);
            sc.skip -= step;
            // Passes over the rest of the literal in one step; the loop's own increment supplies
            // the last byte.
            i += step - 1;
            continue;
        }
        const char c = bytes[i];
        switch (sc.state) {
        case 1:
        case 2:
            if (c >= '0' && c <= '9') {
                sc.number = qMin(kSaturated, sc.number * 10 + (c - '0'));
                sc.state = 2;
                continue;
            }
            // A '}' ends an announcement only after at least one digit, so "{}" is plain text. Any
            // other character also falls back to text.
            sc.state = c == '}' && sc.state == 2 ? 3 : 0;
            break;
        case 3:
            sc.state = c == '\r' ? 4 : 0;
            break;
        case 4:
            sc.state = 0;
            if (c == '\n') {
                // A limit of 0 lets any literal through.
                if (st.limit > 0 && sc.number > st.limit) {
                    return false;
                }
                // The literal's bytes are data, so a '{' inside them never starts an announcement.
                sc.skip = sc.number;
                continue;
            }
            break;
        default:
            break;
        }
        // Reached after a break as well, so in "{{5}" the second '{' starts the announcement
        // again.
        if (sc.state == 0 && c == '{') {
            sc.state = 1;
            sc.number = 0;
        }
    }
    return true;
}

ssize_t watchedRead(mailstream_low* s, void* buf, size_t count) {
    Watched* w = watchedOf(s);
    LinkState& st = *w->state;
    // libetpan's literal reader takes an end of stream for "no data yet" and
    // reads again for ever: once the connection has ended, every read fails.
    if (st.closed || st.timedOut || st.overLimit) {
        return -1;
    }
    // Counts only bytes since limitFrom. It is checked before reading, so the read that crosses
    // the limit still returns its bytes and the next one fails.
    if (st.limit > 0 && st.received - st.limitFrom > st.limit) {
        // A server that will not stop: the answer is given up, and with it
        // the connection, before memory runs out.
        st.overLimit = true;
        return -1;
    }
    const auto start = Clock::now();
    const ssize_t r = mailstream_low_read(w->inner, buf, count);
    if (r > 0) {
        if (!literalsWithinLimit(st, static_cast<const char*>(buf), r)) {
            st.overLimit = true;
            return -1;
        }
        st.received += r;
        // Keeps at most the first 512 bytes of the connection.
        if (st.head.size() < 512) {
            st.head.append(static_cast<const char*>(buf), qMin<qsizetype>(r, 512 - st.head.size()));
        }
        return r;
    }
    // A failure at least the time-out minus 250 ms after the read began counts as the time-out.
    // With 30 s, a failure after 29.8 s is timedOut, one after 2 s is closed. An end of stream (0)
    // is always closed.
    if (r < 0 && Clock::now() - start >= st.timeout - kTimeoutSlack) {
        st.timedOut = true;
    } else {
        st.closed = true;
    }
    return -1;
}

ssize_t watchedWrite(mailstream_low* s, const void* buf, size_t count) {
    Watched* w = watchedOf(s);
    const ssize_t r = mailstream_low_write(w->inner, buf, count);
    if (r < 0) {
        // Only recorded; libetpan still gets the failing result.
        w->state->writeFailed = true;
    }
    return r;
}

// These forward straight to the inner layer, so its descriptor, cancelling, certificate chain and
// idle handling work as on the unwatched layer.
int watchedClose(mailstream_low* s) {
    return mailstream_low_close(watchedOf(s)->inner);
}
int watchedGetFd(mailstream_low* s) {
    return mailstream_low_get_fd(watchedOf(s)->inner);
}
void watchedCancel(mailstream_low* s) {
    mailstream_low_cancel(watchedOf(s)->inner);
}
struct mailstream_cancel* watchedGetCancel(mailstream_low* s) {
    return mailstream_low_get_cancel(watchedOf(s)->inner);
}
carray* watchedChain(mailstream_low* s) {
    return mailstream_low_get_certificate_chain(watchedOf(s)->inner);
}
int watchedSetupIdle(mailstream_low* s) {
    return mailstream_low_setup_idle(watchedOf(s)->inner);
}
int watchedUnsetupIdle(mailstream_low* s) {
    return mailstream_low_unsetup_idle(watchedOf(s)->inner);
}
int watchedInterruptIdle(mailstream_low* s) {
    return mailstream_low_interrupt_idle(watchedOf(s)->inner);
}

// Like libetpan's own layers, freeing a layer frees the layer itself; the
// layer below is freed, not closed (closing is a separate call).
void watchedFree(mailstream_low* s) {
    Watched* w = watchedOf(s);
    mailstream_low_free(w->inner);
    delete w;
    s->data = nullptr;
    std::free(s);
}

// Aggregate initialisation is positional, so the entries follow the field order of
// mailstream_low_driver.
mailstream_low_driver g_watchedDriver = {
    watchedRead,      watchedWrite,       watchedClose,         watchedGetFd,
    watchedFree,      watchedCancel,      watchedGetCancel,     watchedChain,
    watchedSetupIdle, watchedUnsetupIdle, watchedInterruptIdle,
};

// Called by libetpan before the handshake.
void setServerName(struct mailstream_ssl_context* context, void* data) {
    // The QByteArray openTls passes; empty for a literal address, and then no server name is set.
    auto* name = static_cast<QByteArray*>(data);
    if (!name->isEmpty()) {
        mailstream_ssl_set_server_name(context, name->data());
    }
}

[[noreturn]] void failConnect(const QString& host, int port, const QString& reason) {
    throw Error(QStringLiteral("Connecting to %1:%2 failed: %3.").arg(host).arg(port).arg(reason));
}

} // namespace

// Notes whether SIGPIPE was already pending, so the destructor takes back only a signal raised
// while blocked.
SigpipeBlock::SigpipeBlock() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
}

SigpipeBlock::~SigpipeBlock() {
    if (!m_wasPending) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero{};
            // A zero wait takes the pending SIGPIPE at once, so restoring the mask below cannot
            // deliver it.
            sigtimedwait(&m_pipe, nullptr, &zero);
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

QString secondsText(int seconds) {
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

int connectTcp(const QString& host, int port, int timeoutSeconds) {
    // An internationalized name goes out in its ASCII form; when conversion gives nothing, the raw
    // UTF-8 is tried.
    QByteArray name = QUrl::toAce(host);
    if (name.isEmpty()) {
        name = host.toUtf8();
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int gai =
        getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (gai != 0) {
        failConnect(host, port,
                    QStringLiteral("the server's name could not be found (%1)")
                        .arg(QString::fromLocal8Bit(gai_strerror(gai))));
    }
    int err = 0;
    bool timedOut = false;
    int fd = -1;
    // Tries each address in turn until one connects; err keeps the latest failure for the message
    // below.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        const int s =
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            err = errno;
            continue;
        }
        int r = ::connect(s, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            // Each address gets the full time-out of its own.
            const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
            pollfd p{s, POLLOUT, 0};
            do {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // The time left is recomputed after an interrupted poll and held at 0 or more.
                r = poll(&p, 1, int(qMax<qint64>(0, left.count())));
            } while (r < 0 && errno == EINTR);
            if (r == 0) {
                timedOut = true;
                ::close(s);
                continue;
            }
            err = 0;
            if (r < 0) {
                err = errno;
            } else {
                socklen_t len = sizeof(err);
                // SO_ERROR gives the outcome of the connect that poll waited for.
                getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
            }
            r = err == 0 ? 0 : -1;
        } else if (r != 0) {
            err = errno;
        }
        if (r == 0) {
            // Back to blocking, as libetpan's layers expect.
            fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
            fd = s;
        } else {
            ::close(s);
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        return fd;
    }
    if (err == ECONNREFUSED) {
        failConnect(host, port,
                    QStringLiteral("the connection was refused (no server listens on that port)"));
    }
    // The time-out text only when some address timed out and no later error was recorded;
    // otherwise the text of the last error.
    if (timedOut && err == 0) {
        failConnect(
            host, port,
            QStringLiteral("the server did not answer within %1").arg(secondsText(timeoutSeconds)));
    }
    failConnect(host, port, systemErrorText(err));
}

mailstream_low* openPlain(int fd, int timeoutSeconds) {
    mailstream_low* low = mailstream_low_socket_open(fd);
    if (low != nullptr) {
        mailstream_low_set_timeout(low, timeoutSeconds);
    }
    return low;
}

mailstream_low* openTls(int fd, const QString& host, int timeoutSeconds, LinkState* state) {
    // RFC 6066 section 3: a literal address is never sent as the server name.
    QByteArray name;
    // A null QHostAddress means host is a name, not a literal address.
    if (QHostAddress(host).isNull()) {
        name = QUrl::toAce(host);
    }
    const auto start = Clock::now();
    mailstream_low* tls =
        mailstream_low_ssl_open_with_callback_timeout(fd, timeoutSeconds, setServerName, &name);
    // The same slack as for reads: a handshake that failed near the time-out ran into it.
    if (tls == nullptr &&
        Clock::now() - start >= std::chrono::seconds(timeoutSeconds) - kTimeoutSlack) {
        state->timedOut = true;
    }
    return tls;
}

mailstream_low* watch(mailstream_low* inner, LinkState* state) {
    auto* w = new Watched{inner, state};
    mailstream_low* low = mailstream_low_new(w, &g_watchedDriver);
    if (low == nullptr) {
        delete w;
        // Frees the inner layer on failure; the socket itself stays open.
        mailstream_low_free(inner);
        return nullptr;
    }
    // The watched layer takes the inner layer's time-out so that libetpan waits as long on it.
    mailstream_low_set_timeout(low, mailstream_low_get_timeout(inner));
    return low;
}

QList<QSslCertificate> peerChain(mailstream_low* tls) {
    QList<QSslCertificate> chain;
    carray* ders = mailstream_low_get_certificate_chain(tls);
    if (ders == nullptr) {
        return chain;
    }
    // Each entry holds one DER certificate. The array is freed after copying, and nullptr (a plain
    // layer) gives an empty list.
    for (unsigned i = 0; i < carray_count(ders); ++i) {
        const auto* der = static_cast<const MMAPString*>(carray_get(ders, i));
        chain << QSslCertificate(QByteArray(der->str, qsizetype(der->len)), QSsl::Der);
    }
    mailstream_certificate_chain_free(ders);
    return chain;
}

} // namespace qm::imap4
