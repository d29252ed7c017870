/*
 * Times outside fetcher programs against the local servers. Each wrapper writes a config file
 * under `folder`, clears what an earlier run left there, and calls runPeer to start the program
 * and wait for it; it then measures the output with sizeOf and stores that size through `bytes`.
 * Output and state files have fixed names under `folder`, so a later call to the same wrapper
 * replaces an earlier one's result. The fetchmail wrapper puts the protocol into its file names,
 * so its POP3 and IMAP runs keep separate files. The seconds returned are wall-clock time from
 * start to exit, including the program's own start-up.
 */
#pragma once

// The fetchers Debian ships, run against the same local servers as our own
// code so their speed can be compared in one run. Each keeps the mail on
// the server and writes what it fetched to a file or folder (no delivery
// program per message). Returns seconds; `bytes` gets the size written.

#include "BenchSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace qm::bench {

// Writes `text` as UTF-8, replacing any earlier content, and only then narrows the file to owner
// read and write, because the config files hold the password in plain text.
inline void writePrivateFile(const QString& path, const QString& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

inline double runPeer(const QString& folder, const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME pointed at `folder`, anything the program resolves below its home lands in the
    // bench folder rather than in the user's own.
    env.insert(QStringLiteral("HOME"), folder);
    p.setProcessEnvironment(env);
    // Merged channels let readAll below return stdout and stderr together for the failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    // -1 means no timeout: a fetcher that hangs holds up the bench.
    p.waitForFinished(-1);
    const double s = seconds(t);
    // Both a crash and a nonzero exit code are reported, but the time is returned either way, so
    // the caller still prints a rate.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("%s ended with %d: %s\n", qPrintable(program), p.exitCode(),
                    p.readAll().left(400).constData());
    }
    return s;
}

// A single file gives its own size. Otherwise every file below `path` is summed, recursively. A
// path that does not exist yields 0.
inline qint64 sizeOf(const QString& path) {
    QFileInfo info(path);
    if (info.isFile()) {
        return info.size();
    }
    qint64 total = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        total += QFileInfo(it.next()).size();
    }
    return total;
}

// fetchmail over "POP3" or "IMAP", into one BSMTP batch file.
inline double fetchmail(const QString& folder, const QString& protocol, int port,
                        const QString& user, const QString& password, qint64* bytes) {
    const QString rc = folder + QStringLiteral("/fetchmailrc-") + protocol;
    const QString out = folder + QStringLiteral("/fetched-") + protocol;
    // Removing the earlier output makes the size measured afterwards this run's alone.
    QFile::remove(out);
    // keep leaves the messages on the server and fetchall also takes ones already seen, so every
    // run fetches the whole mailbox that the other fetchers see too.
    writePrivateFile(rc, QStringLiteral("poll 127.0.0.1 with proto %1 port %2 user \"%3\" "
                                        "password \"%4\" options keep fetchall no rewrite "
                                        "sslproto ''\n")
                             .arg(protocol)
                             .arg(port)
                             .arg(user, password));
    // The id file and pid file live in `folder`, so this run shares no state with a fetchmail the
    // user may run.
    const double s = runPeer(
        folder, QStringLiteral("fetchmail"),
        {QStringLiteral("-f"), rc, QStringLiteral("--nosyslog"), QStringLiteral("-N"),
         QStringLiteral("--idfile"), folder + QStringLiteral("/fetchids-") + protocol,
         QStringLiteral("--pidfile"), folder + QStringLiteral("/fetchmail.pid"),
         QStringLiteral("--bsmtp"), out, QStringLiteral("-s")});
    *bytes = sizeOf(out);
    return s;
}

// mpop (POP3), into one mbox file.
inline double mpop(const QString& folder, int port, const QString& user, const QString& password,
                   qint64* bytes) {
    const QString rc = folder + QStringLiteral("/mpoprc");
    const QString out = folder + QStringLiteral("/mpop.mbox");
    QFile::remove(out);
    // Together with only_new off, removing the UID list makes mpop treat every message on the
    // server as new on each run.
    QFile::remove(folder + QStringLiteral("/mpop-uidls"));
    writePrivateFile(rc, QStringLiteral("account bench\nhost 127.0.0.1\nport %1\ntls off\n"
                                        "auth user\nuser %2\npassword %3\n"
                                        "delivery mbox %4\nkeep on\nonly_new off\n"
                                        "uidls_file %5\n")
                             .arg(port)
                             .arg(user, password, out, folder + QStringLiteral("/mpop-uidls")));
    const double s = runPeer(folder, QStringLiteral("mpop"),
                             {QStringLiteral("-C"), rc, QStringLiteral("-q"), QStringLiteral("bench")});
    *bytes = sizeOf(out);
    return s;
}

// mbsync (IMAP), into a maildir.
inline double mbsync(const QString& folder, int port, const QString& user, const QString& password,
                     qint64* bytes) {
    const QString rc = folder + QStringLiteral("/mbsyncrc");
    const QString out = folder + QStringLiteral("/mbsync/");
    // Emptying and recreating the maildir drops the messages of an earlier run. With SyncState *
    // mbsync keeps its state inside that maildir, so the state goes too, and the whole mailbox is
    // pulled again.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // `out` ends with '/', so "%4INBOX" becomes a folder inside it.
    writePrivateFile(rc, QStringLiteral("IMAPAccount bench\nHost 127.0.0.1\nPort %1\nUser %2\n"
                                        "Pass %3\nSSLType None\nAuthMechs LOGIN\n\n"
                                        "IMAPStore remote\nAccount bench\n\n"
                                        "MaildirStore local\nPath %4\nInbox %4INBOX\n\n"
                                        "Channel bench\nFar :remote:\nNear :local:\n"
                                        "Patterns INBOX\nSync Pull\nCreate Near\nExpunge None\n"
                                        "SyncState *\n")
                             .arg(port)
                             .arg(user, password, out));
    const double s = runPeer(folder, QStringLiteral("mbsync"),
                             {QStringLiteral("-c"), rc, QStringLiteral("-q"), QStringLiteral("bench")});
    *bytes = sizeOf(out);
    return s;
}

} // namespace qm::bench
