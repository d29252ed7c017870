// Every file and folder the program writes under its data folder is the
// user's alone, whatever the umask: after a session that previews a message
// with attachments, saves one, forwards the message (its attachments go to
// the temp folder), backs the mailbox up and restores it, nothing there can
// be read by anyone else.

#include "core/Engine.h"
#include "mailbox/ShownMessage.h"
#include "outside/MailboxBackup.h"
#include "platform/PrivateFiles.h"
#include "send/Compose.h"
#include "store/MailFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

using namespace qm;

namespace {

const QByteArray kMessage =
    "From: Ann <ann@example.org>\r\nTo: pat@home.example\r\nSubject: Figures\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
    "--b\r\nContent-Type: text/plain; name=figures.txt\r\nContent-Disposition: attachment; "
    "filename=figures.txt\r\n\r\n1 2 3\r\n--b--\r\n";

// The umask of the test, put back at the end.
struct Umask {
    explicit Umask(mode_t mask) : before(::umask(mask)) {}
    ~Umask() { ::umask(before); }
    mode_t before;
};

TEST(PrivateFiles, EverythingUnderTheDataFolderIsTheUsersAlone) {
    const Umask open(022);
    qm::test::TempFolder dir;
    qm::test::ScriptedPrompts prompts;
    // The program makes every folder it needs itself.
    Folders folders;
    folders.program = folders.data = dir.path() + QLatin1Char('/');
    folders.profile = QStringLiteral("profile/default/");
    Engine e(folders, prompts);
    e.loadProfile();
    e.LoadMailbox();
    const EntryLocation at =
        AppendMessage(e.mailFilePath(), QStringLiteral("ann@example.org"), splitLines(kMessage));
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F15 = at.offset;
    r.F10 = at.length;
    e.mailbox.addMessage(r);
    e.SaveIndex();
    e.saveProfile();
    e.SavePermissions();

    const std::optional<LoadedMessage> shown = ShownMessage(e).load(0, false);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->attachments.size(), 1);
    ASSERT_TRUE(makePrivateFolder(e.folders.attachDir()));
    ASSERT_TRUE(ShownMessage(e).saveAttachment(*shown, QStringLiteral("figures.txt"),
                                               e.folders.attachDir() + QStringLiteral("f.txt")));
    Composer forward(e);
    forward.state.ComposeMode = cmForward;
    forward.PrepareByMode(splitLines(kMessage), 0);
    ASSERT_FALSE(forward.state.Attachments.isEmpty());

    const QString base = e.folders.profileDir() + QStringLiteral("mailbox");
    const QString archive = dir.file(QStringLiteral("saved.qmbackup"));
    ASSERT_TRUE(writeBackup(base, archive).ok);
    const BackupOutcome restored = restoreBackup(archive, base);
    ASSERT_TRUE(restored.ok) << restored.error.toStdString();

    int looked = 0;
    QDirIterator it(dir.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        EXPECT_EQ(st.st_mode & 077, 0u)
            << path.toStdString() << " has mode " << std::oct << (st.st_mode & 0777);
        ++looked;
    }
    EXPECT_GT(looked, 10);
    EXPECT_TRUE(QFileInfo::exists(e.folders.profileDir() + QLatin1String(kRestoreKeptFolder)));
}

} // namespace
