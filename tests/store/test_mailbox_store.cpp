// The mailbox index and the mail file: built-ins, identity lookup, entries
// byte for byte, reading back.

#include "store/AddressBook.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "store/SentIds.h"

#include "platform/Error.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qm;
using qm::test::readAll;
using qm::test::TempFolder;
using qm::test::writeAll;

// Exercises the mailbox store through its public calls. A TtwMailBox index of folders and message
// records goes to bytes and back through stream::writeObject/readObject and
// SaveToFile/LoadFromFile. A mail file grows entry by entry through AppendMessage or a
// MailFileWriter, and ReadMessage reads an entry back at the offset and length an append returned,
// so every read test appends first. A SentIds set is saved and loaded as one file. Failures come
// out as a thrown Error whose exact message text the tests compare, and tests that touch files
// each make their own TempFolder.
TEST(MailboxIndex, NewIndexHoldsTheNineFoldersAndWritesTheTreeReference) {
    TtwMailBox box;
    // A fresh index is not empty: construction seeds nine built-in folders, the first at level 0
    // and the other eight one level below it.
    ASSERT_EQ(box.TreeItems.size(), 9);
    const QStringList texts = {"Local Folder", "Inbox", "Outbox", "Sent", "Draft",
                               "Templates",    "Trash", "Junk",   "Saved"};
    for (qsizetype i = 0; i < 9; ++i) {
        EXPECT_EQ(box.TreeItems[i].Text, texts[i]);
        EXPECT_EQ(box.TreeItems[i].Level, i == 0 ? 0 : 1);
        EXPECT_TRUE(box.TreeItems[i].IsProtected && box.TreeItems[i].Expanded &&
                    box.TreeItems[i].IsVisible);
    }
    EXPECT_EQ(box.TreeItems[8].ImageIndex, 13);
    EXPECT_EQ(box.TreeItems[8].SelectedIndex, 14);
    // Index numbers the child folders from zero, one less than their list position: item 1 has 0
    // and item 8 has 7.
    EXPECT_EQ(box.TreeItems[1].Index, 0);
    EXPECT_EQ(box.TreeItems[8].Index, 7);
    // The stream opens with the signature, then the class and object names, then a reference
    // property naming another component. Every name is led by its length byte, e.g. \x0a before
    // the ten letters of TtwMailBox, and \x07 before \x0f marks an identifier value of 15 bytes.
    const QByteArray bytes = stream::writeObject(box);
    EXPECT_TRUE(bytes.startsWith(QByteArray("TPF0\x0aTtwMailBox\x07MailBox\x08Treeview\x07\x0f"
                                            "fmMain.TreeView")));
    // The explicit length 12 is needed because the literal holds a zero byte; tag 0e followed at
    // once by 00 is an empty MailItems collection.
    EXPECT_TRUE(bytes.contains(QByteArray("\x09MailItems\x0e\x00", 12)));
    // Left is 0x0148 = 328 in two little-endian bytes under tag 03, and Top is 128, which also
    // needs tag 03 because it no longer fits one signed byte; two zero bytes close the stream, 17
    // bytes in all.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x04Left\x03\x48\x01\x03Top\x03\x80\x00\x00\x00", 17)));
}

TEST(MailboxIndex, RecordsSurviveSaveAndLoadWithLargeOffsets) {
    TempFolder dir;
    TtwMailBox box;
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F2 = QStringLiteral("UID1");
    r.F7 = QString::fromUtf8("Jörg <j@example.de>");
    // Both values exceed INT32_MAX (5,000,000,000 and 3,000,000,000), so they only come back whole
    // if the stream writes them in a 64-bit form.
    r.F10 = 5'000'000'000LL;
    r.F15 = 3'000'000'000LL;
    r.F11 = 45123.25;
    r.F13 = -1;
    box.addMessage(r);
    // The round trip goes through a real file; the nine folders come back as nine, not eighteen,
    // so the loaded tree replaces the one the constructor seeded instead of adding to it.
    stream::SaveToFile(box, dir.file(QStringLiteral("m.idx")));
    TtwMailBox back;
    stream::LoadFromFile(back, dir.file(QStringLiteral("m.idx")));
    ASSERT_EQ(back.MailItems.size(), 1);
    EXPECT_EQ(back.MailItems[0], r);
    EXPECT_EQ(back.TreeItems.size(), 9);
}

// A UTF-16 string in a file can hold half a surrogate pair; whatever a
// store reads must come out of the next save as it went in.
TEST(MailboxIndex, LoneSurrogatesReadFromAStoreSurviveTheNextSave) {
    // 0xD83D is a high surrogate with no low half after it, and 0xDE00 a low surrogate with no
    // high half before it; neither is valid UTF-16 on its own.
    const QString high = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    const QString low = QString(QChar(0xDE00)) + QString::fromUtf8("é");
    TtwMailBox box;
    TMailMessageItem r;
    r.F7 = high;
    r.F9 = low;
    r.F8 = QString::fromUtf8("😀 ") + high; // a whole pair beside a half one
    box.addMessage(r);
    TtwAddrList book;
    // The address book carries the same strings as elements of a group's string list, which the
    // writer encodes apart from plain text properties, so both paths are checked.
    TGroupItem& g = book.Group.append();
    g.GroupName = QStringLiteral("G");
    g.Items = {high, low, QString::fromUtf8("ok ñ")};

    TtwMailBox boxBack;
    stream::readObject(boxBack, stream::writeObject(box));
    ASSERT_EQ(boxBack.MailItems.size(), 1);
    EXPECT_EQ(boxBack.MailItems[0], r);
    // Comparing the bytes of a second save with the first shows that reading did not alter a
    // single code unit, not just that the records compare equal.
    EXPECT_EQ(stream::writeObject(boxBack), stream::writeObject(box));
    TtwAddrList bookBack;
    stream::readObject(bookBack, stream::writeObject(book));
    ASSERT_EQ(bookBack.Group.size(), 1);
    EXPECT_EQ(bookBack.Group[0].Items, g.Items);
}

// Numbers the program adds to or adds up must fit: a folder level it adds
// one to for a sub-folder, entry lengths it totals at compaction.
TEST(MailboxIndex, OutOfRangeLevelsAndEntryPlacesFailTheLoad) {
    // Each case changes one field of an index holding one default record, writes it and reads it
    // back; loads says whether readObject must accept the value or throw Error with "Invalid
    // property value".
    const struct {
        const char* what;
        std::function<void(TtwMailBox&)> set;
        bool loads;
    } cases[] = {
        {"deepest level", [](TtwMailBox& b) { b.TreeItems[1].Level = kMaxFolderLevel; }, true},
        {"level at the top of the range", [](TtwMailBox& b) { b.TreeItems[1].Level = 2147483647; },
         false},
        {"negative level", [](TtwMailBox& b) { b.TreeItems[1].Level = -1; }, false},
        {"large entry", [](TtwMailBox& b) { b.MailItems[0].F10 = 5'000'000'000LL; }, true},
        {"huge length", [](TtwMailBox& b) { b.MailItems[0].F10 = 1LL << 62; }, false},
        {"largest length", [](TtwMailBox& b) { b.MailItems[0].F10 = INT64_MAX; }, false},
        {"negative offset", [](TtwMailBox& b) { b.MailItems[0].F15 = -5; }, false},
        {"huge compaction offset", [](TtwMailBox& b) { b.MailItems[0].F19 = 1LL << 60; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TtwMailBox box;
        box.addMessage(TMailMessageItem());
        c.set(box);
        TtwMailBox back;
        // Only Error is caught, so a case that throws another exception type leaves the try and
        // fails the test.
        try {
            stream::readObject(back, stream::writeObject(box));
            EXPECT_TRUE(c.loads);
        } catch (const Error& e) {
            EXPECT_FALSE(c.loads);
            EXPECT_EQ(e.message(), QStringLiteral("Invalid property value"));
        }
    }
}

TEST(MailboxIndex, FindMessageByIdGivesTheFirstRecordAndFollowsChanges) {
    TtwMailBox box;
    // Duplicate and empty ids are allowed: "a" sits at 0 and 3 and the empty id at 1 and 4, and a
    // lookup gives the lower position.
    const QStringList ids = {"a", "", "b", "a", ""};
    for (const QString& id : ids) {
        TMailMessageItem r;
        r.F2 = id;
        box.addMessage(r);
    }
    EXPECT_EQ(box.FindMessageById(QStringLiteral("a")), 0);
    EXPECT_EQ(box.FindMessageById(QString()), 1);
    EXPECT_EQ(box.FindMessageById(QStringLiteral("b")), 2);
    EXPECT_EQ(box.FindMessageById(QStringLiteral("B")), -1) << "exact comparison";
    TMailMessageItem late;
    late.F2 = QStringLiteral("c");
    // addMessage returns the new record's position, 5 after five earlier records, and the lookup
    // sees it at once.
    EXPECT_EQ(box.addMessage(late), 5);
    EXPECT_EQ(box.FindMessageById(QStringLiteral("c")), 5);
    // setMessageId keeps the lookup current: once record 0 is renamed to "z", "a" resolves to its
    // other copy at 3.
    box.setMessageId(0, QStringLiteral("z"));
    EXPECT_EQ(box.FindMessageById(QStringLiteral("a")), 3);
    EXPECT_EQ(box.FindMessageById(QStringLiteral("z")), 0);
    // After MailItems is edited directly, rebuildIdLookup is called before the next lookup; every
    // later record shifts down by one, so the remaining "a" moves from 3 to 2.
    box.MailItems.removeAt(0);
    box.rebuildIdLookup();
    EXPECT_EQ(box.FindMessageById(QStringLiteral("a")), 2);
}

TEST(MailboxIndex, FolderCountsInOnePass) {
    TtwMailBox box;
    // Four records: three in Inbox with one of them stored with F1 true, and one in Junk with F1
    // false.
    for (auto [key, read] : std::initializer_list<std::pair<QString, bool>>{{keys::Inbox, false},
                                                                            {keys::Inbox, true},
                                                                            {keys::Junk, false},
                                                                            {keys::Inbox, false}}) {
        TMailMessageItem r;
        r.F0 = key;
        r.F1 = read;
        box.addMessage(r);
    }
    // folderCounts makes one pass over all records. value() on a folder that holds no records,
    // here Sent, gives a default entry with zero counts.
    const auto counts = box.folderCounts();
    EXPECT_EQ(counts.value(keys::Inbox).unread, 2);
    EXPECT_EQ(counts.value(keys::Inbox).total, 3);
    EXPECT_EQ(counts.value(keys::Junk).unread, 1);
    EXPECT_EQ(counts.value(keys::Sent).total, 0);
}

TEST(MailboxIndex, CapitalizeWords) {
    // Each word gets an upper-case first letter and a lower-case rest. A letter after "-" starts a
    // new word ("box2" becomes "Box2"), digits pass through, and non-ASCII letters such as é are
    // handled too.
    const QList<std::pair<QString, QString>> cases = {{"mailbox", "Mailbox"},
                                                      {"MY MAIL-box2", "My Mail-Box2"},
                                                      {"old mail 2009", "Old Mail 2009"},
                                                      {"", ""},
                                                      {"éTé", "Été"}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(CapitalizeWords(in), out) << in.toStdString();
    }
}

TEST(MailFile, EntryIsSeparatorLinesAndThreeEmptyLines) {
    // 45000.5 is given as the date for the separator line; only the line's start is checked, so
    // the date text is not pinned here.
    const QByteArray entry =
        buildEntry(QStringLiteral("\"Ann\" <ann@example.org>"), {"L1", "L2", "L3"}, 45000.5);
    // The separator is everything up to and including the first CRLF.
    const QByteArray sep = entry.left(entry.indexOf("\r\n") + 2);
    EXPECT_TRUE(sep.startsWith("From ann@example.org ")) << sep.toStdString();
    // Every message line is closed with CRLF and three empty lines end the entry, which is why
    // ReadMessage elsewhere returns three extra empty lines.
    EXPECT_EQ(entry.mid(sep.size()), QByteArray("L1\r\nL2\r\nL3\r\n\r\n\r\n\r\n"));
}

TEST(MailFile, SeparatorSender) {
    // Angle brackets pick out the address and blanks inside them are trimmed. Text without
    // brackets is used whole, a ">" before the "<" gives an empty sender, and a lone "<" is kept
    // as written.
    const QList<std::pair<QString, QString>> cases = {
        {"Ann <ann@example.org>", "ann@example.org"},
        {"Ann < ann@example.org >", "ann@example.org"},
        {"ann@example.org", "ann@example.org"},
        {"Odd > <order", ""},
        {"<only", "<only"},
    };
    for (const auto& [from, sender] : cases) {
        EXPECT_EQ(separatorSender(from), sender) << from.toStdString();
    }
}

// A From header is decoded before it names the sender, so an encoded word
// can carry line breaks; none may reach the separator line, or the message
// reads back with headers of the sender's choosing.
TEST(MailFile, DecodedLineBreaksInTheSenderNeverReachTheSeparatorLine) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.mbx"));
    // The message's own From line holds an encoded word that would decode to CRLF, yet it must
    // come back as the same raw line.
    const QList<QByteArray> message = {"From: =?utf-8?q?x=0D=0ASubject:_Spoofed?=", "Subject: Real",
                                       "", "Body"};
    // Each sender holds a break or control in some form: CR and LF together or alone, a blank
    // line, U+2028, U+0085, U+2029, NUL, ESC, DEL and a C1 control.
    const QList<QString> hostile = {
        QStringLiteral("x\r\nSubject: Spoofed"),
        QStringLiteral("Eve <x\r\nFrom: boss@example.org\r\n>"),
        QStringLiteral("x\rSubject: Spoofed"),
        QStringLiteral("x\nSubject: Spoofed"),
        QStringLiteral("x\r\n\r\nno headers at all"),
        QString::fromUtf16(u"x\u2028Subject: Spoofed\u0085\u2029"),
        QStringLiteral("x") + QChar(0) + QString::fromUtf16(u"\u001b\u007f\u0090y"),
    };
    QList<QByteArray> expected = message;
    expected << ""
             << ""
             << "";
    for (const QString& from : hostile) {
        SCOPED_TRACE(from.toStdString());
        const QString sender = separatorSender(from);
        // Every character of the derived sender is checked by Unicode category, so any character
        // that is a control or a line or paragraph separator fails the test.
        for (const QChar c : sender) {
            EXPECT_FALSE(c.category() == QChar::Other_Control ||
                         c.category() == QChar::Separator_Line ||
                         c.category() == QChar::Separator_Paragraph)
                << "U+" << std::hex << int(c.unicode());
        }
        const EntryLocation at = AppendMessage(path, from, message);
        // All appends go to one file, and each read must return exactly the message plus the three
        // closing empty lines, so no sender split its entry.
        EXPECT_EQ(ReadMessage(path, at.offset, at.length), expected);
    }
}

TEST(MailFile, AppendToAMissingFileStartsAtZeroAndReadsBack) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.mbx"));
    // A body line that starts with "From " but lacks a time, and bytes that are not valid UTF-8,
    // are stored and read as they are.
    const QList<QByteArray> first = {"Subject: one", "", "From the start of a line", "\xe9\xff"};
    const EntryLocation a = AppendMessage(path, QStringLiteral("a@b"), first);
    // AppendMessage creates the file when it is missing; the first entry starts at 0 and its
    // length is the whole file.
    EXPECT_EQ(a.offset, 0);
    EXPECT_EQ(a.length, QFileInfo(path).size());
    const EntryLocation b = AppendMessage(path, QStringLiteral("c@d"), {"Subject: two"});
    // The second entry starts exactly where the first ends.
    EXPECT_EQ(b.offset, a.length);

    QList<QByteArray> expected = first;
    expected << ""
             << ""
             << "";
    EXPECT_EQ(ReadMessage(path, a.offset, a.length), expected);
    // Two records sharing one entry read the same message.
    EXPECT_EQ(ReadMessage(path, b.offset, b.length), ReadMessage(path, b.offset, b.length));
    EXPECT_EQ(ReadMessage(path, b.offset, b.length).first(), QByteArray("Subject: two"));
}

// Message lines shaped like the line that begins an entry are stored with
// one ">" more and read back as they came; other lines, and entries of mail
// files written before, are stored and read as they stand.
TEST(MailFile, SeparatorShapedLinesAreQuotedOnDiskAndReadBackAsTheyCame) {
    struct Case {
        QByteArray line;
        QByteArray stored;
    };
    // In these cases a line is quoted when it has any run of ">", then "From ", then text ending
    // in a time with seconds and a four-digit year, even with a nonsense date, two blanks or
    // non-ASCII words. A line with no full time, a colon after From, or a leading blank is stored
    // unchanged.
    const Case cases[] = {
        {"From a@b Mon Feb 05 10:00:00 2024", ">From a@b Mon Feb 05 10:00:00 2024"},
        {">From a@b Mon Feb 05 10:00:00 2024", ">>From a@b Mon Feb 05 10:00:00 2024"},
        {">>From  lun. f\xc3\xa9vr. 05 10:00:00 2024",
         ">>>From  lun. f\xc3\xa9vr. 05 10:00:00 2024"},
        {"From nobody 99 99:99:99 9999", ">From nobody 99 99:99:99 9999"},
        {"From the desk of the editor", "From the desk of the editor"},
        {">From a@b Mon Feb 05 10:00", ">From a@b Mon Feb 05 10:00"},
        {"From: a@b Mon Feb 05 10:00:00 2024", "From: a@b Mon Feb 05 10:00:00 2024"},
        {" From a@b Mon Feb 05 10:00:00 2024", " From a@b Mon Feb 05 10:00:00 2024"},
    };
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.mbx"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const QList<QByteArray> message = {"Subject: s", "", c.line};
        const EntryLocation at = AppendMessage(path, QStringLiteral("a@b"), message);
        const QByteArray entry = readAll(path).mid(at.offset, at.length);
        // The stored form must follow the blank line after the headers, which places it in the
        // body and not in the separator.
        EXPECT_TRUE(entry.contains("\r\n\r\n" + c.stored + "\r\n")) << entry.constData();
        // mid(0, 3) drops the three closing empty lines before the comparison.
        EXPECT_EQ(ReadMessage(path, at.offset, at.length).mid(0, 3), message);
        // Building an entry from raw text through joinLinesCrlf must quote exactly as building it
        // from a list of lines does.
        EXPECT_EQ(buildEntry(QStringLiteral("a@b"), joinLinesCrlf("Subject: s\r\n\r\n" + c.line),
                             45000.5),
                  buildEntry(QStringLiteral("a@b"), message, 45000.5));
    }
    // A mail file of old, holding such a line bare: read as it stands.
    const QByteArray old = "From a@b Mon Feb 05 10:00:00 2024\r\nSubject: s\r\n\r\n"
                           "From x@y Mon Feb 05 10:00:00 2024\r\n\r\n\r\n\r\n";
    // The file is overwritten with an entry whose inner separator-shaped line was never quoted;
    // the reader takes the stated length as one entry and does not split it at that line.
    writeAll(path, old);
    EXPECT_EQ(
        ReadMessage(path, 0, old.size()),
        QList<QByteArray>({"Subject: s", "", "From x@y Mon Feb 05 10:00:00 2024", "", "", ""}));
}

TEST(MailFile, WriterKeepsOneFileOpenForManyMessages) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.mbx"));
    // One writer stays open across all 50 appends. Each offset must equal the sum of the earlier
    // lengths, and after flush and close the file size equals that sum.
    MailFileWriter writer(path);
    writer.open();
    qint64 end = 0;
    for (int i = 0; i < 50; ++i) {
        const EntryLocation at = writer.append(QStringLiteral("x@y"), {QByteArray::number(i)});
        EXPECT_EQ(at.offset, end);
        end += at.length;
    }
    writer.flush();
    writer.close();
    EXPECT_EQ(QFileInfo(path).size(), end);
}

TEST(MailFile, LinesEndAtCrLfLoneLfOrLoneCr) {
    // CRLF counts as one break, while a lone CR or LF each ends a line; a final break adds no
    // empty line, so "a\r\n\r\n" gives two lines, not three.
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_EQ(splitLines("\n\n"), (QList<QByteArray>{"", ""}));

    // Joining without a list of lines gives the same entry.
    for (const QByteArray& bytes :
         {QByteArray("a\r\nb\nc\rd"), QByteArray("a\r\n\r\n"), QByteArray("\n\n"), QByteArray(),
          QByteArray("\r"), QByteArray("\r\r\n\n\r"), QByteArray("x\ry\r\n"), QByteArray("no end")}) {
        QByteArray joined;
        for (const QByteArray& line : splitLines(bytes)) {
            joined += line + "\r\n";
        }
        EXPECT_EQ(joinLinesCrlf(bytes), joined) << bytes.toPercentEncoding().constData();
        EXPECT_EQ(buildEntry(QStringLiteral("a@b.c"), joinLinesCrlf(bytes), 45000.5),
                  buildEntry(QStringLiteral("a@b.c"), splitLines(bytes), 45000.5));
    }
}

TEST(MailFile, RecordBeyondTheEndIsAStreamReadError) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("m.mbx"));
    const EntryLocation a = AppendMessage(path, QStringLiteral("a@b"), {"x"});
    // Each pair asks for bytes the file lacks or uses a negative number: one byte past the end, a
    // start past the end, offset -1, length -1, and an offset of 2^40.
    const QList<std::pair<qint64, qint64>> bad = {
        {a.offset, a.length + 1}, {a.length + 1, 1}, {-1, 5}, {0, -1}, {1LL << 40, 10}};
    for (const auto& [offset, length] : bad) {
        try {
            ReadMessage(path, offset, length);
            // ReadMessage returning at all counts as a failure for these pairs.
            ADD_FAILURE() << offset << "/" << length;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
        }
    }
    try {
        // A missing file is told apart from an out-of-range read by its message, which names the
        // open failure.
        ReadMessage(dir.file(QStringLiteral("none.mbx")), 0, 1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot open file")));
    }
}

// The sent Message-IDs: one form whatever the brackets, only printable
// ASCII without blanks, the newest 50,000 kept across a save and a load.
TEST(SentIdsFile, KeepsTheNewestAndReadsBackWhatItWrote) {
    SentIds ids;
    // The bracketed and bare forms are one id for contains, and the comparison is case-sensitive,
    // so "A.1" is not found.
    EXPECT_TRUE(ids.add(u"<a.1@home.example>"));
    EXPECT_FALSE(ids.add(u" a.1@home.example "));
    EXPECT_TRUE(ids.contains(u"a.1@home.example"));
    EXPECT_TRUE(ids.contains(u"<a.1@home.example>"));
    EXPECT_FALSE(ids.contains(u"<A.1@home.example>"));
    // Each of these is refused: empty, empty brackets, an inner blank, a non-ASCII letter and a
    // line break.
    for (const QString& bad : {QString(), QStringLiteral("<>"), QStringLiteral("a b@x"),
                               QString::fromUtf16(u"\u00e9@x"), QStringLiteral("a\n@x")}) {
        EXPECT_FALSE(ids.add(bad)) << bad.toStdString();
    }
    // Adding kSentIdsKept + 10 new ids to the one already held pushes out the 11 oldest, "a.1" and
    // then n0 to n9, leaving n10 to n(kSentIdsKept+9).
    for (int i = 0; i < kSentIdsKept + 10; ++i) {
        ids.add(QStringLiteral("<n%1@home.example>").arg(i));
    }
    EXPECT_EQ(ids.size(), kSentIdsKept);
    EXPECT_FALSE(ids.contains(u"a.1@home.example"));
    EXPECT_FALSE(ids.contains(u"n9@home.example"));
    EXPECT_TRUE(ids.contains(u"n10@home.example"));

    TempFolder dir;
    const QString path = dir.file(QStringLiteral("sentids.dat"));
    // The loaded set keeps the same count and both ends of the kept range.
    ids.save(path);
    SentIds back;
    back.load(path);
    EXPECT_EQ(back.size(), kSentIdsKept);
    EXPECT_TRUE(back.contains(u"n10@home.example"));
    EXPECT_TRUE(back.contains(QStringLiteral("n%1@home.example").arg(kSentIdsKept + 9)));
    // SentIds::load throws on a missing file, while LoadFromFile of the object stream leaves the
    // object unchanged in that case.
    EXPECT_THROW(back.load(dir.file(QStringLiteral("none.dat"))), Error);
}
