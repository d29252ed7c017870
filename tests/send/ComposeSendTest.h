#pragma once

// The fixture of the composing and sending tests: the harness's servers,
// two SMTP accounts (A: ann@home.example, B: bob@work.example), a composer,
// and helpers to queue, read back and check what was stored and sent.

#include "SendingTest.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "send/Compose.h"
#include "store/MailFile.h"
#include "support/StrictMessageCheck.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

inline const QString kAnn = QStringLiteral("ann-smtp");
inline const QString kBob = QStringLiteral("bob-smtp");
inline const QString kPassword = QStringLiteral("send-Pass3");
inline const QString kHttpUser = QStringLiteral("webby");

class ComposeSend : public SendingTest {
protected:
    static void SetUpTestSuite() { startServers({kAnn, kBob}, kPassword, kHttpUser, kPassword); }

    void SetUp() override {
        SendingTest::SetUp();
        e->LoadMailbox();
        e->profile.ConfirmSaveSent = false;
        e->profile.JunkAddSendTo = false;
        smtpAccount(QStringLiteral("A"), QStringLiteral("ann@home.example"), kAnn, kPassword);
        smtpAccount(QStringLiteral("B"), QStringLiteral("bob@work.example"), kBob, kPassword);
        composer = std::make_unique<Composer>(*e);
        composer->state.FromEntries = FromEntriesFor(e->profile);
        composer->state.From = composer->state.FromEntries[0];
    }

    // A Hotmail-type account sending through the HTTPMail test server.
    void webAccount() {
        TAccount& web = SendingTest::webAccount(QStringLiteral("HotMail"), kPassword);
        web.Name = QStringLiteral("Web Owner");
        web.Address = QStringLiteral("web@hot.example");
    }
    TAddress& contact(const QString& name, const QString& address) {
        TAddress& c = e->contacts.Addresses.append();
        c.E4 = name;
        c.E6 = address;
        return c;
    }
    // Stores a message to the outbox from account `from` (an index).
    qsizetype queue(int from, const QString& to, const QString& subject,
                    const QString& target = keys::Outbox) {
        composer->state.From = composer->state.FromEntries[from];
        composer->state.To = to;
        composer->state.Subject = subject;
        composer->state.Body = QStringLiteral("Hello.");
        composer->state.SaveTarget = target;
        EXPECT_TRUE(composer->ResolveRecipients());
        EXPECT_TRUE(composer->SaveMessage()) << prompts.log.join(QLatin1Char('\n')).toStdString();
        return composer->savedRecord();
    }
    MailMessage stored(qsizetype record) const {
        const TMailMessageItem& r = e->mailbox.MailItems[record];
        return MailMessage::fromLines(ReadMessage(e->mailFilePath(), r.F15, r.F10));
    }
    QStringList connects() const { return view.calls.filter(QStringLiteral("Connecting to")); }
    // Every message the composer stored for sending (composed records have
    // label -1, and outbox mail a Message-ID) goes through the strict reader
    // too; drafts may hold addresses still being written.
    void TearDown() override {
        QList<qm::test::CheckedMessage> stored;
        for (const TMailMessageItem& r : e->mailbox.MailItems) {
            if (r.F13 == -1 && !r.F2.isEmpty()) {
                QByteArray source = ReadMessage(e->mailFilePath(), r.F15, r.F10).join("\r\n");
                // An address beyond ASCII can only be carried in UTF-8.
                bool utf8 = false;
                for (const QString& address : bareAddresses({r.F7}) + bareAddresses({r.F8})) {
                    utf8 = utf8 || needsSmtpUtf8(address);
                }
                stored << qm::test::CheckedMessage{source, utf8};
            }
        }
        const QStringList faults = qm::test::strictMessageFaults(stored);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        SendingTest::TearDown();
    }
    // The unfolded value of the first field `name` of a raw message.
    static QByteArray rawField(const QByteArray& source, const QByteArray& name) {
        const QByteArray head = "\r\n" + source.left(source.indexOf("\r\n\r\n") + 2);
        qsizetype pos = head.indexOf("\r\n" + name + ": ");
        if (pos < 0) {
            return {};
        }
        pos += name.size() + 4;
        QByteArray value;
        for (;;) {
            const qsizetype end = head.indexOf("\r\n", pos);
            value += head.mid(pos, end - pos);
            if (end + 2 >= head.size() || (head.at(end + 2) != ' ' && head.at(end + 2) != '\t')) {
                return value;
            }
            pos = end + 2;
        }
    }
    qsizetype forwardCopy(const QByteArray& original, const QString& to) {
        const EntryLocation where = AppendMessage(
            e->mailFilePath(), QStringLiteral("x@else.example"), splitLines(original));
        TMailMessageItem r;
        r.F0 = keys::Forward;
        r.F6 = QStringLiteral("A");
        r.F14 = to;
        r.F15 = where.offset;
        r.F10 = where.length;
        r.F16 = true;
        return e->mailbox.addMessage(r);
    }

    std::unique_ptr<Composer> composer;
};

} // namespace qm::test
