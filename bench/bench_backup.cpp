// Backup and restore of a large mailbox: throughput and peak memory, which
// must stay flat whatever the size of the mail file.
//
//   bench_backup [MB [folder]]   (default 200 MB in a temporary folder)

#include "BenchSupport.h"

#include "outside/MailboxBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The default is 200 MB. An argument that is not a number gives 0, and the mail file is then
    // left empty.
    const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 200;
    // With no second argument, args.value(2) is empty and the scratch folder goes below the
    // system's temporary folder.
    const auto temp = bench::scratchFolder("bench_backup", args.value(2));
    const QString folder = temp->path() + QStringLiteral("/profile/");
    QDir().mkpath(folder);
    // `base` has no extension: the backup functions receive it, and ".mbx" and ".idx" are appended
    // here.
    const QString base = folder + QStringLiteral("mailbox");

    // Mail-like text: compressible, but not trivially so.
    {
        QFile mail(base + QStringLiteral(".mbx"));
        if (!mail.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(mail.fileName()));
            return 1;
        }
        // Seed 1 makes the text the same on every run.
        QRandomGenerator generator(1);
        QByteArray block;
        for (int line = 0; line < 16384; ++line) {
            block += "Subject: message " + QByteArray::number(generator.generate()) +
                     " about the meeting on Thursday, the minutes and the next steps\r\n";
        }
        // Whole blocks are written until at least the size asked for, so 200 MB is rounded up to a
        // whole block. Each pass first sets one random byte to 'x', so no two blocks written are
        // alike.
        for (qint64 written = 0; written < megabytes * 1024 * 1024; written += block.size()) {
            block[int(generator.bounded(block.size()))] = 'x';
            mail.write(block);
        }
        QFile index(base + QStringLiteral(".idx"));
        index.open(QIODevice::WriteOnly);
        index.write(QByteArray(4 * 1024 * 1024, 'i'));
    }
    // Rates are counted over the mail file only. The 4 MB index is left out.
    const double size = QFileInfo(base + QStringLiteral(".mbx")).size() / 1048576.0;
    const QString archive = temp->path() + QStringLiteral("/backup.qmbackup");

    // Peak is measured from this resident size, so memory held before the backup does not count
    // toward its peak.
    const long base0 = bench::statusKb("VmRSS:");
    bench::resetPeak();
    QElapsedTimer t;
    t.start();
    const BackupOutcome made = writeBackup(base, archive);
    const double backupSeconds = bench::seconds(t);
    const double backupPeak = bench::peakAboveMb(base0);
    if (!made.ok) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(made.error));
        return 1;
    }

    const long base1 = bench::statusKb("VmRSS:");
    bench::resetPeak();
    t.restart();
    const BackupOutcome back = restoreBackup(archive, base);
    const double restoreSeconds = bench::seconds(t);
    const double restorePeak = bench::peakAboveMb(base1);
    if (!back.ok) {
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(back.error));
        return 1;
    }
    // Called only after the restore reported success.
    finishRestore(base);

    std::printf("mail file %.0f MB, archive %.0f MB\n", size,
                QFileInfo(archive).size() / 1048576.0);
    std::printf("backup : %6.2f s  %7.1f MB/s  peak memory +%.1f MB\n", backupSeconds,
                size / backupSeconds, backupPeak);
    std::printf("restore: %6.2f s  %7.1f MB/s  peak memory +%.1f MB\n", restoreSeconds,
                size / restoreSeconds, restorePeak);
    return 0;
}
