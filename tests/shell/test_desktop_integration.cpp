// The desktop entries the program writes, read back by the desktop's own
// checker, and the session start entry made and removed.

#include "shell/DesktopIntegration.h"

#include "platform/Error.h"
#include "support/TempFolder.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

using namespace qm;
using qm::test::TempFolder;
using qm::test::TestDesktop;

TEST(DesktopEntry, ExecQuotesReservedCharacters) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("/usr/bin/quillmar"), QStringLiteral("/usr/bin/quillmar")},
        {QStringLiteral("/opt/My Apps/quillmar"), QStringLiteral("\"/opt/My Apps/quillmar\"")},
        {QStringLiteral("/opt/100%/quillmar"), QStringLiteral("/opt/100%%/quillmar")},
        // Inside the quotes '$' takes a backslash, which the file then
        // doubles like every backslash of a value.
        {QStringLiteral("/opt/a$b/quill mar"), QStringLiteral(R"("/opt/a\\$b/quill mar")")},
        {QStringLiteral("/opt/back\\slash/q"), QStringLiteral(R"("/opt/back\\\\slash/q")")},
        {QStringLiteral("/opt/say \"hi\"/q"), QStringLiteral(R"("/opt/say \\"hi\\"/q")")},
    };
    for (const auto& [program, exec] : cases) {
        EXPECT_EQ(desktopExecProgram(program), exec) << program.toStdString();
    }
}

TEST(DesktopEntry, EntriesPassTheDesktopsValidator) {
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    }
    TempFolder dir;
    for (const QString& program : {QStringLiteral("/usr/bin/quillmar"),
                                   QStringLiteral("/opt/My Apps/100% $mail/quillmar")}) {
        for (const auto& [name, bytes] :
             {std::pair{QStringLiteral("quillmar.desktop"), mailtoDesktopEntry(program)},
              std::pair{QStringLiteral("Quillmar.desktop"), autostartDesktopEntry(program)}}) {
            const QString file = dir.file(name);
            qm::test::writeAll(file, bytes);
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(validator, {file});
            ASSERT_TRUE(check.waitForFinished());
            EXPECT_EQ(check.exitCode(), 0) << bytes.toStdString();
            EXPECT_EQ(check.readAll(), QByteArray()) << bytes.toStdString();
        }
    }
    const QByteArray mailto = mailtoDesktopEntry(QStringLiteral("/usr/bin/quillmar"));
    EXPECT_TRUE(mailto.contains("\nExec=/usr/bin/quillmar -compose %u\n")) << mailto.toStdString();
    EXPECT_TRUE(mailto.contains("\nMimeType=x-scheme-handler/mailto;\n"));
    EXPECT_TRUE(mailto.contains("\nName=Quillmar\n"));
    EXPECT_TRUE(mailto.contains("\nCategories=Network;Email;\n"));
    EXPECT_TRUE(mailto.contains("\nIcon=internet-mail\n")) << "no icon beside the program";
}

TEST(DesktopEntry, IconShippedBesideTheProgramIsUsed) {
    TempFolder dir;
    qm::test::writeAll(dir.file(QStringLiteral("quillmar.svg")), "<svg/>");
    const QByteArray entry = mailtoDesktopEntry(dir.file(QStringLiteral("quillmar")));
    EXPECT_TRUE(entry.contains(
        "\nIcon=" + QFile::encodeName(dir.file(QStringLiteral("quillmar.svg"))) + "\n"))
        << entry.toStdString();
}

TEST(Autostart, EntryIsWrittenWhenTickedAndRemovedWhenNot) {
    const TestDesktop desktop;
    const QString entry = desktop.configHome() + QStringLiteral("/autostart/Quillmar.desktop");
    EXPECT_FALSE(launchesAtLogin());
    setLaunchAtLogin(QStringLiteral("/opt/quillmar/quillmar"), true);
    EXPECT_TRUE(launchesAtLogin());
    QByteArray bytes = qm::test::readAll(entry);
    EXPECT_TRUE(bytes.contains("\nExec=/opt/quillmar/quillmar\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\nPath=/opt/quillmar\n")) << bytes.toStdString();

    // Ticked again after the program moved: the entry follows it.
    setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), true);
    bytes = qm::test::readAll(entry);
    EXPECT_TRUE(bytes.contains("\nExec=/home/u/quillmar/quillmar\n")) << bytes.toStdString();

    setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(launchesAtLogin());
    EXPECT_NO_THROW(setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), false))
        << "no entry to remove is no failure";
}

TEST(Autostart, FolderThatCannotBeMadeIsAnError) {
    const TestDesktop desktop;
    TempFolder dir;
    qm::test::writeAll(dir.file(QStringLiteral("file")), "a file where a folder belongs");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file(QStringLiteral("file/config"))));
    try {
        setLaunchAtLogin(QStringLiteral("/opt/quillmar/quillmar"), true);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create folder \""))) << e.what();
    }
}
