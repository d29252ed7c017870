#pragma once

// The connection under the IMAP4 client: socket, TLS and a watching layer in
// libetpan's stream stack. Internal to the mail kit.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <libetpan/mailstream.h>

#include <chrono>
#include <csignal>

namespace qm::imap4 {

// libetpan writes to the socket with plain send(); a server that has gone
// would end the whole program with SIGPIPE. The signal is blocked on this
// thread while the object lives, and one raised meanwhile is taken back.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

// What the connection saw. libetpan reports a time-out, a closed connection
// and a reset alike as a stream error; this tells them apart.
struct LinkState {
    std::chrono::milliseconds timeout{0}; // the time-out of one read
    qint64 received = 0;                  // bytes read so far
    bool timedOut = false;
    bool closed = false; // end of stream, or a read that failed before the time-out
    bool writeFailed = false;
    QByteArray head; // the first bytes received (the greeting)
    // Reads fail once more than `limit` bytes (0: no limit) arrived after
    // `limitFrom` (a value of `received`); `overLimit` then tells why.
    qint64 limit = 0;
    qint64 limitFrom = 0;
    bool overLimit = false;
    // Where the reading stands in the server's lines and literals (RFC 3501
    // section 4.3), so that a literal announced larger than `limit` fails
    // the read before libetpan sets memory aside for all of it.
    struct LiteralScan {
        qint64 skip = 0;   // bytes of the current literal still to come
        int state = 0;     // 0 text, 1 "{", 2 digits, 3 "}", 4 "}\r"
        qint64 number = 0; // the size being read
    } scan;
};

// "1 second", "N seconds".
QString secondsText(int seconds);

// Connects to host:port within `timeoutSeconds` and returns the socket,
// blocking, as libetpan's stream layers expect it. Throws Error
// ("Connecting to host:port failed: ...") when no address answers.
int connectTcp(const QString& host, int port, int timeoutSeconds);

// A plain layer on `fd`, reads limited to `timeoutSeconds`; nullptr when out
// of memory.
mailstream_low* openPlain(int fd, int timeoutSeconds);

// The TLS handshake on `fd`, naming `host` for SNI unless it is an address.
// nullptr when it fails (the socket stays open); `state->timedOut` then tells
// whether the server did not answer in time.
mailstream_low* openTls(int fd, const QString& host, int timeoutSeconds, LinkState* state);

// Puts a layer over `inner` that records in `state` what it reads and how
// reads end, and makes every read after the end of the stream fail. Takes
// `inner`; nullptr (and `inner` freed, socket open) when out of memory.
mailstream_low* watch(mailstream_low* inner, LinkState* state);

// The certificates the server sent, leaf first; empty on a plain layer.
QList<QSslCertificate> peerChain(mailstream_low* tls);

} // namespace qm::imap4
