#include "Retrieval.h"

#include "FetchAhead.h"
#include "KnownKeys.h"
#include "PasswordPrompt.h"
#include "StoreMessage.h"

#include "core/Engine.h"
#include "lang/FormatText.h"
#include "lang/TextNumbers.h"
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

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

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
std::optional<MailSettings> prepare(Engine& engine, const TAccount& account) {
    ensureProfileCode(engine);
    engine.view->setStatusText(0,
                               formatText(engine.texts.sb(text::sbConnecting), {account.Account}));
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
    settings.certificate =
        certificateQuestionOnMainThread(engine.prompts, engine.texts.mb(text::mbProceed));
    return settings;
}

bool tooLarge(const TAccount& account, qint64 octets) {
    // LeaveKB counts kilobytes of 1000 bytes.
    return account.LeaveLarge && qint64(account.LeaveKB) * 1000 < octets;
}

void showProgress(Engine& engine, int counter, int total) {
    engine.view->setStatusText(0, formatText(engine.texts.sb(text::sbDownloading),
                                             {QString::number(counter), QString::number(total)}));
    engine.view->setProgress(counter, total);
}

void reportFailure(Engine& engine) {
    engine.view->setStatusText(0, engine.texts.sb(text::sbRetrievalError));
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
        if (accountIndex < 0 || accountIndex >= engine.profile.Accounts.size()) {
            return;
        }
        running = m_owner = true;
        account = engine.profile.Accounts[accountIndex];
        settings = prepare(engine, account);
        if (settings) {
            engine.RetrievalFailed = false;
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

// The most octets one message may bring: the account's size limit when it
// has one, else a bound that keeps memory in check against a server that
// never stops sending.
qint64 messageLimit(const TAccount& account) {
    if (account.LeaveLarge) {
        return qMax<qint64>(1, qint64(account.LeaveKB) * 1000);
    }
    return kDefaultDownloadLimit;
}

// Tells the user about messages the retrieval left on the server for a
// reason of the server's making; the check's final status repeats it.
void note(Engine& engine, const TAccount& account, const QString& text) {
    const QString line = account.Account + QLatin1String(": ") + text;
    engine.view->setStatusText(0, line);
    engine.RetrievalNotes << line;
}

QString leftOnServer(qsizetype count, const QString& why) {
    return (count == 1 ? QStringLiteral("1 message was left on the server: ")
                       : QStringLiteral("%1 messages were left on the server: ").arg(count)) +
           why;
}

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
void takeMessage(Engine& engine, MailFileWriter& file, const Fetched& f, const QString& key,
                 const TAccount& account, int accountIndex, const StoreOptions& options = {}) {
    if (discardTests(engine, f.message) == Verdict::Store) {
        StoreDownloadedMessage(engine, file, f.message, f.source, key, account, accountIndex,
                               options);
    }
}

// Walks the `total` listed messages in order with the download progress,
// handing each wanted one to `take` once it has arrived (a skipped one
// only has its note told); stops before the next message when the program
// is closing.
template <class Take>
void downloadWanted(Engine& engine, const TAccount& account, int total, const QList<int>& wanted,
                    FetchAhead::Fetch fetch, Take take) {
    FetchAhead ahead(wanted, std::move(fetch));
    int counter = 0;
    for (int i = 0; i < total && !engine.ShuttingDown; ++i) {
        showProgress(engine, ++counter, total);
        if (!ahead.nextIs(i)) {
            continue;
        }
        const Fetched f = ahead.next();
        if (f.skipped) {
            if (!f.note.isEmpty()) {
                note(engine, account, f.note);
            }
            continue;
        }
        take(i, f);
    }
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

// The words of a failure, for the user.
QString failureText(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        return error->message();
    }
    return QString::fromUtf8(e.what());
}

// After an error: the status says so and names the account and what went
// wrong, what was stored is made durable, and then the deletions collected
// so far are still sent; when the server no longer answers, they stay
// undone.
template <class Deletions, class Send>
void afterFailure(Engine& engine, const TAccount& account, const std::exception& failure,
                  MailFileWriter& file, const Deletions& toDelete, Send send) {
    note(engine, account, failureText(failure));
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

QString tooLargeNote(qint64 limit) {
    return QStringLiteral("the server sent more than %1 KB for one message.").arg(limit / 1000);
}

// A POP3 maildrop whose messages are named by their unique ids: message
// numbers hold only within one session (RFC 1939 §7), and a retrieval may
// need a second session after the server ended the first. Every session
// reads the listing again, so nothing is ever fetched or deleted by a
// number of an earlier session. An id the listing names twice stands for
// no message (which of the two would it be?).
class Pop3Maildrop {
public:
    Pop3Maildrop(Pop3Client& pop, const MailSettings& settings)
        : m_pop(pop), m_settings(settings) {}

    // A new session and its listing. On the worker.
    void open() {
        m_pop.open(m_settings);
        m_listing = m_pop.uidList();
        m_count = m_pop.count();
        // Lines past the count the server states name no message.
        m_listing.erase(std::remove_if(m_listing.begin(), m_listing.end(),
                                       [this](const Pop3Uid& u) { return u.index >= m_count; }),
                        m_listing.end());
        m_index.clear();
        m_repeated.clear();
        for (const Pop3Uid& u : std::as_const(m_listing)) {
            if (m_index.contains(u.uid)) {
                m_repeated.insert(u.uid);
            } else {
                m_index.insert(u.uid, u.index);
            }
        }
    }

    const QList<Pop3Uid>& listing() const { return m_listing; }
    int count() const { return m_count; }
    bool repeated(const QString& uid) const { return m_repeated.contains(uid); }
    // The number of the message `uid` in the current session; -1 when it is
    // gone or the id is not unique.
    int indexOf(const QString& uid) const {
        return m_repeated.contains(uid) ? -1 : m_index.value(uid, -1);
    }

private:
    Pop3Client& m_pop;
    const MailSettings& m_settings;
    QList<Pop3Uid> m_listing;
    int m_count = 0;
    QHash<QString, int> m_index;
    QSet<QString> m_repeated;
};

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
    pop.setMessageLimit(messageLimit(account));
    Pop3Maildrop maildrop(pop, settings);
    MailFileWriter file(engine.mailFilePath());
    QStringList toDelete; // unique ids
    const auto sendDeletions = [&]() {
        for (const QString& uid : std::as_const(toDelete)) {
            const int i = maildrop.indexOf(uid);
            if (i >= 0) {
                pop.remove(i);
            }
        }
        pop.close();
    };
    try {
        const QList<Pop3Uid> listing = runBlocking([&] {
            maildrop.open();
            return maildrop.listing();
        });
        const int total = int(listing.size());
        if (const qsizetype unnamed = maildrop.count() - total; unnamed > 0) {
            note(engine, account,
                 leftOnServer(unnamed, QStringLiteral("the server gave it no unique id.")));
        }
        const KnownKeys known(engine.mailbox, account.Account);
        QList<int> wanted;
        QSet<QString> seen;
        qsizetype repeated = 0;
        for (int p = 0; p < total; ++p) {
            const QString& uid = listing[p].uid;
            if (maildrop.repeated(uid)) {
                ++repeated;
            } else if (!known.contains(uid) && !seen.contains(uid)) {
                seen.insert(uid);
                wanted << p;
            }
        }
        if (repeated > 0) {
            note(engine, account,
                 leftOnServer(repeated, QStringLiteral("the server gave another message the same "
                                                       "unique id.")));
        }
        file.open();
        const auto fetch = [&](int p) {
            const QString& uid = listing[p].uid;
            int i = maildrop.indexOf(uid);
            if (i < 0) {
                return Fetched::skip(); // gone from the maildrop meanwhile
            }
            if (account.LeaveLarge && tooLarge(account, pop.size(i))) {
                return Fetched::skip();
            }
            try {
                return Fetched::parsed(pop.retrieve(i));
            } catch (const DownloadTooLarge&) {
                // Left like an over-size message; the session was cut off.
                maildrop.open();
                return Fetched::skip(tooLargeNote(messageLimit(account)));
            } catch (const ServerRefusal&) {
                // The server will not hand it out whole and ended the
                // session: take its headers from a new one.
                maildrop.open();
                i = maildrop.indexOf(uid);
                if (i < 0) {
                    return Fetched::skip();
                }
                return Fetched::parsed(pop.headers(i), true);
            }
        };
        downloadWanted(engine, account, total, wanted, fetch, [&](int p, const Fetched& f) {
            takeMessage(engine, file, f, listing[p].uid, account, accountIndex);
            if (!account.LeaveOnServer && !f.headersOnly) {
                toDelete << listing[p].uid;
            }
        });
        finishStored(engine, file, toDelete);
        runBlocking(sendDeletions);
        engine.view->setProgress(0, 0);
    } catch (const std::exception& failure) {
        // The deletions take effect if the server still accepts them and
        // the closing QUIT.
        afterFailure(engine, account, failure, file, toDelete, sendDeletions);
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
    imap.setMessageLimit(messageLimit(account));
    MailFileWriter file(engine.mailFilePath());
    QList<quint32> toDelete; // UIDs
    const auto markDeletions = [&]() {
        for (const quint32 uid : std::as_const(toDelete)) {
            imap.markDeletedUid(uid);
        }
    };
    try {
        struct Listing {
            quint32 validity = 0;
            QList<ImapListed> messages;
        };
        // The identifiers and sizes of the whole Inbox come in one answer.
        const Listing listing = runBlocking([&] {
            Listing l;
            imap.open(settings);
            imap.selectInbox();
            l.validity = imap.uidValidity();
            l.messages = imap.listing();
            return l;
        });
        const QString generation =
            listing.validity != 0 ? QString::number(listing.validity) : QString();
        const int total = int(listing.messages.size());
        const KnownKeys known(engine.mailbox, account.Account, generation);
        QHash<quint32, int> uses;
        for (const ImapListed& m : listing.messages) {
            ++uses[m.uid];
        }
        QList<int> wanted;
        qsizetype unnamed = 0;
        qsizetype repeated = 0;
        for (int p = 0; p < total; ++p) {
            const ImapListed& m = listing.messages[p];
            if (m.uid == 0) {
                ++unnamed;
            } else if (uses.value(m.uid) > 1) {
                ++repeated;
            } else if (!known.contains(QString::number(m.uid)) && !tooLarge(account, m.size)) {
                wanted << p;
            }
        }
        if (unnamed > 0) {
            note(engine, account,
                 leftOnServer(unnamed, QStringLiteral("the server gave it no UID.")));
        }
        if (repeated > 0) {
            note(engine, account,
                 leftOnServer(repeated,
                              QStringLiteral("the server gave another message the same UID.")));
        }
        file.open();
        const auto fetch = [&](int p) {
            try {
                return Fetched::parsed(imap.retrieveUid(listing.messages[p].uid));
            } catch (const DownloadTooLarge&) {
                // Left like an over-size message. The connection was cut
                // off; the UIDs hold in the new one while the Inbox keeps
                // its UIDVALIDITY.
                imap.open(settings);
                imap.selectInbox();
                if (imap.uidValidity() != listing.validity) {
                    throw Error(QStringLiteral("The server renumbered its Inbox during the "
                                               "check."));
                }
                return Fetched::skip(tooLargeNote(messageLimit(account)));
            }
        };
        StoreOptions options;
        options.generation = generation;
        downloadWanted(engine, account, total, wanted, fetch, [&](int p, const Fetched& f) {
            const quint32 uid = listing.messages[p].uid;
            takeMessage(engine, file, f, QString::number(uid), account, accountIndex, options);
            if (!account.LeaveOnServer) {
                toDelete << uid;
            }
        });
        finishStored(engine, file, toDelete);
        runBlocking([&] {
            markDeletions();
            imap.closeMailbox();
            imap.close();
        });
        engine.view->setProgress(0, 0);
    } catch (const std::exception& failure) {
        // What was stored is marked deleted if the server still listens,
        // but without CLOSE nothing is expunged now: a later retrieval
        // that ends normally removes it.
        afterFailure(engine, account, failure, file, toDelete, markDeletions);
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
    web.setMessageLimit(messageLimit(account));
    MailFileWriter file(engine.mailFilePath());
    QStringList toDelete;
    const auto moveDeletions = [&]() {
        for (const QString& url : std::as_const(toDelete)) {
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
        KnownKeys known(engine.mailbox, account.Account);
        const auto fetch = [&](int i) {
            try {
                return Fetched::parsed(web.retrieve(listing[i].url));
            } catch (const DownloadTooLarge&) {
                return Fetched::skip(tooLargeNote(messageLimit(account)));
            }
        };
        StoreOptions options;
        options.unquotedTo = true;
        downloadWanted(engine, account, total, wanted, fetch, [&](int i, const Fetched& f) {
            const QString key = f.message.MessageID();
            if (known.contains(key)) {
                return; // stored before: neither stored again nor deleted
            }
            takeMessage(engine, file, f, key, account, accountIndex, options);
            known.insert(key);
            if (!account.LeaveOnServer) {
                toDelete << listing[i].url;
            }
        });
        finishStored(engine, file, toDelete);
        runBlocking(moveDeletions);
        engine.view->setProgress(0, 0);
    } catch (const std::exception& failure) {
        afterFailure(engine, account, failure, file, toDelete, moveDeletions);
    }
}

} // namespace qm
