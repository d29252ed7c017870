#include "Retrieval.h"

#include "PasswordPrompt.h"
#include "StoreMessage.h"

#include "core/Engine.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/Imap4Client.h"
#include "mailkit/MailMessage.h"
#include "mailkit/Pop3Client.h"
#include "permissions/Classifier.h"
#include "permissions/Verification.h"
#include "platform/Error.h"
#include "platform/Worker.h"
#include "store/MailFile.h"
#include "store/Permissions.h"
#include "ui/lang/FormatText.h"

#include <QSet>

#include <QEventLoop>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Nothing leaves a server before it is safely stored: deletions are only
// collected while messages are downloaded; at the end the mail file is
// flushed and the index saved once, and only then are the deletions sent
// (POP3 DELE before QUIT, IMAP \Deleted before CLOSE, HTTPMail MOVE). A
// message that could be fetched only as headers is stored but never
// deleted. An error on the way deletes nothing.

namespace qm {

namespace {

// The secret behind the verification codes exists before anything arrives.
void ensureProfileCode(Engine& engine) {
    if (engine.permissions.Code.isEmpty()) {
        engine.permissions.Code = MakeVerificationCode();
        try {
            engine.SavePermissions();
        } catch (const std::exception&) {
            // The code is kept in memory; the cycle's save writes it.
        }
    }
}

// Shared opening of every retrieval: the status text, the account's
// password and the client settings. Nothing when the account is skipped.
std::optional<MailSettings> prepare(Engine& engine, int accountIndex) {
    ensureProfileCode(engine);
    const TAccount& account = engine.profile.Accounts[accountIndex];
    engine.view->setStatusText(0, formatText(engine.texts.sb(0), {account.Account}));
    const std::optional<QString> password = PasswordPrompt(engine, account);
    if (!password) {
        return std::nullopt;
    }
    MailSettings settings;
    settings.host = account.Server.trimmed();
    settings.port = account.Port;
    settings.tls = account.UseTLS ? TlsMode::Automatic : TlsMode::None;
    settings.userName = account.UserName.trimmed();
    settings.password = *password;
    settings.secureAuthentication = account.UseSPA;
    settings.certificate = certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(59));
    return settings;
}

bool tooLarge(const TAccount& account, qint64 octets) {
    // LeaveKB counts kilobytes of 1000 bytes.
    return account.LeaveLarge && qint64(account.LeaveKB) * 1000 < octets;
}

void showProgress(Engine& engine, int counter, int total) {
    engine.view->setStatusText(
        0, formatText(engine.texts.sb(1), {QString::number(counter), QString::number(total)}));
    engine.view->setProgress(counter, total);
}

void reportFailure(Engine& engine) {
    engine.view->setStatusText(0, engine.texts.sb(5));
    engine.view->setProgress(0, 0);
    engine.RetrievalFailed = true;
}

// Makes what was appended durable and the index point to it, before any
// deletion can take effect on a server.
void secureStored(Engine& engine, MailFileWriter& file) {
    file.flush();
    engine.SaveIndex();
}

// After an error: what was appended stays; the file is closed.
void closeQuietly(MailFileWriter& file) {
    try {
        if (file.isOpen()) {
            file.flush();
            file.close();
        }
    } catch (...) {
    }
}

// The start of a retrieval: nothing happens while one of its kind is under
// way (events are dispatched while it waits for the server) or when the
// account is skipped (no password given). Otherwise the failure of the
// account before is cleared, and the client settings and a copy of the
// account (the profile may change meanwhile) are ready.
class RetrievalStart {
public:
    RetrievalStart(Engine& engine, int accountIndex, bool& running) : m_running(running) {
        if (running) {
            return;
        }
        running = m_owner = true;
        settings = prepare(engine, accountIndex);
        if (settings) {
            engine.RetrievalFailed = false;
            account = engine.profile.Accounts[accountIndex];
        }
    }
    ~RetrievalStart() {
        if (m_owner) {
            m_running = false;
        }
    }
    RetrievalStart(const RetrievalStart&) = delete;
    RetrievalStart& operator=(const RetrievalStart&) = delete;

    explicit operator bool() const { return settings.has_value(); }

    std::optional<MailSettings> settings;
    TAccount account;

private:
    bool& m_running;
    bool m_owner = false;
};

enum class Verdict { Store, Dropped };

// The junk engine's tests that come before storing.
Verdict discardTests(Engine& engine, const MailMessage& message) {
    if (IsDiscardedFailureNotice(engine, message)) {
        return Verdict::Dropped;
    }
    if (IsVerificationReply(engine, message)) {
        return Verdict::Dropped;
    }
    return Verdict::Store;
}

// A downloaded message either goes to the junk engine's discard tests or
// is stored under its server key `key`.
void takeMessage(Engine& engine, MailFileWriter& file, const MailMessage& message,
                 const QByteArray& source, const QString& key, int accountIndex,
                 const StoreOptions& options = {}) {
    if (discardTests(engine, message) == Verdict::Store) {
        StoreDownloadedMessage(engine, file, message, source, key, accountIndex, options);
    }
}

// A message the worker downloaded and parsed, ready to be taken.
struct Fetched {
    bool skipped = false;     // too large: left on the server untouched
    bool headersOnly = false; // the server gave only its headers
    QByteArray source;
    MailMessage message;
};

Fetched parsed(QByteArray source, bool headersOnly = false) {
    Fetched f;
    f.headersOnly = headersOnly;
    f.message = MailMessage::fromSource(source);
    f.source = std::move(source);
    return f;
}

// Downloads the wanted messages on a worker thread ahead of the storing:
// while messages are classified, stored and filtered here, the next ones
// are on their way, up to a few messages or megabytes. The client is only
// ever used by the worker while this object lives; destroying it stops the
// worker after the download in flight. Waiting here keeps the events
// dispatched (a question to the user from the worker, the windows).
class FetchAhead {
public:
    using Fetch = std::function<Fetched(int)>;

    FetchAhead(QList<int> wanted, Fetch fetch)
        : m_wanted(std::move(wanted)), m_fetch(std::move(fetch)),
          m_worker([this]() { produce(); }) {}

    ~FetchAhead() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        waitUntil([this]() { return m_done; });
        m_worker.join();
    }

    FetchAhead(const FetchAhead&) = delete;
    FetchAhead& operator=(const FetchAhead&) = delete;

    // Whether message `i` is the next one wanted.
    bool nextIs(int i) const { return m_taken < m_wanted.size() && m_wanted[m_taken] == i; }

    // The next wanted message. Whatever was downloaded before a failure is
    // handed out first; then the failure is raised.
    Fetched next() {
        waitUntil([this]() { return !m_ready.empty() || m_done; });
        std::unique_lock lock(m_mutex);
        if (m_ready.empty()) {
            lock.unlock();
            if (m_failure) {
                std::rethrow_exception(m_failure);
            }
            throw Error(QStringLiteral("The download ended early."));
        }
        Fetched f = std::move(m_ready.front());
        m_ready.pop_front();
        m_readyBytes -= f.source.size();
        lock.unlock();
        m_room.notify_all();
        ++m_taken;
        return f;
    }

private:
    static constexpr size_t kMaxMessages = 16;
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

    void produce() {
        try {
            for (const int i : std::as_const(m_wanted)) {
                {
                    std::unique_lock lock(m_mutex);
                    m_room.wait(lock, [this]() {
                        return m_stop ||
                               (m_ready.size() < kMaxMessages && m_readyBytes < kMaxBytes);
                    });
                    if (m_stop) {
                        break;
                    }
                }
                Fetched f = m_fetch(i);
                std::lock_guard lock(m_mutex);
                m_readyBytes += f.source.size();
                m_ready.push_back(std::move(f));
                wakeLocked();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        wakeLocked();
    }

    // Ends the wait of the main thread, if it waits.
    void wakeLocked() {
        if (m_waiting) {
            m_waiting = false;
            QMetaObject::invokeMethod(
                &m_wake, [this]() { m_loop.quit(); }, Qt::QueuedConnection);
        }
    }

    template <class Ready> void waitUntil(Ready ready) {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (ready()) {
                    return;
                }
                m_waiting = true;
            }
            m_loop.exec(QEventLoop::AllEvents);
        }
    }

    QList<int> m_wanted;
    Fetch m_fetch;
    qsizetype m_taken = 0;

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<Fetched> m_ready;
    qsizetype m_readyBytes = 0;
    bool m_stop = false;
    bool m_done = false;
    bool m_waiting = false;
    std::exception_ptr m_failure;

    QObject m_wake; // lives on the calling thread; wake-ups are queued to it
    QEventLoop m_loop;
    std::thread m_worker; // last: starts once everything above exists
};

// Walks the `total` messages of the server in order with the download
// progress, handing each wanted one to `take` once it has arrived; stops
// before the next message when the program is closing.
template <class Take>
void downloadWanted(Engine& engine, int total, const QList<int>& wanted, FetchAhead::Fetch fetch,
                    Take take) {
    FetchAhead ahead(wanted, std::move(fetch));
    int counter = 0;
    for (int i = 0; i < total && !engine.ShuttingDown; ++i) {
        showProgress(engine, ++counter, total);
        if (ahead.nextIs(i)) {
            take(i, ahead.next());
        }
    }
}

// The listed keys not stored yet, each once, as positions in `keys`.
QList<int> newKeys(Engine& engine, const QStringList& keys) {
    QList<int> wanted;
    QSet<QString> seen;
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        if (engine.mailbox.FindMessageById(key) < 0 && !seen.contains(key)) {
            seen.insert(key);
            wanted << i;
        }
    }
    return wanted;
}

// Ends a retrieval that went well: whatever the server is about to delete
// is durable here first.
template <class Deletions>
void finishStored(Engine& engine, MailFileWriter& file, const Deletions& toDelete) {
    if (!toDelete.isEmpty()) {
        secureStored(engine, file);
    }
    file.close();
}

// After an error: the status says so, what was stored is made durable, and
// then the deletions collected so far are still sent; when the server no
// longer answers, they stay undone.
template <class Deletions, class Send>
void afterFailure(Engine& engine, MailFileWriter& file, const Deletions& toDelete, Send send) {
    reportFailure(engine);
    try {
        finishStored(engine, file, toDelete);
    } catch (const std::exception&) {
        closeQuietly(file);
        return;
    }
    if (!toDelete.isEmpty()) {
        try {
            runBlocking(send);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

void RetrievePop3(Engine& engine, int accountIndex) {
    static bool running = false;
    const RetrievalStart start(engine, accountIndex, running);
    if (!start) {
        return;
    }
    const MailSettings& settings = *start.settings;
    const TAccount& account = start.account;

    Pop3Client pop;
    MailFileWriter file(engine.mailFilePath());
    QList<int> toDelete;
    const auto sendDeletions = [&]() {
        for (const int i : toDelete) {
            pop.remove(i);
        }
        pop.close();
    };
    try {
        struct Listing {
            QStringList uids;
            int total = 0;
        };
        const Listing listing = runBlocking([&] {
            pop.open(settings);
            Listing l;
            l.uids = pop.uidList();
            l.total = pop.count();
            return l;
        });
        const int total = listing.total;
        // A server without unique ids has every message downloaded.
        QList<int> wanted;
        if (listing.uids.size() >= total) {
            wanted = newKeys(engine, listing.uids.mid(0, total));
        } else {
            for (int i = 0; i < total; ++i) {
                wanted << i;
            }
        }
        file.open();
        const auto fetch = [&](int i) {
            if (account.LeaveLarge && tooLarge(account, pop.size(i))) {
                Fetched skip;
                skip.skipped = true;
                return skip;
            }
            QByteArray source;
            try {
                source = pop.retrieve(i);
            } catch (const std::exception&) {
                // The server ends the session on the refusal: a new
                // one keeps the numbers, as nothing was deleted yet.
                pop.open(settings);
                return parsed(pop.headers(i), true);
            }
            return parsed(std::move(source));
        };
        downloadWanted(engine, total, wanted, fetch, [&](int i, const Fetched& f) {
            if (f.skipped) {
                return;
            }
            takeMessage(engine, file, f.message, f.source,
                        i < listing.uids.size() ? listing.uids[i] : QString(), accountIndex);
            if (!account.LeaveOnServer && !f.headersOnly) {
                toDelete << i;
            }
        });
        finishStored(engine, file, toDelete);
        runBlocking(sendDeletions);
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        // The deletions take effect if the server still accepts them and
        // the closing QUIT.
        afterFailure(engine, file, toDelete, sendDeletions);
        pop.close();
    }
}

void RetrieveImap4(Engine& engine, int accountIndex) {
    static bool running = false;
    const RetrievalStart start(engine, accountIndex, running);
    if (!start) {
        return;
    }
    const MailSettings& settings = *start.settings;
    const TAccount& account = start.account;

    Imap4Client imap;
    MailFileWriter file(engine.mailFilePath());
    QList<int> toDelete;
    const auto markDeletions = [&]() {
        for (const int n : toDelete) {
            imap.markDeleted(n);
        }
    };
    try {
        struct Listing {
            int total = 0;
            QStringList uids;
            QList<qint64> sizes;
        };
        // The identifiers and sizes of the whole Inbox come in one answer.
        const Listing listing = runBlocking([&] {
            Listing l;
            imap.open(settings);
            l.total = imap.selectInbox();
            for (int n = 0; n < l.total; ++n) {
                l.uids << imap.uid(n);
                l.sizes << imap.size(n);
            }
            return l;
        });
        const int total = listing.total;
        QList<int> wanted;
        for (const int n : newKeys(engine, listing.uids)) {
            if (!(account.LeaveLarge && tooLarge(account, listing.sizes[n]))) {
                wanted << n;
            }
        }
        file.open();
        downloadWanted(
            engine, total, wanted, [&](int n) { return parsed(imap.retrieve(n)); },
            [&](int n, const Fetched& f) {
                takeMessage(engine, file, f.message, f.source, listing.uids[n], accountIndex);
                if (!account.LeaveOnServer) {
                    toDelete << n;
                }
            });
        finishStored(engine, file, toDelete);
        runBlocking([&] {
            markDeletions();
            imap.closeMailbox();
            imap.close();
        });
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        // What was stored is marked deleted if the server still listens,
        // but without CLOSE nothing is expunged now: a later retrieval
        // that ends normally removes it.
        afterFailure(engine, file, toDelete, markDeletions);
        imap.close();
    }
}

void RetrieveHttpMail(Engine& engine, int accountIndex) {
    static bool running = false;
    const RetrievalStart start(engine, accountIndex, running);
    if (!start) {
        return;
    }
    const MailSettings& settings = *start.settings;
    const TAccount& account = start.account;

    HttpMailClient web;
    web.setCertificateHandler(settings.certificate);
    MailFileWriter file(engine.mailFilePath());
    QStringList toDelete;
    const auto moveDeletions = [&]() {
        for (const QString& url : toDelete) {
            web.remove(url);
        }
    };
    try {
        file.open();
        const QList<HttpMailMessage> listing = runBlocking([&] {
            web.login(account.Server.trimmed(), settings.userName, settings.password);
            return web.inbox();
        });
        const int total = int(listing.size());
        QList<int> wanted;
        for (int i = 0; i < total; ++i) {
            if (!tooLarge(account, listing[i].size)) {
                wanted << i;
            }
        }
        downloadWanted(
            engine, total, wanted, [&](int i) { return parsed(web.retrieve(listing[i].url)); },
            [&](int i, const Fetched& f) {
                const QString key = f.message.MessageID();
                if (engine.mailbox.FindMessageById(key) >= 0) {
                    return; // stored before: neither stored again nor deleted
                }
                StoreOptions options;
                options.unquotedTo = true;
                takeMessage(engine, file, f.message, f.source, key, accountIndex, options);
                if (!account.LeaveOnServer) {
                    toDelete << listing[i].url;
                }
            });
        finishStored(engine, file, toDelete);
        runBlocking(moveDeletions);
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        afterFailure(engine, file, toDelete, moveDeletions);
    }
}

} // namespace qm
