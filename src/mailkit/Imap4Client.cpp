/*
 * Drives an IMAP4 session through libetpan, working only with the Inbox. open() builds the link in
 * Impl::connect (TCP, implicit TLS or STARTTLS with a certificate check, greeting, login).
 * selectInbox() must come before any message call, and it clears the cached UID and size listing
 * that uid(), size() and listing() share. Message numbers are 0-based in this API and 1-based on
 * the wire. Each command starts with begin(), which marks the LinkState counters that imap4::watch
 * updates. A failure goes through fail(), which closes the connection on transport and parse
 * errors but keeps it open when the server only refuses.
 */
#include "Imap4Client.h"

#include "CertificateCheck.h"
#include "Imap4Transport.h"
#include "platform/Error.h"

#include <libetpan/mailimap.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <functional>

#include <unistd.h>

namespace qm {

using imap4::LinkState;
using imap4::SigpipeBlock;

namespace {

// Scans a CAPABILITY answer case-insensitively. AUTH= entries keep their mechanism in
// cap_auth_type, so `type` picks which kind of entry may match: AUTH_TYPE with "NTLM" finds
// AUTH=NTLM, and NAME with "STARTTLS" finds the plain word. Null data means no capabilities.
bool hasCapability(const mailimap_capability_data* caps, int type, const char* name) {
    if (caps == nullptr || caps->cap_list == nullptr) {
        return false;
    }
    for (clistiter* it = clist_begin(caps->cap_list); it != nullptr; it = clist_next(it)) {
        const auto* cap = static_cast<const struct mailimap_capability*>(clist_content(it));
        const char* value = cap->cap_type == MAILIMAP_CAPABILITY_AUTH_TYPE
                                ? cap->cap_data.cap_auth_type
                                : cap->cap_data.cap_name;
        if (cap->cap_type == type && value != nullptr && qstricmp(value, name) == 0) {
            return true;
        }
    }
    return false;
}

// Ends a message with a full stop unless it already ends with ".", "!" or "?". For example,
// "Logging in failed: no" becomes "Logging in failed: no.", while empty text stays empty.
QString withStop(QString text) {
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) &&
        !text.endsWith(QLatin1Char('?'))) {
        text += QLatin1Char('.');
    }
    return text;
}

// Binds a libetpan free function as a unique_ptr deleter, so each temporary command structure
// below is freed on every exit path, throws included.
template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const {
        if (p != nullptr) {
            Free(p);
        }
    }
};
using SetPtr = std::unique_ptr<mailimap_set, Freer<mailimap_set, mailimap_set_free>>;
using FetchTypePtr =
    std::unique_ptr<mailimap_fetch_type, Freer<mailimap_fetch_type, mailimap_fetch_type_free>>;
using FetchListPtr = std::unique_ptr<clist, Freer<clist, mailimap_fetch_list_free>>;
using CapsPtr = std::unique_ptr<mailimap_capability_data,
                                Freer<mailimap_capability_data, mailimap_capability_data_free>>;
using StoreAttPtr = std::unique_ptr<mailimap_store_att_flags,
                                    Freer<mailimap_store_att_flags, mailimap_store_att_flags_free>>;

} // namespace

// Holds all connection state. The public class forwards to it, and drop() is what returns the
// state to closed, with nothing selected and nothing listed.
struct Imap4Client::Impl {
    MailSettings settings;
    mailimap* session = nullptr;
    LinkState link;
    qint64 mark = 0; // link.received when the current command was sent
    bool selected = false;
    int count = 0;
    quint32 uidValidity = 0;
    QList<ImapListed> listed;         // the last listing, in sequence order
    // For example, if the server listed messages 1 and 3, `listed` holds two entries and the map
    // holds {0 -> 0, 2 -> 1}.
    QHash<int, qsizetype> bySequence; // sequence number (0-based) -> position in `listed`
    // Kept apart from listed.isEmpty(), because an empty Inbox gives a complete listing with no
    // entries and must not be fetched again.
    bool haveListing = false;
    qint64 messageLimit = kDefaultDownloadLimit;

    ~Impl() { drop(); }

    QString server() const {
        return settings.host + QLatin1Char(':') + QString::number(settings.port);
    }
    QString seconds() const { return imap4::secondsText(settings.timeoutSeconds); }

    // Server text may be shown; it never shows the password, whatever the
    // server chose to echo.
    QString scrub(QString text) const {
        if (!settings.password.isEmpty()) {
            // For example, the password pa"ss echoed back from a LOGIN line appears as pa\"ss.
            // Both that quoted form and the raw form become ***.
            QString quoted = settings.password; // as a quoted string (RFC 3501 section 4.3)
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            text.replace(quoted, QStringLiteral("***"));
            text.replace(settings.password, QStringLiteral("***"));
        }
        return text;
    }
    QString serverText() const {
        if (session == nullptr || session->imap_response == nullptr) {
            return {};
        }
        return scrub(QString::fromUtf8(session->imap_response).trimmed());
    }
    QString greetingLine() const {
        // The first line of link.head, trimmed, cut to 200 characters and scrubbed, so it can go
        // into an error message.
        QByteArray line = link.head;
        const qsizetype end = line.indexOf('\n');
        if (end >= 0) {
            line.truncate(end);
        }
        line = line.trimmed().left(200);
        return scrub(QString::fromUtf8(line));
    }

    // Disconnects without a word to the server.
    void drop() {
        if (session != nullptr) {
            // The guard is held while libetpan tears down the stream, so closing a dead socket
            // cannot raise SIGPIPE.
            SigpipeBlock guard;
            mailimap_free(session); // closes the stream it holds
            session = nullptr;
        }
        selected = false;
        forgetListing();
        // The count and UID validity belong to a selection, so they are reset together with it.
        count = 0;
        uidValidity = 0;
    }

    void forgetListing() {
        haveListing = false;
        listed.clear();
        bySequence.clear();
    }

    // Marks the start of a command; its answer may bring `limit` bytes.
    void begin(qint64 limit = kDefaultDownloadLimit) {
        // The limit counts only this command's bytes. For example, with 10,000 bytes already
        // received and a 50 MB limit, the link allows 10,000 bytes plus 50 MB in total.
        mark = link.received;
        link.limitFrom = link.received;
        link.limit = limit;
    }

    // Why the connection failed, in words; `reply` names what was coming.
    QString linkReason(const QString& reply = QStringLiteral("its reply")) const {
        // Checked from the most specific cause to the least. Bytes received after `mark` show that
        // the reply had started before the connection closed.
        if (link.timedOut) {
            return QStringLiteral("the server did not answer within %1").arg(seconds());
        }
        if (link.writeFailed) {
            return QStringLiteral("the connection to the server was lost");
        }
        if (link.received > mark) {
            return QStringLiteral("the server closed the connection in the middle of ") + reply;
        }
        return QStringLiteral("the server closed the connection");
    }

    // Throws for the libetpan result `r` of `action` ("Opening the Inbox").
    // A broken connection is dropped; a refusal keeps the session.
    [[noreturn]] void fail(int r, const QString& action,
                           const QString& reply = QStringLiteral("its reply")) {
        // Going over the limit wins whatever `r` says. The limit is reported in whole megabytes,
        // so 52,428,800 bytes shows as 50 MB.
        if (link.overLimit) {
            const qint64 limit = link.limit;
            drop();
            throw DownloadTooLarge(
                withStop(action + QStringLiteral(" failed: the server sent more than %1 MB; the "
                                                 "connection was closed")
                                      .arg(limit / (1024 * 1024))));
        }
        QString reason;
        switch (r) {
        case MAILIMAP_ERROR_STREAM:
        case MAILIMAP_ERROR_SSL:
            reason = linkReason(reply);
            drop();
            break;
        // For example, with link.closed set, a truncated FETCH reads as "the server closed the
        // connection in the middle of the message".
        case MAILIMAP_ERROR_PARSE:
            // A reply cut short by the end of the connection fails to parse.
            reason = link.closed || link.timedOut
                         ? linkReason(reply)
                         : QStringLiteral("the server's reply could not be understood");
            drop();
            break;
        case MAILIMAP_ERROR_MEMORY:
            reason = QStringLiteral("out of memory");
            drop();
            break;
        // A NO or BAD answer, or any other result, keeps the session open and is thrown as
        // ServerRefusal rather than as a plain Error.
        default: {
            const QString text = serverText();
            reason = text.isEmpty() ? QStringLiteral("the server refused")
                                    : QStringLiteral("the server answered: ") + text;
            throw ServerRefusal(withStop(action + QStringLiteral(" failed: ") + reason));
        }
        }
        throw Error(withStop(action + QStringLiteral(" failed: ") + reason));
    }

    [[noreturn]] void failOpen(const QString& reason) {
        drop();
        throw Error(withStop(QStringLiteral("Connecting to %1 failed: ").arg(server()) + reason));
    }

    void requireOpen() const {
        if (session == nullptr) {
            throw Error(QStringLiteral("The connection to the IMAP4 server is not open."));
        }
    }
    void requireSelected() const {
        requireOpen();
        if (!selected) {
            throw Error(QStringLiteral("The Inbox is not open on the IMAP4 server."));
        }
    }
    void requireMessage(int n) const {
        requireSelected();
        // `n` is 0-based: with a count of 3, only 0 to 2 pass, and the error names message n+1.
        if (n < 0 || n >= count) {
            throw Error(QStringLiteral("There is no message %1 in the Inbox.").arg(n + 1));
        }
    }

    void checkCertificate(mailstream_low* tls);
    void connect();
    CapsPtr capabilities();
    void startTls();
    void logIn();
    QList<ImapListed> fetchList(int first, int last);
    void ensureListing();
    QByteArray download(quint32 number, bool byUid, const QString& action);
    void markDeleted(quint32 number, bool byUid, const QString& action);
    const ImapListed* listedMessage(int n);
    QByteArray bodyOf(clist* result, const std::function<bool(const mailimap_msg_att*)>& wanted,
                      const QString& action);
};

// libetpan verifies no certificate: the chain is checked here, after the
// handshake and before a password is sent.
void Imap4Client::Impl::checkCertificate(mailstream_low* tls) {
    // Order of acceptance: a chain with no problems passes; then a stored pin that matches the
    // first certificate's key passes; otherwise the user is asked, and a refusal closes the
    // connection.
    const QList<QSslCertificate> chain = imap4::peerChain(tls);
    const QString problems = certificateProblems(chain, settings.host);
    if (problems.isEmpty()) {
        return;
    }
    const QByteArray pin = AcceptedCertificates::pinFor(settings.host, settings.port);
    if (!chain.isEmpty() && !pin.isEmpty() && pin == publicKeyPin(chain.first())) {
        return;
    }
    if (!askAboutCertificate(settings, chain, problems)) {
        drop();
        throw Error(QStringLiteral("The server's certificate was not accepted.\n") + problems);
    }
}

CapsPtr Imap4Client::Impl::capabilities() {
    mailimap_capability_data* caps = nullptr;
    begin();
    // Used both to check for STARTTLS before encryption starts and to check for NTLM before a
    // secure login.
    const int r = mailimap_capability(session, &caps);
    if (r != MAILIMAP_NO_ERROR) {
        fail(r, QStringLiteral("Asking the server for its capabilities"));
    }
    return CapsPtr(caps);
}

// STARTTLS (RFC 3501 section 6.2.1), then the handshake on the same socket.
void Imap4Client::Impl::startTls() {
    begin();
    const int r = mailimap_starttls(session);
    if (r != MAILIMAP_NO_ERROR) {
        fail(r, QStringLiteral("Starting TLS"));
    }
    mailstream* stream = session->imap_stream;
    // Anything already buffered came before the handshake, unprotected, and
    // would be read as if it came after it.
    if (stream->read_buffer_len != 0) {
        failOpen(QStringLiteral("the server sent data ahead of the TLS handshake"));
    }
    mailstream_low* old = mailstream_get_low(stream);
    // The TLS layer is opened on the plain layer's socket, so the same descriptor carries the
    // encrypted session.
    mailstream_low* tls =
        imap4::openTls(mailstream_low_get_fd(old), settings.host, settings.timeoutSeconds, &link);
    mailstream_low* low = tls != nullptr ? imap4::watch(tls, &link) : nullptr;
    if (low == nullptr) {
        failOpen(link.timedOut
                     ? QStringLiteral("the TLS handshake got no answer within %1").arg(seconds())
                     : QStringLiteral("the TLS handshake failed"));
    }
    mailstream_set_low(stream, low);
    mailstream_low_free(old); // the socket stays open under the TLS layer
    // Checked after the swap, so the drop() done on a refusal frees the TLS layer together with
    // the session, and no password has been sent yet.
    checkCertificate(tls);
}

void Imap4Client::Impl::logIn() {
    const QByteArray user = settings.userName.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    int r = MAILIMAP_NO_ERROR;
    // Secure authentication means NTLM only, and it refuses to fall back to plain LOGIN when the
    // server does not offer it.
    if (settings.secureAuthentication) {
        const CapsPtr caps = capabilities();
        if (!hasCapability(caps.get(), MAILIMAP_CAPABILITY_AUTH_TYPE, "NTLM")) {
            drop();
            throw Error(QStringLiteral("The server does not offer secure password authentication "
                                       "(NTLM); turn it off for this account to log in with the "
                                       "plain password."));
        }
        const QByteArray host = settings.host.toUtf8();
        begin();
        r = mailimap_authenticate(session, "NTLM", host.constData(), nullptr, nullptr,
                                  user.constData(), user.constData(), password.constData(),
                                  nullptr);
    } else {
        begin();
        r = mailimap_login(session, user.constData(), password.constData());
    }
    if (r == MAILIMAP_NO_ERROR) {
        return;
    }
    // These results mean a broken link or an unreadable reply; fail() picks the wording and closes
    // the connection.
    if (r == MAILIMAP_ERROR_STREAM || r == MAILIMAP_ERROR_PARSE || r == MAILIMAP_ERROR_MEMORY) {
        fail(r, QStringLiteral("Logging in"));
    }
    // Read before drop(), which frees the session whose imap_response serverText() reads.
    const QString text = serverText();
    drop();
    // A SASL failure with no server text means NTLM could not be started locally, so no server
    // reply is quoted.
    if (r == MAILIMAP_ERROR_SASL && text.isEmpty()) {
        throw Error(QStringLiteral("Secure password authentication (NTLM) could not be started "
                                   "on this computer."));
    }
    throw Error(withStop(QStringLiteral("The server rejected the login") +
                         (text.isEmpty() ? QString() : QStringLiteral(": ") + text)));
}

// UID and RFC822.SIZE of messages first..last (1-based; last 0 is "*") in
// one FETCH, in sequence order, each sequence number of the Inbox once.
// Nothing is set aside ahead for the count the server claims: only what it
// sends is kept.
QList<ImapListed> Imap4Client::Impl::fetchList(int first, int last) {
    // With last 0, the interval becomes first:* on the wire.
    SetPtr set(mailimap_set_new_interval(uint32_t(first), uint32_t(last)));
    FetchTypePtr type(mailimap_fetch_type_new_fetch_att_list_empty());
    if (!set || !type) {
        throw Error(QStringLiteral("Out of memory."));
    }
    mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_uid());
    mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_rfc822_size());
    clist* result = nullptr;
    begin();
    const int r = mailimap_fetch(session, set.get(), type.get(), &result);
    if (r != MAILIMAP_NO_ERROR) {
        fail(r, QStringLiteral("Reading the list of messages"));
    }
    FetchListPtr list(result);
    QList<ImapListed> out;
    QSet<int> seen;
    for (clistiter* it = clist_begin(list.get()); it != nullptr; it = clist_next(it)) {
        const auto* msg = static_cast<const mailimap_msg_att*>(clist_content(it));
        const qint64 number = qint64(msg->att_number);
        // Only numbers inside the asked range and the known count are kept, each once. For
        // example, with a count of 3 and an answer for 1, 2, 2 and 7, entries for 1 and 2 remain.
        if (number < first || number > count || (last != 0 && number > last) ||
            seen.contains(int(number))) {
            continue;
        }
        ImapListed entry;
        // ImapListed indexes are 0-based, and a uid left at 0 marks a message whose UID the server
        // did not send.
        entry.index = int(number) - 1;
        for (clistiter* i = clist_begin(msg->att_list); i != nullptr; i = clist_next(i)) {
            const auto* item = static_cast<const mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC) {
                continue;
            }
            const mailimap_msg_att_static* att = item->att_data.att_static;
            if (att->att_type == MAILIMAP_MSG_ATT_UID) {
                entry.uid = att->att_data.att_uid;
            } else if (att->att_type == MAILIMAP_MSG_ATT_RFC822_SIZE) {
                entry.size = att->att_data.att_rfc822_size;
            }
        }
        seen.insert(int(number));
        out << entry;
    }
    // Servers may answer in any order; sorting gives the sequence order that `listed` promises.
    std::sort(out.begin(), out.end(),
              [](const ImapListed& a, const ImapListed& b) { return a.index < b.index; });
    return out;
}

void Imap4Client::Impl::ensureListing() {
    if (haveListing) {
        return;
    }
    // No FETCH is sent for an empty Inbox, since 1:* would name no message.
    listed = count > 0 ? fetchList(1, 0) : QList<ImapListed>();
    haveListing = true;
    bySequence.clear();
    for (qsizetype i = 0; i < listed.size(); ++i) {
        bySequence.insert(listed[i].index, i);
    }
}

// The listed entry of message n, listing the Inbox first when needed, and
// asking for that one message when the listing left it out.
const ImapListed* Imap4Client::Impl::listedMessage(int n) {
    ensureListing();
    auto it = bySequence.constFind(n);
    // A missing entry or a missing UID leads to one FETCH for just that message before giving up.
    if (it == bySequence.cend() || listed[*it].uid == 0) {
        const QList<ImapListed> one = fetchList(n + 1, n + 1);
        if (one.isEmpty() || one.first().uid == 0) {
            return nullptr;
        }
        if (it == bySequence.cend()) {
            // The entry is appended at the end and found through bySequence. The returned pointer
            // points into `listed`, so it holds only until `listed` next changes.
            bySequence.insert(n, listed.size());
            listed << one.first();
        } else {
            listed[*it] = one.first();
        }
        it = bySequence.constFind(n);
    }
    return &listed[*it];
}

// The body section of the message in a FETCH answer that `wanted` picks.
QByteArray Imap4Client::Impl::bodyOf(clist* result,
                                     const std::function<bool(const mailimap_msg_att*)>& wanted,
                                     const QString& action) {
    // Takes ownership of `result`, so the FETCH answer is freed whether a body is found or the
    // error below is thrown.
    FetchListPtr list(result);
    for (clistiter* it = clist_begin(list.get()); it != nullptr; it = clist_next(it)) {
        const auto* msg = static_cast<const mailimap_msg_att*>(clist_content(it));
        if (!wanted(msg)) {
            continue; // an unsolicited FETCH about another message (RFC 3501 7.4.2)
        }
        for (clistiter* i = clist_begin(msg->att_list); i != nullptr; i = clist_next(i)) {
            const auto* item = static_cast<const mailimap_msg_att_item*>(clist_content(i));
            if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC ||
                item->att_data.att_static->att_type != MAILIMAP_MSG_ATT_BODY_SECTION) {
                continue;
            }
            const mailimap_msg_att_body_section* body =
                item->att_data.att_static->att_data.att_body_section;
            // The first body section of the first wanted message wins, and a section with no data
            // is skipped.
            if (body != nullptr && body->sec_body_part != nullptr) {
                return QByteArray(body->sec_body_part, qsizetype(body->sec_length));
            }
        }
    }
    throw Error(withStop(action + QStringLiteral(" failed: the server sent no content for it")));
}

// Connection, greeting, TLS and login; the caller drops the session on failure.
void Imap4Client::Impl::connect() {
    // open() drops the session if anything below throws, so each early failure only has to clean
    // up what the session does not own yet.
    session = mailimap_new(0, nullptr);
    if (session == nullptr) {
        throw Error(QStringLiteral("Out of memory."));
    }
    const int timeout = settings.timeoutSeconds;
    mailimap_set_timeout(session, timeout);

    const TlsMode mode = settings.tls;
    // Automatic means implicit TLS on port 993; any other port starts plain and goes through
    // STARTTLS unless the mode is None.
    const bool implicit =
        mode == TlsMode::Implicit || (mode == TlsMode::Automatic && settings.port == 993);
    const int fd = imap4::connectTcp(settings.host, settings.port, timeout);
    mailstream_low* inner = implicit ? imap4::openTls(fd, settings.host, timeout, &link)
                                     : imap4::openPlain(fd, timeout);
    if (inner == nullptr) {
        ::close(fd);
        // The plain layer can fail only for lack of memory; a failed TLS layer gets a message
        // about the handshake.
        if (!implicit) {
            throw Error(QStringLiteral("Out of memory."));
        }
        failOpen(link.timedOut
                     ? QStringLiteral("the TLS handshake got no answer within %1").arg(seconds())
                     : QStringLiteral("the TLS handshake failed (does the server use TLS on this "
                                      "port?)"));
    }
    mailstream_low* low = imap4::watch(inner, &link);
    // The stream is given an 8,192-byte buffer size.
    mailstream* stream = low != nullptr ? mailstream_new(low, 8192) : nullptr;
    if (stream == nullptr) {
        if (low != nullptr) {
            mailstream_low_free(low);
        }
        ::close(fd);
        throw Error(QStringLiteral("Out of memory."));
    }
    if (implicit) {
        try {
            // The certificate is checked before the greeting is read. The session does not own the
            // stream yet, so the stream is closed here on refusal.
            checkCertificate(inner);
        } catch (...) {
            mailstream_close(stream); // closes the socket too
            throw;
        }
    }

    begin();
    // From here on the session owns the stream, so the drop() inside failOpen frees both of them.
    const int r = mailimap_connect(session, stream); // the session owns the stream now
    if (r != MAILIMAP_NO_ERROR_AUTHENTICATED && r != MAILIMAP_NO_ERROR_NON_AUTHENTICATED) {
        if (link.timedOut) {
            failOpen(QStringLiteral("the server sent no greeting within %1").arg(seconds()));
        }
        if (link.closed || r == MAILIMAP_ERROR_STREAM) {
            // Greeting bytes that arrived before the close show that the greeting was cut off
            // rather than never sent.
            failOpen(link.received > 0
                         ? QStringLiteral("the server closed the connection in the middle of its "
                                          "greeting")
                         : QStringLiteral("the server closed the connection without a greeting"));
        }
        if (r == MAILIMAP_ERROR_DONT_ACCEPT_CONNECTION) { // * BYE (RFC 3501 section 7.1.5)
            failOpen(QStringLiteral("the server refused the session (\"%1\")").arg(greetingLine()));
        }
        failOpen(QStringLiteral("the server did not greet as an IMAP4 server (\"%1\")")
                     .arg(greetingLine()));
    }
    // PREAUTH (RFC 3501 section 7.1.4): already logged in, and too late for STARTTLS.
    const bool preauthenticated = r == MAILIMAP_NO_ERROR_AUTHENTICATED;

    // With TLS asked for, a plain connection goes no further than here: a
    // server (or anyone in between) that leaves STARTTLS out gets no login.
    if (!implicit && mode != TlsMode::None) {
        if (preauthenticated) {
            drop();
            throw Error(noEncryptionText(server()) +
                        QStringLiteral(" It logged the session in before encryption could be "
                                       "asked for."));
        }
        const CapsPtr caps = capabilities();
        if (!hasCapability(caps.get(), MAILIMAP_CAPABILITY_NAME, "STARTTLS")) {
            drop();
            throw Error(noEncryptionText(server()));
        }
        startTls();
    }
    // A PREAUTH session already has a user, so logIn() is skipped and the password is never sent.
    if (!preauthenticated) {
        logIn();
    }
}

Imap4Client::Imap4Client() : d(std::make_unique<Impl>()) {}

Imap4Client::~Imap4Client() {
    // Destroying the client sends LOGOUT when a session is open, then drops it.
    close();
}

void Imap4Client::open(const MailSettings& settings) {
    // Any earlier session is logged out first, so one client holds at most one connection.
    close();
    d->settings = settings;
    // A timeout below one second, such as 0, is raised to 1.
    d->settings.timeoutSeconds = qMax(1, settings.timeoutSeconds);
    // Fresh counters, so connect() reads received > 0 and the limits only from this connection.
    d->link = LinkState{};
    d->link.timeout = std::chrono::seconds(d->settings.timeoutSeconds);
    SigpipeBlock guard;
    try {
        d->connect();
    } catch (...) {
        d->drop();
        throw;
    }
}

bool Imap4Client::isOpen() const {
    return d->session != nullptr;
}

int Imap4Client::selectInbox() {
    d->requireOpen();
    SigpipeBlock guard;
    // Cleared before SELECT, so a failed SELECT leaves no mailbox selected and no stale listing.
    d->selected = false;
    d->forgetListing();
    d->begin();
    const int r = mailimap_select(d->session, "INBOX");
    if (r != MAILIMAP_NO_ERROR) {
        d->fail(r, QStringLiteral("Opening the Inbox"));
    }
    const mailimap_selection_info* info = d->session->imap_selection_info;
    // A missing selection info counts as an empty Inbox, and an EXISTS above INT_MAX is clamped to
    // INT_MAX.
    d->count = info != nullptr ? int(qMin<quint32>(info->sel_exists, INT_MAX)) : 0;
    d->uidValidity = info != nullptr ? info->sel_uidvalidity : 0;
    d->selected = true;
    return d->count;
}

quint32 Imap4Client::uidValidity() const {
    return d->selected ? d->uidValidity : 0;
}

QList<ImapListed> Imap4Client::listing() {
    d->requireSelected();
    SigpipeBlock guard;
    // Forgetting the listing first makes this call always fetch the listing from the server again.
    d->forgetListing();
    d->ensureListing();
    return d->listed;
}

QString Imap4Client::uid(int n) {
    // `n` is 0-based; the UID comes from the cached listing, or from a one-message FETCH when the
    // listing lacks it.
    d->requireMessage(n);
    SigpipeBlock guard;
    const ImapListed* m = d->listedMessage(n);
    if (m == nullptr) {
        throw Error(QStringLiteral("The server gave no identifier for message %1.").arg(n + 1));
    }
    return QString::number(m->uid);
}

qint64 Imap4Client::size(int n) {
    d->requireMessage(n);
    SigpipeBlock guard;
    const ImapListed* m = d->listedMessage(n);
    if (m == nullptr) {
        throw Error(QStringLiteral("The server gave no size for message %1.").arg(n + 1));
    }
    return m->size;
}

namespace {

// +FLAGS.SILENT (\Deleted) for STORE and UID STORE.
StoreAttPtr addDeletedFlag() {
    // On every failure path each piece is freed once: the flag when the list did not take it, and
    // the list when no store attribute was built around it. A null result means out of memory.
    mailimap_flag_list* flags = mailimap_flag_list_new_empty();
    mailimap_flag* deleted = mailimap_flag_new_deleted();
    if (flags != nullptr && deleted != nullptr && mailimap_flag_list_add(flags, deleted) == 0) {
        deleted = nullptr; // the list holds it
    }
    if (deleted != nullptr) {
        mailimap_flag_free(deleted);
    }
    StoreAttPtr store(flags != nullptr ? mailimap_store_att_flags_new_add_flags_silent(flags)
                                       : nullptr);
    if (!store && flags != nullptr) {
        mailimap_flag_list_free(flags);
    }
    return store;
}

} // namespace

namespace {

// BODY.PEEK[] (the whole message; RFC 3501 section 6.4.5) and, for a UID
// FETCH, the UID to match the answer by.
FetchTypePtr bodyPeekFetch(bool withUid) {
    // BODY.PEEK[] fetches the whole message without setting \Seen. An empty pointer is returned if
    // any allocation fails, and whatever was already built is freed.
    mailimap_section* section = mailimap_section_new(nullptr);
    mailimap_fetch_att* att =
        section != nullptr ? mailimap_fetch_att_new_body_peek_section(section) : nullptr;
    if (att == nullptr) {
        if (section != nullptr) {
            mailimap_section_free(section);
        }
        return {};
    }
    FetchTypePtr type(mailimap_fetch_type_new_fetch_att_list_empty());
    if (!type) {
        mailimap_fetch_att_free(att);
        return {};
    }
    mailimap_fetch_type_new_fetch_att_list_add(type.get(), att);
    if (withUid) {
        mailimap_fetch_type_new_fetch_att_list_add(type.get(), mailimap_fetch_att_new_uid());
    }
    return type;
}

// Returns 0 when the answer carries no UID, which matches no real UID in download().
quint32 uidOf(const mailimap_msg_att* msg) {
    for (clistiter* i = clist_begin(msg->att_list); i != nullptr; i = clist_next(i)) {
        const auto* item = static_cast<const mailimap_msg_att_item*>(clist_content(i));
        if (item->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC &&
            item->att_data.att_static->att_type == MAILIMAP_MSG_ATT_UID) {
            return item->att_data.att_static->att_data.att_uid;
        }
    }
    return 0;
}

} // namespace

// The whole message `number` (a sequence number, or a UID with `byUid`).
QByteArray Imap4Client::Impl::download(quint32 number, bool byUid, const QString& action) {
    SigpipeBlock guard;
    SetPtr set(mailimap_set_new_single(number));
    FetchTypePtr type = bodyPeekFetch(byUid);
    if (!set || !type) {
        throw Error(QStringLiteral("Out of memory."));
    }
    clist* result = nullptr;
    // Only a download gets the message limit; every other command keeps the default limit.
    begin(messageLimit);
    const int r = byUid ? mailimap_uid_fetch(session, set.get(), type.get(), &result)
                        : mailimap_fetch(session, set.get(), type.get(), &result);
    if (r != MAILIMAP_NO_ERROR) {
        fail(r, action, QStringLiteral("the message"));
    }
    return bodyOf(
        result,
        [number, byUid](const mailimap_msg_att* msg) {
            return byUid ? uidOf(msg) == number : msg->att_number == number;
        },
        action);
}

// Adds \Deleted to message `number` (a sequence number, or a UID with `byUid`).
void Imap4Client::Impl::markDeleted(quint32 number, bool byUid, const QString& action) {
    SigpipeBlock guard;
    SetPtr set(mailimap_set_new_single(number));
    StoreAttPtr store = addDeletedFlag();
    if (!set || !store) {
        throw Error(QStringLiteral("Out of memory."));
    }
    begin();
    const int r = byUid ? mailimap_uid_store(session, set.get(), store.get())
                        : mailimap_store(session, set.get(), store.get());
    if (r != MAILIMAP_NO_ERROR) {
        fail(r, action);
    }
}

QByteArray Imap4Client::retrieve(int n) {
    d->requireMessage(n);
    return d->download(uint32_t(n + 1), false, QStringLiteral("Downloading message %1").arg(n + 1));
}

QByteArray Imap4Client::retrieveUid(quint32 uid) {
    d->requireSelected();
    return d->download(uid, true, QStringLiteral("Downloading the message with UID %1").arg(uid));
}

void Imap4Client::setMessageLimit(qint64 bytes) {
    // Zero or a negative value restores kDefaultDownloadLimit.
    d->messageLimit = bytes > 0 ? bytes : kDefaultDownloadLimit;
}

void Imap4Client::markDeleted(int n) {
    d->requireMessage(n);
    d->markDeleted(uint32_t(n + 1), false, QStringLiteral("Marking message %1 deleted").arg(n + 1));
}

void Imap4Client::markDeletedUid(quint32 uid) {
    d->requireSelected();
    d->markDeleted(uid, true, QStringLiteral("Marking the message with UID %1 deleted").arg(uid));
}

void Imap4Client::closeMailbox() {
    d->requireOpen();
    SigpipeBlock guard;
    d->begin();
    const int r = mailimap_close(d->session);
    // Cleared before `r` is checked, so even a failed CLOSE leaves no mailbox selected.
    d->selected = false;
    d->forgetListing();
    if (r != MAILIMAP_NO_ERROR) {
        d->fail(r, QStringLiteral("Closing the Inbox"));
    }
}

void Imap4Client::close() {
    if (d->session == nullptr) {
        return;
    }
    {
        SigpipeBlock guard;
        d->begin();
        // The guard covers the LOGOUT write. The result is ignored because drop() follows in every
        // case.
        mailimap_logout(d->session); // its answer changes nothing
    }
    d->drop();
}

} // namespace qm
