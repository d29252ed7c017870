// Importing a large mbox file into a fresh mailbox: messages per second and
// peak memory, a second run that finds every message already there, and in
// the same run the Debian tools that split an mbox file (formail -s) and
// turn one into a Maildir (mb2md) on the same file.
//
// Usage: bench_import [megabytes [folder]]   (default 20 MB in a temporary
// folder; the large run is 1000 MB, about 200,000 messages)

#include "BenchSupport.h"
#include "PeerFetchers.h"

#include "transfer/MailImport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace qm;
using namespace qm::bench;

namespace {

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes an mbox of about `bytes` bytes in messages of 1 to 9 KB (5 KB on
// average), streamed to the file. Every 20th message has no Message-ID, every
// 10th has body lines beginning with "From " (quoted), every 7th a non-ASCII
// subject. Returns the number of messages.
qint64 writeMbox(const QString& path, qint64 bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QRandomGenerator rng(42);
    const QByteArray words[] = {"mail ", "archive ", "meeting ", "report ", "quarter ",
                                "numbers ", "please ", "review ", "attached ", "thanks "};
    qint64 written = 0;
    qint64 n = 0;
    QByteArray chunk;
    while (written < bytes) {
        QByteArray m;
        m += "From sender" + QByteArray::number(n % 500) + "@example.org Mon Jan  1 10:00:00 2024\n";
        m += "From: Sender " + QByteArray::number(n % 500) + " <sender" +
             QByteArray::number(n % 500) + "@example.org>\n";
        m += "To: Reader <reader@example.com>\n";
        m += n % 7 == 0 ? QByteArray("Subject: =?UTF-8?B?R3LDvMOfZSDwn46J?= ") + QByteArray::number(n) + "\n"
                        : "Subject: Message number " + QByteArray::number(n) + " about the archive\n";
        if (n % 20 != 0) {
            m += "Message-ID: <bench" + QByteArray::number(n) + "@example.org>\n";
        }
        m += "Date: Mon, 1 Jan 2024 10:00:00 +0000\n";
        m += n % 3 == 0 ? "Status: RO\n" : "Status: O\n";
        m += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n";
        const int target = 1000 + int(rng.bounded(8000));
        int lineLength = 0;
        while (m.size() < target) {
            m += words[rng.bounded(10)];
            if (++lineLength == 12) {
                m += '\n';
                lineLength = 0;
            }
        }
        m += "\n";
        if (n % 10 == 0) {
            m += ">From the archive, a line that began with From.\n";
        }
        m += "\n";
        chunk += m;
        written += m.size();
        ++n;
        if (chunk.size() > (4 << 20)) {
            f.write(chunk);
            chunk.truncate(0);
        }
    }
    f.write(chunk);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20;
    const auto tmp = scratchFolder("bench_import", folderArgument(argc, argv, 2));
    const QString dir = tmp->path();
    const QString mbox = dir + QStringLiteral("/archive.mbox");

    QElapsedTimer t;
    t.start();
    const qint64 messages = writeMbox(mbox, megabytes * 1000 * 1000);
    const qint64 size = QFileInfo(mbox).size();
    std::printf("mbox: %.1f MB, %lld messages, written in %.1f s\n", size / 1e6,
                static_cast<long long>(messages), seconds(t));

    MailboxFiles files{dir + QStringLiteral("/mailbox.idx"), dir + QStringLiteral("/mailbox.mbx")};
    malloc_trim(0);
    resetPeak();
    const long baseKb = statusKb("VmRSS:");

    t.restart();
    const ImportPlan plan = PlanMailImport({MailSourceKind::Mbox, mbox, MboxQuoting::Mboxrd});
    const double planSeconds = seconds(t);

    TtwMailBox index;
    t.restart();
    const MailImportResult first = ImportMail(index, files, plan, {});
    const double importSeconds = seconds(t);
    const double importPeak = peakAboveMb(baseKb);
    std::printf("plan (scan):       %6.2f s  %8.0f msg/s\n", planSeconds,
                plan.totalMessages / planSeconds);
    std::printf("import:            %6.2f s  %8.0f msg/s  %6.1f MB/s  imported %lld, skipped %lld\n",
                importSeconds, first.imported / importSeconds, size / 1e6 / importSeconds,
                static_cast<long long>(first.imported), static_cast<long long>(first.skipped));
    std::printf("  peak memory above start: %.1f MB; process maxrss %.1f MB; index file %.1f MB\n",
                importPeak, maxRssKb() / 1024.0, QFileInfo(files.index).size() / 1e6);

    // Again, into the same mailbox: every message is found and left out.
    t.restart();
    TtwMailBox again;
    stream::LoadFromFile(again, files.index);
    again.rebuildIdLookup();
    const MailImportResult second = ImportMail(again, files, plan, {});
    const double againSeconds = seconds(t);
    std::printf("import again:      %6.2f s  %8.0f msg/s  duplicates %lld, imported %lld\n",
                againSeconds, second.duplicates / againSeconds,
                static_cast<long long>(second.duplicates), static_cast<long long>(second.imported));

    const QString formail = QStandardPaths::findExecutable(QStringLiteral("formail"));
    if (!formail.isEmpty()) {
        // formail -s without a program splits the file and writes the
        // messages out again one after another.
        QProcess p;
        p.setStandardInputFile(mbox);
        p.setStandardOutputFile(dir + QStringLiteral("/formail.out"));
        t.restart();
        p.start(formail, {QStringLiteral("-s")});
        p.waitForFinished(-1);
        const double s = seconds(t);
        std::printf("formail -s:        %6.2f s  %8.0f msg/s  (split only)\n", s, messages / s);
        QFile::remove(dir + QStringLiteral("/formail.out"));
    } else {
        std::printf("formail: not installed (package procmail)\n");
    }
    const QString mb2md = QStandardPaths::findExecutable(QStringLiteral("mb2md"));
    if (!mb2md.isEmpty()) {
        const QString maildir = dir + QStringLiteral("/Maildir");
        const double s = runPeer(dir, mb2md, {QStringLiteral("-s"), mbox, QStringLiteral("-d"), maildir});
        std::printf("mb2md:             %6.2f s  %8.0f msg/s  (to a Maildir, one file per message)\n",
                    s, messages / s);
    } else {
        std::printf("mb2md: not installed (package mb2md)\n");
    }
    return 0;
}
