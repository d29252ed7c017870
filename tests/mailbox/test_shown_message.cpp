// The message shown in the preview: loading it, its attachments in the
// temp folder, saving it, deleting its attachments, the printed text.
#include "mailbox/ShownMessage.h"

#include "core/Engine.h"
#include "send/RecordingView.h"
#include "store/MailFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace qm;

namespace {

// A UTF-8 body with a euro sign, two attachments with the same file name, an inline image known
// only by its Content-ID, and a part with neither name nor id.
const QByteArray kMessage =
    "From: \"Ann Lee\" <ann@example.org>\r\nTo: \"Doe, Pat\" <pat@home.example>\r\n"
    "Subject: Report\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nFigures attached \xe2\x82\xac.\r\n"
    "--b\r\nContent-Type: text/plain; name=report.txt\r\nContent-Disposition: attachment; "
    "filename=report.txt\r\n\r\nfirst\r\n"
    "--b\r\nContent-Type: text/plain; name=report.txt\r\nContent-Disposition: attachment; "
    "filename=report.txt\r\n\r\nsecond\r\n"
    "--b\r\nContent-Type: image/png\r\nContent-ID: <logo.1@x>\r\nContent-Transfer-Encoding: "
    "base64\r\n\r\niVBORw0KGgo=\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAEC\r\n--b--\r\n";

// Members are destroyed in reverse order, so the engine goes before the view, the prompts and the
// temp folder it uses.
struct Shown : ::testing::Test {
    qm::test::TempFolder dir;
    qm::test::ScriptedPrompts prompts;
    qm::test::RecordingView view;
    std::unique_ptr<Engine> e;

    void SetUp() override {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
        e->LoadMailbox();
        e->CurrentFolder = keys::Inbox;
        e->profile.MsgStripHTML = false;
        // kMessage becomes record 0.
        store(kMessage);
    }
    qsizetype store(const QByteArray& source) {
        const EntryLocation at =
            AppendMessage(e->mailFilePath(), QStringLiteral("ann@example.org"), splitLines(source));
        TMailMessageItem r;
        r.F0 = keys::Inbox;
        // F4 starts set; the DeleteAll test expects deleteAttachments to clear it.
        r.F4 = true;
        r.F15 = at.offset;
        r.F10 = at.length;
        // The record points at the entry AppendMessage just wrote and becomes the next index.
        return e->mailbox.addMessage(r);
    }
    QByteArray readFile(const QString& path) {
        QFile f(path);
        // A missing file yields a marker that can't match any expected content, so it never passes
        // as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
};

TEST_F(Shown, LoadStoresEveryAttachmentUnderItsOwnName) {
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(0, false);
    ASSERT_TRUE(shown);
    // Loading must release the busy flag it takes.
    EXPECT_FALSE(e->MailboxBusy);
    EXPECT_EQ(e->ShownMessage, 0);
    EXPECT_EQ(shown->preview.text, QStringLiteral("Figures attached \u20AC."));
    QStringList names;
    for (const SavedAttachment& a : shown->attachments) {
        names << a.fileName;
        EXPECT_TRUE(a.path.startsWith(e->folders.previewDir()));
    }
    // The second report.txt gets " (2)" before its extension; the image is named from its
    // Content-ID with the punctuation removed; the part with no name and no id becomes noname.dat.
    EXPECT_EQ(names, (QStringList{"report.txt", "report (2).txt", "logo1x", "noname.dat"}));
    EXPECT_EQ(readFile(shown->attachments[0].path), QByteArray("first"));
    EXPECT_EQ(readFile(shown->attachments[1].path), QByteArray("second"));
    EXPECT_EQ(shown->attachments[2].contentId, QStringLiteral("logo.1@x"));
    EXPECT_EQ(readFile(shown->attachments[3].path), QByteArray("\x00\x01\x02", 3));

    // The next message's files replace them.
    store("From: bob@example.org\r\nSubject: plain\r\n\r\nno files\r\n");
    // Loading record 1 clears the first message's preview files, as the check below shows.
    const std::optional<LoadedMessage> next = ShownMessage(*e).load(1, false);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->attachments.isEmpty());
    EXPECT_FALSE(QFile::exists(shown->attachments[0].path));
}

// Opening attachments: a harmless one opens at once; one that could run a
// program only when the user says yes to the warning naming it.
TEST_F(Shown, RunnableAttachmentsOpenOnlyWhenTheUserAgrees) {
    const qsizetype record =
        store("From: ann@example.org\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
              "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
              "--b\r\nContent-Type: text/plain; name=notes.txt\r\nContent-Disposition: attachment; "
              "filename=notes.txt\r\n\r\nnotes\r\n"
              "--b\r\nContent-Type: application/x-msdownload; name=setup.exe\r\n"
              "Content-Disposition: attachment; filename=setup.exe\r\n\r\nMZ\r\n--b--\r\n");
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(record, false);
    ASSERT_TRUE(shown);
    // The text body is not counted, so only notes.txt and setup.exe are listed.
    ASSERT_EQ(shown->attachments.size(), 2);
    const QStringList both{QStringLiteral("notes.txt"), QStringLiteral("setup.exe")};

    // The queued "no" answers the single warning, which names setup.exe, so only notes.txt comes
    // back.
    prompts.confirmations.push_back(false);
    EXPECT_EQ(ShownMessage(*e).attachmentsToOpen(*shown, both),
              QStringList{shown->attachments[0].path});
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log[0], QStringLiteral("confirm: \"setup.exe\" may be a program. Open it "
                                             "only if you trust its sender. Open it?"));
    // With "yes", setup.exe's stored path is returned.
    prompts.confirmations.push_back(true);
    EXPECT_EQ(ShownMessage(*e).attachmentsToOpen(*shown, {QStringLiteral("setup.exe")}),
              QStringList{shown->attachments[1].path});
}

TEST_F(Shown, UnreadableEntryIsToldAndLeavesTheMailboxFree) {
    // An offset of 1073741824 lies far past the end of the mail file, so reading the entry fails.
    e->mailbox.MailItems[0].F15 = 1 << 30;
    EXPECT_FALSE(ShownMessage(*e).load(0, false));
    EXPECT_FALSE(e->MailboxBusy);
    // A failed load leaves no message shown (-1) and reports one error.
    EXPECT_EQ(e->ShownMessage, -1);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: ")));
}

TEST_F(Shown, ReceiptRequestIsAnsweredOnce) {
    e->AddPermission(ptAddress, QStringLiteral("ann@example.org"), false);
    // F18 is 2 for a receipt that is still to be asked about.
    e->mailbox.MailItems[0].F18 = 2; // ask
    prompts.confirmations.push_back(false);
    ASSERT_TRUE(ShownMessage(*e).load(0, false));
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral(
                  "confirm: Sender has requested a return receipt. Do you want to send one?")});
    // The request is cleared even though the answer was no.
    EXPECT_EQ(e->mailbox.MailItems[0].F18, 0);
}

// Held mail tells what the account's trusted server found out about the
// sender; mail in other folders, or results of another server, say nothing.
TEST_F(Shown, HeldMailCarriesTheTrustedServersVerdict) {
    TAccount& account = e->profile.Accounts.append();
    account.Account = QStringLiteral("Home");
    account.Server = QStringLiteral("mx.home.example");
    // The trusted server's header carries spf=softfail on a folded continuation line; the second
    // header comes from another server and must be ignored.
    const qsizetype held =
        store("Authentication-Results: mx.home.example; dmarc=fail header.from=else.example;\r\n"
              " spf=softfail\r\nAuthentication-Results: relay.example; dkim=pass\r\n"
              "From: Carol <carol@else.example>\r\nSubject: hi\r\n\r\nHello\r\n");
    for (const QString& folder : {keys::Junk, keys::Inbox}) {
        e->mailbox.MailItems[held].F0 = folder;
        // F6 ties the record to the "Home" account whose server is trusted.
        e->mailbox.MailItems[held].F6 = QStringLiteral("Home");
        const std::optional<LoadedMessage> shown = ShownMessage(*e).load(held, false);
        ASSERT_TRUE(shown);
        // Only in Junk are the findings shown, as "server: findings".
        EXPECT_EQ(shown->preview.senderCheck,
                  folder == keys::Junk ? QStringLiteral("mx.home.example: dmarc=fail spf=softfail")
                                       : QString());
    }
}

TEST_F(Shown, SaveAsWritesTheSourceOrTheText) {
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(0, false);
    ASSERT_TRUE(shown);
    const QString eml = dir.file(QStringLiteral("copy.eml"));
    const QString upper = dir.file(QStringLiteral("copy.EML"));
    ASSERT_TRUE(ShownMessage(*e).saveAs(*shown, false, eml));
    // The extension test is case-sensitive: ".eml" writes the source, while ".EML" writes the text
    // form, a blank line and then the body.
    ASSERT_TRUE(ShownMessage(*e).saveAs(*shown, false, upper));
    EXPECT_EQ(readFile(eml), kMessage); // byte for byte as it arrived
    EXPECT_EQ(readFile(upper), QByteArray("\r\nFigures attached \xe2\x82\xac."));
    EXPECT_FALSE(
        ShownMessage(*e).saveAs(*shown, false, dir.file(QStringLiteral("no/such/dir.txt"))));
    // Only the failed save logs a prompt; the two good saves log nothing.
    EXPECT_EQ(prompts.log.size(), 1);
}

TEST_F(Shown, DeleteAllKeepsTheTextAndPointsTheRecordAtTheNewEntry) {
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(0, false);
    ASSERT_TRUE(shown);
    const qint64 before = QFileInfo(e->mailFilePath()).size();
    prompts.confirmations.push_back(true);
    ASSERT_TRUE(ShownMessage(*e).deleteAttachments(*shown));
    const TMailMessageItem& r = e->mailbox.MailItems[0];
    EXPECT_FALSE(r.F4);
    // Rewriting the entry without its attachments shrinks the mail file.
    EXPECT_LT(QFileInfo(e->mailFilePath()).size(), before); // compacted
    const MailMessage rebuilt =
        MailMessage::fromLines(ReadMessage(e->mailFilePath(), r.F15, r.F10));
    EXPECT_TRUE(rebuilt.attachments().isEmpty());
    EXPECT_EQ(rebuilt.Subject(), QStringLiteral("Report"));
    ASSERT_EQ(rebuilt.textParts().size(), 1);
    EXPECT_EQ(rebuilt.textParts()[0].text.trimmed(), QStringLiteral("Figures attached \u20AC."));
}

TEST_F(Shown, DeleteAllThatCannotWriteKeepsTheOldEntry) {
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(0, false);
    ASSERT_TRUE(shown);
    const TMailMessageItem before = e->mailbox.MailItems[0];
    // The real file is set aside and a folder takes its name, so opening it for writing fails.
    ASSERT_TRUE(QFile::rename(e->mailFilePath(), e->mailFilePath() + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkpath(e->mailFilePath())); // the mail file cannot be opened for writing
    prompts.confirmations.push_back(true);
    EXPECT_FALSE(ShownMessage(*e).deleteAttachments(*shown));
    // On failure the record keeps its old offset, length and flags.
    EXPECT_EQ(e->mailbox.MailItems[0], before);
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("error: ")));
}

TEST_F(Shown, PrintedTextHasTheHeaderBlock) {
    const std::optional<LoadedMessage> shown = ShownMessage(*e).load(0, false);
    ASSERT_TRUE(shown);
    const QStringList lines = ShownMessage(*e).printLines(*shown);
    ASSERT_GE(lines.size(), 7);
    // The printout starts with a blank line, then From, To, Sent and Subject, a rule of 53 dashes
    // and the body.
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QStringLiteral("From: Ann Lee <ann@example.org>"));
    // The quotes around "Doe, Pat" are dropped in print.
    EXPECT_EQ(lines[2], QStringLiteral("To: Doe, Pat <pat@home.example>"));
    // Only the "Sent: " prefix is checked, not the date's format.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Sent: "))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("Subject: Report"));
    EXPECT_EQ(lines[5], QString(53, QLatin1Char('-')));
    EXPECT_EQ(lines[6], QStringLiteral("Figures attached \u20AC."));
}

TEST(ShownNames, StoreNamesSizesAndRunnableFiles) {
    struct Row {
        const char* fileName;
        const char* contentId;
        const char* stored;
    };
    // Per the table, ':' and '?' inside a name become '_', a trailing '?' is dropped, a Content-ID
    // keeps only its letters and digits, one with none left falls back to noname.dat, and ".."
    // becomes "_".
    const Row rows[] = {{"a:b?.txt", "", "a_b_.txt"},       {"name?", "", "name"},
                        {"", "<img.01@host>", "img01host"}, {"", "", "noname.dat"},
                        {"", "@.-", "noname.dat"},          {"..", "", "_"}};
    for (const Row& r : rows) {
        const MailAttachment a(QString::fromUtf8(r.fileName), QStringLiteral("text/plain"),
                               QString::fromUtf8(r.contentId), false, {});
        EXPECT_EQ(AttachmentStoreName(a), QString::fromUtf8(r.stored)) << r.fileName;
    }
    EXPECT_EQ(AttachmentSizeText(999), QStringLiteral("999 B"));
    // Sizes count in thousands and round down: 1000 gives 1 KB and 25999 gives 25 KB.
    EXPECT_EQ(AttachmentSizeText(1000), QStringLiteral("1 KB"));
    EXPECT_EQ(AttachmentSizeText(25999), QStringLiteral("25 KB"));
    // Extensions match whatever their case, as "EXE" and "JAR" show.
    for (const char* name : {"setup.EXE", "run.sh", "x.desktop", "a.JAR", "tool.AppImage"}) {
        EXPECT_TRUE(ShownMessage::looksExecutable(QString::fromLatin1(name))) << name;
    }
    for (const char* name : {"report.pdf", "photo.jpg", "notes.txt"}) {
        EXPECT_FALSE(ShownMessage::looksExecutable(QString::fromLatin1(name))) << name;
    }
}

// The desktop opens a file by what it holds: an attachment is runnable when
// its name or its content says so, or when the two disagree; ordinary files
// whose name and content agree open without a warning.
TEST(Attachments, RunnableByContentNameOrDisguise) {
    qm::test::TempFolder dir;
    // The ELF magic bytes, padded with zeros to 64 bytes.
    const QByteArray elf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0');
    // The "MZ" executable header, padded with zeros to 64 bytes.
    const QByteArray pe = QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(56, '\0');
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    const struct {
        const char* name;
        QByteArray content;
        bool runnable;
    } rows[] = {
        {"Invoice", "#!/bin/sh\nrm -rf ~\n", true},
        {"Invoice", "[Desktop Entry]\nType=Application\nExec=sh -c x\nName=Invoice\n", true},
        {"Invoice", pe, true},
        {"holiday.jpg", elf, true},
        {"report.pdf", "#!/usr/bin/env python3\nprint(1)\n", true},
        {"photo.jpg", "just some words, not a picture\n", true},
        {"photo.png", png, false},
        {"notes.txt", "Dear Pat,\nsee you.\n", false},
        {"Invoice", "Dear Pat,\nsee you.\n", false},
        {"empty.pdf", "", false},
    };
    // Every row overwrites the same stored file, so only that row's content is examined.
    for (const auto& row : rows) {
        // The trace shows the name and the first 12 bytes of content for the failing row.
        SCOPED_TRACE(std::string(row.name) + ": " + row.content.left(12).toStdString());
        const QString path = dir.file(QStringLiteral("stored"));
        qm::test::writeAll(path, row.content);
        SavedAttachment a;
        a.fileName = QString::fromLatin1(row.name);
        a.path = path;
        EXPECT_EQ(ShownMessage::looksRunnable(a), row.runnable);
    }
}

} // namespace
