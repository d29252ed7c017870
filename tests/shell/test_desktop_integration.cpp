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

// Exec quoting rules as expected here. A path with no reserved characters passes unchanged. A
// space forces double quotes. '%' is always doubled, because it starts field codes. Inside quotes,
// '$', '"' and '\' take a backslash.
TEST(DesktopEntry, ExecQuotesReservedCharacters) {
    // Worked example: C++ "back\\slash" holds one backslash. Quoting turns it into two, and the
    // value escaping of the file doubles those to four, which is what the raw string R"(\\\\)"
    // holds.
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

// Skipped when desktop-file-validate is missing. The second program path packs a space, '%' and
// '$' into one path, so the validator sees quoted and escaped Exec lines from all three entry
// builders.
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
             {std::pair{QStringLiteral("quillmar.desktop"), menuDesktopEntry(program)},
              std::pair{QStringLiteral("quillmar-mailto.desktop"), mailtoDesktopEntry(program)},
              std::pair{QStringLiteral("Quillmar.desktop"), autostartDesktopEntry(program)}}) {
            const QString file = dir.file(name);
            qm::test::writeAll(file, bytes);
            QProcess check;
            // Merges stdout and stderr so that any message from the validator ends up in
            // readAll(). The test demands empty output as well as exit code 0, so warnings fail it
            // too.
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(validator, {file});
            // ASSERT, because reading the exit code of a process that never finished would mean
            // nothing. waitForFinished gives up after Qt's default of 30 seconds.
            ASSERT_TRUE(check.waitForFinished());
            EXPECT_EQ(check.exitCode(), 0) << bytes.toStdString();
            EXPECT_EQ(check.readAll(), QByteArray()) << bytes.toStdString();
        }
    }
    // Exact lines checked on a path that needs no quoting. The mailto entry passes the link
    // through %u and stays out of the menu.
    const QByteArray mailto = mailtoDesktopEntry(QStringLiteral("/usr/bin/quillmar"));
    EXPECT_TRUE(mailto.contains("\nExec=/usr/bin/quillmar -compose %u\n")) << mailto.toStdString();
    EXPECT_TRUE(mailto.contains("\nMimeType=x-scheme-handler/mailto;\n"));
    EXPECT_TRUE(mailto.contains("\nNoDisplay=true\n")) << "the menu shows the other entry";
    // The menu entry starts the program, and is no mailto handler.
    const QByteArray menu = menuDesktopEntry(QStringLiteral("/usr/bin/quillmar"));
    EXPECT_TRUE(menu.contains("\nExec=/usr/bin/quillmar\n")) << menu.toStdString();
    EXPECT_FALSE(menu.contains("MimeType")) << menu.toStdString();
    EXPECT_FALSE(menu.contains("NoDisplay")) << menu.toStdString();
    EXPECT_TRUE(mailto.contains("\nName=Quillmar\n"));
    EXPECT_TRUE(mailto.contains("\nCategories=Network;Email;\n"));
    // With no quillmar.svg next to the program, Icon falls back to the themed name.
    EXPECT_TRUE(mailto.contains("\nIcon=internet-mail\n")) << "no icon beside the program";
}

// Only the svg has to exist beside the program path, not the program. Icon then holds the svg's
// absolute path, compared in file-name encoding through QFile::encodeName.
TEST(DesktopEntry, IconShippedBesideTheProgramIsUsed) {
    TempFolder dir;
    qm::test::writeAll(dir.file(QStringLiteral("quillmar.svg")), "<svg/>");
    const QByteArray entry = mailtoDesktopEntry(dir.file(QStringLiteral("quillmar")));
    EXPECT_TRUE(entry.contains(
        "\nIcon=" + QFile::encodeName(dir.file(QStringLiteral("quillmar.svg"))) + "\n"))
        << entry.toStdString();
}

// The one entry of an earlier version, menu and mailto handler at once,
// becomes the two entries, and the desktop keeps Quillmar as its mail
// program.
TEST(DesktopEntry, EarlierCombinedEntryIsSplitKeepingTheDefault) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    }
    TestDesktop desktop;
    desktop.registerMailClient(QStringLiteral("/opt/quillmar/quillmar"),
                               QStringLiteral("quillmar.desktop"));
    // Expected after the upgrade: quillmar.desktop keeps a plain Exec and has no MimeType. The
    // link handling moves to quillmar-mailto.desktop. isDefaultMailClient must give a definite
    // true, not nullopt.
    upgradeDesktopEntries(QStringLiteral("/opt/quillmar/quillmar"));
    const QString applications = desktop.dataHome() + QStringLiteral("/applications/");
    const QByteArray menu = qm::test::readAll(applications + QStringLiteral("quillmar.desktop"));
    EXPECT_TRUE(menu.contains("\nExec=/opt/quillmar/quillmar\n")) << menu.toStdString();
    EXPECT_FALSE(menu.contains("MimeType")) << menu.toStdString();
    const QByteArray mailto =
        qm::test::readAll(applications + QStringLiteral("quillmar-mailto.desktop"));
    EXPECT_TRUE(mailto.contains("\nExec=/opt/quillmar/quillmar -compose %u\n"));
    EXPECT_EQ(isDefaultMailClient(), std::optional<bool>(true));

    // Done once: today's entries are left alone.
    qm::test::writeAll(applications + QStringLiteral("quillmar.desktop"), menu + "X-Mine=1\n");
    // A different program path. Had the upgrade run again, the Exec line would change and the
    // appended X-Mine line would be lost, so finding X-Mine below shows the call did nothing.
    upgradeDesktopEntries(QStringLiteral("/other/quillmar"));
    EXPECT_TRUE(
        qm::test::readAll(applications + QStringLiteral("quillmar.desktop")).contains("X-Mine=1"));
}

// The entry lives at configHome/autostart/Quillmar.desktop. The test checks the file and
// launchesAtLogin() after each tick and untick.
TEST(Autostart, EntryIsWrittenWhenTickedAndRemovedWhenNot) {
    const TestDesktop desktop;
    const QString entry = desktop.configHome() + QStringLiteral("/autostart/Quillmar.desktop");
    EXPECT_FALSE(launchesAtLogin());
    setLaunchAtLogin(QStringLiteral("/opt/quillmar/quillmar"), true);
    EXPECT_TRUE(launchesAtLogin());
    QByteArray bytes = qm::test::readAll(entry);
    EXPECT_TRUE(bytes.contains("\nExec=/opt/quillmar/quillmar\n")) << bytes.toStdString();
    // Path is the folder part of the program path: /opt/quillmar/quillmar gives /opt/quillmar.
    EXPECT_TRUE(bytes.contains("\nPath=/opt/quillmar\n")) << bytes.toStdString();

    // Ticked again after the program moved: the entry follows it.
    setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), true);
    // Same file name as before, so a second tick rewrites the entry in place.
    bytes = qm::test::readAll(entry);
    EXPECT_TRUE(bytes.contains("\nExec=/home/u/quillmar/quillmar\n")) << bytes.toStdString();

    setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(launchesAtLogin());
    // Unticking when no entry exists must neither throw nor recreate the file.
    EXPECT_NO_THROW(setLaunchAtLogin(QStringLiteral("/home/u/quillmar/quillmar"), false))
        << "no entry to remove is no failure";
}

TEST(Autostart, FolderThatCannotBeMadeIsAnError) {
    const TestDesktop desktop;
    TempFolder dir;
    qm::test::writeAll(dir.file(QStringLiteral("file")), "a file where a folder belongs");
    // A regular file sits where a folder is needed, so dir/file/config cannot be created.
    // setLaunchAtLogin must throw an Error whose message starts with Cannot create folder ". If it
    // returns normally, ADD_FAILURE records the failure.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file(QStringLiteral("file/config"))));
    try {
        setLaunchAtLogin(QStringLiteral("/opt/quillmar/quillmar"), true);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create folder \""))) << e.what();
    }
}
