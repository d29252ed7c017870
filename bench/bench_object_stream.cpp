// Writes and reads an object stream holding 100,000 records of 21 mixed
// fields, the shape of a large mailbox index, and prints the speed each way
// and the peak memory against the records' own size in memory.
//
// Usage: bench_object_stream [items] [folder]

#include "BenchSupport.h"
#include "store/ObjectStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace qm::stream;
using qm::bench::resetPeak;
using qm::bench::statusKb;

namespace {

// Holds 21 fields of string, bool, 32- and 64-bit integer and double types; numbers start at zero,
// flags at false and strings empty.
struct Record : Streamable {
    QString F0;
    bool F1 = false;
    QString F2;
    qint32 F3 = 0;
    bool F4 = false;
    bool F5 = false;
    QString F6;
    QString F7;
    QString F8;
    QString F9;
    qint64 F10 = 0;
    double F11 = 0;
    double F12 = 0;
    qint32 F13 = 0;
    QString F14;
    qint64 F15 = 0;
    bool F16 = false;
    QString F17;
    qint32 F18 = 0;
    bool F19 = false;
    QString F20;

    // The ClassInfo is built once, on the first call, as a function-local static, and lists every
    // field under its own name in declaration order; F11 and F12 go through dateTimeProperty, all
    // the others through property.
    static const ClassInfo& staticStreamClass() {
        static const ClassInfo c(
            "TMailMessageItem",
            {property<&Record::F0>("F0"),           property<&Record::F1>("F1"),
             property<&Record::F2>("F2"),           property<&Record::F3>("F3"),
             property<&Record::F4>("F4"),           property<&Record::F5>("F5"),
             property<&Record::F6>("F6"),           property<&Record::F7>("F7"),
             property<&Record::F8>("F8"),           property<&Record::F9>("F9"),
             property<&Record::F10>("F10"),         dateTimeProperty<&Record::F11>("F11"),
             dateTimeProperty<&Record::F12>("F12"), property<&Record::F13>("F13"),
             property<&Record::F14>("F14"),         property<&Record::F15>("F15"),
             property<&Record::F16>("F16"),         property<&Record::F17>("F17"),
             property<&Record::F18>("F18"),         property<&Record::F19>("F19"),
             property<&Record::F20>("F20")});
        return c;
    }
    const ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Its ClassInfo appends MailItems to componentProperties() inside an immediately called lambda, so
// the constructor receives the finished list in one expression.
struct Index : Component {
    Collection<Record> MailItems;
    const ClassInfo& streamClass() const override {
        static const ClassInfo c(
            "TtwMailBox",
            [] {
                auto v = componentProperties();
                v.push_back(property<&Index::MailItems>("MailItems"));
                return v;
            }(),
            true);
        return c;
    }
};

// Fills index with n records whose values all follow from i, so every run writes the same data.
// Folders cycle through four names by i % 4, every 10th subject has non-ASCII characters, F14 is
// empty except on every 20th record and F20 is always empty, so the stream also carries empty
// strings.
void fill(Index& index, int n) {
    index.MailItems.reserve(n);
    const QString folders[] = {QStringLiteral("_msInbox"), QStringLiteral("_msJunk"),
                               QStringLiteral("_msSent"), QStringLiteral("_msTrash")};
    for (int i = 0; i < n; ++i) {
        Record& r = index.MailItems.append();
        r.F0 = folders[i % 4];
        r.F1 = i % 3 == 0;
        r.F2 = QStringLiteral("UID%1-%2@pop.example.net").arg(i).arg(i * 7919 % 100000);
        r.F3 = i % 3;
        r.F4 = i % 5 == 0;
        r.F5 = i % 11 == 0;
        r.F6 = QStringLiteral("Home account");
        r.F7 = QStringLiteral("\"Sender %1\" <sender%1@example.org>").arg(i % 500);
        r.F8 = QStringLiteral("me@example.com");
        r.F9 = i % 10 == 0 ? QString::fromUtf8("Grüße zum Wochenende Nr. %1").arg(i)
                           : QStringLiteral("Subject line of message number %1").arg(i);
        r.F10 = 2000 + (i * 37) % 200000;
        r.F11 = 44000.0 + i / 100.0;
        r.F12 = 44000.0 + i / 100.0 + 0.001;
        r.F13 = i % 7;
        r.F14 = i % 20 == 0 ? QStringLiteral("note %1").arg(i) : QString();
        // The cast comes first because i * 40000 exceeds int once i passes 53,687.
        r.F15 = static_cast<qint64>(i) * 40000;
        r.F16 = i % 50 == 0;
        r.F17 = QStringLiteral("<%1.%2@mail.example.org>").arg(i).arg(i * 31);
        r.F18 = i % 2;
        r.F19 = false;
        r.F20 = QString();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Defaults to 100,000 records; atoi turns a non-numeric argument into 0.
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto scratch =
        qm::bench::scratchFolder("bench_object_stream", qm::bench::folderArgument(argc, argv, 2));
    QTemporaryDir& tmp = *scratch;
    const QString path = tmp.filePath(QStringLiteral("mailbox.idx"));

    malloc_trim(0);
    // The base is read after trimming; itemsKb is then the rise in resident size after filling and
    // a second trim, taken as the records' own size.
    const long before = statusKb("VmRSS:");
    long itemsKb = 0;
    double writeSeconds = 0;
    long writePeakKb = 0;
    {
        Index index;
        fill(index, n);
        malloc_trim(0);
        itemsKb = statusKb("VmRSS:") - before;
        resetPeak();
        const long base = statusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        SaveToFile(index, path);
        writeSeconds = t.nsecsElapsed() / 1e9;
        // The write peak is the rise above base during saving plus the records' size, since they
        // stayed resident throughout; for example 40 MB of records and 10 MB added by saving give
        // 50 MB, printed as 1.25 x items.
        writePeakKb = statusKb("VmHWM:") - base + itemsKb;
    }
    // The index has left scope here, so the load below starts without the records in memory and
    // its peak is measured from that lower base.
    malloc_trim(0);
    const double mb = QFileInfo(path).size() / 1e6;

    resetPeak();
    const long base = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    Index loaded;
    LoadFromFile(loaded, path);
    const double readSeconds = t.nsecsElapsed() / 1e9;
    const long readPeakKb = statusKb("VmHWM:") - base;
    // A short read goes to stderr and the run ends with status 1 before any figures are printed.
    if (loaded.MailItems.size() != n) {
        std::fprintf(stderr, "read back %lld items, expected %d\n",
                     static_cast<long long>(loaded.MailItems.size()), n);
        return 1;
    }

    std::printf("items: %d, file: %.1f MB, items in memory: %.1f MB\n", n, mb, itemsKb / 1024.0);
    // Both ratios divide by itemsKb, the records' size measured right after filling.
    std::printf("write: %.3f s, %.0f MB/s, %.0f items/s, peak %.1f MB (%.2f x items)\n",
                writeSeconds, mb / writeSeconds, n / writeSeconds, writePeakKb / 1024.0,
                double(writePeakKb) / itemsKb);
    std::printf("read:  %.3f s, %.0f MB/s, %.0f items/s, peak %.1f MB (%.2f x items)\n",
                readSeconds, mb / readSeconds, n / readSeconds, readPeakKb / 1024.0,
                double(readPeakKb) / itemsKb);
    return 0;
}
