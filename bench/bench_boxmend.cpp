// The repair of a mailbox of many messages: messages per second and the
// memory it needs, which must stay bounded by the records and the largest
// message, whatever the size of the mail file.
//
// Usage: bench_boxmend [messages] [folder]
//   messages  how many messages the generated mail file holds (20000; about
//             4.5 KB each, so 500000 make a mail file of about 2.3 GB)
//   folder    where the mailbox is made (the temp folder)

#include "BenchSupport.h"

#include "boxmend/MailboxRepair.h"
#include "mailkit/MailKit.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace qm;
using namespace qm::bench;

namespace {

// Answers nothing; the repair asks nothing when all goes well.
class SilentPrompts : public Prompts {
public:
    void beep() override {}
    void error(const QString& text) override {
        std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData());
    }
    void information(const QString&) override {}
    void warning(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    bool confirmWithOptOut(const QString&, const QString&, bool*) override { return false; }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const CertificateQuestion&) override { return false; }
};

// Every tenth message carries an attachment; the others are plain text of
// a few KB.
QList<QByteArray> message(int i) {
    QList<QByteArray> lines{"From: Sender " + QByteArray::number(i % 997) + " <sender" +
                                QByteArray::number(i % 997) + "@example.org>",
                            "To: me@home.net",
                            "Subject: A subject line of ordinary length, number " +
                                QByteArray::number(i),
                            "Date: Mon, 05 Feb 2024 10:00:00 +0000",
                            "Message-ID: <" + QByteArray::number(i) + ".bench@example.org>",
                            "MIME-Version: 1.0"};
    const QByteArray text(70, 'a' + char(i % 26));
    if (i % 10 == 0) {
        lines << "Content-Type: multipart/mixed; boundary=\"b\""
              << ""
              << "--b"
              << "Content-Type: text/plain"
              << "";
        for (int l = 0; l < 20; ++l) {
            lines << text;
        }
        lines << "--b"
              << "Content-Type: application/octet-stream; name=\"data.bin\""
              << "Content-Disposition: attachment; filename=\"data.bin\""
              << "Content-Transfer-Encoding: base64"
              << "";
        for (int l = 0; l < 40; ++l) {
            lines << QByteArray(76, 'Q');
        }
        lines << "--b--";
    } else {
        lines << "Content-Type: text/plain"
              << "";
        for (int l = 0; l < 60; ++l) {
            lines << text;
        }
    }
    return lines;
}

// Processor time of this process so far, in seconds: on a shared machine
// the wall clock also counts other people's work.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    initializeMailKit();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const auto scratch = scratchFolder("bench_boxmend", folderArgument(argc, argv, 2));
    QTemporaryDir& tmp = *scratch;
    // The mail program's lock of this run only.
    QDir().mkpath(tmp.path() + QStringLiteral("/run"));
    QFile::setPermissions(tmp.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.path() + QStringLiteral("/run")));
    const QString folder = tmp.path() + QStringLiteral("/profile/default/");
    QDir().mkpath(folder);

    {
        // The index knows every other message.
        TtwMailBox index;
        MailFileWriter out(MailFilePath(folder, QStringLiteral("mailbox")));
        out.open();
        const double now = nowValue();
        for (int i = 0; i < count; ++i) {
            const QList<QByteArray> lines = message(i);
            const EntryLocation at =
                out.appendEntry(buildEntry(QString::fromUtf8(lines[0].mid(6)), lines, now));
            if (i % 2 == 0) {
                TMailMessageItem r;
                r.F0 = keys::Saved;
                r.F1 = true;
                r.F2 = QStringLiteral("<%1.bench@example.org>").arg(i);
                r.F15 = at.offset;
                r.F10 = at.length;
                index.addMessage(r);
            }
        }
        out.flush();
        stream::SaveToFile(index, IndexFilePath(folder, QStringLiteral("mailbox")));
    }
    malloc_trim(0);
    const qint64 bytes = QFileInfo(MailFilePath(folder, QStringLiteral("mailbox"))).size();

    SilentPrompts prompts;
    boxmend::MailboxRepair repair(folder, prompts);
    repair.open();

    resetPeak();
    long base = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    double cpu = cpuSeconds();
    const boxmend::RepairPlan plan = repair.plan();
    const double planSeconds = seconds(t);
    const double planCpu = cpuSeconds() - cpu;
    const double planPeak = peakAboveMb(base);

    malloc_trim(0);
    resetPeak();
    base = statusKb("VmRSS:");
    t.restart();
    cpu = cpuSeconds();
    const boxmend::RepairResult result = repair.repair();
    const double repairSeconds = seconds(t);
    const double repairCpu = cpuSeconds() - cpu;
    const double repairPeak = peakAboveMb(base);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("mail file: %d messages, %.1f MB\n", count, bytes / 1e6);
    std::printf("dry run: %lld found in %.2f s (%.2f s processor), %.0f messages/s, %.1f MB/s, "
                "peak +%.1f MB\n",
                static_cast<long long>(plan.found), planSeconds, planCpu, plan.found / planSeconds,
                bytes / 1e6 / planSeconds, planPeak);
    std::printf("repair:  %lld stored (%lld keep their folder) in %.2f s (%.2f s processor), "
                "%.0f messages/s, %.1f MB/s, peak +%.1f MB\n",
                static_cast<long long>(result.stored),
                static_cast<long long>(result.counts.keptFolder), repairSeconds, repairCpu,
                result.stored / repairSeconds, bytes / 1e6 / repairSeconds, repairPeak);
    std::printf("process peak resident size (getrusage): %.1f MB\n", usage.ru_maxrss / 1024.0);
    return result.stored == count ? 0 : 1;
}
