// Composing, storing and sending against the real SMTP (aiosmtpd) and
// HTTPMail test servers: recipient resolution, the save rules, the send
// cycle and return receipts.
#include "send/Compose.h"
#include "send/Outbox.h"
#include "send/Receipts.h"

#include "ComposeSendTest.h"
#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/AddressList.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"
#include "mailkit/SmtpClient.h"
#include "store/MailFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::ComposeSend;
using qm::test::kAnn;
using qm::test::kBob;
using qm::test::ReceivedMail;
using qm::test::RecordingView;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

// One row of the resolution table: the input fields, whether ResolveRecipients should succeed, the
// To and CC it should leave behind, and the error prompt text expected, empty when none.
struct ResolveCase {
    const char* what;
    QString to, cc, bcc;
    bool ok;
    QString wantTo, wantCc, wantBcc;
    QString error;
};

// A name is looked up first among contacts, then among groups: a contact becomes "Name <address>",
// a group is replaced by its member list as written. A failed case leaves To untouched, and a
// trailing comma yields an empty entry whose error names an empty address, hence the double space.
TEST_F(ComposeSend, RecipientsResolveByContactThenGroupCaseSensitively) {
    contact(QStringLiteral("Ann"), QStringLiteral("a@x.example"));
    contact(QStringLiteral("Team"), QStringLiteral("team-contact@x.example"));
    TGroupItem& g = e->contacts.Group.append();
    g.GroupName = QStringLiteral("Team");
    g.Items = QStringList{QStringLiteral("t1@x.example"), QStringLiteral("t2@x.example")};
    TGroupItem& g2 = e->contacts.Group.append();
    g2.GroupName = QStringLiteral("Crew");
    g2.Items = QStringList{QStringLiteral("c1@x.example"), QStringLiteral("Cee <c2@x.example>")};
    // The Team contact and the Team group share a name so that the contact-first rule shows.
    const QList<ResolveCase> cases = {
        {"contact and address", "Ann, b@y.example", "", "", true, "Ann <a@x.example>, b@y.example",
         "", "", ""},
        {"group in CC", "b@y.example", "Crew", "", true, "b@y.example",
         "c1@x.example, Cee <c2@x.example>", "", ""},
        {"contact wins over group", "Team", "", "", true, "Team <team-contact@x.example>", "", "",
         ""},
        {"names are case-sensitive", "ann", "", "", false, "ann", "", "",
         "error: ann is not a valid address."},
        {"trailing comma", "b@y.example,", "", "", false, "b@y.example,", "", "",
         "error:  is not a valid address."},
        {"empty To", "", "b@y.example", "", false, "", "b@y.example", "",
         "error: Recipient cannot be blank."},
    };
    for (const ResolveCase& c : cases) {
        // Clearing the log per case keeps earlier errors out of the comparison.
        prompts.log.clear();
        composer->state.To = c.to;
        composer->state.CC = c.cc;
        composer->state.BCC = c.bcc;
        EXPECT_EQ(composer->ResolveRecipients(), c.ok) << c.what;
        EXPECT_EQ(composer->state.To, c.wantTo) << c.what;
        EXPECT_EQ(composer->state.CC, c.wantCc) << c.what;
        // Only error prompts are joined, so a successful case compares against an empty string.
        EXPECT_EQ(prompts.log.filter(QStringLiteral("error")).join(QString()), c.error) << c.what;
    }
}

// With JunkAddSendTo on, the recipient reached through the contact Ann is not offered; only the
// typed one is, reduced to its bare address.
TEST_F(ComposeSend, TypedAddressesOnlyAreOfferedToThePermissionList) {
    e->profile.JunkAddSendTo = true;
    contact(QStringLiteral("Ann"), QStringLiteral("a@x.example"));
    composer->state.To = QStringLiteral("Ann, Bee <b@y.example>");
    ASSERT_TRUE(composer->ResolveRecipients());
    ASSERT_EQ(e->permissions.Items.size(), 1);
    EXPECT_EQ(e->permissions.Items[0].D1, QStringLiteral("b@y.example"));
}

// A draft (or a message a mailto link filled) holding "Team <@gmail.com>"
// offers no domain to the permission list: only real addresses go there.
TEST_F(ComposeSend, OnlyRealRecipientAddressesAreOffered) {
    // ResolveRecipients still returns true with the domain-only and the half-written entries in
    // CC; the check below runs after the draft is saved, and of the three addresses only the
    // complete one ends up in the list.
    e->profile.JunkAddSendTo = true;
    composer->state.To = QStringLiteral("friend@y.example");
    composer->state.CC = QStringLiteral("Team <@gmail.com>, half@");
    composer->state.Subject = QStringLiteral("Hi");
    ASSERT_TRUE(composer->ResolveRecipients());
    composer->state.SaveTarget = keys::Draft;
    ASSERT_TRUE(composer->SaveMessage());
    QStringList entries;
    for (const TPermItem& item : e->permissions.Items) {
        entries << item.D1;
    }
    // The comparison is in list order, so exactly one entry may exist.
    EXPECT_EQ(entries, QStringList{QStringLiteral("friend@y.example")});
}

// The Ann contact's E2 value fills the first-name placeholder, matched regardless of letter case,
// in both the body and the account signature; the draft keeps the raw text.
TEST_F(ComposeSend, DraftsKeepPlaceholdersTheOutboxCopyIsExpanded) {
    contact(QStringLiteral("Ann"), QStringLiteral("a@x.example")).E2 = QStringLiteral("Annie");
    e->profile.CompAddSignature = true;
    e->profile.Accounts[0].Signature = QStringLiteral("-- [!FIRSTNAME!]'s friend");
    composer->state.To = QStringLiteral("Ann");
    composer->state.Subject = QStringLiteral("Hi");
    composer->state.Body = QStringLiteral("Dear [!firstname!],");
    ASSERT_TRUE(composer->ResolveRecipients());
    composer->state.SaveTarget = keys::Draft;
    ASSERT_TRUE(composer->SaveMessage());
    // savedRecord gives the mailbox index of the record the last save created, so the two saves
    // yield two distinct records.
    const qsizetype draft = composer->savedRecord();
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->SaveMessage());
    const qsizetype outbox = composer->savedRecord();

    const QString draftText = stored(draft).textParts().value(0).text;
    const QString sentText = stored(outbox).textParts().value(0).text;
    EXPECT_TRUE(draftText.contains(QStringLiteral("Dear [!firstname!],")))
        << draftText.toStdString();
    EXPECT_TRUE(draftText.contains(QStringLiteral("-- [!FIRSTNAME!]'s friend")));
    EXPECT_TRUE(sentText.contains(QStringLiteral("Dear Annie,"))) << sentText.toStdString();
    EXPECT_TRUE(sentText.contains(QStringLiteral("-- Annie's friend")));

    // Only the draft copy keeps F1 set; the remaining checks pin the Outbox record's fields to
    // values from account A and the composer.
    const TMailMessageItem& d = e->mailbox.MailItems[draft];
    const TMailMessageItem& o = e->mailbox.MailItems[outbox];
    EXPECT_EQ(d.F0, keys::Draft);
    EXPECT_TRUE(d.F1);
    EXPECT_EQ(o.F0, keys::Outbox);
    EXPECT_FALSE(o.F1);
    EXPECT_EQ(o.F6, QStringLiteral("A"));
    EXPECT_EQ(o.F7, QStringLiteral("A Owner <ann@home.example>"));
    EXPECT_EQ(o.F8, QStringLiteral("\"Ann <a@x.example>\""));
    EXPECT_EQ(o.F9, QStringLiteral("Hi"));
    EXPECT_EQ(o.F13, -1);
    EXPECT_TRUE(o.F16);
    // The index on disk holds both.
    TtwMailBox onDisk;
    // Reloading the index from disk proves each save was written through, not only held in memory.
    LoadFromFile(onDisk, e->indexPath());
    EXPECT_EQ(onDisk.MailItems.size(), 2);
}

// The charset is the text inside the parentheses, lower-cased; a setting without parentheses gives
// a null string.
TEST(CharsetFromSetting, TakesTheNameInBracketsLowerCased) {
    EXPECT_EQ(CharsetFromSetting(QStringLiteral("Western (ISO-8859-1)")),
              QStringLiteral("iso-8859-1"));
    EXPECT_EQ(CharsetFromSetting(QStringLiteral("Cyrillic (KOI8-R)")), QStringLiteral("koi8-r"));
    EXPECT_EQ(CharsetFromSetting(QStringLiteral("Unicode (UTF-8)")), QStringLiteral("utf-8"));
    EXPECT_EQ(CharsetFromSetting(QStringLiteral("Western")), QString());
}

// With a group in To, placeholders take the first member's data: c1's contact gives Cee and its
// address, [!NICKNAME!] becomes empty here, and the spelling with a space is not a placeholder and
// stays.
TEST_F(ComposeSend, GroupInToFillsThePlaceholdersFromItsFirstMember) {
    TGroupItem& g = e->contacts.Group.append();
    g.GroupName = QStringLiteral("Crew");
    g.Items = QStringList{QStringLiteral("c1@x.example"), QStringLiteral("c2@x.example")};
    contact(QStringLiteral("First"), QStringLiteral("c1@x.example")).E2 = QStringLiteral("Cee");
    composer->state.Body =
        QStringLiteral("Hi [!FIRSTNAME!] ([!EMAILADDR!]) [!NICKNAME!][!NICK NAME!]");
    composer->state.To = QStringLiteral("Crew");
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->ResolveRecipients());
    composer->state.Subject = QStringLiteral("all");
    ASSERT_TRUE(composer->SaveMessage());
    const MailMessage sent = stored(composer->savedRecord());
    EXPECT_EQ(sent.ToList(),
              (QStringList{QStringLiteral("c1@x.example"), QStringLiteral("c2@x.example")}));
    EXPECT_EQ(sent.textParts().value(0).text.trimmed(),
              QStringLiteral("Hi Cee (c1@x.example) [!NICK NAME!]"));
}

// One save rule: compose mode, save target, the answer queued for a confirm, whether a confirm is
// expected, and the folder the edited record should be in afterwards.
struct ReplaceCase {
    TComposeMode mode;
    QString target;
    bool answer;
    bool asked;
    QString editedAfter;
};

// An edited draft is asked about only when saved back to Draft and is purged without asking when
// sent to Outbox; an edited template is asked about only when saved back to Template. Saving to
// any other folder leaves the original untouched.
TEST_F(ComposeSend, SavingAnEditedDraftOrTemplateReplacesItByTheRules) {
    const QList<ReplaceCase> cases = {
        {cmEditDraft, keys::Outbox, false, false, keys::Purge},
        {cmEditDraft, keys::Draft, true, true, keys::Purge},
        {cmEditDraft, keys::Draft, false, true, keys::Draft},
        {cmEditDraft, keys::Template, false, false, keys::Draft},
        {cmEditTemplate, keys::Template, true, true, keys::Purge},
        {cmEditTemplate, keys::Template, false, true, keys::Template},
        {cmEditTemplate, keys::Outbox, false, false, keys::Template},
        {cmEditTemplate, keys::Draft, false, false, keys::Template},
    };
    for (const ReplaceCase& c : cases) {
        // Each case appends its own edited record, so `at` is a fresh index and earlier cases
        // cannot interfere.
        TMailMessageItem edited;
        edited.F0 = c.mode == cmEditDraft ? keys::Draft : keys::Template;
        const qsizetype at = e->mailbox.addMessage(edited);
        composer->state.ComposeMode = c.mode;
        composer->state.EditedMessage = at;
        composer->state.To = QStringLiteral("x@y.example");
        composer->state.Subject = QStringLiteral("again");
        composer->state.SaveTarget = c.target;
        prompts.log.clear();
        prompts.confirmations.push_back(c.answer);
        ASSERT_TRUE(composer->SaveMessage());
        // An unused queued answer is dropped so it cannot answer the next case's question.
        if (!c.asked) {
            prompts.confirmations.clear();
        }
        EXPECT_EQ(prompts.log.size(), c.asked ? 1 : 0) << c.target.toStdString();
        EXPECT_EQ(e->mailbox.MailItems[at].F0, c.editedAfter)
            << c.mode << " " << c.target.toStdString() << " " << c.answer;
        // Whatever happens to the original, the new copy lands in the chosen target in every case.
        EXPECT_EQ(e->mailbox.MailItems[composer->savedRecord()].F0, c.target);
    }
    // Asked whether to keep a sent copy: No files it to purge after sending.
    e->profile.ConfirmSaveSent = true;
    composer->state.ComposeMode = cmNew;
    composer->state.EditedMessage = -1;
    composer->state.SaveTarget = keys::Outbox;
    prompts.log.clear();
    // Answering No still stores the message, but with F16 false; the outbox test shows such a
    // record going to Purge instead of Sent once delivered.
    prompts.confirmations.push_back(false);
    ASSERT_TRUE(composer->SaveMessage());
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("confirm: Do you want to save this message?")});
    EXPECT_FALSE(e->mailbox.MailItems[composer->savedRecord()].F16);
}

TEST_F(ComposeSend, SaveRefusalsStoreNothingAndFreeTheMailbox) {
    composer->state.To = QStringLiteral("b@y.example");
    composer->state.Subject = QStringLiteral("Files");
    composer->state.SaveTarget = keys::Outbox;

    // Four refusals in turn: an attachment that does not exist, an HTML body file that does not
    // exist, a From not among FromEntries, and a blank subject the user declines to send.
    composer->state.Attachments = {dir.file(QStringLiteral("missing.pdf"))};
    EXPECT_FALSE(composer->SaveMessage());
    composer->state.Attachments.clear();
    composer->state.HtmlFile = dir.file(QStringLiteral("missing.html"));
    EXPECT_FALSE(composer->SaveMessage());
    composer->state.HtmlFile.clear();
    composer->state.From = QStringLiteral("Somebody <else@where.example>");
    EXPECT_FALSE(composer->SaveMessage());
    // Restores a valid sender so that only the subject check fails next.
    composer->state.From = composer->state.FromEntries[0];
    composer->state.Subject.clear();
    prompts.confirmations.push_back(false); // "Subject is blank. Send anyway?" No
    EXPECT_FALSE(composer->SaveMessage());

    // None of the refusals may leave the mailbox marked busy or write a record or any mail text.
    EXPECT_FALSE(e->MailboxBusy);
    EXPECT_TRUE(e->mailbox.MailItems.isEmpty());
    EXPECT_FALSE(QFileInfo(e->mailFilePath()).size() > 0);
    ASSERT_EQ(prompts.log.size(), 4);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("missing.pdf")));
    EXPECT_TRUE(prompts.log[1].contains(QStringLiteral("missing.html")));
    EXPECT_EQ(prompts.log[2],
              QStringLiteral("error: Please choose the account to send this message from."));
    EXPECT_EQ(prompts.log[3], QStringLiteral("confirm: Subject is blank. Send anyway?"));
}

TEST_F(ComposeSend, SaveWaitsForABusyMailboxAndAsksAfterThirtyTries) {
    // A short retry interval lets the thirty tries pass within the five-second event loop below.
    composer->setBusyInterval(1);
    composer->state.To = QStringLiteral("b@y.example");
    composer->state.Subject = QStringLiteral("Later");
    composer->state.SaveTarget = keys::Outbox;
    e->MailboxBusy = true;
    // The spy catches the saved signal emitted when a delayed save finally succeeds.
    QSignalSpy saved(composer.get(), &Composer::saved);
    // A busy mailbox makes SaveMessage return false at once and leaves the composer waiting and
    // retrying through the event loop.
    EXPECT_FALSE(composer->SaveMessage());
    EXPECT_TRUE(composer->isWaiting());
    prompts.confirmations.push_back(true); // go on waiting after the 30th try
    QElapsedTimer waited;
    waited.start();
    // Events are pumped until the question appears or five seconds pass.
    while (prompts.log.isEmpty() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log[0],
              QStringLiteral("confirm: The Mailbox is currently busy and cannot save your "
                             "message.\rDo you want to continue waiting?"));
    EXPECT_TRUE(composer->isWaiting());
    // Freeing the mailbox lets the next try save, which emits saved and resets BusyCount to zero.
    e->MailboxBusy = false;
    ASSERT_TRUE(saved.wait(5000));
    // Exactly one record: the earlier failed tries stored nothing.
    EXPECT_EQ(e->mailbox.MailItems.size(), 1);
    EXPECT_FALSE(composer->isWaiting());
    EXPECT_EQ(composer->state.BusyCount, 0);
}

TEST_F(ComposeSend, OutboxOfAccountsABAConnectsThreeTimesAndFailureKeepsTheRest) {
    // The queued accounts go A, B, A: consecutive runs share a connection, so A is connected to
    // twice, giving three connections, each reported by two Connecting status lines.
    queue(0, QStringLiteral("one@x.example"), QStringLiteral("first"));
    queue(1, QStringLiteral("two@x.example"), QStringLiteral("second"));
    queue(0, QStringLiteral("three@x.example"), QStringLiteral("third"));
    // Record 1 keeps no copy, so after sending it goes to Purge while the others go to Sent.
    e->mailbox.MailItems[1].F16 = false; // B keeps no copy
    view.calls.clear();
    SendOutbox(*e);
    EXPECT_EQ(connects(), (QStringList{
                              QStringLiteral("status 0: Connecting to A"),
                              QStringLiteral("status 0: Connecting to A"),
                              QStringLiteral("status 0: Connecting to B"),
                              QStringLiteral("status 0: Connecting to B"),
                              QStringLiteral("status 0: Connecting to A"),
                              QStringLiteral("status 0: Connecting to A"),
                          }));
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 3);
    // Each message is authenticated as its own account's SMTP user.
    EXPECT_EQ(got[0].authUser, kAnn);
    EXPECT_EQ(got[1].authUser, kBob);
    EXPECT_EQ(got[2].authUser, kAnn);
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Sent);
    EXPECT_EQ(e->mailbox.MailItems[1].F0, keys::Purge);
    EXPECT_TRUE(e->mailbox.MailItems[0].F1);
    // The last status line reports the whole cycle's success.
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 0: Messages sent successfully"));
    // Every move is already in the index file.
    TtwMailBox onDisk;
    LoadFromFile(onDisk, e->indexPath());
    EXPECT_EQ(onDisk.MailItems[2].F0, keys::Sent);

    // B's server refuses the login: A's first message goes, B's and the
    // one after it wait.
    queue(0, QStringLiteral("four@x.example"), QStringLiteral("fourth"));
    queue(1, QStringLiteral("five@x.example"), QStringLiteral("fifth"));
    queue(0, QStringLiteral("six@x.example"), QStringLiteral("sixth"));
    // Only B's password is wrong, so the fourth message still goes out under A.
    e->profile.Accounts[1].SMTPPassword = ScramblePassword(QStringLiteral("wrong"));
    prompts.log.clear();
    SendOutbox(*e);
    // The cycle stops at the failing message: the fifth and the sixth, though the sixth belongs to
    // A, remain in Outbox; received counts from the test's start, hence four.
    EXPECT_EQ(received().size(), 4);
    EXPECT_EQ(e->mailbox.MailItems[3].F0, keys::Sent);
    EXPECT_EQ(e->mailbox.MailItems[4].F0, keys::Outbox);
    EXPECT_EQ(e->mailbox.MailItems[5].F0, keys::Outbox);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(
        prompts.log[0].startsWith(QStringLiteral("error: Error connecting to SMTP server.\n\nB: ")))
        << prompts.log[0].toStdString();
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 0: Error connecting to server"));
    // The failure path also releases the busy flag.
    EXPECT_FALSE(e->MailboxBusy);
}

TEST_F(ComposeSend, EnvelopeHoldsEveryRecipientTheDeliveredCopyHasNoBcc) {
    // The privacy setting appends the archive address to the stored BCC after the composer's own
    // BCC, as the BCCList check shows.
    e->profile.PrivacyBccTo = true;
    e->profile.PrivacyBccText = QStringLiteral("archive@home.example");
    composer->state.CC = QStringLiteral("cc@x.example");
    composer->state.BCC = QStringLiteral("hidden@x.example");
    const qsizetype r = queue(0, QStringLiteral("to@x.example"), QStringLiteral("copies"));
    EXPECT_EQ(stored(r).BCCList(), (QStringList{QStringLiteral("hidden@x.example"),
                                                QStringLiteral("archive@home.example")}));
    SendOutbox(*e);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].mailFrom, QStringLiteral("ann@home.example"));
    // The envelope lists To, CC, BCC and the privacy copy in that order, while the delivered text
    // drops the Bcc header and keeps the CC.
    EXPECT_EQ(
        got[0].rcptTo,
        (QStringList{QStringLiteral("to@x.example"), QStringLiteral("cc@x.example"),
                     QStringLiteral("hidden@x.example"), QStringLiteral("archive@home.example")}));
    const MailMessage delivered = MailMessage::fromSource(got[0].data);
    EXPECT_FALSE(delivered.hasHeader("Bcc"));
    EXPECT_EQ(delivered.CCList(), QStringList{QStringLiteral("cc@x.example")});
}

TEST_F(ComposeSend, ForwardCopyGoesOnlyToItsForwardAddress) {
    // The Forward record points into the mail file by offset and length, and F14 is set to the
    // address expected as the only recipient.
    const QByteArray original = "From: Sam <sam@else.example>\r\nTo: ann@home.example\r\n"
                                "Cc: cc@else.example\r\nSubject: news\r\n\r\nHello Ann.\r\n";
    const EntryLocation where =
        AppendMessage(e->mailFilePath(), QStringLiteral("sam@else.example"), splitLines(original));
    TMailMessageItem r;
    r.F0 = keys::Forward;
    r.F6 = QStringLiteral("A");
    r.F14 = QStringLiteral("boss@work.example");
    r.F15 = where.offset;
    r.F10 = where.length;
    r.F16 = false;
    e->mailbox.addMessage(r);
    // ForwardPending is set by hand; a completed send clears it.
    e->ForwardPending = true;
    SendOutbox(*e);
    const QList<ReceivedMail> got = received();
    ASSERT_EQ(got.size(), 1);
    // Only the F14 address is in the envelope and the delivered To; the original Cc is dropped,
    // the subject kept, and with F16 false the record is purged.
    EXPECT_EQ(got[0].rcptTo, QStringList{QStringLiteral("boss@work.example")});
    const MailMessage delivered = MailMessage::fromSource(got[0].data);
    EXPECT_EQ(delivered.ToList(), QStringList{QStringLiteral("boss@work.example")});
    EXPECT_FALSE(delivered.hasHeader("Cc"));
    EXPECT_EQ(delivered.Subject(), QStringLiteral("news"));
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Purge);
    EXPECT_FALSE(e->ForwardPending);
}

TEST_F(ComposeSend, HotmailAccountSendsItsOutboxThroughTheService) {
    // webAccount appends a third account, and FromEntries is rebuilt so that queue(2, ...) can use
    // it.
    webAccount();
    composer->state.FromEntries = FromEntriesFor(e->profile);
    composer->state.BCC = QStringLiteral("hidden@x.example");
    const qsizetype r = queue(2, QStringLiteral("to@x.example"), QStringLiteral("via web"));
    SendOutbox(*e);
    EXPECT_EQ(e->mailbox.MailItems[r].F0, keys::Sent);
    const QList<QByteArray> sent = httpSent();
    ASSERT_EQ(sent.size(), 1);
    const qsizetype split = sent[0].indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    // The hidden BCC recipient appears only in the envelope part before the first blank line; the
    // message after it has no Bcc header, and nothing goes through SMTP.
    EXPECT_TRUE(sent[0].left(split).contains("RCPT TO:<hidden@x.example>"));
    const MailMessage delivered = MailMessage::fromSource(sent[0].mid(split + 4));
    EXPECT_EQ(delivered.Subject(), QStringLiteral("via web"));
    EXPECT_FALSE(delivered.hasHeader("Bcc"));
    EXPECT_TRUE(received().isEmpty());
}

// With one record's F6 set to "Renamed", the cycle stops at that record: the message before it is
// sent, while it and everything after it stay in Outbox.
TEST_F(ComposeSend, RecordOfAnAccountThatIsGoneStopsTheCycleThere) {
    queue(0, QStringLiteral("one@x.example"), QStringLiteral("first"));
    const qsizetype gone = queue(1, QStringLiteral("two@x.example"), QStringLiteral("second"));
    queue(0, QStringLiteral("three@x.example"), QStringLiteral("third"));
    e->mailbox.MailItems[gone].F6 = QStringLiteral("Renamed");
    SendOutbox(*e);
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Sent);
    EXPECT_EQ(e->mailbox.MailItems[1].F0, keys::Outbox);
    EXPECT_EQ(e->mailbox.MailItems[2].F0, keys::Outbox);
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 0: Error connecting to server"));
    EXPECT_FALSE(e->MailboxBusy);
}

TEST_F(ComposeSend, EmptyOutboxAndBusyMailbox) {
    // With nothing queued, the last status line says so.
    SendOutbox(*e);
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 0: No messages to send"));
    queue(0, QStringLiteral("one@x.example"), QStringLiteral("first"));
    e->MailboxBusy = true;
    view.calls.clear();
    // While the mailbox is busy the send does nothing at all: no view call, no mail, no move.
    SendOutbox(*e);
    EXPECT_TRUE(view.calls.isEmpty());
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(e->mailbox.MailItems[0].F0, keys::Outbox);
}

TEST_F(ComposeSend, ReceiptIsAskedOnceAndGoesThroughTheMessagesAccount) {
    webAccount();
    // The sender must be on the accepted list; the junk-and-strangers test shows that otherwise no
    // receipt is considered.
    e->AddPermission(ptAddress, QStringLiteral("sam@else.example"), false);
    const MailMessage asking = MailMessage::fromSource(
        "From: Sam <sam@else.example>\r\nTo: web@hot.example\r\nSubject: Plans\r\n"
        "Disposition-Notification-To: Sam <sam@else.example>\r\n\r\nRead this.\r\n");
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F6 = QStringLiteral("Web");
    // F18 2 is the asking setting, as the later loop's trace labels it; answering Yes sends the
    // receipt through the record's account, the HTTPMail one here.
    r.F18 = 2;
    const qsizetype position = e->mailbox.addMessage(r);

    prompts.confirmations.push_back(true);
    AnswerReceiptRequest(*e, position, asking);
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral(
                               "confirm: Sender has requested a return receipt. Do you want "
                               "to send one?")});
    // F18 is reset to 0 once answered, which is why showing the message again asks nothing.
    EXPECT_EQ(e->mailbox.MailItems[position].F18, 0);
    const QList<QByteArray> sent = httpSent();
    ASSERT_EQ(sent.size(), 1);
    // The service keeps the envelope lines before the message.
    const qsizetype split = sent[0].indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    EXPECT_TRUE(sent[0].left(split).contains("RCPT TO:<sam@else.example>"));
    const MailMessage receipt = MailMessage::fromSource(sent[0].mid(split + 4));
    EXPECT_EQ(receipt.Subject(), QStringLiteral("Return Receipt: Plans"));
    // The receipt goes to the request's address, display name included, from the Web account's
    // owner.
    EXPECT_EQ(receipt.ToList(), QStringList{QStringLiteral("Sam <sam@else.example>")});
    EXPECT_EQ(receipt.From(), QStringLiteral("Web Owner <web@hot.example>"));
    EXPECT_TRUE(receipt.textParts().value(0).text.contains(
        QStringLiteral("Your message has been received and read.")));
    EXPECT_TRUE(received().isEmpty());

    // Shown again: asked nothing, sent nothing.
    AnswerReceiptRequest(*e, position, asking);
    EXPECT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(httpSent().size(), 1);

    // Automatic, through SMTP, when the receipt goes back where the message
    // came from; an address text without an address sends nothing.
    const MailMessage returning =
        MailMessage::fromSource("Return-Path: <sam@ELSE.example>\r\n" + asking.source());
    // F18 1 is the automatic setting: with a Return-Path matching the request and differing only
    // in the domain's case, the receipt goes out unasked over SMTP as B, the record's account.
    r.F6 = QStringLiteral("B");
    r.F18 = 1;
    // A second record, so that the first one's answered state cannot hide this request.
    const qsizetype second = e->mailbox.addMessage(r);
    AnswerReceiptRequest(*e, second, returning);
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(received()[0].authUser, kBob);
    EXPECT_EQ(received()[0].rcptTo, QStringList{QStringLiteral("sam@else.example")});
    const MailMessage sentReceipt = MailMessage::fromSource(received()[0].data);
    // The automatic receipt is marked auto-replied and given a Message-ID.
    EXPECT_EQ(sentReceipt.header("Auto-Submitted"), QStringLiteral("auto-replied"));
    EXPECT_FALSE(sentReceipt.MessageID().isEmpty());
    SendReturnReceipt(*e, QStringLiteral("Sam, nobody"), QStringLiteral("x"), QStringLiteral("B"));
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(prompts.log.size(), 1) << "automatic receipts ask nothing";
}

// Under the automatic setting a receipt goes out unasked only to the
// message's Return-Path (RFC 8098 section 2.1): anyone else's address in
// the request would learn that this one reads its mail. Otherwise the user
// is asked, as under the asking setting.
TEST_F(ComposeSend, AutomaticReceiptGoesOutUnaskedOnlyToTheReturnPath) {
    e->AddPermission(ptAddress, QStringLiteral("sam@else.example"), false);
    // Each row: a label, the Return-Path field or an empty one, the request's address list, and
    // whether the user must be asked.
    const struct {
        const char* what;
        QByteArray returnPath; // the field, or nothing
        QByteArray requestTo;
        bool asked;
    } rows[] = {
        {"same address", "Return-Path: <sam@else.example>\r\n", "Sam <sam@else.example>", false},
        {"domain in another case", "Return-Path: <sam@Else.Example>\r\n", "sam@else.example",
         false},
        {"local part in another case", "Return-Path: <Sam@else.example>\r\n", "sam@else.example",
         true},
        {"another address", "Return-Path: <bounce@list.example>\r\n", "sam@else.example", true},
        {"no Return-Path", "", "sam@else.example", true},
        {"two addresses", "Return-Path: <sam@else.example>\r\n",
         "sam@else.example, spy@elsewhere.example", true},
    };
    // Domains compare without regard to case but local parts exactly, and a request naming a
    // second address asks; every asked row answers No, so only unasked rows send one receipt.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prompts.log.clear();
        const MailMessage asking =
            MailMessage::fromSource(row.returnPath +
                                    "From: Sam <sam@else.example>\r\nSubject: Plans\r\n"
                                    "Disposition-Notification-To: " +
                                    row.requestTo + "\r\n\r\nRead this.\r\n");
        TMailMessageItem r;
        r.F0 = keys::Inbox;
        r.F6 = QStringLiteral("A");
        r.F18 = 1;
        const qsizetype position = e->mailbox.addMessage(r);
        // Counting from before this row makes each row's expectation independent of earlier sends.
        const qsizetype sentBefore = received().size();
        if (row.asked) {
            prompts.confirmations.push_back(false);
        }
        AnswerReceiptRequest(*e, position, asking);
        EXPECT_EQ(prompts.log.size(), row.asked ? 1 : 0);
        EXPECT_EQ(received().size(), sentBefore + (row.asked ? 0 : 1));
        // Each request is consumed whatever happens, so F18 ends at 0.
        EXPECT_EQ(e->mailbox.MailItems[position].F18, 0);
    }
}

TEST_F(ComposeSend, ReplyForwardRedirectAndDraftsFillTheFieldsFromTheShownMessage) {
    // Wrapping at column 30 with signatures off keeps the quoted lines predictable.
    e->profile.CompSignature = false;
    e->profile.CompWrapLines = true;
    e->profile.CompWrapCol = 30;
    const QByteArray source =
        "From: \"Doe, Jane\" <jane@else.example>\r\n"
        "To: ann@home.example, Carl <carl@else.example>\r\n"
        "Cc: ANN@home.example, dora@else.example\r\n"
        "Subject: Plans\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nHello Ann, the plans for the weekend are "
        "ready.\r\n--b\r\nContent-Type: text/plain; name=notes.txt\r\n"
        "Content-Disposition: attachment; filename=\"../notes.txt\"\r\n\r\nbring boots\r\n"
        "--b--\r\n";
    TMailMessageItem shown;
    shown.F0 = keys::Inbox;
    shown.F6 = QStringLiteral("B");
    const qsizetype record = e->mailbox.addMessage(shown);
    // Prepare then PrepareByMode fill the state from the source and the record; the lambda returns
    // a copy so each mode's result survives later calls.
    auto prepare = [&](TComposeMode mode) {
        composer->state.ComposeMode = mode;
        composer->Prepare();
        composer->PrepareByMode(splitLines(source), record);
        return composer->state;
    };

    const ComposeState reply = prepare(cmReply);
    // Reply takes the From entry of the record's account B.
    EXPECT_EQ(reply.From, QStringLiteral("B Owner <bob@work.example>"));
    // The quotes stay: without them the comma would cut the name in two.
    EXPECT_EQ(reply.To, QStringLiteral("\"Doe, Jane\" <jane@else.example>"));
    EXPECT_EQ(reply.Subject, QStringLiteral("Re: Plans"));
    EXPECT_TRUE(reply.CC.isEmpty());
    const QStringList lines = reply.Body.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[1], QStringLiteral("----- Original Message -----"));
    EXPECT_EQ(lines[2], QStringLiteral("From: Doe, Jane <jane@else.example>"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Sent: "))) << lines[4].toStdString();
    EXPECT_EQ(lines[5], QStringLiteral("Subject: Plans"));
    // Quoted at 26 characters a line.
    EXPECT_EQ(lines[6], QStringLiteral(""));
    EXPECT_EQ(lines[7], QStringLiteral("> Hello Ann, the plans for"));
    EXPECT_EQ(lines[8], QStringLiteral("> the weekend are ready."));
    EXPECT_EQ(reply.CaretLine, 0);
    // The attachment is carried, saved inside the temp folder.
    ASSERT_EQ(reply.Attachments.size(), 1);
    EXPECT_TRUE(reply.Attachments[0].startsWith(e->folders.tempDir() + "message-"));
    // The attachment's name "../notes.txt" is stored with its slash turned into an underscore,
    // inside a message- folder under the temp directory, so the file stays inside that folder.
    EXPECT_TRUE(reply.Attachments[0].endsWith(QStringLiteral("/.._notes.txt")));
    QFile saved(reply.Attachments[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "bring boots");

    // Reply to all: everybody else to CC; the own address only where it is
    // written in the same letter case.
    e->profile.Accounts[1].Address = QStringLiteral("ann@home.example");
    const ComposeState all = prepare(cmReplyAll);
    EXPECT_EQ(all.CC,
              QStringLiteral("Carl <carl@else.example>, ANN@home.example, dora@else.example"));
    e->profile.Accounts[1].Address = QStringLiteral("bob@work.example");

    // Forward prefixes Fwd:, leaves To empty and quotes the body as a reply does.
    const ComposeState forward = prepare(cmForward);
    EXPECT_EQ(forward.Subject, QStringLiteral("Fwd: Plans"));
    EXPECT_TRUE(forward.To.isEmpty());
    EXPECT_TRUE(forward.Body.contains(QStringLiteral("> Hello Ann, the plans for")));

    // Redirect: the sender is the only From entry and the text is not quoted;
    // stored, it goes out through the first account with the sender as
    // Reply-To.
    const ComposeState redirect = prepare(cmRedirect);
    EXPECT_EQ(redirect.FromEntries,
              QStringList{QStringLiteral("\"Doe, Jane\" <jane@else.example>")});
    EXPECT_EQ(redirect.Subject, QStringLiteral("Plans"));
    EXPECT_TRUE(redirect.Body.startsWith(
        QStringLiteral("\r\nHello Ann, the plans for the weekend are ready.")))
        << redirect.Body.toStdString();
    EXPECT_FALSE(redirect.Body.contains(QStringLiteral("> ")));
    composer->state.To = QStringLiteral("boss@work.example");
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->SaveMessage());
    EXPECT_EQ(e->mailbox.MailItems[composer->savedRecord()].F6, QStringLiteral("A"));
    EXPECT_EQ(stored(composer->savedRecord()).ReplyTo(),
              QStringLiteral("\"Doe, Jane\" <jane@else.example>"));

    // A draft's From selects its account's entry; sending it purges the draft.
    const QByteArray draft = "From: B Owner <bob@work.example>\r\nTo: x@y.example\r\n"
                             "Subject: Draft\r\nDisposition-Notification-To: bob@work.example\r\n"
                             "\r\nunfinished [!FIRSTNAME!]\r\n";
    // The draft's Disposition-Notification-To field turns ReturnReceipt on, and EditedMessage
    // records where the draft sits, so saving to Outbox purges it.
    TMailMessageItem draftRecord;
    draftRecord.F0 = keys::Draft;
    const qsizetype draftAt = e->mailbox.addMessage(draftRecord);
    composer->state.ComposeMode = cmEditDraft;
    composer->Prepare();
    composer->PrepareByMode(splitLines(draft), draftAt);
    EXPECT_EQ(composer->state.From, QStringLiteral("B Owner <bob@work.example>"));
    EXPECT_EQ(composer->state.To, QStringLiteral("x@y.example"));
    EXPECT_TRUE(composer->state.ReturnReceipt);
    EXPECT_EQ(composer->state.EditedMessage, draftAt);
    composer->state.SaveTarget = keys::Outbox;
    ASSERT_TRUE(composer->SaveMessage());
    EXPECT_EQ(e->mailbox.MailItems[draftAt].F0, keys::Purge);
    EXPECT_EQ(e->mailbox.MailItems[composer->savedRecord()].F6, QStringLiteral("B"));
}

// Each prepared message keeps its parts in a folder of its own: an
// attachment that bears the HTML body's file name keeps its own bytes, and
// a second window's message overwrites nothing of the first's.
TEST_F(ComposeSend, PartsOfEveryPreparedMessageKeepTheirOwnFiles) {
    // Builds a multipart message from an HTML body and an HTML attachment named HTMLBody.html.
    const auto source = [](const QByteArray& html, const QByteArray& attached) {
        return splitLines("From: Ann <ann@else.example>\r\nSubject: Page\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                          "--b\r\nContent-Type: text/html\r\n\r\n" +
                          html +
                          "\r\n--b\r\nContent-Type: text/html; name=HTMLBody.html\r\n"
                          "Content-Disposition: attachment; filename=HTMLBody.html\r\n\r\n" +
                          attached + "\r\n--b--\r\n");
    };
    // Reads a whole file, or returns "(missing)" so that an absent file fails the comparison
    // visibly.
    const auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    composer->state.ComposeMode = cmForward;
    composer->Prepare();
    // -1 prepares from the source alone, with no mailbox record.
    composer->PrepareByMode(source("<p>own body</p>", "<p>attached</p>"), -1);
    const ComposeState forward = composer->state;
    ASSERT_EQ(forward.Attachments.size(), 1);
    EXPECT_EQ(forward.AttachmentNames, QStringList{QStringLiteral("HTMLBody.html")});
    EXPECT_EQ(content(forward.Attachments[0]).trimmed(), "<p>attached</p>");

    // A second Composer on the same engine stands for a second compose window.
    Composer second(*e);
    second.state.ComposeMode = cmRedirect;
    second.Prepare();
    second.PrepareByMode(source("<p>second body</p>", "<p>second attached</p>"), -1);
    // The second message's HTML body lives in a different file from the first one's attachment,
    // which still holds its own bytes.
    EXPECT_NE(second.state.HtmlFile, forward.Attachments[0]);
    EXPECT_TRUE(content(second.state.HtmlFile).contains("<p>second body</p>"));
    EXPECT_EQ(content(forward.Attachments[0]).trimmed(), "<p>attached</p>");
    // The mask 0x0077 covers the group and other bits of QFileDevice::Permissions, so the parts
    // folder must grant them nothing.
    EXPECT_EQ(QFileInfo(QFileInfo(second.state.HtmlFile).path()).permissions().toInt() & 0x0077, 0);

    // Emptied with the temp folder at the next start.
    e->emptyTempFolder();
    // emptyTempFolder removes the files of both prepared messages.
    EXPECT_FALSE(QFileInfo::exists(forward.Attachments[0]));
    EXPECT_FALSE(QFileInfo::exists(second.state.HtmlFile));
}

// In both layouts CaretLine points at the empty line just above the signature; CompInsertBefore
// decides whether the single-space line comes last or first.
TEST_F(ComposeSend, NewMessageGetsTheSignatureAboveOrBelowTheSpace) {
    e->profile.Accounts[0].Signature = QStringLiteral("-- Ann");
    for (const bool before : {true, false}) {
        e->profile.CompInsertBefore = before;
        composer->state.ComposeMode = cmNew;
        composer->Prepare();
        // An empty source and -1 give a new message built only from the account's signature.
        composer->PrepareByMode({}, -1);
        EXPECT_EQ(composer->state.Body, before ? QStringLiteral("\r\n-- Ann\r\n ")
                                               : QStringLiteral(" \r\n\r\n-- Ann\r\n"))
            << before;
        EXPECT_EQ(composer->state.CaretLine, before ? 0 : 1) << before;
    }
}

} // namespace

// A stranger who asks for a receipt (with a Return-Path of his own, so
// that it would go out unasked) learns nothing: mail in Junk, or from a
// sender not on the accepted list, gets no receipt and no question, under
// either setting; the request is answered all the same.
TEST_F(ComposeSend, NoReceiptForJunkOrStrangers) {
    e->AddPermission(ptAddress, QStringLiteral("friend@else.example"), false);
    const struct {
        const char* what;
        const char* from;
        QString folder;
    } rows[] = {
        {"stranger in the Inbox", "Spy <spy@else.example>", keys::Inbox},
        {"stranger in Junk", "Spy <spy@else.example>", keys::Junk},
        {"accepted sender in Junk", "Friend <friend@else.example>", keys::Junk},
    };
    for (const auto& row : rows) {
        // Setting 1 is automatic and 2 asks, as the trace labels them.
        for (const qint32 setting : {1, 2}) {
            SCOPED_TRACE(std::string(row.what) + (setting == 1 ? ", automatic" : ", ask"));
            prompts.log.clear();
            const QByteArray address = QByteArray(row.from).split('<').value(1).chopped(1);
            const MailMessage asking = MailMessage::fromSource(
                "Return-Path: <" + address + ">\r\nFrom: " + row.from +
                "\r\nSubject: Hi\r\nDisposition-Notification-To: " + address +
                "\r\n\r\nRead this.\r\n");
            TMailMessageItem r;
            r.F0 = row.folder;
            r.F6 = QStringLiteral("A");
            r.F18 = setting;
            const qsizetype position = e->mailbox.addMessage(r);
            const qsizetype sentBefore = received().size();
            AnswerReceiptRequest(*e, position, asking);
            // No prompt and no mail, yet F18 is cleared, so the request counts as answered.
            EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
            EXPECT_EQ(received().size(), sentBefore);
            EXPECT_EQ(e->mailbox.MailItems[position].F18, 0);
        }
    }
}
