#include "Notices.h"

#include "Connections.h"

#include "core/Engine.h"
#include "mailkit/HttpMailClient.h"
#include "mailkit/MessageBuilder.h"
#include "mailkit/SmtpClient.h"
#include "permissions/Classifier.h"
#include "permissions/NoticeLimits.h"
#include "permissions/Verification.h"
#include "platform/Error.h"
#include "platform/Worker.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace qm {

namespace {

enum Text { sbSendingNotice = 20 };

// What identifies a pending entry across a wait.
struct PendingKey {
    QString address;
    qint32 account = 0;
    double created = 0;
    bool matches(const TPermItem& item) const {
        return item.T1 == ptPending && !item.B1 && item.D1 == address && item.A1 == account &&
               item.N1 == created;
    }
};

// The position of the entry `key` names, looked for at `hint` first; -1
// when it is no longer in the list.
qsizetype findPending(const stream::Collection<TPermItem>& items, qsizetype hint,
                      const PendingKey& key) {
    if (hint < items.size() && key.matches(items[hint])) {
        return hint;
    }
    for (qsizetype j = 0; j < items.size(); ++j) {
        if (key.matches(items[j])) {
            return j;
        }
    }
    return -1;
}

// Whether the mailbox of `address` was sent a notice after `since`, in
// this run or (as a notified pending entry shows) in an earlier one.
bool notifiedSince(const Engine& engine, const QString& address, double since) {
    const QString key = NoticeMailbox(address);
    const auto sent = engine.NoticesSent.constFind(key);
    if (sent != engine.NoticesSent.cend() && *sent > since) {
        return true;
    }
    for (const TPermItem& item : engine.permissions.Items) {
        if (item.T1 == ptPending && item.B1 && item.N1 > since && NoticeMailbox(item.D1) == key) {
            return true;
        }
    }
    return false;
}

// How many notices went out since `since`, in this run.
int noticesSince(const Engine& engine, double since) {
    int count = 0;
    for (const double when : engine.NoticesSent) {
        count += when > since ? 1 : 0;
    }
    return count;
}

QString domainOf(const QString& address) {
    return address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).trimmed().toLower();
}

} // namespace

int SendVerificationNotices(Engine& engine, SmtpClient& smtp, HttpMailClient& http, double now) {
    // A transmission already under way (a second cycle started while a
    // notice went out) would notify its current sender twice.
    const SendingGuard sending(engine);
    if (smtp.isOpen() || !sending.acquired()) {
        return 0;
    }
    engine.view->setStatusText(0, engine.texts.sb(sbSendingNotice));
    // Every notice carries a code derived from the profile's: make it first.
    if (engine.permissions.Code.isEmpty()) {
        engine.permissions.Code = MakeVerificationCode();
    }

    MessageBuilder builder;
    int currentAccount = -1;
    ConnectionKind route = ckNone;
    QSet<int> failedAccounts;
    int sent = 0;
    const double recent = now - PendingPeriodDays(engine.profile);
    int todayLeft = kMaxNoticesPerDay - noticesSince(engine, now - 1.0);
    QHash<QString, int> perDomain;
    auto& items = engine.permissions.Items;
    for (qsizetype i = 0; i < items.size() && sent < kMaxNoticesPerCycle && todayLeft > 0; ++i) {
        if (items[i].T1 != ptPending || items[i].B1 || !IsValidForNotice(items[i].D1) ||
            IsOwnAddress(engine, items[i].D1)) {
            continue;
        }
        if (notifiedSince(engine, items[i].D1, recent)) {
            // His code has not changed: the notice he has still works.
            items[i].B1 = true;
            items[i].S1.clear();
            continue;
        }
        const int account = items[i].A1;
        if (failedAccounts.contains(account) ||
            perDomain.value(domainOf(items[i].D1)) >= kMaxNoticesPerDomainPerCycle) {
            continue; // waits, not yet notified, for a later check
        }
        if (account != currentAccount) {
            currentAccount = account;
            route = ckNone;
            const bool known = account >= 0 && account < engine.profile.Accounts.size();
            const ConnectionKind wanted =
                known ? connectionKindFor(engine.profile.Accounts[account]) : ckNone;
            bool connected = false;
            if (isSmtp(wanted)) {
                connected = ConnectSmtp(engine, account, smtp);
            } else if (wanted == ckHttpMail) {
                closeQuietly(smtp);
                connected = ConnectHttpMail(engine, account, http);
            }
            if (!connected) {
                // Its entries stay pending, un-notified, for the next cycle.
                failedAccounts.insert(account);
                continue;
            }
            route = wanted;
        }

        const PendingKey key{items[i].D1, items[i].A1, items[i].N1};
        const VerificationNotice notice =
            NoticeFor(engine, items[i], engine.profile.Accounts[account]);
        builder.clear();
        builder.setBodies(notice.body.join(QLatin1String("\r\n")), QString(), {}, {});
        builder.setFrom(notice.from);
        builder.setReplyTo(notice.replyTo);
        builder.setToList(notice.to);
        builder.setSubject(notice.subject);
        builder.setPriority(MailPriority::Normal);
        builder.setCharSet(notice.charset);
        builder.setMessageID(
            MessageBuilder::newMessageId(engine.profile.Accounts[account].Address));
        builder.addField("Auto-Submitted", QStringLiteral("auto-replied")); // RFC 3834 section 5
        const QString sender = builder.envelopeSender();
        const QStringList recipients = builder.envelopeRecipients();
        const QByteArray source = builder.transmittedSource();
        try {
            if (isSmtp(route)) {
                runBlocking([&]() { smtp.send(sender, recipients, source); });
            } else {
                runBlocking([&]() { http.send(sender, recipients, source); });
            }
        } catch (const Error&) {
            // The rest waits for the next cycle; this entry is not notified.
            closeQuietly(smtp);
            return sent;
        }
        engine.NoticesSent.insert(NoticeMailbox(key.address), now);
        ++perDomain[domainOf(key.address)];
        --todayLeft;
        // Events were dispatched while the send waited: find the entry again.
        i = findPending(items, i, key);
        if (i < 0) {
            i = -1; // gone meanwhile: walk the list again from its start
            ++sent;
            continue;
        }
        items[i].B1 = true;
        items[i].S1.clear();
        ++sent;
    }
    closeQuietly(smtp);
    return sent;
}

int SendVerificationNotices(Engine& engine) {
    SmtpClient smtp;
    HttpMailClient http;
    return SendVerificationNotices(engine, smtp, http);
}

} // namespace qm
