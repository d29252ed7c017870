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
#include "platform/Worker.h"
#include "store/MailFile.h"
#include "store/Permissions.h"
#include "ui/lang/FormatText.h"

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

// The settings of an account about to be retrieved, nothing when it is
// skipped (no password given); clears the failure of the account before.
std::optional<MailSettings> beginRetrieval(Engine& engine, int accountIndex) {
    std::optional<MailSettings> settings = prepare(engine, accountIndex);
    if (settings) {
        engine.RetrievalFailed = false;
    }
    return settings;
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
void takeMessage(Engine& engine, MailFileWriter& file, const MailMessage& message,
                 const QByteArray& source, const QString& key, int accountIndex,
                 const StoreOptions& options = {}) {
    if (discardTests(engine, message) == Verdict::Store) {
        StoreDownloadedMessage(engine, file, message, source, key, accountIndex, options);
    }
}

} // namespace

void RetrievePop3(Engine& engine, int accountIndex) {
    static bool busy = false;
    if (busy) {
        return;
    }
    BusyGuard guard(busy);
    const std::optional<MailSettings> settings = beginRetrieval(engine, accountIndex);
    if (!settings) {
        return;
    }
    const TAccount account = engine.profile.Accounts[accountIndex];

    Pop3Client pop;
    MailFileWriter file(engine.mailFilePath());
    try {
        const QStringList uids = runBlocking([&] {
            pop.open(*settings);
            return pop.uidList();
        });
        file.open();
        const int total = runBlocking([&] { return pop.count(); });
        QList<int> toDelete;
        int counter = 0;
        for (int i = 0; i < total && !engine.ShuttingDown; ++i) {
            showProgress(engine, ++counter, total);
            if (i < uids.size() && engine.mailbox.FindMessageById(uids[i]) >= 0) {
                continue;
            }
            if (account.LeaveLarge && tooLarge(account, runBlocking([&] { return pop.size(i); }))) {
                continue;
            }
            QByteArray source;
            bool headersOnly = false;
            try {
                source = runBlocking([&] { return pop.retrieve(i); });
            } catch (const std::exception&) {
                // The server ends the session on the refusal: a new one
                // keeps the numbers, as nothing was deleted yet.
                headersOnly = true;
                source = runBlocking([&] {
                    pop.open(*settings);
                    return pop.headers(i);
                });
            }
            takeMessage(engine, file, MailMessage::fromSource(source), source,
                        i < uids.size() ? uids[i] : QString(), accountIndex);
            if (!account.LeaveOnServer && !headersOnly) {
                toDelete << i;
            }
        }
        secureStored(engine, file);
        file.close();
        runBlocking([&] {
            for (const int i : toDelete) {
                pop.remove(i);
            }
            pop.close();
        });
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        reportFailure(engine);
        closeQuietly(file);
        pop.close();
    }
}

void RetrieveImap4(Engine& engine, int accountIndex) {
    static bool busy = false;
    if (busy) {
        return;
    }
    BusyGuard guard(busy);
    const std::optional<MailSettings> settings = beginRetrieval(engine, accountIndex);
    if (!settings) {
        return;
    }
    const TAccount account = engine.profile.Accounts[accountIndex];

    Imap4Client imap;
    MailFileWriter file(engine.mailFilePath());
    try {
        const int total = runBlocking([&] {
            imap.open(*settings);
            return imap.selectInbox();
        });
        file.open();
        QList<int> toDelete;
        int counter = 0;
        for (int n = 0; n < total && !engine.ShuttingDown; ++n) {
            showProgress(engine, ++counter, total);
            const QString uid = runBlocking([&] { return imap.uid(n); });
            if (engine.mailbox.FindMessageById(uid) >= 0) {
                continue;
            }
            if (account.LeaveLarge &&
                tooLarge(account, runBlocking([&] { return imap.size(n); }))) {
                continue;
            }
            const QByteArray source = runBlocking([&] { return imap.retrieve(n); });
            takeMessage(engine, file, MailMessage::fromSource(source), source, uid, accountIndex);
            if (!account.LeaveOnServer) {
                toDelete << n;
            }
        }
        secureStored(engine, file);
        file.close();
        runBlocking([&] {
            for (const int n : toDelete) {
                imap.markDeleted(n);
            }
            imap.closeMailbox();
            imap.close();
        });
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        reportFailure(engine);
        closeQuietly(file);
        imap.close(); // without CLOSE: nothing is expunged
    }
}

void RetrieveHttpMail(Engine& engine, int accountIndex) {
    static bool busy = false;
    if (busy) {
        return;
    }
    BusyGuard guard(busy);
    const std::optional<MailSettings> settings = beginRetrieval(engine, accountIndex);
    if (!settings) {
        return;
    }
    const TAccount account = engine.profile.Accounts[accountIndex];

    HttpMailClient web;
    web.setCertificateHandler(settings->certificate);
    MailFileWriter file(engine.mailFilePath());
    try {
        file.open();
        const QList<HttpMailMessage> listing = runBlocking([&] {
            web.login(account.Server.trimmed(), settings->userName, settings->password);
            return web.inbox();
        });
        const int total = int(listing.size());
        QStringList toDelete;
        int counter = 0;
        for (int i = 0; i < total && !engine.ShuttingDown; ++i) {
            showProgress(engine, ++counter, total);
            const HttpMailMessage& item = listing[i];
            if (tooLarge(account, item.size)) {
                continue;
            }
            const QByteArray source = runBlocking([&] { return web.retrieve(item.url); });
            const MailMessage message = MailMessage::fromSource(source);
            const QString key = message.MessageID();
            if (engine.mailbox.FindMessageById(key) >= 0) {
                continue; // stored before: neither stored again nor deleted
            }
            StoreOptions options;
            options.unquotedTo = true;
            takeMessage(engine, file, message, source, key, accountIndex, options);
            if (!account.LeaveOnServer) {
                toDelete << item.url;
            }
        }
        secureStored(engine, file);
        file.close();
        runBlocking([&] {
            for (const QString& url : toDelete) {
                web.remove(url);
            }
        });
        engine.view->setProgress(0, 0);
    } catch (const std::exception&) {
        reportFailure(engine);
        closeQuietly(file);
    }
}

} // namespace qm
