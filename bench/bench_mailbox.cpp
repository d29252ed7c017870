// A mailbox with years of mail: index load and save with 100,000 and
// 1,000,000 records, filling the list of a folder of 100,000, identity
// look-ups, appending messages, and compaction of a 1 GB mail file compared
// with copying the same bytes with cp.
//
// Usage: bench_mailbox [folder]   (the folder needs about 3 GB free)

#include "BenchSupport.h"

#include "core/Engine.h"
#include "mailbox/MessageListModel.h"
#include "store/Compaction.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "store/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

using namespace qm;
using namespace qm::bench;

namespace {

// Builds one index record from i, so the same i always gives the same folder and flags: i % 10 of
// 0 to 5 gives keys::Inbox, 6 and 7 give keys::Junk, 8 and 9 give keys::Saved, a 60/20/20 split.
// Only F2 and F7 draw on rng, so the set of records also depends on the seed the caller passes.
TMailMessageItem record(int i, QRandomGenerator& rng) {
    TMailMessageItem r;
    r.F0 = i % 10 < 6 ? keys::Inbox : (i % 10 < 8 ? keys::Junk : keys::Saved);
    r.F1 = i % 3 != 0;
    r.F2 = QStringLiteral("UID%1.%2@pop.example.net").arg(i).arg(rng.bounded(1000000));
    r.F3 = i % 17 == 0 ? 2 : -1;
    r.F4 = i % 9 == 0;
    r.F5 = i % 31 == 0;
    r.F6 = QStringLiteral("Home account");
    r.F7 = QStringLiteral("Sender Number %1 <sender%1@mail.example.org>").arg(rng.bounded(5000));
    r.F8 = QStringLiteral("me@example.com");
    r.F9 = QStringLiteral("Re: a subject line of ordinary length, number %1").arg(i);
    r.F10 = 5000;
    r.F11 = 40000.0 + i / 200.0;
    r.F12 = r.F11 + 0.0001;
    r.F13 = i % 50 == 0 ? 3 : 0;
    // The cast comes before the multiplication because for a million records i * 5000 reaches
    // 5,000,000,000, beyond int.
    r.F15 = static_cast<qint64>(i) * 5000;
    return r;
}

// Saves n records, then loads them back from a fresh start, timing each and measuring memory; for
// n of at least 1,000,000 it also times a folder fill, a re-sort and id look-ups on the loaded
// index. The file is removed at the end, so the next call starts with the space free again.
void indexFigures(int n, const QString& folder) {
    QRandomGenerator rng(n);
    const QString path = folder + QStringLiteral("/index%1.idx").arg(n);
    malloc_trim(0);
    double saveSeconds = 0;
    double savePeak = 0;
    double itemsMb = 0;
    {
        // The records' footprint is the rise in resident size across the adding loop; the box
        // lives only in this block, so its memory is released before the load is measured.
        const long before = statusKb("VmRSS:");
        TtwMailBox box;
        for (int i = 0; i < n; ++i) {
            box.addMessage(record(i, rng));
        }
        itemsMb = (statusKb("VmRSS:") - before) / 1024.0;
        // The peak is reset after filling, so the save's figure counts only what saving adds on
        // top of the records already resident.
        resetPeak();
        const long base = statusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        stream::SaveToFile(box, path);
        saveSeconds = seconds(t);
        savePeak = peakAboveMb(base);
    }
    // The box is gone here; trimming returns its freed heap to the system, so the load cannot grow
    // into memory already counted in its base.
    malloc_trim(0);
    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    TtwMailBox loaded;
    stream::LoadFromFile(loaded, path);
    loaded.rebuildIdLookup();
    const double loadSeconds = seconds(t);
    const double loadPeak = peakAboveMb(base);
    std::printf("index %8d records: file %.0f MB, records in memory %.0f MB\n", n,
                QFileInfo(path).size() / 1e6, itemsMb);
    std::printf("  save %.2f s (extra peak %.0f MB); load %.2f s (peak %.0f MB, id lookup "
                "included)\n",
                saveSeconds, savePeak, loadSeconds, loadPeak);

    if (n >= 1000000) {
        // A folder of 100,000 among them: the first 100,000 inbox records
        // go to their own folder.
        int moved = 0;
        // With a million records, 600,000 are in the inbox; the first 100,000 of them in index
        // order are moved to a folder of their own, giving one folder of exactly 100,000 among a
        // million.
        for (TMailMessageItem& r : loaded.MailItems) {
            if (r.F0 == keys::Inbox && moved < 100000) {
                r.F0 = QStringLiteral("_msBig9");
                ++moved;
            }
        }
        TtwProfile profile;
        std::array<LabelEntry, 7> labels;
        MessageListModel model(loaded, profile, labels);
        QElapsedTimer f;
        f.start();
        // FillGrid and the following sort by subject are timed separately, so the second figure is
        // the re-sort alone.
        model.FillGrid(QStringLiteral("_msBig9"));
        const double fill = seconds(f);
        f.restart();
        model.sort(MessageListModel::gcSubject, Qt::AscendingOrder);
        const double bySubject = seconds(f);
        std::printf("  fill a folder of %d (sorted by date): %.3f s; re-sort by subject %.3f s\n",
                    model.rowCount(), fill, bySubject);

        // 10,000 ids are drawn at random from the loaded records, repeats possible, plus one id
        // that no record carries, so every look-up but the last asks for an id that is present;
        // found counts results at or above zero.
        QStringList ids;
        for (int i = 0; i < 10000; ++i) {
            ids << loaded.MailItems[rng.bounded(n)].F2;
        }
        ids << QStringLiteral("not-there");
        QElapsedTimer l;
        l.start();
        qsizetype found = 0;
        for (const QString& id : ids) {
            found += loaded.FindMessageById(id) >= 0;
        }
        std::printf("  FindMessageById x %lld: %.4f s (%lld found)\n",
                    static_cast<long long>(ids.size()), seconds(l), static_cast<long long>(found));
    }
    QFile::remove(path);
}

// Builds a message as header lines, an empty separator and body lines of 72 letters, adding lines
// until an estimate reaches size: the headers count as 100 bytes and each body line as 74. For
// size 5000, (5000 - 100) / 74 rounds up to 67 lines, an estimate of 5058. The letter, 'a' + (i +
// total) % 26, changes from line to line.
QList<QByteArray> message(int i, int size) {
    QList<QByteArray> lines;
    lines << QByteArray("From: Sender <s@example.org>") << QByteArray("To: me@example.com")
          << QByteArray("Subject: message ") + QByteArray::number(i) << QByteArray();
    int total = 100;
    while (total < size) {
        lines << QByteArray(72, 'a' + (i + total) % 26);
        total += 74;
    }
    return lines;
}

// Times 10,000 appends of message(i, 5000) through one writer with a single flush and close, so
// the figure includes opening the file and no per-message flushing; MB/s is taken from the file's
// final size.
void appendFigures(const QString& folder) {
    const QString path = folder + QStringLiteral("/append.mbx");
    QElapsedTimer t;
    t.start();
    MailFileWriter writer(path);
    writer.open();
    for (int i = 0; i < 10000; ++i) {
        writer.append(QStringLiteral("Sender <s@example.org>"), message(i, 5000));
    }
    writer.flush();
    writer.close();
    const double s = seconds(t);
    std::printf("append 10,000 messages of 5 KB (one open file, flushed once): %.2f s, %.0f "
                "messages/s, %.0f MB/s\n",
                s, 10000 / s, QFileInfo(path).size() / 1e6 / s);
    QFile::remove(path);
}

// QProcess::execute blocks until the program exits, so the time includes starting the process.
double timeCommand(const QString& program, const QStringList& args) {
    QElapsedTimer t;
    t.start();
    QProcess::execute(program, args);
    return seconds(t);
}

// Writes a mail file of at least 1,000,000,000 bytes with one index record per entry, then times
// CompactMailboxFiles against cp, and against cp plus sync, of the same bytes.
void compactionFigures(const QString& folder) {
    const QString profile = folder + QLatin1Char('/');
    const CompactionFiles files = CompactionFiles::of(profile, QStringLiteral("big"));
    TtwMailBox box;
    box.MailItems.clear();
    {
        MailFileWriter writer(files.mailFile);
        writer.open();
        QRandomGenerator rng(5);
        // 5 KB median, from 1 KB to 20 KB.
        for (int i = 0; QFileInfo(files.mailFile).size() < 1'000'000'000LL; ++i) {
            // Every 10th entry asks for 20,000 bytes and the others for 1,000 to 8,999.
            const int size = i % 10 == 0 ? 20000 : 1000 + static_cast<int>(rng.bounded(8000));
            QByteArray entry;
            entry.reserve(size);
            const auto lines = message(i, size);
            const EntryLocation at =
                writer.appendEntry(buildEntry(QStringLiteral("s@example.org"), lines, 45000.0));
            TMailMessageItem r;
            // Every 20th record is marked keys::Purge; keptBytes below counts only the entry
            // lengths of the unmarked ones.
            r.F0 = i % 20 == 0 ? keys::Purge : keys::Inbox;
            r.F2 = QString::number(i);
            r.F15 = at.offset;
            r.F10 = at.length;
            box.addMessage(r);
        }
        writer.flush();
    }
    // The index file is written from box, so on disk it matches the records compaction is given.
    stream::SaveToFile(box, files.index);
    const double mb = QFileInfo(files.mailFile).size() / 1e6;
    qint64 keptBytes = 0;
    for (const TMailMessageItem& r : box.MailItems) {
        keptBytes += r.F0 == keys::Purge ? 0 : r.F10;
    }
    // Syncing before each timing flushes dirty pages left from earlier writes, so neither cp nor
    // compaction pays for them.
    QProcess::execute(QStringLiteral("sync"), {});

    const QString copy = profile + QStringLiteral("copy.mbx");
    const double cp = timeCommand(QStringLiteral("cp"), {files.mailFile, copy});
    // sync -f syncs the whole file system holding the copy; its time is added to cp's for the
    // second figure.
    const double cpSync = cp + timeCommand(QStringLiteral("sync"), {QStringLiteral("-f"), copy});
    QFile::remove(copy);
    QProcess::execute(QStringLiteral("sync"), {});

    QElapsedTimer t;
    t.start();
    const CompactionResult result = CompactMailboxFiles(box, files);
    const double compaction = seconds(t);
    if (result.error != 0) {
        std::printf("compaction failed: %d\n", result.error);
        return;
    }
    std::printf("compaction of a %.0f MB mail file (%lld records, %.0f MB kept): %.2f s, %.0f "
                "MB/s of the whole file\n",
                mb, static_cast<long long>(box.MailItems.size()), keptBytes / 1e6, compaction,
                mb / compaction);
    std::printf("  cp of the same file: %.2f s (%.2f s with its data synced to disk, as "
                "compaction does)\n",
                cp, cpSync);
    // Ratios above 1 mean compaction finished faster than cp; for example cp at 4 s and compaction
    // at 2 s give 2.00 x.
    std::printf("  speed relative to cp: %.2f x; to cp + sync: %.2f x\n", cp / compaction,
                cpSync / compaction);
    QFile::remove(files.mailFile);
    QFile::remove(files.index);
}

} // namespace

// Runs the 100,000 and 1,000,000 record index figures, then appends, then compaction, all in one
// scratch folder; the index and append steps remove their files when they finish.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto scratch = scratchFolder("bench_mailbox", folderArgument(argc, argv, 1));
    QTemporaryDir& tmp = *scratch;
    indexFigures(100000, tmp.path());
    indexFigures(1000000, tmp.path());
    appendFigures(tmp.path());
    compactionFigures(tmp.path());
    return 0;
}
