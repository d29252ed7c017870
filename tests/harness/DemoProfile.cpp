/*
 * Builds a demo installation on top of a TestServers: it starts the mail servers with one user and
 * some new mail, then copies the program, its help page, the libraries and repair program beside
 * it, and its language files into a program folder. An Engine then runs against that folder and
 * writes a profile, a mailbox, a permission list and an address book. The Engine works through
 * Quiet, so no question is shown while the files are made. store adds each local message to the
 * mail file and to the index, and the index is saved only after the writer has been flushed and
 * closed.
 */
#include "DemoProfile.h"

#include "TestServers.h"

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "store/MailFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::test {

namespace {

// Reads a message from the fixture folder fixed at build time. A missing file throws an Error,
// which stops the build of the demo instead of leaving a gap in it.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(QM_DEMO_FIXTURES "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot read the demo message %1").arg(f.fileName()));
    }
    return f.readAll();
}

// A prompt-less stand-in: the demo is built before any window exists.
class Quiet : public Prompts {
public:
    void beep() override {}
    void error(const QString&) override {}
    void information(const QString&) override {}
    void warning(const QString&) override {}
    // Every confirmation is answered yes. Every text input returns nothing, and every certificate
    // question is answered no.
    bool confirm(const QString&) override { return true; }
    bool confirmWithOptOut(const QString&, const QString&, bool*) override { return true; }
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const CertificateQuestion&) override { return false; }
};

// Appends one raw message to the mail file and adds a matching record to e.mailbox under the
// folder key, with its read state, label and note. The record keeps the offset and length that the
// writer returned, so the index points at the bytes just written.
void store(Engine& e, MailFileWriter& file, const QString& key, const QByteArray& source, bool read,
           int label = 0, const QString& note = {}) {
    const MailMessage m = MailMessage::fromSource(source);
    const EntryLocation at = file.append(m.From(), splitLines(source));
    TMailMessageItem r;
    r.F0 = key;
    r.F1 = read;
    r.F2 = m.MessageID();
    r.F3 = m.Priority() == MailPriority::High ? 2 : -1;
    r.F4 = m.hasAttachments();
    r.F6 = QStringLiteral("Demo");
    r.F7 = QString(m.From()).remove(QLatin1Char('"'));
    r.F8 = m.ToList().join(QLatin1Char(','));
    r.F9 = m.Subject();
    r.F10 = at.length;
    // A message with no valid Date header gets the current time. F12 then repeats whichever value
    // F11 received.
    r.F11 = m.Date().isValid() ? toDateTimeValue(m.Date().toLocalTime()) : nowValue();
    r.F12 = r.F11;
    r.F13 = label;
    r.F14 = note;
    r.F15 = at.offset;
    e.mailbox.addMessage(r);
}

QByteArray generated(int i) {
    const QByteArray n = QByteArray::number(i);
    return "From: Sender " + n + " <sender" + n +
           "@bulk.example>\r\nTo: pat@home.example\r\n"
           "Subject: Message number " +
           n +
           "\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\n"
           "Message-ID: <" +
           n + "@bulk.example>\r\n\r\nText of message " + n + ".\r\n";
}

} // namespace

// The servers are started first because the account written below needs their POP3 and SMTP ports,
// and seed needs dovecot to be running.
DemoSetup makeDemo(TestServers& servers, const QString& folder, const QString& program,
                   const QString& helpFolder, int extraRecords) {
    DemoSetup demo;
    // The absolute path ends in "/", so file names can simply be appended to it.
    demo.programFolder = QDir(folder).absolutePath() + QLatin1Char('/');
    demo.user = QStringLiteral("pat");
    demo.password = QStringLiteral("demo-pass");

    servers.startDovecot();
    servers.startSmtp();
    servers.addUser(demo.user, demo.password);
    servers.addSmtpUser(demo.user, demo.password);
    servers.seed(demo.user,
                 {fixture("01-welcome.eml"), fixture("04-list.eml"), fixture("05-unknown.eml")});

    QDir().mkpath(demo.programFolder + QStringLiteral("help"));
    const QString copy = demo.programFolder + QStringLiteral("quillmar");
    // Each copy removes any earlier file first, because QFile::copy does not overwrite an existing
    // target. This lets makeDemo run again on the same folder.
    QFile::remove(copy);
    // Only a failed copy of the program stops the demo. The help page, libraries and language
    // files are copied without their result being checked.
    if (!QFile::copy(program, copy)) {
        throw Error(QStringLiteral("Cannot copy the program to %1").arg(copy));
    }
    QFile::remove(demo.programFolder + QStringLiteral("help/main.html"));
    QFile::copy(helpFolder + QStringLiteral("/main.html"),
                demo.programFolder + QStringLiteral("help/main.html"));
    // The libraries and the repair program beside the program come along.
    const QDir programDir = QFileInfo(program).absoluteDir();
    for (const QString& file :
         programDir.entryList({QStringLiteral("lib*.so"), QStringLiteral("boxmend")}, QDir::Files)) {
        QFile::remove(demo.programFolder + file);
        QFile::copy(programDir.filePath(file), demo.programFolder + file);
    }
    // The language files beside the program come along, so that the demo
    // can be switched to another language.
    const QDir lang(QFileInfo(program).absoluteDir().filePath(QStringLiteral("lang")));
    QDir().mkpath(demo.programFolder + QStringLiteral("lang"));
    for (const QString& file : lang.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
        QFile::remove(demo.programFolder + QStringLiteral("lang/") + file);
        QFile::copy(lang.filePath(file), demo.programFolder + QStringLiteral("lang/") + file);
    }

    Quiet quiet;
    Folders folders;
    folders.program = folders.data = demo.programFolder;
    // The profile folder is created before the Engine is made, so that loadProfile and saveProfile
    // have a place to work in.
    folders.profile = QString::fromLatin1(kDefaultProfileFolder);
    QDir().mkpath(folders.profileDir());
    Engine e(folders, quiet);
    // The fields set below overwrite what loadProfile produced, and saveProfile then writes them
    // all out.
    e.loadProfile();
    e.profile.MainLeft = 40;
    e.profile.MainTop = 40;
    e.profile.MainWidth = 1100;
    e.profile.MainHeight = 720;
    e.profile.MailboxWidth = 200;
    e.profile.PreviewHeight = 300;
    e.profile.MarkRead = false;
    e.profile.MsgViewHTML = true;
    e.profile.ToolbarText = true;
    // A throw-away program folder must not become the desktop's mail program.
    e.profile.CheckDefault = false;
    e.profile.GridShow = QStringLiteral("1,1,1,1,1,1,0,1,1,1,1,1");
    e.profile.GridSizes = QStringLiteral("24,22,22,22,60,150,100,205,55,170,70,80");
    e.profile.Label1Text = QStringLiteral("Work");
    e.profile.Label2Text = QStringLiteral("Friends");
    // One active account that reads by POP3 and sends through SMTP with a login, both on the local
    // host at the ports the servers reported. Both passwords pass through ScramblePassword before
    // they are stored.
    TAccount& a = e.profile.Accounts.append();
    a.Account = QStringLiteral("Demo");
    a.Name = QStringLiteral("Pat Doe");
    a.Address = QStringLiteral("pat@home.example");
    a.ServerType = QStringLiteral("POP3");
    a.Server = QStringLiteral("127.0.0.1");
    a.Port = servers.pop3Port();
    a.UserName = demo.user;
    a.Password = ScramblePassword(demo.password);
    a.SMTPServer = QStringLiteral("127.0.0.1");
    a.SMTPPort = servers.smtpPort();
    a.SMTPLogin = true;
    a.SMTPUserName = demo.user;
    a.SMTPPassword = ScramblePassword(demo.password);
    a.Active = true;
    e.saveProfile();

    // LoadMailbox runs before the first store call, because store adds its records to e.mailbox.
    e.LoadMailbox();
    MailFileWriter file(e.mailFilePath());
    file.open();
    store(e, file, keys::Inbox, fixture("02-lunch.eml"), false, 2);
    store(e, file, keys::Inbox, fixture("03-report.eml"), true, 1,
          QStringLiteral("Answer before Friday"));
    store(e, file, keys::Inbox, fixture("07-japanese.eml"), false);
    store(e, file, keys::Junk, fixture("06-offer.eml"), true);
    store(e, file, keys::Sent,
          "From: Pat Doe <pat@home.example>\r\nTo: renee@friends.example\r\n"
          "Subject: Re: D\xc3\xa9jeuner vendredi\r\nDate: Thu, 10 Dec 2026 13:00:00 +0100\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nAvec plaisir !\r\n",
          true);
    store(
        e, file, keys::Draft,
        "From: Pat Doe <pat@home.example>\r\nTo: alex@work.example\r\n"
        "Subject: Figures (draft)\r\nDate: Fri, 11 Dec 2026 08:00:00 +0100\r\n\r\nThanks Alex,\r\n",
        true);
    // The extra records all go to the Inbox. i % 3 != 0 marks two of every three as read, so
    // records 0, 3, 6 and so on stay unread.
    for (int i = 0; i < extraRecords; ++i) {
        store(e, file, keys::Inbox, generated(i), i % 3 != 0);
    }
    // The writer is flushed and closed before SaveIndex, so the offsets written into the index
    // refer to bytes that are already on disk.
    file.flush();
    file.close();
    e.mailbox.Language = e.profile.Language;
    e.SaveIndex();

    // The permissions are loaded before the six additions and saved once after them. Every
    // addition passes false as its third argument.
    e.LoadPermissions();
    for (const char* domain :
         {"friends.example", "work.example", "quillmar.example", "tokyo.example"}) {
        e.AddPermission(ptDomain, QString::fromLatin1(domain), false);
    }
    e.AddPermission(ptAddress, QStringLiteral("alex@work.example"), false);
    e.AddPermission(ptKeyword, QStringLiteral("invoice"), false);
    e.SavePermissions();

    // An address book to write from.
    const struct {
        const char *first, *last, *display, *mail, *company;
    } people[] = {{"Alex", "Kim", "Alex Kim", "alex@work.example", "Work Example Ltd"},
                  {"Ren\u00e9e", "L\u00e9vesque", "Ren\u00e9e L\u00e9vesque", "renee@friends.example",
                   ""},
                  {"\u82b1\u5b50", "\u5c71\u7530", "\u5c71\u7530 \u82b1\u5b50", "hanako@tokyo.example", ""}};
    // Each person becomes one contact. The names, display name, mail and company go into E2, E3,
    // E4, E6 and E20. The mail is read as Latin-1 and the other texts as UTF-8.
    for (const auto& p : people) {
        TAddress& c = e.contacts.Addresses.append();
        c.E2 = QString::fromUtf8(p.first);
        c.E3 = QString::fromUtf8(p.last);
        c.E4 = QString::fromUtf8(p.display);
        c.E6 = QString::fromLatin1(p.mail);
        c.E20 = QString::fromUtf8(p.company);
    }
    // The group names its members by the mail addresses of two of the contacts added above.
    TGroupItem& team = e.contacts.Group.append();
    team.GroupName = QStringLiteral("Team");
    team.Items = {QStringLiteral("alex@work.example"), QStringLiteral("renee@friends.example")};
    e.SaveContacts();
    return demo;
}

} // namespace qm::test
