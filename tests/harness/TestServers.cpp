/*
 * Runs private mail servers for tests inside one temporary folder: dovecot for POP3 and IMAP
 * (plain and TLS), plus a Python SMTP server and a Python HTTPMail server, all on ports chosen at
 * start. TestServers keeps an Impl holding the folder, one self-signed certificate, each server's
 * process, ports and users. A server must be started before its ports mean anything, and dovecot
 * must be running before seed, flags, renumberInbox or messageCount. Users and mail are passed to
 * the servers as files (passwd-file lines, JSON, maildir or numbered .eml files), and the HTTPMail
 * state is guarded by a flock that its script shares. Every failure throws.
 */
#include "harness/TestServers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#ifndef QM_HARNESS_DIR
#error "QM_HARNESS_DIR must name the folder holding the harness scripts"
#endif

namespace qm::test {
namespace {

// Bounds, not expectations: a healthy server is far quicker.
constexpr int kStartMs = 20000;     // a server to listen
constexpr int kToolMs = 120000;     // openssl, doveadm over thousands of messages
constexpr int kStopMs = 5000;       // a server to exit after SIGTERM
// Each attempt picks four fresh ports; after the fourth attempt whose port was taken, startDovecot
// gives up.
constexpr int kDovecotAttempts = 4; // another program may take a port we picked

const QString kPython = QStringLiteral("/usr/bin/python3");

// Failures throw: GoogleTest reports the text as the test's failure and the
// stack unwinds through ~TestServers, which stops what was started.
[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// A missing or unreadable file reads as empty. Callers check for that: makeCertificate, for
// example, fails on an empty certificate.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QSaveFile writes to a temporary file and renames it on commit, so a server reading the file sees
// either the old or the new content. The mode set afterwards is 0644, so dovecot's users can read
// a file written by another user.
void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        fail(QStringLiteral("cannot create %1").arg(path));
    }
}

// Who owns the mail. Run as root, dovecot refuses mail owned by UID 0 and
// drops to the user of the passwd-file line: `nobody`. Run as anyone else it
// can only serve that user's own files.
struct MailOwner {
    uid_t uid;
    gid_t gid;
    QString name;
};

// As root the mail belongs to nobody; otherwise it belongs to the current user. Either way, a
// missing passwd entry fails.
MailOwner mailOwner() {
    const bool root = geteuid() == 0;
    const passwd* pw = root ? getpwnam("nobody") : getpwuid(geteuid());
    if (pw == nullptr) {
        fail(QStringLiteral("no account for the test mail (nobody)"));
    }
    return {pw->pw_uid, pw->pw_gid, QString::fromLocal8Bit(pw->pw_name)};
}

// Falls back to the numeric gid when the group has no name.
QString ownGroup() {
    const group* gr = getgrgid(getegid());
    return gr != nullptr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(getegid());
}

// Only root can chown. For any other user the new files already belong to that user, who is the
// mail owner, so nothing needs to be done.
void giveTo(const QString& path, const MailOwner& owner) {
    if (geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) != 0) {
        fail(QStringLiteral("cannot chown %1").arg(path));
    }
}

// dovecot's users (dovecot, dovenull, nobody) must reach every folder above
// the mail, and its UNIX sockets live in the folder too (108 bytes at most).
QString temporaryRoot() {
    // The system temporary folder is used only when its path has at most 40 characters and every
    // folder from it up to / lets others enter; otherwise /tmp is used. The loop walks the
    // parents, e.g. /a/b, then /a, and stops at /. The XXXXXX is filled in by QTemporaryDir.
    QString base = QDir::tempPath();
    bool reachable = base.size() <= 40;
    for (QString p = base; reachable && p != QStringLiteral("/"); p = QFileInfo(p).path()) {
        reachable = QFileInfo(p).permission(QFile::ExeOther);
    }
    return (reachable ? base : QStringLiteral("/tmp")) + QStringLiteral("/qm-servers-XXXXXX");
}

// Ports the system calls free right now; held together so they differ.
QList<int> freePorts(int count) {
    // Every socket keeps listening until the function returns, so the system cannot hand out the
    // same port twice. The sockets close when held is destroyed, and a port can then be taken by
    // another program before it is used; startDovecot retries when that happens.
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<int> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            fail(QStringLiteral("no free port: %1").arg(server->errorString()));
        }
        ports.append(server->serverPort());
        held.push_back(std::move(server));
    }
    return ports;
}

// Starts a long-running server whose output is appended to files; standard output is left as it is
// when outputFile is empty. With ownGroup the child leads a process group of its own, which
// stopGroup needs in order to kill it together with its children.
std::unique_ptr<QProcess> launch(const QString& program, const QStringList& args,
                                 const QString& outputFile, const QString& errorFile,
                                 bool ownGroup = false) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(program);
    p->setArguments(args);
    if (!outputFile.isEmpty()) {
        p->setStandardOutputFile(outputFile, QIODevice::Append);
    }
    p->setStandardErrorFile(errorFile, QIODevice::Append);
    // A test program that dies (abort, sanitizer, CTest's time-out) takes its
    // servers with it instead of leaving them on the machine.
    p->setChildProcessModifier([ownGroup] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (ownGroup) {
            ::setpgid(0, 0);
        }
    });
    // This waits only for the process to start, not for it to listen. Callers wait for that
    // themselves, with accepts or waitForReady.
    p->start();
    if (!p->waitForStarted(kStartMs)) {
        fail(QStringLiteral("cannot start %1: %2").arg(program, p->errorString()));
    }
    return p;
}

// Sends SIGTERM first and kills only when the process has not exited within kStopMs. Resetting the
// pointer lets a later start see that no server is running, and makes a second stop do nothing.
void stop(std::unique_ptr<QProcess>& p) {
    if (!p) {
        return;
    }
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(kStopMs)) {
            p->kill();
            p->waitForFinished(kStopMs);
        }
    }
    p.reset();
}

// Whether a process of the group is still running (not yet a zombie).
bool groupRunning(pid_t group) {
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid) {
            continue;
        }
        // "pid (comm) state ppid pgrp ...": comm may hold anything, so parse
        // after the last parenthesis.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(entry));
        // The text after the last ") " starts with state, ppid and pgrp, so fields[0] is the state
        // and fields[2] is the group. For example, "123 (x) S 1 123 ..." gives state S and group
        // 123.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z") {
            return true;
        }
    }
    return false;
}

// dovecot's master sleeps a second on SIGTERM before it exits, a second each
// test would pay. What it holds on disk is thrown away with the folder, so
// its whole process group is killed at once instead, and the folder is only
// removed once none of them runs.
void stopGroup(std::unique_ptr<QProcess>& p) {
    if (!p) {
        return;
    }
    // A process launched with ownGroup leads its own group, so its pid is the group id and
    // kill(-group) reaches every process in it.
    const auto group = pid_t(p->processId());
    if (group > 0) {
        ::kill(-group, SIGKILL);
        p->waitForFinished(kStopMs);
        QElapsedTimer clock;
        clock.start();
        while (groupRunning(group) && clock.elapsed() < kStopMs) {
            QThread::msleep(5); // the kernel finishing off the processes
        }
    }
    // stop then finds the process already finished and only releases it.
    stop(p);
}

// Runs a tool to its end and returns its standard output.
QByteArray runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(kStartMs)) {
        fail(QStringLiteral("cannot start %1: %2").arg(program, p.errorString()));
    }
    // Closing standard input means a tool that reads it gets end of file instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(kToolMs)) {
        p.kill();
        p.waitForFinished(kStopMs);
        fail(QStringLiteral("%1 %2 did not finish").arg(program, args.join(u' ')));
    }
    // A crash or a non-zero exit fails with the tool's error output followed by its standard
    // output.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        fail(
            QStringLiteral("%1 %2 failed (exit %3):\n%4")
                .arg(program, args.join(u' '))
                .arg(p.exitCode())
                .arg(QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput())));
    }
    return p.readAllStandardOutput();
}

// Waits for the "READY <port> ..." line a harness script prints once it
// listens, and returns the ports.
QList<int> waitForReady(QProcess& p, int ports, const QString& logFile) {
    QElapsedTimer clock;
    clock.start();
    while (!p.canReadLine()) {
        const int left = kStartMs - int(clock.elapsed());
        if (p.state() == QProcess::NotRunning || left <= 0 || !p.waitForReadyRead(left)) {
            // A line that arrived just before the process exited, or before the wait ended, still
            // counts as the reply.
            if (p.canReadLine()) {
                break;
            }
            fail(QStringLiteral("%1 did not start listening:\n%2")
                     .arg(p.arguments().value(0), QString::fromLocal8Bit(readFile(logFile))));
        }
    }
    const QList<QByteArray> words = p.readLine().trimmed().split(' ');
    QList<int> result;
    // The words after READY are the ports. A reply with the wrong count of ports or a zero port
    // fails. For example, "READY 4025 4465 4026" with three ports expected gives {4025, 4465,
    // 4026}.
    for (int i = 1; i < words.size(); ++i) {
        result.append(words[i].toInt());
    }
    if (words.value(0) != "READY" || result.size() != ports || result.contains(0)) {
        fail(QStringLiteral("%1 said something unexpected: %2")
                 .arg(p.arguments().value(0), QString::fromLatin1(words.join(' '))));
    }
    return result;
}

// Makes one connection attempt to the local host, bounded by kStopMs, and returns true once
// something accepts it.
bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(kStopMs);
}

// An exclusive flock() on a file, shared with httpmail_server.py.
class FileLock {
public:
    // Opens the file, creating it if needed, and blocks until it holds the exclusive lock.
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of the servers started while it is
    // held.
    explicit FileLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) {
            fail(QStringLiteral("cannot lock %1").arg(path));
        }
    }
    ~FileLock() {
        if (m_fd >= 0) {
            ::close(m_fd); // releases the lock
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

// User names become folder names; dovecot's passwd-file lines are split at
// ':' and end at a line break; HTTP Basic credentials are split at ':'.
void checkLogin(const QString& user, const QString& password, bool colonInPassword) {
    // colonInPassword is true for the SMTP and HTTPMail users, whose passwords are stored in JSON.
    // dovecot's passwd-file line would split a password at a colon.
    if (user.isEmpty() || user.startsWith(u'.') || user.contains(u'/') || user.contains(u':') ||
        user.contains(u'\n') || user.contains(u'\r')) {
        fail(QStringLiteral("test user names cannot be empty, start with '.' or contain '/', "
                            "':' or line breaks: \"%1\"")
                 .arg(user));
    }
    if ((!colonInPassword && password.contains(u':')) || password.contains(u'\n') ||
        password.contains(u'\r')) {
        fail(QStringLiteral("this test password cannot contain ':' or line breaks"));
    }
}

} // namespace

struct TestServers::Impl {
    // Created from temporaryRoot's template. It is removed with its contents when Impl is
    // destroyed, unless QM_KEEP_TEST_SERVERS keeps it.
    QTemporaryDir dir{temporaryRoot()};
    QString root;
    MailOwner owner = mailOwner();
    // Empty until makeCertificate runs. After that, dovecot and the SMTP server use the same
    // certificate and key.
    QByteArray certPem;

    std::unique_ptr<QProcess> dovecot;
    int pop3 = 0, pop3s = 0, imap = 0, imaps = 0;
    // Maps each user name to its plain password. Each user has its own users file and its own
    // maildir.
    QMap<QString, QString> mailUsers;
    // Maildir names sort by their time then microsecond part, and dovecot
    // numbers new messages in that order: a fixed time plus a counter keeps
    // the seed order, also across calls.
    qint64 seedEpoch = QDateTime::currentSecsSinceEpoch();
    // Counts every message seeded for any user, so names never repeat within one TestServers.
    qint64 seedCounter = 0;

    std::unique_ptr<QProcess> smtp;
    // Set by startSmtp from the READY line, in the order the script prints them.
    int smtpPort = 0, smtpsPort = 0, smtpAsciiPort = 0;
    // Maps each user name to its password. The whole object is written to smtp/users.json after
    // every change.
    QJsonObject smtpUsers;

    std::unique_ptr<QProcess> httpMail;
    int httpPort = 0;
    QJsonObject httpUsers;

    QString path(const QString& relative) const { return root + u'/' + relative; }

    // Made at most once per TestServers: a self-signed RSA certificate for localhost and the
    // loopback IP, with the key and certificate written to the root folder. -nodes leaves the key
    // unencrypted, so the servers load it without a passphrase.
    void makeCertificate() {
        if (!certPem.isEmpty()) {
            return;
        }
        runTool(QStringLiteral("/usr/bin/openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                 QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                 QStringLiteral("-keyout"), path(QStringLiteral("key.pem")), QStringLiteral("-out"),
                 path(QStringLiteral("cert.pem"))});
        certPem = readFile(path(QStringLiteral("cert.pem")));
        if (certPem.isEmpty()) {
            fail(QStringLiteral("openssl made no certificate"));
        }
    }

    // ---- dovecot ----

    QString dovecotConfigFile() const { return path(QStringLiteral("dovecot/dovecot.conf")); }
    QString home(const QString& user) const { return path(QStringLiteral("home/") + user); }

    // dovecot's log file, then what it printed before the log was open.
    QString dovecotLog() const {
        return QString::fromLocal8Bit(readFile(path(QStringLiteral("dovecot/dovecot.log"))) +
                                      "--- output ---\n" +
                                      readFile(path(QStringLiteral("dovecot/output.log"))));
    }

    // Every call passes this instance's config with -c, so doveadm works on the private dovecot
    // and its folders.
    QByteArray doveadm(QStringList args) const {
        if (!dovecot) {
            fail(QStringLiteral("startDovecot() first"));
        }
        args.prepend(dovecotConfigFile());
        args.prepend(QStringLiteral("-c"));
        return runTool(QStringLiteral("/usr/bin/doveadm"), args);
    }

    // One users file per user: dovecot looks at a users file it knows at
    // most once a second, so a user added to a shared file right after a
    // lookup would stay unknown for a while; a file it has never opened is
    // read at once.
    void writeMailUsers() {
        // Each line has the form user:{PLAIN}password:uid:gid::home:: with the mail owner's ids,
        // so dovecot uses that owner for the user's maildir. Every user's file is rewritten on
        // each call, each through writeFile's rename.
        makeFolder(path(QStringLiteral("dovecot/users")));
        for (auto it = mailUsers.cbegin(); it != mailUsers.cend(); ++it) {
            const QByteArray line = QStringLiteral("%1:{PLAIN}%2:%3:%4::%5::\n")
                                        .arg(it.key(), it.value())
                                        .arg(owner.uid)
                                        .arg(owner.gid)
                                        .arg(home(it.key()))
                                        .toUtf8();
            writeFile(path(QStringLiteral("dovecot/users/") + it.key()), line);
        }
    }

    QString dovecotConfig(const QList<int>& ports) const {
        // As root, dovecot's services run as its own users; otherwise every user in the config is
        // the current one.
        const bool asRoot = geteuid() == 0;
        QString c =
            QStringLiteral(R"(# One test program's private instance, on its own ports and folders.
protocols = imap pop3
listen = 127.0.0.1
base_dir = @ROOT@/dovecot/run
state_dir = @ROOT@/dovecot/state
instance_name = @INSTANCE@
log_path = @ROOT@/dovecot/dovecot.log
ssl = yes
ssl_cert = <@ROOT@/cert.pem
ssl_key = <@ROOT@/key.pem
disable_plaintext_auth = no
auth_mechanisms = plain login cram-md5 apop
# Rejected logins answer at once, and do not slow down the next logins
# from 127.0.0.1: no failure delay, and no penalty tracking by anvil (a
# listener of mode 0 is not created, so auth finds none and skips it).
auth_failure_delay = 0
service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }@CHROOT@
}
auth_verbose = yes
first_valid_uid = 1
mail_location = maildir:~/Maildir
# Client tests open several sessions of one user at a time.
mail_max_userip_connections = 100
pop3_uidl_format = %08Xu%08Xv
default_internal_user = @INTERNAL@
default_internal_group = @INTERNALGROUP@
default_login_user = @LOGIN@
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u @ROOT@/dovecot/users/%u
}
userdb {
  driver = passwd-file
  args = username_format=%u @ROOT@/dovecot/users/%u
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = @IMAP@
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = @IMAPS@
    ssl = yes
  }@CHROOT@
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = @POP3@
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = @POP3S@
    ssl = yes
  }@CHROOT@
}
)");
        // ports are read in the order startDovecot passes them: pop3, pop3s, imap, imaps. The
        // instance name comes from the temporary folder's name, so each TestServers names its own
        // dovecot.
        const QList<std::pair<QString, QString>> values = {
            {QStringLiteral("@ROOT@"), root},
            {QStringLiteral("@INSTANCE@"), QStringLiteral("qm-") + QFileInfo(root).fileName()},
            {QStringLiteral("@INTERNAL@"), asRoot ? QStringLiteral("dovecot") : owner.name},
            {QStringLiteral("@INTERNALGROUP@"), asRoot ? QStringLiteral("dovecot") : ownGroup()},
            {QStringLiteral("@LOGIN@"), asRoot ? QStringLiteral("dovenull") : owner.name},
            // Without root there is no chroot and no change of user.
            {QStringLiteral("@CHROOT@"), asRoot ? QString() : QStringLiteral("\n  chroot =")},
            {QStringLiteral("@POP3@"), QString::number(ports[0])},
            {QStringLiteral("@POP3S@"), QString::number(ports[1])},
            {QStringLiteral("@IMAP@"), QString::number(ports[2])},
            {QStringLiteral("@IMAPS@"), QString::number(ports[3])},
        };
        for (const auto& [token, value] : values) {
            c.replace(token, value);
        }
        return c;
    }

    // Starts dovecot on the ports and waits until all four accept; false
    // when it stopped because a port was taken meanwhile.
    bool tryStartDovecot(const QList<int>& ports) {
        // The old logs are removed so that the "Address already in use" check below sees only this
        // attempt's output.
        writeFile(dovecotConfigFile(), dovecotConfig(ports).toUtf8());
        QFile::remove(path(QStringLiteral("dovecot/dovecot.log")));
        QFile::remove(path(QStringLiteral("dovecot/output.log")));
        const QString output = path(QStringLiteral("dovecot/output.log"));
        // Output and errors go to one file. ownGroup is set so that stopGroup can also kill the
        // processes dovecot starts.
        dovecot = launch(QStringLiteral("/usr/sbin/dovecot"),
                         {QStringLiteral("-F"), QStringLiteral("-c"), dovecotConfigFile()}, output,
                         output, true);
        QElapsedTimer clock;
        clock.start();
        // The ports are checked one after another, each retried every 20 ms until it accepts. The
        // clock is shared, so all four ports together get kStartMs.
        for (int port : ports) {
            while (!accepts(port)) {
                // Also the pause between attempts; notices dovecot exiting.
                const bool exited =
                    dovecot->waitForFinished(20) || dovecot->state() == QProcess::NotRunning;
                if (exited || clock.elapsed() > kStartMs) {
                    const QString log = dovecotLog();
                    stopGroup(dovecot);
                    // A taken port is the only failure that is retried with new ports. Any other
                    // failure fails with the log.
                    if (log.contains(QStringLiteral("Address already in use"))) {
                        return false;
                    }
                    fail(QStringLiteral("dovecot did not start listening on 127.0.0.1:%1:\n%2")
                             .arg(port)
                             .arg(log));
                }
            }
        }
        return true;
    }

    // Creates whichever of the home and maildir folders are missing, each owned by the mail owner
    // with mode 0700. Existing folders are left as they are, so repeated calls only fill in what
    // is missing.
    void maildirFolders(const QString& user) {
        const QString maildir = home(user) + QStringLiteral("/Maildir");
        for (const QString& folder :
             {home(user), maildir, maildir + QStringLiteral("/cur"),
              maildir + QStringLiteral("/new"), maildir + QStringLiteral("/tmp")}) {
            if (!QFileInfo::exists(folder)) {
                makeFolder(folder);
                giveTo(folder, owner);
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
    }

    // ---- HTTPMail ----

    QString httpState(const QString& relative = QString()) const {
        return path(QStringLiteral("httpmail")) +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }
    // The user name is percent-encoded, so characters such as '/' or spaces end up inside a single
    // folder name.
    QString httpBox(const QString& user, const QString& folder) const {
        return httpState(QStringLiteral("mail/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'/' + folder);
    }
    QStringList httpNames(const QString& box) const {
        // Only names of six characters followed by .eml count. Sorted by name, zero-padded numbers
        // come out in numeric order.
        QStringList names =
            QDir(box).entryList({QStringLiteral("??????.eml")}, QDir::Files, QDir::Name);
        return names;
    }
    QList<QByteArray> httpMessages(const QString& user, const QString& folder) const {
        // Reads under the lock shared with the server, so the folder does not change while it is
        // being read.
        const FileLock lock(httpState(QStringLiteral("lock")));
        const QString box = httpBox(user, folder);
        QList<QByteArray> result;
        for (const QString& name : httpNames(box)) {
            result.append(readFile(box + u'/' + name));
        }
        return result;
    }
};

// Impl's members have already tried to make the folder and to find the mail owner. A failed folder
// is reported here.
TestServers::TestServers() : d(std::make_unique<Impl>()) {
    if (!d->dir.isValid()) {
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(d->dir.errorString()));
    }
    d->root = d->dir.path();
    // For looking at the servers' logs and mail after a run.
    if (qEnvironmentVariableIsSet("QM_KEEP_TEST_SERVERS")) {
        d->dir.setAutoRemove(false);
    }
    // QTemporaryDir makes the folder 0700; dovecot's users must enter it.
    QFile::setPermissions(d->root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
}

// httpMail and smtp get SIGTERM and a grace period, while dovecot's whole group is killed at once.
// Each step does nothing for a server that was never started.
TestServers::~TestServers() {
    stop(d->httpMail);
    stop(d->smtp);
    stopGroup(d->dovecot);
}

// Makes the certificate on first use, so a test can read it before any server starts.
QByteArray TestServers::certificatePem() const {
    d->makeCertificate();
    return d->certPem;
}

QString TestServers::folder() const {
    return d->root;
}

// ---- dovecot ----

void TestServers::startDovecot() {
    if (d->dovecot) {
        fail(QStringLiteral("dovecot is already running"));
    }
    d->makeCertificate();
    makeFolder(d->path(QStringLiteral("dovecot")));
    makeFolder(d->path(QStringLiteral("home")));
    // Users added before the start already have their files, and writing them again here is
    // harmless.
    d->writeMailUsers();
    // tryStartDovecot returns false only when a port was taken, so this loop makes at most
    // kDovecotAttempts attempts.
    for (int attempt = 1;; ++attempt) {
        const QList<int> ports = freePorts(4); // pop3 pop3s imap imaps
        if (d->tryStartDovecot(ports)) {
            d->pop3 = ports[0];
            d->pop3s = ports[1];
            d->imap = ports[2];
            d->imaps = ports[3];
            return;
        }
        if (attempt == kDovecotAttempts) {
            fail(QStringLiteral("dovecot found its ports taken %1 times:\n%2")
                     .arg(attempt)
                     .arg(d->dovecotLog()));
        }
    }
}

// Each of these stays 0 until startDovecot succeeds.
int TestServers::pop3Port() const {
    return d->pop3;
}
int TestServers::pop3sPort() const {
    return d->pop3s;
}
int TestServers::imapPort() const {
    return d->imap;
}
int TestServers::imapsPort() const {
    return d->imaps;
}

// Works before or after startDovecot, because dovecot reads a user's own file the first time it
// looks that user up.
void TestServers::addUser(const QString& user, const QString& password) {
    checkLogin(user, password, false);
    makeFolder(d->path(QStringLiteral("dovecot")));
    makeFolder(d->path(QStringLiteral("home")));
    // Adding a user again replaces the password, and the user's file is rewritten with it.
    d->mailUsers.insert(user, password);
    d->maildirFolders(user);
    d->writeMailUsers();
}

void TestServers::seed(const QString& user, const QList<QByteArray>& messages) {
    if (!d->mailUsers.contains(user)) {
        fail(QStringLiteral("seed(): no user \"%1\"; addUser() first").arg(user));
    }
    if (!d->dovecot) {
        fail(QStringLiteral("seed(): startDovecot() first"));
    }
    d->maildirFolders(user);
    const QString maildir = d->home(user) + QStringLiteral("/Maildir/");
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const QByteArray& message : messages) {
        // With seedCounter 5 the name is "<seedEpoch>.M000005P<pid>.quillmar". After a million
        // messages the seconds part goes up by one, so the names still sort in seed order.
        const qint64 n = d->seedCounter++;
        const QString name = QStringLiteral("%1.M%2P%3.quillmar")
                                 .arg(d->seedEpoch + n / 1000000)
                                 .arg(n % 1000000, 6, 10, QLatin1Char('0'))
                                 .arg(pid);
        // Written in tmp/ and moved into new/, as maildir delivery does.
        const QString temporary = maildir + QStringLiteral("tmp/") + name;
        {
            QFile f(temporary);
            if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size()) {
                fail(QStringLiteral("cannot write %1").arg(temporary));
            }
            // The file is chowned through its open handle before the move, so it arrives in new/
            // already owned by the mail owner.
            if (geteuid() == 0 && ::fchown(f.handle(), d->owner.uid, d->owner.gid) != 0) {
                fail(QStringLiteral("cannot chown %1").arg(temporary));
            }
        }
        // The rename stays inside one maildir, so dovecot never sees a half-written file in new/.
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(maildir + QStringLiteral("new/") + name).constData()) != 0) {
            fail(QStringLiteral("cannot move %1 into new/").arg(temporary));
        }
    }
    // Numbers the new messages now, so that flags() and the clients see the
    // same order and the first login has no thousands of files to scan.
    d->doveadm(
        {QStringLiteral("force-resync"), QStringLiteral("-u"), user, QStringLiteral("INBOX")});
}

QList<QStringList> TestServers::flags(const QString& user) const {
    const QByteArray out = d->doveadm(
        {QStringLiteral("-f"), QStringLiteral("tab"), QStringLiteral("fetch"), QStringLiteral("-u"),
         user, QStringLiteral("uid flags"), QStringLiteral("mailbox"), QStringLiteral("INBOX")});
    // "uid\tflags" then one line per message in sequence order. \Recent
    // belongs to whichever session saw a message first, doveadm's included,
    // so it is left out.
    QList<QPair<qint64, QStringList>> rows;
    const QList<QByteArray> lines = out.split('\n');
    // The first output line is the header, and empty lines such as the trailing one are skipped.
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            continue;
        }
        const QList<QByteArray> columns = lines[i].split('\t');
        QStringList list;
        for (const QByteArray& flag : columns.value(1).split(' ')) {
            if (!flag.isEmpty() && flag != "\\Recent") {
                list.append(QString::fromUtf8(flag));
            }
        }
        rows.append({columns[0].toLongLong(), list});
    }
    // Rows are sorted by uid, so the result follows the order in which messages were numbered. For
    // example, uids 3, 1, 2 come back as the flags of 1, 2 and 3.
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QStringList> result;
    for (const auto& row : rows) {
        result.append(row.second);
    }
    return result;
}

// Deletes the whole maildir, including any messages seeded before, and recreates it empty. It then
// resyncs and sets the given UIDVALIDITY on the INBOX.
void TestServers::renumberInbox(const QString& user, quint32 uidValidity) {
    if (!d->mailUsers.contains(user)) {
        fail(QStringLiteral("renumberInbox(): no user \"%1\"; addUser() first").arg(user));
    }
    QDir(d->home(user) + QStringLiteral("/Maildir")).removeRecursively();
    d->maildirFolders(user);
    d->doveadm(
        {QStringLiteral("force-resync"), QStringLiteral("-u"), user, QStringLiteral("INBOX")});
    d->doveadm({QStringLiteral("mailbox"), QStringLiteral("update"), QStringLiteral("-u"), user,
                QStringLiteral("--uid-validity"), QString::number(uidValidity),
                QStringLiteral("INBOX")});
}

int TestServers::messageCount(const QString& user) const {
    const QByteArray out =
        d->doveadm({QStringLiteral("-f"), QStringLiteral("tab"), QStringLiteral("mailbox"),
                    QStringLiteral("status"), QStringLiteral("-u"), user,
                    QStringLiteral("messages"), QStringLiteral("INBOX")});
    // "mailbox\tmessages" then "INBOX\t<n>"
    const QList<QByteArray> lines = out.trimmed().split('\n');
    bool ok = false;
    // Takes the second field of the second line. Anything that is not a number fails with
    // doveadm's output.
    const int count = lines.value(1).split('\t').value(1).toInt(&ok);
    if (!ok) {
        fail(QStringLiteral("doveadm mailbox status said: %1").arg(QString::fromUtf8(out)));
    }
    return count;
}

// ---- aiosmtpd ----

void TestServers::startSmtp() {
    if (d->smtp) {
        fail(QStringLiteral("the SMTP server is already running"));
    }
    d->makeCertificate();
    makeFolder(d->path(QStringLiteral("smtp/spool")));
    // The users file is written before the server starts, so users added earlier are known from
    // the first AUTH.
    writeFile(d->path(QStringLiteral("smtp/users.json")), QJsonDocument(d->smtpUsers).toJson());
    const QString log = d->path(QStringLiteral("smtp/server.log"));
    d->smtp = launch(kPython,
                     {QStringLiteral("-u"), QStringLiteral(QM_HARNESS_DIR "/smtp_server.py"),
                      QStringLiteral("--cert"), d->path(QStringLiteral("cert.pem")),
                      QStringLiteral("--key"), d->path(QStringLiteral("key.pem")),
                      QStringLiteral("--users"), d->path(QStringLiteral("smtp/users.json")),
                      QStringLiteral("--spool"), d->path(QStringLiteral("smtp/spool"))},
                     QString(), log);
    // The three ports are stored as smtpPort, smtpsPort and smtpAsciiPort, in the order the script
    // prints them.
    const QList<int> ports = waitForReady(*d->smtp, 3, log);
    d->smtpPort = ports[0];
    d->smtpsPort = ports[1];
    d->smtpAsciiPort = ports[2];
}

int TestServers::smtpPort() const {
    return d->smtpPort;
}
int TestServers::smtpsPort() const {
    return d->smtpsPort;
}
int TestServers::smtpAsciiPort() const {
    return d->smtpAsciiPort;
}

void TestServers::addSmtpUser(const QString& user, const QString& password) {
    checkLogin(user, password, true);
    // Adding a user again replaces the password, because QJsonObject::insert overwrites an
    // existing key.
    d->smtpUsers.insert(user, password);
    makeFolder(d->path(QStringLiteral("smtp")));
    // Read again by the server at every AUTH; replaced in one rename.
    writeFile(d->path(QStringLiteral("smtp/users.json")), QJsonDocument(d->smtpUsers).toJson());
}

QList<ReceivedMail> TestServers::smtpReceived() const {
    const QDir spool(d->path(QStringLiteral("smtp/spool")));
    QList<ReceivedMail> result;
    for (const QString& name :
         spool.entryList({QStringLiteral("[0-9]*.json")}, QDir::Files, QDir::Name)) {
        // Keys missing from a spool file read as empty strings or false. Files are taken in name
        // order, limited to names that start with a digit and end in .json.
        const QJsonObject o = QJsonDocument::fromJson(readFile(spool.filePath(name))).object();
        ReceivedMail mail;
        mail.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& rcpt : o.value(QStringLiteral("rcpt_tos")).toArray()) {
            mail.rcptTo.append(rcpt.toString());
        }
        // The message is stored as base64 in the JSON and is decoded back to raw bytes here.
        mail.data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
        mail.tls = o.value(QStringLiteral("tls")).toBool();
        mail.authUser = o.value(QStringLiteral("auth_user")).toString();
        mail.authMechanism = o.value(QStringLiteral("auth_mechanism")).toString();
        mail.smtpUtf8 = o.value(QStringLiteral("smtputf8")).toBool();
        result.append(mail);
    }
    return result;
}

// ---- HTTPMail ----

void TestServers::startHttpMail() {
    if (d->httpMail) {
        fail(QStringLiteral("the HTTPMail server is already running"));
    }
    makeFolder(d->httpState());
    {
        // users.json is written under the lock the script shares, so the script never reads a file
        // that is being replaced.
        const FileLock lock(d->httpState(QStringLiteral("lock")));
        writeFile(d->httpState(QStringLiteral("users.json")), QJsonDocument(d->httpUsers).toJson());
    }
    const QString log = d->path(QStringLiteral("httpmail.log"));
    d->httpMail =
        launch(kPython,
               {QStringLiteral("-u"), QStringLiteral(QM_HARNESS_DIR "/httpmail_server.py"),
                QStringLiteral("--state"), d->httpState()},
               QString(), log);
    // The script prints a single port.
    d->httpPort = waitForReady(*d->httpMail, 1, log).value(0);
}

QString TestServers::httpMailUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/httpmail/").arg(d->httpPort);
}

void TestServers::addHttpMailUser(const QString& user, const QString& password) {
    checkLogin(user, password, true);
    d->httpUsers.insert(user, password);
    makeFolder(d->httpState());
    const FileLock lock(d->httpState(QStringLiteral("lock")));
    writeFile(d->httpState(QStringLiteral("users.json")), QJsonDocument(d->httpUsers).toJson());
}

// Works whether or not the server runs: missing folders are created, and the lock keeps the server
// from moving messages during the scan and the writes.
void TestServers::seedHttpMail(const QString& user, const QList<QByteArray>& messages) {
    makeFolder(d->httpState());
    const FileLock lock(d->httpState(QStringLiteral("lock")));
    // Message names are unique across the user's folders (the server keeps
    // the name when it moves one); the next is one past the highest.
    int highest = 0;
    for (const QString& folder : {QStringLiteral("inbox"), QStringLiteral("sentitems"),
                                  QStringLiteral("deleteditems"), QStringLiteral("drafts")}) {
        makeFolder(d->httpBox(user, folder));
        for (const QString& name : d->httpNames(d->httpBox(user, folder))) {
            // For example, inbox 000003.eml and drafts 000007.eml give highest 7, so the new
            // messages become 000008.eml, 000009.eml and so on.
            highest = std::max(highest, name.left(6).toInt());
        }
    }
    const QString inbox = d->httpBox(user, QStringLiteral("inbox"));
    for (const QByteArray& message : messages) {
        writeFile(QStringLiteral("%1/%2.eml").arg(inbox).arg(++highest, 6, 10, QLatin1Char('0')),
                  message);
    }
}

// Each of these returns one folder's messages in file-name order, read under the lock.
QList<QByteArray> TestServers::httpMailInbox(const QString& user) const {
    return d->httpMessages(user, QStringLiteral("inbox"));
}
QList<QByteArray> TestServers::httpMailDeleted(const QString& user) const {
    return d->httpMessages(user, QStringLiteral("deleteditems"));
}
QList<QByteArray> TestServers::httpMailSent(const QString& user) const {
    return d->httpMessages(user, QStringLiteral("sentitems"));
}

} // namespace qm::test
