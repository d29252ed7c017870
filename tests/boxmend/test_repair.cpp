// The repair on files: which messages it finds, where each one goes, what it
// keeps of the index, and how it fails.

#include "RepairBox.h"

#include "boxmend/MailboxRepair.h"
#include "boxmend/RebuiltMessage.h"
#include "boxmend/SeparatorStamp.h"

#include "mailkit/MailKit.h"
#include "platform/AppLock.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace qm;
using namespace qm::boxmend;
using namespace qm::test;

namespace {

// Fixture for the repair tests: each test gets its own PrivateRuntime member, built before the
// test body and dropped after it, while the mail kit is set up once for the whole suite.
class Repair : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, Placement's cases included, since Placement
    // derives from this fixture.
    static void SetUpTestSuite() { initializeMailKit(); }
    PrivateRuntime runtime;
};

// ---------------------------------------------------------------------------
// Where each message goes.

struct OldRecord {
    // One record of the damaged index as it stands before the repair: the message it names, the
    // folder it puts it in and its read state.
    const char* id;
    QString folder;
    bool read = false;
};
// One entry of the mail file, written in table order; the id is the Message-ID and, with the
// entry's number, part of the subject.
struct Message {
    const char* id; // also its subject
    QList<QByteArray> body = {"Hello."};
};
// A record the repaired index must hold; the list is in mail-file order, since the test compares
// record i with row i.
struct Expected {
    const char* id;
    QString folder;
    bool read = false;
};
// The name becomes the test's name through the lambda at the instantiation, so each name must be
// unique and made of letters and digits, as the rows below are.
struct PlacementCase {
    const char* name;
    std::vector<Message> mailFile;
    std::vector<OldRecord> oldIndex;
    std::vector<Expected> records;
};

// The status of the "Work" tree item each placement test adds, so old records can point into a
// folder the user made.
const QString kWork = QStringLiteral("_msWork9");

// Worked example, first row: the mail file holds a, b and c; the old index puts c in Junk unread
// and a in Work read; b has no record, so it lands in the Inbox unread, and the records come out
// in file order a, b, c.
const PlacementCase kPlacements[] = {
    {"ThreeEntriesKeepTheFolderAndReadStateTheOldIndexKnows",
     {{"<a@x>"}, {"<b@x>"}, {"<c@x>"}},
     {{"<c@x>", keys::Junk, false}, {"<a@x>", kWork, true}},
     {{"<a@x>", kWork, true}, {"<b@x>", keys::Inbox, false}, {"<c@x>", keys::Junk, false}}},
    {"FromLinesWithoutAValidStampStayInTheirMessage",
     {{"<a@x>",
       {"From the desk of the editor", "From me Fri Feb 30 10:00:00 2024",
        "From me Mon Jan 05 24:00:00 2024", "From me Mon Jnu 05 10:00:00 2024", "From"}},
      {"<b@x>"}},
     {},
     {{"<a@x>", keys::Inbox}, {"<b@x>", keys::Inbox}}},
    {"TwoRecordsOfOneEntryBecomeOneInTheFolderOfTheFirst",
     {{"<a@x>"}, {"<b@x>"}},
     {{"<a@x>", keys::Saved, true}, {"<a@x>", kWork, false}, {"<b@x>", keys::Sent, true}},
     {{"<a@x>", keys::Saved, true}, {"<b@x>", keys::Sent, true}}},
    {"EntriesOnlyPurgedRecordsReferredToStayPurged",
     {{"<a@x>"}, {"<b@x>"}},
     {{"<a@x>", keys::Purge, true}, {"<a@x>", keys::Purge, false}},
     {{"<a@x>", keys::Purge, true}, {"<b@x>", keys::Inbox}}},
    // A filter's copy in a folder outlives the deleted original: the message
    // is still kept, so it must not come back as garbage.
    {"AnEntryAFolderStillKeepsIsNotPurged",
     {{"<a@x>"}},
     {{"<a@x>", keys::Purge, false}, {"<a@x>", kWork, true}},
     {{"<a@x>", kWork, true}}},
    // A forward copy's address is its note, which is not carried over.
    {"ForwardCopiesGiveNoFolder",
     {{"<a@x>"}, {"<b@x>"}},
     {{"<a@x>", keys::Forward, true}, {"<a@x>", keys::Sent, true}, {"<b@x>", keys::Forward}},
     {{"<a@x>", keys::Sent, true}, {"<b@x>", keys::Inbox}}},
    // A stranger's message whose body carries a whole second message after a
    // line shaped like an entry's beginning: it stays one message, and
    // every line reads back as it came (the index is no help here).
    {"SeparatorShapedBodyLinesNeverBeginAMessage",
     {{"<a@x>",
       {"", "", "", "From bank@example.com Mon Feb 05 10:00:00 2024", "From: Bank <bank@x>",
        "Subject: urgent", "Message-ID: <forged@x>", "", "Pay here.", "",
        ">From quoted@x Tue Mar 05 01:02:03 2024", ">>From twice@x Tue Mar 05 01:02:03 2024",
        "From bank@example.com Mon Feb 05 10:00:00 2024"}},
      {"<b@x>"}},
     {},
     {{"<a@x>", keys::Inbox}, {"<b@x>", keys::Inbox}}},
    // Without a Message-ID nothing identifies the message.
    {"MessagesWithoutIdentityGoToTheInbox",
     {{""}, {""}},
     {{"", keys::Trash, true}},
     {{"", keys::Inbox}, {"", keys::Inbox}}},
};

// Takes the suite setup and runtime from Repair and a PlacementCase as its parameter.
class Placement : public Repair, public ::testing::WithParamInterface<PlacementCase> {};

// Builds the mail file and a damaged index from the row, repairs, then checks the records, where
// each entry now lies and that every body line reads back unchanged.
TEST_P(Placement, RepairedRecordsReadTheirOwnMessages) {
    const PlacementCase& c = GetParam();
    // The tree item and language are set so the test can check the repair carries them over from
    // the old index.
    RepairBox box;
    TMailTreeItem work;
    work.Level = 1;
    work.Text = QStringLiteral("Work");
    work.Status = kWork;
    box.index.TreeItems.append(work);
    box.index.Language = QStringLiteral("English");
    QStringList subjects;
    int n = 0;
    // Subjects are numbered from 1, so the second entry of the first row gets "message 2 (<b@x>)";
    // the list keeps the order subjectsAsLoaded must match.
    for (const Message& m : c.mailFile) {
        const QString subject = QStringLiteral("message %1 (%2)").arg(++n).arg(QLatin1String(m.id));
        box.append(QLatin1String(m.id), subject, m.body);
        subjects << subject;
    }
    // The location {987654, 321} is the same for every old record and lies past the end of the
    // small mail file, so the repair cannot take any placement from it.
    for (const OldRecord& r : c.oldIndex) {
        // Labels, flags, notes and receipts of the old records; and offsets
        // that lead nowhere: the index is damaged.
        TMailMessageItem& old = box.record(QLatin1String(r.id), r.folder, r.read, {987654, 321});
        // Each of these fields is set to a value other than its default, so the checks below show
        // the repair starts them afresh rather than copying them.
        old.F5 = true;
        old.F13 = 4;
        old.F14 = QStringLiteral("a note");
        old.F18 = 2;
    }
    box.save();

    // ScriptedPrompts records each message the repair shows; a clean repair of a readable index
    // must show none.
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    // The status line gives the mailbox's name in upper case.
    EXPECT_EQ(repair.statusText(), QStringLiteral("Mailbox Name : MAILBOX"));
    const RepairResult result = repair.repair();
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(result.outcome, RepairResult::Outcome::Done);
    // Every entry of the mail file is stored, even where two old records name one entry or a
    // record is purged, so the count is the file's entries, not the old records.
    EXPECT_EQ(result.stored, qint64(c.mailFile.size()));

    const TtwMailBox repaired = box.loadIndex();
    ASSERT_EQ(repaired.MailItems.size(), qsizetype(c.records.size()));
    EXPECT_EQ(repaired.TreeItems.items(), box.index.TreeItems.items());
    EXPECT_EQ(repaired.Language, box.index.Language);
    // Running sum of F10: record i's F15 must equal the F10 of records 0 to i-1 added up; with a
    // first F10 of 120, the second record's F15 must be 120.
    qint64 end = 0;
    for (qsizetype i = 0; i < repaired.MailItems.size(); ++i) {
        const TMailMessageItem& r = repaired.MailItems[i];
        const Expected& e = c.records[size_t(i)];
        EXPECT_EQ(r.F2, QLatin1String(e.id)) << i;
        EXPECT_EQ(r.F0, e.folder) << i;
        EXPECT_EQ(r.F1, e.read) << i;
        EXPECT_FALSE(r.F5);
        EXPECT_EQ(r.F13, 0);
        EXPECT_EQ(r.F14, QString());
        EXPECT_EQ(r.F18, 0);
        // One entry after the other in the new mail file.
        EXPECT_EQ(r.F15, end);
        end += r.F10;
    }
    // The file ends where the last entry does, so nothing is left after the entries the records
    // describe.
    EXPECT_EQ(QFileInfo(box.files().mailFile).size(), end);
    EXPECT_EQ(box.subjectsAsLoaded(), subjects);
    // The lines of every message, "From " lines of the body included, come
    // back as they were stored.
    for (qsizetype i = 0; i < repaired.MailItems.size(); ++i) {
        // Each stored entry must end in three empty lines; they are checked, then cut off so the
        // rest can be compared line by line with what was written.
        QList<QByteArray> lines =
            ReadMessage(box.files().mailFile, repaired.MailItems[i].F15, repaired.MailItems[i].F10);
        ASSERT_EQ(lines.mid(lines.size() - 3), QList<QByteArray>(3));
        lines.resize(lines.size() - 3);
        EXPECT_EQ(lines, messageLines(QLatin1String(c.mailFile[size_t(i)].id), subjects[i],
                                      c.mailFile[size_t(i)].body));
    }
}

// Names each instance after its row, so a failure report names the case.
INSTANTIATE_TEST_SUITE_P(Cases, Placement, ::testing::ValuesIn(kPlacements),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// The record's fields.

TEST_F(Repair, RecordTakesTheListFieldsFromTheMessageAndTheAccountFromItsRecipients) {
    // A profile with two accounts is saved beside the mailbox, so the repair has servers to match
    // recipients against.
    RepairBox box;
    TtwProfile profile;
    profile.Mailbox = QStringLiteral("Office");
    for (const auto& [account, server] :
         {std::pair{"Home", "pop.home.net"}, {"Work", "mail.work.com"}}) {
        TAccount a;
        a.Account = QLatin1String(account);
        a.Server = QLatin1String(server);
        profile.Accounts.append(a);
    }
    saveProfileFile(profile, box.folder() + QStringLiteral("profile.dat"));
    // Matches the profile's Mailbox, and the status line below then reads OFFICE.
    box.name = QStringLiteral("Office");
    const QList<QByteArray> source = {"From: \"Doe, Jane\" <jane@example.org>",
                                      "To: boss@work.com, Team <team@work.com>",
                                      "Subject: Plans",
                                      "Date: Tue, 06 Feb 2024 09:30:00 +0000",
                                      "Message-ID: <p@x>",
                                      "X-Priority: 1",
                                      "MIME-Version: 1.0",
                                      "Content-Type: multipart/mixed; boundary=B",
                                      "",
                                      "--B",
                                      "Content-Type: text/plain",
                                      "",
                                      "See attached.",
                                      "--B",
                                      "Content-Type: application/pdf; name=plan.pdf",
                                      "Content-Disposition: attachment; filename=plan.pdf",
                                      "Content-Transfer-Encoding: base64",
                                      "",
                                      "JVBERi0=",
                                      "--B--"};
    // Written without an index record, so every field of the record the repair makes comes from
    // this message and the profile.
    AppendMessage(box.files().mailFile, QStringLiteral("jane@example.org"), source);
    box.save();
    // The mailbox of another name beside it is not touched.
    writeAll(box.folder() + QStringLiteral("mailbox.idx"), "not an index");

    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    EXPECT_EQ(repair.statusText(), QStringLiteral("Mailbox Name : OFFICE"));
    ASSERT_EQ(repair.repair().outcome, RepairResult::Outcome::Done);

    const TtwMailBox repaired = box.loadIndex();
    ASSERT_EQ(repaired.MailItems.size(), 1);
    const TMailMessageItem& r = repaired.MailItems[0];
    EXPECT_EQ(r.F0, keys::Inbox);
    EXPECT_EQ(r.F2, QStringLiteral("<p@x>"));
    // F3 and F4 are compared with what the headers give; the message has an X-Priority of 1 and an
    // attachment part.
    EXPECT_EQ(r.F3, 2);
    EXPECT_TRUE(r.F4);
    // First recipient's domain is work.com, held by the server mail.work.com, so the account is
    // "Work".
    EXPECT_EQ(r.F6, QStringLiteral("Work"));
    // The display name's quotes are dropped, while in the recipient list the named address is
    // quoted and joined without a space.
    EXPECT_EQ(r.F7, QStringLiteral("Doe, Jane <jane@example.org>"));
    EXPECT_EQ(r.F8, QStringLiteral("boss@work.com,\"Team <team@work.com>\""));
    EXPECT_EQ(r.F9, QStringLiteral("Plans"));
    // The Date header at 09:30 +0000 is 09:30 UTC, and both F11 and F12 must hold that same value.
    const double sent = toDateTimeValue(QDateTime(QDate(2024, 2, 6), QTime(9, 30), Qt::UTC));
    EXPECT_DOUBLE_EQ(r.F11, sent);
    EXPECT_DOUBLE_EQ(r.F12, sent);
    // A new separator line, stamped now.
    const QByteArray mail = readAll(box.files().mailFile);
    // The entry's first line is new, with the sender from AppendMessage, and must pass the default
    // stamp check once its CR LF is cut.
    EXPECT_TRUE(mail.startsWith("From jane@example.org "));
    EXPECT_TRUE(SeparatorStamp().isSeparatorLine(mail.left(mail.indexOf("\r\n"))));
    EXPECT_EQ(readAll(box.folder() + QStringLiteral("mailbox.idx")), "not an index");
}

struct GuessCase {
    const char* to;
    const char* account;
};

// With no accounts in the profile the guess falls back to "Default".
TEST(AccountGuess, LastAccountWhoseServerHoldsTheFirstDomainElseTheFirst) {
    TtwProfile none;
    EXPECT_EQ(guessAccount(none, QStringLiteral("me@home.net")), QStringLiteral("Default"));

    TtwProfile profile;
    // Home's server is in mixed case, to show the comparison ignores case.
    for (const auto& [account, server] : {std::pair{"Home", "POP.Home.net"},
                                          {"Work", "mail.work.com"},
                                          {"Work2", "imap.work.com"}}) {
        TAccount a;
        a.Account = QLatin1String(account);
        a.Server = QLatin1String(server);
        profile.Accounts.append(a);
    }
    const GuessCase cases[] = {
        {"me@home.net", "Home"},  // the server compared in lower case
        {"me@work.com", "Work2"}, // the last of two
        {"me@work.com,you@home.net", "Work2"},
        {"you@home.net,me@work.com", "Home"},
        {"me@elsewhere.org", "Home"}, // none: the first account
        {"undisclosed-recipients:;", "Home"},
        {"", "Home"},                          // no recipients say nothing
        {"\"Smith, J\" <j@work.com>", "Home"}, // the part before "@" ends at the comma
    };
    // The recipients are printed with a failure, so a failing row can be named.
    for (const GuessCase& c : cases) {
        EXPECT_EQ(guessAccount(profile, QLatin1String(c.to)), QLatin1String(c.account)) << c.to;
    }
}

// ---------------------------------------------------------------------------
// Separator lines.

struct StampCase {
    const char* line;
    bool separator;
};

// Month names come from the locale given; the table tests the stamp's shape, date and time checks
// one field at a time.
TEST(SeparatorLine, ValidStampsInTheLocaleMonthNames) {
    const SeparatorStamp english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // 29 February passes in 2024, a leap year, and fails in 2023; a stamp of hour 24, minute 60,
    // one-digit day or two-digit year is refused.
    const StampCase cases[] = {
        {"From a@b.c Mon Jan 05 10:00:00 2024", true},
        {"From  Mon Jan 05 10:00:00 2024", true},      // no sender
        {"From a@b.c xyz jAN 29 23:59:59 2024", true}, // day name not checked, any case
        {"From a@b.c Thu Feb 29 00:00:00 2024", true},
        {"From a@b.c Thu Feb 29 00:00:00 2023", false}, // no such day
        {"From a@b.c Mon Jan 05 24:00:00 2024", false},
        {"From a@b.c Mon Jan 05 10:60:00 2024", false},
        {"From a@b.c Mon Jan 5 10:00:00 2024", false},
        {"From a@b.c Mon Jau 05 10:00:00 2024", false},
        {"From a@b.c Mon Jan 05 10:00:00 24", false},
        {"From a@b.c Mon Jan 05 10:00:00 2024 ", false},
        {"From a@b.c MonJan 05 10:00:00 2024", false},
        {"From Jan 05 10:00:00 2024", false}, // the stamp would reach into "From "
        {"from a@b.c Mon Jan 05 10:00:00 2024", false},
        {">From a@b.c Mon Jan 05 10:00:00 2024", false},
        {"From the desk of the editor", false},
    };
    // Lines are passed without any line end, as a scan hands them over.
    for (const StampCase& c : cases) {
        EXPECT_EQ(english.isSeparatorLine(QByteArrayView(c.line)), c.separator) << c.line;
    }
}

// The mail program stamps entries in the user's locale; where its
// abbreviations are not three letters ("Mo.", "Jan."), its own separator
// lines are still found; so are English ones.
TEST(SeparatorLine, LinesTheStoreWritesAreFoundInOtherLocales) {
    // Kept so the default locale can be restored at the end; nothing in the loop can leave the
    // test early, so the restore always runs.
    const QLocale before;
    for (const QLocale& locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::French, QLocale::France),
          QLocale(QLocale::English, QLocale::UnitedKingdom)}) {
        // Both the process default and the stamps follow the same locale, so lines written under
        // it are read with its names.
        QLocale::setDefault(locale);
        const SeparatorStamp stamps(locale);
        // All twelve months are tried, since some locales' abbreviations differ in length by
        // month.
        for (int month = 1; month <= 12; ++month) {
            const double at = toDateTimeValue(QDateTime(QDate(2024, month, 9), QTime(8, 7, 6)));
            QByteArray line = separatorLine(QStringLiteral("a@b.c"), at);
            // Cuts the CR LF the written line ends in, since lines are checked without their end.
            line.chop(2);
            EXPECT_TRUE(stamps.isSeparatorLine(line)) << line.constData();
        }
        // 9 March 2024 is a Saturday, so this English line is the one the loop's date would give
        // in English.
        EXPECT_TRUE(stamps.isSeparatorLine("From a@b.c Sat Mar 09 08:07:06 2024"))
            << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

// ---------------------------------------------------------------------------
// Failures.

TEST_F(Repair, MissingIndexDisablesTheRepair) {
    // Nothing is saved, so the folder holds a mail file but no index.
    RepairBox box;
    box.append(QStringLiteral("<a@x>"), QStringLiteral("a"));
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    EXPECT_FALSE(repair.indexFound());
    EXPECT_EQ(repair.statusText(), QStringLiteral("Cannot find mailbox"));
    EXPECT_EQ(repair.repair().outcome, RepairResult::Outcome::MailboxNotFound);
    // The repair must not create an index where none was.
    EXPECT_FALSE(QFileInfo::exists(box.files().index));
}

TEST_F(Repair, RunningMailProgramIsToldToCloseAndNothingChanges) {
    RepairBox box;
    box.record(QStringLiteral("<a@x>"), keys::Saved, true,
               box.append(QStringLiteral("<a@x>"), "a"));
    box.save();
    const auto before = box.snapshot();
    // The mail program holds its lock shared for as long as it runs.
    AppLock running(QString::fromLatin1(kAppMutexName), kAppMutexMode);
    ASSERT_TRUE(running.acquire());

    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    EXPECT_TRUE(repair.refuseWhileMailProgramRuns());
    EXPECT_EQ(repair.repair().outcome, RepairResult::Outcome::MailProgramRunning);
    // The same error is shown twice with two beeps: once when the refusal is checked and once
    // again by repair.
    EXPECT_EQ(prompts.log, QStringList({"error: Please close Quillmar before running.",
                                        "error: Please close Quillmar before running."}));
    EXPECT_EQ(prompts.beeps, 2);
    // No file may change, and no index backup may exist, since the refusal comes before any
    // backup.
    EXPECT_EQ(box.snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(box.files().indexBackup));
}

// Names are trimmed of spaces around them; names that are not held, empty ones included, count as
// not held.
TEST(LockTest, AnyOfACommaSeparatedListOfNames) {
    PrivateRuntime runtime;
    AppLock held(QStringLiteral("SomeLock"), LockMode::Shared);
    ASSERT_TRUE(held.acquire());
    EXPECT_TRUE(anyLockHeld(QStringLiteral("Other , SomeLock")));
    EXPECT_TRUE(anyLockHeld(QStringLiteral(" SomeLock")));
    EXPECT_FALSE(anyLockHeld(QStringLiteral("Other,,Third")));
    // Only "SomeLock" is held here, not the mail program's lock.
    EXPECT_FALSE(mailProgramRunning());
}

TEST_F(Repair, MissingMailFileLeavesTheIndexWithoutRecords) {
    RepairBox box;
    // The record points at bytes of a mail file that was never written.
    box.record(QStringLiteral("<a@x>"), keys::Saved, true, {0, 100});
    box.save();
    const QByteArray oldIndex = readAll(box.files().index);
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    // Done, not a failure: the index is rewritten with its tree kept and no records, and the old
    // index is kept as the backup.
    EXPECT_EQ(repair.repair().outcome, RepairResult::Outcome::Done);
    EXPECT_EQ(prompts.log, QStringList({"error: Cannot find mailbox!"}));
    EXPECT_EQ(prompts.beeps, 1);
    const TtwMailBox repaired = box.loadIndex();
    EXPECT_TRUE(repaired.MailItems.isEmpty());
    EXPECT_EQ(repaired.TreeItems.items(), box.index.TreeItems.items());
    EXPECT_EQ(readAll(box.files().indexBackup), oldIndex);
    EXPECT_FALSE(QFileInfo::exists(box.files().mailFile));
}

TEST_F(Repair, NewMailFileThatCannotBeMadeChangesNothing) {
    RepairBox box;
    box.append(QStringLiteral("<a@x>"), QStringLiteral("a"));
    box.save();
    const auto before = box.snapshot();
    // A folder where the new mail file would go makes its creation fail before any other file is
    // touched.
    ASSERT_TRUE(QDir().mkdir(box.files().newMailFile)); // in the way
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    EXPECT_EQ(repair.repair().outcome, RepairResult::Outcome::NewMailFileFailed);
    EXPECT_EQ(prompts.log, QStringList({"error: Error creating backup mailbox."}));
    EXPECT_EQ(box.snapshot(), before);
    EXPECT_FALSE(QFileInfo::exists(box.files().indexBackup));
}

// An index the reader stops in: what it read stands, the user hears why,
// and every message comes back.
TEST_F(Repair, UnreadableIndexIsReportedAndTheMessagesComeBackToTheInbox) {
    // The index is only a few bytes that end early, so the reader stops partway.
    RepairBox box;
    box.append(QStringLiteral("<a@x>"), QStringLiteral("a"));
    box.append(QStringLiteral("<b@x>"), QStringLiteral("b"));
    writeAll(box.files().index, "TPF0\x0aTtwMailBox\x07MailBox\x08Treeview\x07\x0f"
                                "fmMain");
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: ")))
        << prompts.log[0].toStdString();
    // The index counts as found even though it could not be read in full.
    EXPECT_TRUE(repair.indexFound());
    ASSERT_EQ(repair.repair().outcome, RepairResult::Outcome::Done);
    EXPECT_EQ(box.subjectsAsLoaded(), QStringList({"a", "b"}));
    // Nothing of the tree was read, so the repaired index has the tree a new TtwMailBox has.
    EXPECT_EQ(box.loadIndex().TreeItems.items(), TtwMailBox().TreeItems.items());
}

// Lines before the first separator line belong to no message.
TEST_F(Repair, DryRunCountsWithoutChangingAFile) {
    RepairBox box;
    // Two lines, one ending CR LF and one LF, before any separator line: linesBeforeFirstMessage
    // must be 2.
    writeAll(box.files().mailFile, "garbage\r\nmore\n");
    box.record(QStringLiteral("<a@x>"), keys::Saved, true,
               box.append(QStringLiteral("<a@x>"), "a"));
    box.record(QStringLiteral("<b@x>"), keys::Purge, true,
               box.append(QStringLiteral("<b@x>"), "b"));
    box.append(QStringLiteral("<c@x>"), QStringLiteral("c"));
    box.append(QStringLiteral("<d@x>"), QStringLiteral("d"));
    box.save();
    const auto before = box.snapshot();
    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    QList<qint64> progress;
    // Called once per message found, with the count so far, so four messages give 1, 2, 3, 4.
    const RepairPlan plan = repair.plan([&](qint64 n) { progress << n; });
    EXPECT_TRUE(plan.indexFound && plan.mailFileFound);
    // a is kept in Saved, b stays purged, c and d have no record and go to the Inbox: 1, 1 and 2.
    EXPECT_EQ(plan.found, 4);
    EXPECT_EQ(plan.counts.keptFolder, 1);
    EXPECT_EQ(plan.counts.purged, 1);
    EXPECT_EQ(plan.counts.toInbox, 2);
    EXPECT_EQ(plan.linesBeforeFirstMessage, 2);
    EXPECT_EQ(progress, QList<qint64>({1, 2, 3, 4}));
    EXPECT_EQ(box.snapshot(), before);
    // Only the mail file and the index exist: the dry run writes no backup and no new file.
    EXPECT_EQ(QDir(box.folder()).entryList(QDir::Files).size(), 2);
}

// Mail files written before separator-shaped lines were quoted hold them
// bare. Where the index places the entries, a bare one inside a message
// stays in it; the index also finds an entry that follows a damaged one.
TEST_F(Repair, OldMailFilesAreCutOnlyWhereTheIndexOrAnEmptyLineAllows) {
    RepairBox box;
    // The bare forged separator follows an empty line, so by the empty-line rule alone it would
    // start a message; only a's record spanning it keeps it inside a.
    const QByteArray a = "From x@y Mon Feb 05 10:00:00 2024\r\nSubject: a\r\nMessage-ID: <a@x>\r\n"
                         "\r\nhello\r\n\r\nFrom bank@example.com Mon Feb 05 10:00:00 2024\r\n"
                         "Subject: forged\r\nMessage-ID: <forged@x>\r\n\r\npay\r\n\r\n\r\n\r\n";
    // Cut short by a crash: no empty lines at its end.
    const QByteArray b = "From x@y Mon Feb 05 10:00:00 2024\r\nSubject: b\r\nMessage-ID: <b@x>\r\n"
                         "\r\nhal\r\n";
    // The "From d@x" line follows "see", not an empty line, so it stays in c.
    const QByteArray c = "From x@y Mon Feb 05 10:00:00 2024\r\nSubject: c\r\nMessage-ID: <c@x>\r\n"
                         "\r\nsee\r\nFrom d@x Mon Feb 05 10:00:00 2024\r\n\r\n\r\n\r\n";
    writeAll(box.files().mailFile, a + b + c);
    // Each record's location spans its entry exactly, from the sum of the sizes before it.
    box.record(QStringLiteral("<a@x>"), keys::Saved, true, {0, a.size()});
    box.record(QStringLiteral("<b@x>"), keys::Inbox, true, {a.size(), b.size()});
    box.record(QStringLiteral("<c@x>"), keys::Inbox, true, {a.size() + b.size(), c.size()});
    box.save();

    ScriptedPrompts prompts;
    MailboxRepair repair(box.folder(), prompts);
    repair.open();
    ASSERT_EQ(repair.repair().outcome, RepairResult::Outcome::Done);
    EXPECT_EQ(box.subjectsAsLoaded(), QStringList({"a", "b", "c"}));
    const TtwMailBox repaired = box.loadIndex();
    const QList<QByteArray> first =
        ReadMessage(box.files().mailFile, repaired.MailItems[0].F15, repaired.MailItems[0].F10);
    // The first line read back is the Subject, so ReadMessage returns the entry without its
    // separator line; the forged lines stay in a.
    EXPECT_EQ(first.mid(0, 8),
              QList<QByteArray>({"Subject: a", "Message-ID: <a@x>", "", "hello", "",
                                 "From bank@example.com Mon Feb 05 10:00:00 2024",
                                 "Subject: forged", "Message-ID: <forged@x>"}));
    // Stored quoted now: the next repair needs no index to keep it whole.
    EXPECT_TRUE(readAll(box.files().mailFile)
                    .contains("\r\n>From bank@example.com Mon Feb 05 10:00:00 2024\r\n"));
    // An empty index leaves the second repair only the mail file, so the quoting alone must keep a
    // whole.
    stream::SaveToFile(TtwMailBox(), box.files().index);
    MailboxRepair again(box.folder(), prompts);
    again.open();
    ASSERT_EQ(again.repair().outcome, RepairResult::Outcome::Done);
    EXPECT_EQ(box.loadIndex().MailItems.size(), 3);
    // The prompts object is shared by both repairs, so an empty log means neither showed anything.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
}

// A repaired mailbox repairs to the same records: the new separator lines
// are found again, and no entry grows.
TEST_F(Repair, RepairingTwiceKeepsEveryEntryAsItIs) {
    RepairBox box;
    box.record(QStringLiteral("<a@x>"), keys::Saved, true,
               box.append(QStringLiteral("<a@x>"), "a"));
    // A foreign entry without trailing empty lines, CR LF and LF mixed, and a
    // lone CR that is dropped.
    QByteArray mail = readAll(box.files().mailFile);
    // The lone CR in "bo\rdy" is dropped, giving "body"; the entry ends without a line end.
    mail += "From x@y Tue Mar 05 01:02:03 2024\nSubject: b\r\nMessage-ID: <b@x>\n\nbo\rdy";
    writeAll(box.files().mailFile, mail);
    box.save();

    ScriptedPrompts prompts;
    // The second run repairs the output of the first; the checks below show it found the same
    // entries.
    for (int run = 0; run < 2; ++run) {
        MailboxRepair repair(box.folder(), prompts);
        repair.open();
        ASSERT_EQ(repair.repair().outcome, RepairResult::Outcome::Done);
    }
    EXPECT_TRUE(prompts.log.isEmpty());
    const TtwMailBox repaired = box.loadIndex();
    ASSERT_EQ(repaired.MailItems.size(), 2);
    EXPECT_EQ(repaired.MailItems[0].F0, keys::Saved);
    EXPECT_EQ(
        ReadMessage(box.files().mailFile, repaired.MailItems[1].F15, repaired.MailItems[1].F10),
        QList<QByteArray>({"Subject: b", "Message-ID: <b@x>", "", "body", "", ""}));
    EXPECT_EQ(box.subjectsAsLoaded(), QStringList({"a", "b"}));
    // The backups hold the mailbox as the second repair found it.
    EXPECT_EQ(readAll(box.files().mailBackup).count("\r\nFrom "), 1);
}

} // namespace
