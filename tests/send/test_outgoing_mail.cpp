// What goes over the wire: addresses in header and envelope, refusals,
// SMTPUTF8, forward copies and redirects, replies in their thread,
// attachments and HTML bodies, each message also read by the strict
// independent parser.
#include "send/Compose.h"
#include "send/Outbox.h"

#include "ComposeSendTest.h"
#include "harness/TestServers.h"
#include "mailkit/AddressList.h"
#include "mailkit/FakeLineServer.h"
#include "mailkit/MailMessage.h"
#include "store/MailFile.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::ComposeSend;
using qm::test::FakeAnswer;
using qm::test::FakeServer;
using qm::test::ReceivedMail;

namespace {

// Names and addresses are read by the mail library, on the way into the
// header and into the envelope: quotes and comments count, a comma inside
// quotes separates nothing, a group gives its members.
TEST_F(ComposeSend, AddressesKeepTheirQuotesAndCommentsInHeaderAndEnvelope) {
    e->profile.Accounts[0].Name = QStringLiteral("Smith, Ann");
    composer->state.FromEntries = FromEntriesFor(e->profile);
    const struct {
        const char* typed;
        QByteArray header;
        QStringList envelope;
    } rows[] = {
        {"\"Foo <bar>\" <real@x.example>", "\"Foo <bar>\" <real@x.example>", {"real@x.example"}},
        {"\"A, B\" <a@x.example>", "\"A, B\" <a@x.example>", {"a@x.example"}},
        {"a@x.example (Ann)", "Ann <a@x.example>", {"a@x.example"}},
        {"Ann (Sales) <s@x.example>", "Ann <s@x.example>", {"s@x.example"}},
        {"Team: t1@x.example, t2@x.example;",
         "Team: t1@x.example, t2@x.example;",
         {"t1@x.example", "t2@x.example"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        queue(0, QString::fromUtf8(row.typed), QStringLiteral("addresses"));
        SendOutbox(*e);
        ASSERT_FALSE(received().isEmpty());
        const ReceivedMail got = received().last();
        EXPECT_EQ(got.rcptTo, row.envelope);
        EXPECT_EQ(rawField(got.data, "To"), row.header);
        EXPECT_EQ(got.mailFrom, QStringLiteral("ann@home.example"));
        EXPECT_EQ(rawField(got.data, "From"), QByteArray("\"Smith, Ann\" <ann@home.example>"));
    }

    // A reply to a sender whose name holds angle brackets goes to the
    // address, not to the name.
    const QByteArray acme = "From: \"ACME <Support>\" <help@acme.example>\r\n"
                            "To: ann@home.example\r\nSubject: Ticket\r\n\r\nHello\r\n";
    TMailMessageItem shown;
    shown.F0 = keys::Inbox;
    shown.F6 = QStringLiteral("A");
    const qsizetype record = e->mailbox.addMessage(shown);
    composer->state.ComposeMode = cmReply;
    composer->Prepare();
    composer->PrepareByMode(splitLines(acme), record);
    EXPECT_EQ(composer->state.To, QStringLiteral("\"ACME <Support>\" <help@acme.example>"));
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    SendOutbox(*e);
    EXPECT_EQ(received().last().rcptTo, QStringList{QStringLiteral("help@acme.example")});

    // What is not an address never reaches the outbox.
    prompts.log.clear();
    composer->state.To = QStringLiteral("x@, b@y.example");
    EXPECT_FALSE(composer->ResolveRecipients());
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("error: x@ is not a valid address.")});
}

// A message the server refuses for good (550) stays in the outbox marked
// with the server's answer, and the messages after it go without waiting
// for anyone; one report at the end names every refused message, its
// recipients and the answer. A refusal for now (450), like a failed
// connection, still ends the cycle.
TEST_F(ComposeSend, PermanentRefusalKeepsTheRecordAndTheCycleGoesOn) {
    const qsizetype refused =
        queue(0, QStringLiteral("refused-one@x.example"), QStringLiteral("1"));
    const qsizetype fine = queue(0, QStringLiteral("fine@x.example"), QStringLiteral("2"));
    // A draft with an unfinished address, then queued: refused before the
    // server hears of it.
    const qsizetype unfinished = queue(1, QStringLiteral("x@"), QStringLiteral("3"), keys::Draft);
    e->mailbox.MailItems[unfinished].F0 = keys::Outbox;
    const qsizetype alsoFine = queue(1, QStringLiteral("also-fine@x.example"), QStringLiteral("4"));
    prompts.log.clear();
    SendOutbox(*e);
    ASSERT_EQ(received().size(), 2);
    EXPECT_EQ(received()[0].rcptTo, QStringList{QStringLiteral("fine@x.example")});
    EXPECT_EQ(received()[1].rcptTo, QStringList{QStringLiteral("also-fine@x.example")});
    EXPECT_EQ(e->mailbox.MailItems[refused].F0, keys::Outbox);
    EXPECT_EQ(e->mailbox.MailItems[unfinished].F0, keys::Outbox);
    EXPECT_EQ(e->mailbox.MailItems[fine].F0, keys::Sent);
    EXPECT_EQ(e->mailbox.MailItems[alsoFine].F0, keys::Sent);
    ASSERT_EQ(prompts.log.size(), 1) << prompts.log.join(QLatin1Char('|')).toStdString();
    const QStringList report = prompts.log[0].split(QLatin1Char('\n'));
    ASSERT_EQ(report.size(), 3) << prompts.log[0].toStdString();
    EXPECT_EQ(report[0],
              QStringLiteral("error: These messages were not sent and wait in the Outbox:"));
    EXPECT_TRUE(report[1].startsWith(QStringLiteral("\"1\" to refused-one@x.example: The server "
                                                    "answered: 550")))
        << report[1].toStdString();
    EXPECT_EQ(report[2], QStringLiteral("\"3\" to x@: \"x@\" is not a valid e-mail address; the "
                                        "message was not sent."));
    EXPECT_TRUE(e->mailbox.MailItems[refused].F14.startsWith(
        QStringLiteral("Not sent: The server answered: 550")))
        << e->mailbox.MailItems[refused].F14.toStdString();
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 0: Error sending message(s)"));
    EXPECT_FALSE(e->MailboxBusy);
    // What went out is remembered, on disk, for answers to it; what did not
    // is not.
    SentIds remembered;
    remembered.load(e->sentIdsPath());
    EXPECT_EQ(remembered.size(), 2);
    EXPECT_TRUE(remembered.contains(e->mailbox.MailItems[fine].F2));
    EXPECT_TRUE(remembered.contains(e->mailbox.MailItems[alsoFine].F2));
    EXPECT_FALSE(remembered.contains(e->mailbox.MailItems[refused].F2));

    // 450: nothing after it goes.
    e->mailbox.MailItems[refused].F0 = keys::Purge;
    e->mailbox.MailItems[unfinished].F0 = keys::Purge;
    const qsizetype later = queue(0, QStringLiteral("later@x.example"), QStringLiteral("5"));
    const qsizetype waiting = queue(0, QStringLiteral("waiting@x.example"), QStringLiteral("6"));
    prompts.log.clear();
    SendOutbox(*e);
    EXPECT_EQ(received().size(), 2);
    EXPECT_EQ(e->mailbox.MailItems[later].F0, keys::Outbox);
    EXPECT_EQ(e->mailbox.MailItems[waiting].F0, keys::Outbox);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("450"))) << prompts.log[0].toStdString();

    // Started by the timer: nobody is there to answer a box; the cycle
    // tells its result in the status line instead.
    e->mailbox.MailItems[later].F0 = keys::Purge;
    e->mailbox.MailItems[waiting].F0 = keys::Purge;
    const qsizetype unattended =
        queue(0, QStringLiteral("refused-two@x.example"), QStringLiteral("7"));
    prompts.log.clear();
    e->RetrievalNotes.clear();
    e->Unattended = true;
    SendOutbox(*e);
    e->Unattended = false;
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(e->RetrievalNotes.size(), 1);
    EXPECT_TRUE(e->RetrievalNotes[0].contains(QStringLiteral("refused-two@x.example")));
    EXPECT_EQ(e->mailbox.MailItems[unattended].F0, keys::Outbox);
}

// "Use TLS" on the submission port means STARTTLS or nothing: a server that
// leaves it out (or anyone in between who strips it) hears no AUTH, the
// message waits in the Outbox, and the user reads which account failed and
// why.
TEST_F(ComposeSend, ServerWithoutStartTlsGetsNoLoginAndTheMessageWaits) {
    FakeServer stripped("220 relay\r\n", [](const QByteArray& line) -> FakeAnswer {
        const QByteArray command = line.trimmed().toUpper();
        if (command.startsWith("EHLO")) {
            return {"250-relay\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n"};
        }
        if (command == "QUIT") {
            return {"221 bye\r\n", true};
        }
        return {"235 go on\r\n"};
    });
    const qsizetype record = queue(0, QStringLiteral("friend@x.example"), QStringLiteral("1"));
    e->profile.Accounts[0].SMTPUseTLS = true;
    e->profile.Accounts[0].SMTPPort = stripped.port();
    prompts.log.clear();
    SendOutbox(*e);
    EXPECT_EQ(e->mailbox.MailItems[record].F0, keys::Outbox);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("\n\nA: The server 127.0.0.1:%1 did not "
                                                       "offer encryption")
                                            .arg(stripped.port())))
        << prompts.log[0].toStdString();
    for (const QByteArray& line : stripped.received()) {
        EXPECT_FALSE(line.trimmed().toUpper().startsWith("AUTH")) << line.toStdString();
    }
    EXPECT_FALSE(e->MailboxBusy);
}

// RFC 6531: a local part beyond ASCII goes with SMTPUTF8 where the server
// offers it, and is refused before anything is sent where it does not.
TEST_F(ComposeSend, NonAsciiLocalPartGoesOnlyWithSmtpUtf8) {
    const QString jorg = QString::fromUtf8("jörg@x.example");
    queue(0, jorg, QStringLiteral("utf8"));
    SendOutbox(*e);
    ASSERT_EQ(received().size(), 1);
    EXPECT_TRUE(received()[0].smtpUtf8);
    EXPECT_EQ(received()[0].rcptTo, QStringList{jorg});

    e->profile.Accounts[0].SMTPPort = servers->smtpAsciiPort();
    const qsizetype r = queue(0, jorg, QStringLiteral("ascii only"));
    prompts.log.clear();
    SendOutbox(*e);
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(e->mailbox.MailItems[r].F0, keys::Outbox);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("SMTPUTF8")))
        << prompts.log[0].toStdString();
}

// A forward copy of a received message goes out from the account, with the
// Resent fields of RFC 5322 section 3.6.6, its forward address encoded,
// and its 8-bit text and over-long line re-encoded.
TEST_F(ComposeSend, ForwardCopyIsResentFromTheAccountInSevenBits) {
    const QByteArray longLine(1500, 'x');
    const QByteArray original =
        "Return-Path: <sam@else.example>\r\nFrom: Sam <sam@else.example>\r\n"
        "To: ann@home.example\r\nSubject: Gr\xc3\xbc\xc3\x9f"
        "e\r\n"
        "Message-ID: <orig@else.example>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "Gr\xc3\xbc\xc3\x9f"
        "e aus K\xc3\xb6ln \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\r\n" +
        longLine + "\r\n";
    const qsizetype r = forwardCopy(original, QString::fromUtf8("Böss <b@x.example>"));
    SendOutbox(*e);
    ASSERT_EQ(received().size(), 1);
    const ReceivedMail got = received()[0];
    EXPECT_EQ(got.mailFrom, QStringLiteral("ann@home.example"));
    EXPECT_EQ(got.rcptTo, QStringList{QStringLiteral("b@x.example")});
    EXPECT_FALSE(got.smtpUtf8);
    const MailMessage delivered = MailMessage::fromSource(got.data);
    EXPECT_EQ(delivered.ToList(), QStringList{QString::fromUtf8("Böss <b@x.example>")});
    EXPECT_EQ(delivered.header("Resent-From"), QStringLiteral("A Owner <ann@home.example>"));
    EXPECT_EQ(delivered.header("Resent-To"), QString::fromUtf8("Böss <b@x.example>"));
    EXPECT_FALSE(delivered.header("Resent-Date").isEmpty());
    EXPECT_TRUE(delivered.header("Resent-Message-ID").endsWith(QStringLiteral("@home.example>")));
    EXPECT_EQ(delivered.From(), QStringLiteral("Sam <sam@else.example>"));
    EXPECT_EQ(delivered.Subject(), QString::fromUtf8("Grüße"));
    EXPECT_EQ(delivered.MessageID(), QStringLiteral("<orig@else.example>"));
    ASSERT_EQ(delivered.textParts().size(), 1);
    EXPECT_EQ(
        delivered.textParts()[0].lines().mid(0, 2),
        (QStringList{QString::fromUtf8("Grüße aus Köln 日本 😀"), QString::fromLatin1(longLine)}));
    EXPECT_EQ(e->mailbox.MailItems[r].F0, keys::Sent);
}

// A redirect keeps the original sender in From, says in Resent fields who
// sent it on, and goes out from that account's own address.
TEST_F(ComposeSend, RedirectGoesOutFromTheAccountWithResentFields) {
    const QByteArray source = "From: Sam <sam@else.example>\r\nTo: bob@work.example\r\n"
                              "Subject: Plans\r\nMessage-ID: <plans@else.example>\r\n\r\n"
                              "The plans.\r\n";
    TMailMessageItem shown;
    shown.F0 = keys::Inbox;
    shown.F6 = QStringLiteral("B");
    const qsizetype record = e->mailbox.addMessage(shown);
    composer->state.ComposeMode = cmRedirect;
    composer->Prepare();
    composer->PrepareByMode(splitLines(source), record);
    composer->state.To = QStringLiteral("Boss <boss@work.example>");
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    const TMailMessageItem& saved = e->mailbox.MailItems[composer->savedRecord()];
    SendOutbox(*e);
    ASSERT_EQ(received().size(), 1);
    const ReceivedMail got = received()[0];
    EXPECT_EQ(got.mailFrom, QStringLiteral("ann@home.example")) << "the account, not Sam";
    EXPECT_EQ(got.rcptTo, QStringList{QStringLiteral("boss@work.example")});
    const MailMessage delivered = MailMessage::fromSource(got.data);
    EXPECT_EQ(delivered.From(), QStringLiteral("Sam <sam@else.example>"));
    EXPECT_EQ(delivered.header("Resent-From"), QStringLiteral("A Owner <ann@home.example>"));
    EXPECT_EQ(delivered.header("Resent-To"), QStringLiteral("Boss <boss@work.example>"));
    EXPECT_FALSE(delivered.header("Resent-Date").isEmpty());
    EXPECT_FALSE(delivered.header("Resent-Message-ID").isEmpty());
    EXPECT_FALSE(delivered.MessageID().isEmpty());
    EXPECT_EQ(saved.F2, delivered.MessageID());
}

// Replies go to the Reply-To addresses, to all also to the sender; they
// carry In-Reply-To and References; text in any script survives.
TEST_F(ComposeSend, RepliesFollowReplyToAndCarryTheirThread) {
    const QByteArray source =
        "From: Sam <sam@else.example>\r\nReply-To: Sam's List <list@else.example>\r\n"
        "To: ann@home.example\r\nCc: dora@else.example\r\n"
        "Subject: =?utf-8?b?R3LDvMOfZSDml6XmnKzoqp4g8J+YgA==?=\r\n"
        "Message-ID: <m2@else.example>\r\nReferences: <m0@else.example>\r\n <m1@else.example>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\n"
        "Gr\xc3\xbc\xc3\x9f"
        "e, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e, \xf0\x9f\x98\x80\xf0\x9f\x98\x80\r\n";
    TMailMessageItem shown;
    shown.F0 = keys::Inbox;
    shown.F6 = QStringLiteral("A");
    const qsizetype record = e->mailbox.addMessage(shown);
    const auto prepare = [&](TComposeMode mode) {
        composer->state.ComposeMode = mode;
        composer->Prepare();
        composer->PrepareByMode(splitLines(source), record);
    };

    prepare(cmReplyAll);
    EXPECT_EQ(composer->state.To,
              QStringLiteral("Sam <sam@else.example>, Sam's List <list@else.example>"));
    EXPECT_EQ(composer->state.CC, QStringLiteral("dora@else.example"));

    prepare(cmReply);
    EXPECT_EQ(composer->state.To, QStringLiteral("Sam's List <list@else.example>"));
    EXPECT_EQ(composer->state.Subject, QString::fromUtf8("Re: Grüße 日本語 😀"));
    EXPECT_TRUE(composer->state.Body.contains(QString::fromUtf8("> Grüße, 日本語, 😀😀")));
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    const MailMessage reply = stored(composer->savedRecord());
    EXPECT_EQ(reply.header("In-Reply-To"), QStringLiteral("<m2@else.example>"));
    EXPECT_EQ(reply.header("References"),
              QStringLiteral("<m0@else.example> <m1@else.example> <m2@else.example>"));
    EXPECT_TRUE(reply.MessageID().endsWith(QStringLiteral("@home.example>")));
    EXPECT_EQ(e->mailbox.MailItems[composer->savedRecord()].F2, reply.MessageID());

    // Kept as a draft and sent later, it stays in its thread.
    prepare(cmReply);
    composer->state.SaveTarget = keys::Draft;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    EXPECT_TRUE(stored(composer->savedRecord()).MessageID().isEmpty())
        << "only outbox mail has one";
    const qsizetype draft = composer->savedRecord();
    composer->state.ComposeMode = cmEditDraft;
    composer->Prepare();
    composer->PrepareByMode(stored(draft).sourceLines(), draft);
    EXPECT_EQ(composer->state.InReplyTo, QStringLiteral("<m2@else.example>"));

    prepare(cmForward);
    composer->state.To = QStringLiteral("boss@work.example");
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    EXPECT_FALSE(stored(composer->savedRecord()).hasHeader("In-Reply-To"));

    SendOutbox(*e);
    ASSERT_EQ(received().size(), 2);
    EXPECT_EQ(received()[0].rcptTo, QStringList{QStringLiteral("list@else.example")});
    const MailMessage sent = MailMessage::fromSource(received()[0].data);
    EXPECT_EQ(sent.Subject(), QString::fromUtf8("Re: Grüße 日本語 😀"));
    EXPECT_TRUE(sent.textParts().value(0).text.contains(QString::fromUtf8("> Grüße, 日本語, 😀😀")));
}

// Forwarding a message with two parts named "report.txt" sends both
// contents, under that name.
TEST_F(ComposeSend, AttachmentsOfOneNameAreBothKept) {
    const QByteArray source =
        "From: Sam <sam@else.example>\r\nTo: ann@home.example\r\nSubject: Reports\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nTwo reports.\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=report.txt"
        "\r\n\r\nfirst quarter\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=report.txt"
        "\r\n\r\nsecond quarter\r\n--b--\r\n";
    TMailMessageItem shown;
    shown.F0 = keys::Inbox;
    shown.F6 = QStringLiteral("A");
    const qsizetype record = e->mailbox.addMessage(shown);
    composer->state.ComposeMode = cmForward;
    composer->Prepare();
    composer->PrepareByMode(splitLines(source), record);
    ASSERT_EQ(composer->state.Attachments.size(), 2);
    EXPECT_NE(composer->state.Attachments[0], composer->state.Attachments[1]);
    composer->state.To = QStringLiteral("boss@work.example");
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_TRUE(composer->SaveMessage());
    SendOutbox(*e);
    ASSERT_EQ(received().size(), 1);
    const QList<MailAttachment> files = MailMessage::fromSource(received()[0].data).attachments();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].fileName(), QStringLiteral("report.txt"));
    EXPECT_EQ(files[1].fileName(), QStringLiteral("report.txt"));
    EXPECT_EQ(files[0].data(), QByteArray("first quarter"));
    EXPECT_EQ(files[1].data(), QByteArray("second quarter"));
}

// The HTML body file is read in the encoding it says it has, or the one its
// bytes are in; never every byte as UTF-8.
TEST_F(ComposeSend, HtmlBodyFileIsReadInItsOwnEncoding) {
    const QString expected = QString::fromUtf8("café €");
    const struct {
        const char* what;
        QByteArray bytes;
    } rows[] = {
        {"Windows-1252, nothing declared", "<p>caf\xe9 \x80</p>"},
        {"UTF-8, nothing declared", "<p>caf\xc3\xa9 \xe2\x82\xac</p>"},
        {"UTF-8 mark", "\xef\xbb\xbf<p>caf\xc3\xa9 \xe2\x82\xac</p>"},
        {"UTF-16 mark", QByteArray("\xff\xfe", 2) +
                            QByteArray(reinterpret_cast<const char*>(u"<p>café €</p>"), 26)},
        {"meta charset, ISO-8859-1 read as browsers do",
         "<html><head><meta charset=\"iso-8859-1\"></head><p>caf\xe9 \x80</p>"},
        {"meta http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                            "charset=windows-1252\"><p>caf\xe9 \x80</p>"},
        {"meta naming UTF-8", "<meta charset=utf-8><p>caf\xc3\xa9 \xe2\x82\xac</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = dir.file(QStringLiteral("body.html"));
        qm::test::writeAll(file, row.bytes);
        composer->state.HtmlFile = file;
        queue(0, QStringLiteral("to@x.example"), QStringLiteral("html"));
        const QList<MailPart> texts = stored(composer->savedRecord()).textParts();
        ASSERT_EQ(texts.size(), 2);
        EXPECT_TRUE(texts[1].text.contains(expected)) << texts[1].text.toStdString();
    }
}

} // namespace
