// Importing mail from mbox files, Maildir folders and .eml files into a
// mailbox on disk, and exporting folders back out, checked through the
// index and mail file as they are written.

#include "support/ImportFixtures.h"
#include "support/TempFolder.h"

#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "receive/StoreMessage.h"
#include "store/FolderTree.h"
#include "store/MailFile.h"
#include "transfer/MailExport.h"
#include "transfer/MailImport.h"

#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace qm;
using qm::test::importFixture;
using qm::test::TempFolder;

namespace {


// A mailbox in its own folder: the index and mail file as the program
// keeps them.
struct TestMailbox {
    TempFolder dir;
    // Declared after dir because members are initialised in declaration order, and this
    // initialiser calls dir.file, so both files sit in this mailbox's own folder.
    MailboxFiles files{dir.file(QStringLiteral("mailbox.idx")),
                       dir.file(QStringLiteral("mailbox.mbx"))};
    // The in-memory index that every import updates. Tests read loaded() instead, so they check
    // what reached the disk rather than what is only held here.
    TtwMailBox index;

    // The source is planned afresh on each call, so importing the same source twice reads it
    // again, and the second run is checked against the records the first run already left in the
    // index.
    MailImportResult import(const MailSource& source, MailImportOptions options = {},
                            const TransferControl& control = {}) {
        // With default options the imported top folder takes the source's name, as the fixture
        // table's "mboxrd" or "note" show. A default control has no progress callback or cancel
        // flag.
        return ImportMail(index, files, PlanMailImport(source), options, control);
    }

    // The index as written on disk.
    TtwMailBox loaded() const {
        TtwMailBox box;
        // Reads the index file that ImportMail wrote, so a record kept only in memory would be
        // missing here.
        stream::LoadFromFile(box, files.index);
        // Rebuilt after the load, before callers use lookups such as folderPosition on the
        // returned box.
        box.rebuildIdLookup();
        return box;
    }

    QByteArray entry(const TMailMessageItem& r) const {
        QFile f(files.mailFile);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void. If the file does not open, read gives an empty array and the caller's checks fail
        // instead of crashing.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // Seeks to the record's F15 and reads F10 bytes, so the result is exactly the span the
        // index claims for this message.
        f.seek(r.F15);
        return f.read(r.F10);
    }
};

// A folder by the names from the root down (the root left out).
QString folderPath(const TtwMailBox& box, const QString& key) {
    // An unknown key comes back as "?" plus the key, so a record pointing at a missing folder
    // shows up as a mismatch in describe() output instead of throwing.
    const qsizetype pos = box.folderPosition(key);
    if (pos < 0) {
        return QStringLiteral("?") + key;
    }
    // For each tree position, folderParents gives the parent position. The loop climbs until it
    // reaches position 0, which it treats as the root and never names. For example, a folder at 5
    // whose parent is 4, whose parent is 0, gives "Work/Projects".
    const std::vector<qsizetype> parents = folderParents(box.TreeItems);
    QStringList names;
    for (qsizetype p = pos; p > 0; p = parents[size_t(p)]) {
        names.prepend(box.TreeItems[p].Text);
    }
    return names.join(QLatin1Char('/'));
}

// Every record as "folder|subject|read" in record order.
QStringList describe(const TtwMailBox& box) {
    QStringList out;
    // Record order is kept, so the expected lists also fix the order in which imports append
    // records.
    for (const TMailMessageItem& r : box.MailItems) {
        out << QStringLiteral("%1|%2|%3").arg(folderPath(box, r.F0), r.F9,
                                             r.F1 ? QStringLiteral("read") : QStringLiteral("unread"));
    }
    return out;
}

QStringList folderPaths(const TtwMailBox& box) {
    QStringList out;
    for (const TMailTreeItem& f : box.TreeItems) {
        // Folders accepted by isSpecialFolderKey are skipped, so for a fresh mailbox the list
        // holds just the folders imports added. That is what the fixture table's folders column
        // lists.
        if (!isSpecialFolderKey(f.Status)) {
            out << folderPath(box, f.Status);
        }
    }
    return out;
}

// The index on disk and the mail file agree: every record points to a whole
// entry that reads back as the message the record describes.
void expectConsistent(const TestMailbox& m) {
    // Checks the disk copy, not m.index, so a record that never reached the index file fails here.
    const TtwMailBox box = m.loaded();
    const qint64 size = QFileInfo(m.files.mailFile).size();
    for (const TMailMessageItem& r : box.MailItems) {
        // ASSERT here only returns from this helper. Reading an entry that runs past the end of
        // the mail file would make the checks below meaningless.
        ASSERT_LE(r.F15 + r.F10, size) << r.F9.toStdString();
        const QByteArray entry = m.entry(r);
        // Each entry must start with an mbox separator line and end with the CRLF run, so entries
        // stored back to back can be told apart.
        EXPECT_TRUE(entry.startsWith("From ")) << r.F9.toStdString();
        EXPECT_TRUE(entry.endsWith("\r\n\r\n\r\n")) << r.F9.toStdString();
        // Parses the message from the same span via ReadMessage, which is independent of the raw
        // bytes entry() returned.
        const MailMessage msg = MailMessage::fromLines(ReadMessage(m.files.mailFile, r.F15, r.F10));
        EXPECT_EQ(msg.Subject(), r.F9);
        // Trimmed because the header value may carry surrounding whitespace that the record does
        // not keep.
        EXPECT_EQ(msg.MessageID().trimmed(), r.F2);
        EXPECT_GE(box.folderPosition(r.F0), 0) << r.F0.toStdString();
        // The record says what the fully read message says, as for mail
        // that arrives.
        const TMailMessageItem full =
            StoredMessageRecord(msg, msg.From(), {r.F15, r.F10}, r.F12);
        EXPECT_EQ(r.F3, full.F3) << r.F9.toStdString();
        EXPECT_EQ(r.F4, full.F4) << r.F9.toStdString();
        EXPECT_EQ(r.F7, full.F7) << r.F9.toStdString();
        EXPECT_EQ(r.F8, full.F8) << r.F9.toStdString();
        EXPECT_EQ(r.F11, full.F11) << r.F9.toStdString();
    }
}

QList<QByteArray> bodyLines(const TestMailbox& m, const TMailMessageItem& r) {
    const QList<QByteArray> lines = ReadMessage(m.files.mailFile, r.F15, r.F10);
    // The first empty line ends the headers. If there is none, indexOf gives -1 and mid(0) returns
    // every line.
    const qsizetype blank = lines.indexOf(QByteArray());
    return lines.mid(blank + 1);
}

struct FixtureCase {
    const char* name;
    MailSource source;
    QStringList records; // "folder|subject|read"
    QStringList folders; // every folder made, in tree order
    // Messages that the plan counts but the import reports as deleted rather than imported. The
    // plan's total is records plus deleted: for "mboxrd" that is 3 + 1 = 4.
    qint64 deleted;
};

// Lets gtest print a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) {
    *os << c.name;
}

class FixtureImport : public ::testing::TestWithParam<FixtureCase> {};

// Records appear in the order the import appends them. The eml_file case names its top folder
// after the file's base name, "note".
const FixtureCase kFixtureCases[] = {
    {"mboxrd",
     {MailSourceKind::Mbox, importFixture("mboxrd.mbox"), MboxQuoting::Mboxrd},
     {QStringLiteral("mboxrd|Grüße 🎉|read"), QStringLiteral("mboxrd|Unread note|unread"),
      QStringLiteral("mboxrd|No identity|unread")},
     {QStringLiteral("mboxrd")},
     1},
    {"mboxo_crlf",
     {MailSourceKind::Mbox, importFixture("mboxo.mbox"), MboxQuoting::Mboxo},
     {QStringLiteral("mboxo|Café ☕ meeting|read"), QStringLiteral("mboxo|Second|unread")},
     {QStringLiteral("mboxo")},
     0},
    {"maildir",
     {MailSourceKind::Maildir, importFixture("maildir"), MboxQuoting::Mboxrd},
     {QStringLiteral("maildir|Inbox read|read"), QStringLiteral("maildir|Inbox seen later|unread"),
      QStringLiteral("maildir|Inbox new|unread"),
      QStringLiteral("maildir/Archive/2023|Archived|read"),
      QStringLiteral("maildir/Archive/2023|Archived new|unread"),
      QStringLiteral("maildir/Entwürfe|Draft|read"), QStringLiteral("maildir/Work|Work read|read"),
      QStringLiteral("maildir/Work/Projects|Projekt Übersicht 📊|unread")},
     {QStringLiteral("maildir"), QStringLiteral("maildir/Archive"),
      QStringLiteral("maildir/Archive/2023"), QStringLiteral("maildir/Entwürfe"),
      QStringLiteral("maildir/Work"), QStringLiteral("maildir/Work/Projects")},
     0},
    {"eml_folder",
     {MailSourceKind::Eml, importFixture("eml"), MboxQuoting::Mboxrd},
     {QStringLiteral("eml|🎈 Party à la maison|unread"),
      QStringLiteral("eml/Receipts|Your receipt|unread")},
     {QStringLiteral("eml"), QStringLiteral("eml/Receipts")},
     0},
    {"eml_file",
     {MailSourceKind::Eml, importFixture("eml/note.eml"), MboxQuoting::Mboxrd},
     {QStringLiteral("note|🎈 Party à la maison|unread")},
     {QStringLiteral("note")},
     0},
};

TEST_P(FixtureImport, LandsFoldersAndReadStateAndAddsNothingTheSecondTime) {
    const FixtureCase& c = GetParam();
    TestMailbox m;
    // The kind guessed from the path alone must match the kind each case states, whether the path
    // is a file or a folder.
    EXPECT_EQ(guessSourceKind(c.source.path), c.source.kind);
    const ImportPlan plan = PlanMailImport(c.source);
    // Planning happens before any import, so it must already count every message, including the
    // one reported as deleted.
    EXPECT_EQ(plan.totalMessages, c.records.size() + c.deleted);

    const MailImportResult first = m.import(c.source);
    EXPECT_EQ(first.imported, c.records.size());
    EXPECT_EQ(first.deleted, c.deleted);
    // The problems are printed with the failure so a wrongly skipped message can be found.
    EXPECT_EQ(first.skipped, 0) << first.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first.createdFolders.size(), c.folders.size());
    EXPECT_EQ(describe(m.loaded()), c.records);
    EXPECT_EQ(folderPaths(m.loaded()), c.folders);
    expectConsistent(m);
    for (const TMailMessageItem& r : m.loaded().MailItems) {
        if (r.F9 == QStringLiteral("Your receipt")) { // with a PDF, marked urgent
            EXPECT_TRUE(r.F4);
            EXPECT_EQ(r.F3, 2);
            EXPECT_NE(r.F11, 0);
        }
    }

    const qint64 mailFileSize = QFileInfo(m.files.mailFile).size();
    // Second run on the same mailbox: every record must be recognised as a duplicate.
    const MailImportResult second = m.import(c.source);
    EXPECT_EQ(second.imported, 0);
    EXPECT_EQ(second.duplicates, c.records.size());
    EXPECT_TRUE(second.createdFolders.isEmpty());
    EXPECT_EQ(describe(m.loaded()), c.records);
    EXPECT_EQ(folderPaths(m.loaded()), c.folders);
    // An unchanged mail file size shows that no bytes were appended for duplicates, not just that
    // no records were added.
    EXPECT_EQ(QFileInfo(m.files.mailFile).size(), mailFileSize);
}

// Each case's name becomes its test name, so names must stay letters, digits and underscores, as
// "mboxo_crlf" does.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureImport, ::testing::ValuesIn(kFixtureCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(MboxImport, UndoesEachQuotingAndKeepsUndatedFromLines) {
    TestMailbox rd;
    // mboxrd unquoting removes one ">" from a ">From" line at any depth, so a line stored as
    // ">>From here" comes back as ">From here".
    rd.import({MailSourceKind::Mbox, importFixture("mboxrd.mbox"), MboxQuoting::Mboxrd});
    const TtwMailBox a = rd.loaded();
    // The line without a date stays body text because isMboxSeparator rejects it. The three
    // trailing empty lines come from the CRLF run that ends every entry.
    EXPECT_EQ(bodyLines(rd, a.MailItems[0]),
              (QList<QByteArray>{"Hello Bob,", "From the start, this line began with From.",
                                 ">From here, this line began with one quote.",
                                 "From the point of view of a reader this line has no date.",
                                 "Bye", "", "", ""}));

    TestMailbox o;
    // mboxo only unquotes a single ">From". The ">>From deeper" line keeps both quotes.
    o.import({MailSourceKind::Mbox, importFixture("mboxo.mbox"), MboxQuoting::Mboxo});
    const TtwMailBox b = o.loaded();
    EXPECT_EQ(bodyLines(o, b.MailItems[0]),
              (QList<QByteArray>{"Agenda:", "From the top, this line began with From.",
                                 ">>From deeper, this line began with two quotes and stays so.", "",
                                 "", ""}));
    // The mailbox state fields became the read flag and are gone from the
    // stored message; the separator's date is the date stored.
    const QByteArray entry = rd.entry(a.MailItems[1]);
    EXPECT_FALSE(entry.contains("X-Mozilla-Status"));
    EXPECT_FALSE(rd.entry(a.MailItems[0]).contains("\r\nStatus:"));
    // The stored F12 read back as a date must equal the date on that message's separator line.
    EXPECT_EQ(fromDateTimeValue(a.MailItems[1].F12), QDateTime(QDate(2024, 1, 2), QTime(11, 0)));
}

TEST(MboxImport, SeparatorLinesOfCommonProgramsAndBodyLinesThatLookLikeThem) {
    // Separators are accepted with trailing LF or CRLF, with a numeric offset or zone name before
    // the year, and without seconds. Quoted lines, "From:" headers, impossible days such as 32,
    // and text with no parseable date are rejected.
    const struct {
        const char* line;
        bool separator;
    } cases[] = {
        {"From alice@example.org Mon Jan  1 10:00:00 2024", true},
        {"From - Mon Jan 01 10:00:00 2024", true},
        {"From MAILER-DAEMON Fri Feb 28 23:59:59 2020\r\n", true},
        {"From a@b.c Tue Feb 20 10:11:12 +0100 2024", true},
        {"From a@b.c Tue Feb 20 10:11 2024", true},
        {"From a@b.c Tue Feb 20 10:11:12 CET 2024\n", true},
        {"From nobody Sat Jan  3 01:05:34 1996", true},
        {"From the start, this is body text", false},
        {"From here on Mon Jan 1 it was quiet", false},
        {">From a@b.c Mon Jan  1 10:00:00 2024", false},
        {"From: Alice <alice@example.org>", false},
        {"From a@b.c Mon Jan 32 10:00:00 2024", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isMboxSeparator(QByteArray(c.line)), c.separator) << c.line;
    }
}

TEST(MboxImport, DamagedEntriesAreSkippedWithTheirPlaceAndTheRestIsKept) {
    TestMailbox m;
    // What was there before stays as it was.
    m.import({MailSourceKind::Mbox, importFixture("mboxrd.mbox"), MboxQuoting::Mboxrd});
    // The earlier import's records, captured so the test can show the damaged import only appends
    // after them.
    const QStringList before = describe(m.loaded());

    const QString damaged = m.dir.file(QStringLiteral("damaged.mbox"));
    qm::test::writeAll(damaged, "From a@example.org Mon Jan  1 10:00:00 2024\n"
                                "From: a@example.org\nSubject: Good one\nMessage-ID: <g1@x>\n\nBody\n\n"
                                "From b@example.org Mon Jan  1 10:01:00 2024\n"
                                "\x01\x02 binary rubbish without any header\n\x7f\x03\xff\n\n"
                                "From c@example.org Mon Jan  1 10:02:00 2024\n"
                                "From d@example.org Mon Jan  1 10:03:00 2024\n"
                                "From: d@example.org\nSubject: Cut short\nMessage-ID: <g2@x>\n\nThe fi");
    const MailImportResult r = m.import({MailSourceKind::Mbox, damaged, MboxQuoting::Mboxrd});
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 2);
    ASSERT_EQ(r.problems.size(), 2);
    EXPECT_TRUE(r.problems[0].endsWith(QStringLiteral("damaged.mbox, line 8: not a message")))
        << r.problems[0].toStdString();
    EXPECT_TRUE(r.problems[1].endsWith(QStringLiteral("damaged.mbox, line 12: empty message")))
        << r.problems[1].toStdString();
    const QStringList after = describe(m.loaded());
    // Records from before stay first and unchanged. The two readable messages follow in source
    // order.
    EXPECT_EQ(after.mid(0, before.size()), before);
    EXPECT_EQ(after.mid(before.size()),
              (QStringList{QStringLiteral("damaged|Good one|unread"),
                           QStringLiteral("damaged|Cut short|unread")}));
    expectConsistent(m);
    // The cut-off message keeps what there was of it.
    EXPECT_EQ(bodyLines(m, m.loaded().MailItems.items().back()).first(), QByteArray("The fi"));
}

TEST(MboxImport, SourcesThatCannotBeReadAreRefusedWithTheirName) {
    TempFolder dir;
    // A text file whose first line is not a separator is refused, even though a separator appears
    // further down.
    const QString notMbox = dir.file(QStringLiteral("notes.txt"));
    qm::test::writeAll(notMbox, "Just some text\nFrom a@b Mon Jan  1 10:00:00 2024\n");
    const struct {
        MailSource source;
        const char* says;
    } cases[] = {
        {{MailSourceKind::Mbox, notMbox, MboxQuoting::Mboxrd}, "is not an mbox file"},
        {{MailSourceKind::Mbox, dir.file(QStringLiteral("missing")), MboxQuoting::Mboxrd},
         "does not exist"},
        {{MailSourceKind::Maildir, notMbox, MboxQuoting::Mboxrd}, "is not a Maildir folder"},
    };
    for (const auto& c : cases) {
        try {
            PlanMailImport(c.source);
            // Reached only if PlanMailImport did not throw for this case.
            ADD_FAILURE() << c.says;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.says))) << e.message().toStdString();
            // The error must name the offending file as well as giving the reason.
            EXPECT_TRUE(e.message().contains(QFileInfo(c.source.path).fileName()));
        }
    }
}

// Message i has subject "Message i", counting from 0, so the stored order can be checked by index.
// Without ids, duplicate detection must work with no Message-ID header at all.
QByteArray generatedMbox(int count, bool withIds) {
    QByteArray mbox;
    for (int i = 0; i < count; ++i) {
        mbox += "From sender@example.org Mon Jan  1 10:00:00 2024\n";
        mbox += "From: Sender <sender@example.org>\nSubject: Message " + QByteArray::number(i) + "\n";
        if (withIds) {
            mbox += "Message-ID: <gen" + QByteArray::number(i) + "@example.org>\n";
        }
        mbox += "\nBody of message " + QByteArray::number(i) + "\n\n";
    }
    return mbox;
}

TEST(MailImport, StoppedMidwayKeepsAConsistentMailboxAndTheRestFollowsLater) {
    for (const bool withIds : {true, false}) {
        TestMailbox m;
        const QString source = m.dir.file(QStringLiteral("big.mbox"));
        qm::test::writeAll(source, generatedMbox(50, withIds));
        std::atomic<bool> stop{false};
        TransferControl control;
        control.cancelFlag = &stop;
        qint64 lastDone = 0;
        // Here progress counts messages, so total is 50. Raising the flag when done reaches 20
        // must stop the import straight after that message.
        control.progress = [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, 50);
            lastDone = done;
            if (done == 20) {
                stop = true;
            }
        };
        const MailImportResult r =
            m.import({MailSourceKind::Mbox, source, MboxQuoting::Mboxrd}, {}, control);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.imported, 20);
        EXPECT_EQ(lastDone, 20);
        // The index on disk must hold exactly the 20 finished records, with no half-written
        // twenty-first.
        EXPECT_EQ(m.loaded().MailItems.size(), 20);
        expectConsistent(m);

        // No cancel flag this time. The 20 already stored count as duplicates and only the other
        // 30 are added, in source order.
        const MailImportResult rest = m.import({MailSourceKind::Mbox, source, MboxQuoting::Mboxrd});
        EXPECT_FALSE(rest.cancelled);
        EXPECT_EQ(rest.imported, 30) << "with ids: " << withIds;
        EXPECT_EQ(rest.duplicates, 20);
        const TtwMailBox box = m.loaded();
        ASSERT_EQ(box.MailItems.size(), 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(box.MailItems[i].F9, QStringLiteral("Message %1").arg(i));
        }
        expectConsistent(m);
    }
}

TEST(MailImport, ReadingALargeMboxReportsHowFarAndStopsAtCancel) {
    TempFolder dir;
    const QString source = dir.file(QStringLiteral("big.mbox"));
    qm::test::writeAll(source, generatedMbox(2000, true));
    const qint64 size = QFileInfo(source).size();
    std::atomic<bool> stop{false};
    TransferControl control;
    control.cancelFlag = &stop;
    QList<qint64> reached;
    // While planning, progress counts bytes read, so total is the file size, unlike the message
    // counts that ImportMail reports.
    control.progress = [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, size);
        reached << done;
    };
    const ImportPlan whole = PlanMailImport({MailSourceKind::Mbox, source, MboxQuoting::Mboxrd}, control);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.totalMessages, 2000);
    ASSERT_GE(reached.size(), 2);
    // Progress must never go backwards, must report something before the end, and must never pass
    // the file size.
    EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
    EXPECT_GT(reached.first(), 0);
    EXPECT_LE(reached.last(), size);

    // Stops on the very first progress report. The cancelled plan must then hold no folders.
    control.progress = [&](qint64, qint64) { stop = true; };
    const ImportPlan stopped = PlanMailImport({MailSourceKind::Mbox, source, MboxQuoting::Mboxrd}, control);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.folders.isEmpty());
}

TEST(MailImport, GoesUnderTheChosenFolderOrStraightIntoIt) {
    TestMailbox m;
    MailImportOptions options;
    // With parentKey and topName, the source's top folder is made under Saved with the given name,
    // and its subfolders are made beneath it.
    options.parentKey = keys::Saved;
    options.topName = QStringLiteral("Old mail");
    m.import({MailSourceKind::Maildir, importFixture("maildir"), MboxQuoting::Mboxrd}, options);
    EXPECT_TRUE(describe(m.loaded()).contains(QStringLiteral("Saved/Old mail/Work|Work read|read")));

    TestMailbox direct;
    MailImportOptions into;
    into.parentKey = keys::Inbox;
    // topIntoParent puts the top folder's own messages straight into the parent, so "Work" becomes
    // "Inbox/Work".
    into.topIntoParent = true;
    direct.import({MailSourceKind::Maildir, importFixture("maildir"), MboxQuoting::Mboxrd}, into);
    const QStringList d = describe(direct.loaded());
    EXPECT_EQ(d.first(), QStringLiteral("Inbox|Inbox read|read"));
    EXPECT_TRUE(d.contains(QStringLiteral("Inbox/Work/Projects|Projekt Übersicht 📊|unread")));
}

TEST(MailImport, FolderNamesInModifiedUtf7AreDecoded) {
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"Entw&APw-rfe", QStringLiteral("Entwürfe")},
        {"Tom &- Jerry", QStringLiteral("Tom & Jerry")},
        {"&ZeVnLIqe-", QStringLiteral("日本語")},
        {"Broken &AP", QStringLiteral("Broken &AP")},
        {"Plain", QStringLiteral("Plain")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeModifiedUtf7(QString::fromUtf8(c.in)), c.out) << c.in;
    }
}

// Every entry of `b` equals the entry of `a` at the same place, byte for byte.
void expectSameEntries(const TestMailbox& a, const TestMailbox& b) {
    const TtwMailBox ia = a.loaded();
    const TtwMailBox ib = b.loaded();
    // ASSERT because comparing by index needs both indexes to have the same length.
    ASSERT_EQ(ia.MailItems.size(), ib.MailItems.size());
    for (qsizetype i = 0; i < ia.MailItems.size(); ++i) {
        // Compares raw stored bytes, so any change to headers, quoting or line endings fails here.
        EXPECT_EQ(a.entry(ia.MailItems[i]), b.entry(ib.MailItems[i])) << ia.MailItems[i].F9.toStdString();
    }
}

// Imports whose messages go straight into the Inbox.
MailImportOptions intoInbox() {
    MailImportOptions options;
    options.parentKey = keys::Inbox;
    options.topIntoParent = true;
    return options;
}

// A message whose entry cannot be read is left out and named, in English or
// in the words the window gives.
TEST(MailExport, UnreadableMessagesAreNamedInTheWordsGiven) {
    TestMailbox a;
    const MailImportOptions options = intoInbox();
    a.import({MailSourceKind::Mbox, importFixture("mboxo.mbox"), MboxQuoting::Mboxo}, options);
    TtwMailBox index = a.loaded();
    ASSERT_FALSE(index.MailItems.isEmpty());
    // Points the record near kMaxMailFileSize so reading its entry fails. The index is changed
    // only in memory, and the index file on disk is left alone.
    index.MailItems[0].F15 = kMaxMailFileSize - 10; // beyond the end of the file
    const QString subject = index.MailItems[0].F9;
    const QString out = a.dir.file(QStringLiteral("out.mbox"));
    // With no wording given, the problem uses the English default, with the message subject placed
    // in quotes.
    MailExportResult r = ExportToMbox(index, a.files.mailFile, keys::Inbox, false, out);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(
        r.problems,
        QStringList{QStringLiteral("\"%1\": the stored message cannot be read.").arg(subject)});
    // The last argument is a template whose %1 receives the subject, so the wording can come from
    // the window's language.
    r = ExportToEmlFolder(index, a.files.mailFile, keys::Inbox, false,
                          a.dir.file(QStringLiteral("eml")), {},
                          QStringLiteral("„%1“: die Nachricht ist nicht lesbar."));
    EXPECT_EQ(r.problems,
              QStringList{QStringLiteral("„%1“: die Nachricht ist nicht lesbar.").arg(subject)});
}

TEST(MailExport, MboxRoundTripGivesTheSameEntriesAndReadState) {
    TestMailbox a;
    const MailImportOptions options = intoInbox();
    a.import({MailSourceKind::Mbox, importFixture("mboxrd.mbox"), MboxQuoting::Mboxrd}, options);
    // The second import appends to the Inbox after the first, so the export holds all five
    // messages: three from mboxrd and two from mboxo.
    a.import({MailSourceKind::Mbox, importFixture("mboxo.mbox"), MboxQuoting::Mboxo}, options);

    const QString out = a.dir.file(QStringLiteral("out.mbox"));
    const MailExportResult r = ExportToMbox(a.loaded(), a.files.mailFile, keys::Inbox, false, out);
    EXPECT_EQ(r.exported, 5);
    EXPECT_EQ(r.failed, 0);
    // Bodies are mboxrd-quoted, one ">" more on every ">*From " line.
    const QByteArray text = qm::test::readAll(out);
    // On export every ">*From " body line gains one ">", so lines that began with From, >From and
    // >>From gain one quote each.
    EXPECT_TRUE(text.contains("\n>From the start, this line began with From.\n"));
    EXPECT_TRUE(text.contains("\n>>From here, this line began with one quote.\n"));
    EXPECT_TRUE(text.contains("\n>>>From deeper, this line began"));

    TestMailbox b;
    // Importing the export back as mboxrd must undo exactly that quoting, so b's entries equal a's
    // byte for byte.
    b.import({MailSourceKind::Mbox, out, MboxQuoting::Mboxrd}, options);
    expectSameEntries(a, b);
    QStringList readA, readB;
    for (const auto& r2 : a.loaded().MailItems) {
        readA << (r2.F1 ? QStringLiteral("read") : QStringLiteral("unread"));
    }
    for (const auto& r2 : b.loaded().MailItems) {
        readB << (r2.F1 ? QStringLiteral("read") : QStringLiteral("unread"));
    }
    EXPECT_EQ(readA, readB);
}

TEST(MailExport, EmlFolderRoundTripKeepsFoldersAndEntries) {
    TestMailbox a;
    a.import({MailSourceKind::Maildir, importFixture("maildir"), MboxQuoting::Mboxrd});
    const TtwMailBox ia = a.loaded();
    // The key of the folder holding the first record, which is the top "maildir" folder made by
    // the import.
    const QString top = ia.TreeItems[ia.folderPosition(ia.MailItems[0].F0)].Status;

    const QString target = a.dir.file(QStringLiteral("exported"));
    // Passing true exports subfolders as well, giving all eight Maildir messages. Files are
    // numbered "0001 " plus the subject inside folders that mirror the tree.
    const MailExportResult r = ExportToEmlFolder(ia, a.files.mailFile, top, true, target);
    EXPECT_EQ(r.exported, 8);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Work/Projects/0001 Projekt Übersicht 📊.eml")));

    TestMailbox b;
    MailImportOptions options;
    // The export folder is named "exported", so topName renames the imported top folder "maildir"
    // to make its paths comparable with a's.
    options.topName = QStringLiteral("maildir");
    b.import({MailSourceKind::Eml, target, MboxQuoting::Mboxrd}, options);
    EXPECT_EQ(folderPaths(b.loaded()), folderPaths(ia));
    // The same messages in the same folders; .eml files carry no read state.
    QStringList wantA, gotB;
    for (QString line : describe(ia)) {
        // Keeps only "folder|subject", because the read state is lost through .eml files.
        wantA << line.section(QLatin1Char('|'), 0, 1);
    }
    for (QString line : describe(b.loaded())) {
        gotB << line.section(QLatin1Char('|'), 0, 1);
    }
    EXPECT_EQ(gotB, wantA);
    expectSameEntries(a, b);
}

TEST(MailExport, FileNamesAreMadeHereAndStayInsideTheTarget) {
    TestMailbox a;
    const QString source = a.dir.file(QStringLiteral("hostile.mbox"));
    qm::test::writeAll(source, "From x@example.org Mon Jan  1 10:00:00 2024\n"
                               "Subject: ../../../etc/passwd\nMessage-ID: <h1@x>\n\nA\n\n"
                               "From x@example.org Mon Jan  1 10:00:00 2024\n"
                               "Subject: =?UTF-8?B?Li4vLi4vZXZpbAo=?=\nMessage-ID: <h2@x>\n\nB\n\n"
                               "From x@example.org Mon Jan  1 10:00:00 2024\n"
                               "Subject: ../../../etc/passwd\nMessage-ID: <h3@x>\n\nC\n\n");
    MailImportOptions options;
    // The top folder name is itself a path part, so the folder part of the export must also stay
    // inside the target.
    options.topName = QStringLiteral("../..");
    a.import({MailSourceKind::Mbox, source, MboxQuoting::Mboxrd}, options);
    const TtwMailBox ia = a.loaded();
    const QString target = a.dir.file(QStringLiteral("out"));
    const MailExportResult r =
        ExportToEmlFolder(ia, a.files.mailFile, keys::Mailbox, true, target);
    ASSERT_EQ(r.written.size(), 3);
    for (const QString& path : r.written) {
        // Canonical paths resolve any ".." parts. The trailing "/" keeps a sibling such as "out2"
        // from passing as inside "out".
        EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(target).canonicalFilePath() + QLatin1Char('/')))
            << path.toStdString();
    }
    // The first message's subject "../../../etc/passwd" becomes "0001 _.._.._etc_passwd.eml".
    EXPECT_EQ(QFileInfo(r.written[0]).fileName(), QStringLiteral("0001 _.._.._etc_passwd.eml"));

    const struct {
        QString in;
        int max;
        QString out;
    } names[] = {
        {QStringLiteral("../../x"), 40, QStringLiteral("_.._x")},
        {QStringLiteral("..."), 40, QStringLiteral("fallback")},
        {QStringLiteral("a\tb\nc"), 40, QStringLiteral("a_b_c")},
        {QStringLiteral("Re: what? <yes>|no*"), 40, QStringLiteral("Re_ what_ _yes__no_")},
        {QStringLiteral("trailing dots... "), 40, QStringLiteral("trailing dots")},
        {QStringLiteral("emoji \U0001F389\U0001F389"), 9, QStringLiteral("emoji \U0001F389")},
    };
    for (const auto& n : names) {
        // The third argument is what comes back when nothing usable is left of the name.
        EXPECT_EQ(safeExportName(n.in, n.max, QStringLiteral("fallback")), n.out)
            << n.in.toStdString();
    }
}

} // namespace
