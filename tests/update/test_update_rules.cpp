// The update component's rules that need no server: version comparison,
// settings, the schedule on an injected clock, the bookkeeping, the
// description's signature, the installation information file.

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include "platform/Error.h"
#include "store/ObjectStream.h"
#include "update/InstallInfo.h"
#include "update/TtwPatchwell.h"
#include "update/UpdateLog.h"
#include "update/UpdateSignature.h"
#include "update/VersionCompare.h"

#include <QSettings>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

// Checks the update component's rules that run without a network. Version strings are compared
// part by part, and the message table is filled and formatted. A TtwPatchwell built on a temporary
// folder with an injected clock is driven tick by tick through its settings, schedule and
// bookkeeping INI. Descriptions are signed with a fresh key pair and then altered one field at a
// time to show what verification rejects. The description, the installation information file and
// file replacement are then checked on disk.
TEST(VersionCompare, AnnouncedAgainstInstalled) {
    struct Row {
        const char* announced;
        const char* installed;
        bool newer;
    };
    const Row rows[] = {
        {"1.12.68", "1.12.68.0", false},
        {"1.13", "1.12.68", true},
        {"1.12.68a", "1.12.68b", false},
        {"1.12.68c", "1.12.68a", true},
        {"1.12.068", "1.12.68", false},
        {"1.12.69", "1.12.68", true},
        {"1.12.68.1", "1.12.68", true},
        {"1.12.68.1.9", "1.12.68.1", false}, // parts past the fourth are ignored
        {"2", "1.99.99.99", true},
        {"1.10", "1.9", true}, // numbers, not text
        {"1.B", "1.a", true},  // text compares in lower case
        {"", "1.0", false},
        {"2006-11-12 10:36:23", "2006-11-11 10:36:23", true},
        {"2006-11-11 10:36:23", "2006-11-11 10:36:23", false},
        {"2006-11-10 10:36:23", "2006-11-11 10:36:23", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(r.announced), QString::fromLatin1(r.installed)),
                  r.newer)
            << r.announced << " against " << r.installed;
    }
    // A three-part version is padded to four parts with a trailing "0", which is what makes the
    // first row compare equal.
    const auto parts = SplitVersion(QStringLiteral("1.12.68"));
    EXPECT_EQ(QStringList(parts.begin(), parts.end()),
              (QStringList{"1", "12", "68", "0"}));
}

TEST(UpdateMessages, FillTheMessageTable) {
    // Called without a title, the table still has all kMessageCount entries; a given title becomes
    // entry 0.
    EXPECT_EQ(defaultUpdateMessages().size(), kMessageCount);
    EXPECT_EQ(defaultUpdateMessages(QStringLiteral("Quillmar Updater"))[0],
              QStringLiteral("Quillmar Updater"));
    // Fixing the default locale pins the decimal point and the thousands separator, so 12288.0
    // prints as "12,288.00" on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The expected text shows each time given as two whole numbers, 1 and 5 giving "1.05" min and
    // 0 and 42 giving "0.42". Sizes appear as two-decimal Kb, so 1536.0 / 1024 = 1.5 gives "1.50".
    EXPECT_EQ(formatMessage(defaultUpdateMessages()[msgProgress],
                            {1, 5, 0, 42, 1536.0 / 1024, 12288.0})
                  .toStdString(),
              "Elapsed: 1.05 min, remaining: 0.42 min  (1.50 of 12,288.00 Kb)");
    EXPECT_EQ(formatMessage(defaultUpdateMessages()[msgDownloadingFile], {2, 3}),
              QStringLiteral("Downloading file 2 of 3"));
    // A doubled percent sign yields one literal percent, and %s takes the string argument.
    EXPECT_EQ(formatMessage(QStringLiteral("100%% of %s"), {QStringLiteral("x")}),
              QStringLiteral("100% of x"));
}

namespace {

// Builds a TtwPatchwell whose folders, INI file and clock all point into one temporary folder, so
// each test starts from an empty bookkeeping file.
struct Component {
    TempFolder folder;
    ScriptedPrompts prompts;
    // The clock lambda reads this field on each call, so a test moves time just by assigning to
    // it.
    QDateTime now = QDateTime(QDate(2024, 6, 2), QTime(2, 0)); // a Sunday
    std::unique_ptr<TtwPatchwell> pw;
    int checks = 0;

    Component() {
        UpdateEnvironment env;
        env.programFolder = folder.path() + QStringLiteral("/");
        env.dataFolder = env.programFolder;
        env.programPath = env.programFolder + QStringLiteral("program");
        env.bookkeepingFile = folder.file(QStringLiteral("update.ini"));
        env.clock = [this] { return now; };
        pw = std::make_unique<TtwPatchwell>(env, prompts);
        // Stopping the timer leaves the schedule driven only by explicit OnCheckTimer calls.
        pw->checkTimer().stop();
        // A check that cannot reach anything: only that it started counts.
        pw->OnCheck = [this] { ++checks; };
        // A file address inside the temporary folder that does not exist, so no check reaches a
        // server.
        pw->setURLProtocol(pFILE);
        pw->setURLPath(folder.file(QStringLiteral("nowhere")));
    }
};

} // namespace

TEST(PatchwellSettings, ApplyTheirRules) {
    Component c;
    TtwPatchwell& pw = *c.pw;
    // An unset version reads "1.00.00", and an unset date falls back to the injected clock's time.
    EXPECT_EQ(pw.VersionNumber, QStringLiteral("1.00.00"));
    EXPECT_EQ(pw.VersionDate(), QStringLiteral("2024-06-02 02:00:00")); // "now"
    pw.setAutoCheckDelay(500);
    // A delay below 1000 is raised to 1000, so 500 reads back as 1000.
    EXPECT_EQ(pw.AutoCheckDelay(), 1000);
    pw.setURLProtocol(pHTTPS);
    // Choosing a protocol sets its standard port: 443 for HTTPS here and 21 for FTP below.
    EXPECT_EQ(pw.Port, 443);
    pw.setURLPath(QStringLiteral("example.org/updates"));
    // A trailing slash is added when the path lacks one.
    EXPECT_EQ(pw.URLPath(), QStringLiteral("example.org/updates/"));
    pw.setURLProtocol(pFTP);
    EXPECT_EQ(pw.Port, 21);
    pw.setCheckTime(QStringLiteral("not a time"));
    // A string that does not parse as a time leaves the check time at its earlier 02:00.
    EXPECT_EQ(pw.checkTimeOfDay(), QTime(2, 0));
    pw.setCheckTime(QStringLiteral("3:15:00 PM"));
    // Twelve-hour text with seconds and PM is accepted, so "3:15:00 PM" becomes 15:15.
    EXPECT_EQ(pw.checkTimeOfDay(), QTime(15, 15));
    pw.setMsgStrs({QStringLiteral("Title")});
    // A shorter list is filled up to kMessageCount entries.
    EXPECT_EQ(pw.MsgStrs().size(), kMessageCount);
}

// The schedule: which ticks run a check, on an injected clock.
TEST(PatchwellSchedule, ChecksOnlyWhenDue) {
    // Each row sets the schedule and the check day, moves the clock to at, and runs two ticks.
    struct Row {
        const char* name;
        TpwSchedule schedule;
        TpwDay day;
        QDateTime at;
        int checks; // after the start-up tick and one more tick
        bool timerRunsAfter;
    };
    const QDate sunday(2024, 6, 2);
    // With the check time left at 02:00, schDay checks only on a tick at exactly that minute, and
    // schWeek also needs the clock's weekday to equal CheckDay. schStart checks once and then
    // stops its timer, and schNone never starts it.
    const Row rows[] = {
        {"start checks once", schStart, Sunday, QDateTime(sunday, QTime(9, 0)), 1, false},
        {"day at 02:00", schDay, Sunday, QDateTime(sunday, QTime(2, 0)), 1, true},
        {"day at 02:01", schDay, Sunday, QDateTime(sunday, QTime(2, 1)), 0, true},
        {"week on its day", schWeek, Sunday, QDateTime(sunday, QTime(2, 0)), 1, true},
        {"week on a Monday", schWeek, Sunday, QDateTime(sunday.addDays(1), QTime(2, 0)), 0,
         true},
        {"week on Monday's day", schWeek, Monday, QDateTime(sunday.addDays(1), QTime(2, 0)), 1,
         true},
        {"none never", schNone, Sunday, QDateTime(sunday, QTime(2, 0)), 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Component c;
        c.pw->Schedule = r.schedule;
        c.pw->CheckDay = r.day;
        c.pw->setAutoCheckDelay(60000);
        c.now = r.at;
        // The first tick only does start-up work and never checks. It then arms the timer with the
        // auto-check delay for schStart, and with one-minute ticks for the time-of-day schedules.
        c.pw->OnCheckTimer(); // start-up housekeeping
        EXPECT_EQ(c.checks, 0);
        EXPECT_EQ(c.pw->checkTimer().isActive(), r.schedule != schNone);
        EXPECT_EQ(c.pw->checkTimer().interval(),
                  r.schedule == schStart ? 60000 : TtwPatchwell::kMinuteMs);
        // The second tick is the one that may check.
        c.pw->OnCheckTimer();
        EXPECT_EQ(c.checks, r.checks);
        EXPECT_EQ(c.pw->checkTimer().isActive(), r.timerRunsAfter);
    }
}

TEST(PatchwellSchedule, InactiveComponentDoesNothing) {
    Component c;
    c.pw->Schedule = schStart;
    // This tick does the start-up work, so a check would be due on the next tick.
    c.pw->OnCheckTimer();
    c.pw->setActive(false);
    c.pw->OnCheckTimer();
    EXPECT_EQ(c.checks, 0);
    c.pw->setActive(true); // runs the tick at once
    EXPECT_EQ(c.checks, 1);
}

TEST(PatchwellBookkeeping, RecordsAndTakesBackTheCheckedVersion) {
    Component c;
    TtwPatchwell& pw = *c.pw;
    pw.URLFile = QStringLiteral("update1.inf");
    pw.VersionNumber = QStringLiteral("1.12.68");
    pw.setVersionDate(QStringLiteral("2006-11-11 10:36:23"));
    // The group is a fixed path ending in URLFile without its extension, so each description file
    // keeps its own bookkeeping.
    EXPECT_EQ(pw.bookkeepingGroup(), QStringLiteral("SOFTWARE/Quillmar/Patchwell/update1"));
    // The date comes first and the version second. The call stores the current version and date as
    // installed and the given ones as checked, then moves VersionNumber to the checked version.
    pw.recordInstalledVersion(QStringLiteral("2007-01-01 00:00:00"), QStringLiteral("1.13"));
    EXPECT_EQ(pw.VersionNumber, QStringLiteral("1.13"));
    // Reading the INI directly shows what a later start of the program will find.
    QSettings ini(pw.bookkeepingFile(), QSettings::IniFormat);
    ini.beginGroup(pw.bookkeepingGroup());
    EXPECT_EQ(ini.value("InstallVersion").toString(), QStringLiteral("1.12.68"));
    EXPECT_EQ(ini.value("InstallDate").toString(), QStringLiteral("2006-11-11 10:36:23"));
    EXPECT_EQ(ini.value("CheckedVersion").toString(), QStringLiteral("1.13"));
    EXPECT_EQ(ini.value("CheckedDate").toString(), QStringLiteral("2007-01-01 00:00:00"));

    // The same old program file starting again takes the checked version.
    Component again;
    TtwPatchwell& old = *again.pw;
    old.URLFile = pw.URLFile;
    old.VersionNumber = QStringLiteral("1.12.68");
    old.setVersionDate(QStringLiteral("2006-11-11 10:36:23"));
    // old only supplies a ready environment; pointing its bookkeeping file at the first
    // component's INI lets reread see what pw recorded.
    UpdateEnvironment env = old.environment();
    env.bookkeepingFile = pw.bookkeepingFile();
    TtwPatchwell reread(env, again.prompts);
    reread.URLFile = pw.URLFile;
    reread.VersionNumber = QStringLiteral("1.12.68");
    reread.setVersionDate(QStringLiteral("2006-11-11 10:36:23"));
    // The running version and date equal the recorded InstallVersion and InstallDate, so the
    // recorded CheckedVersion "1.13" is taken over.
    reread.applyStartupBookkeeping();
    EXPECT_EQ(reread.VersionNumber, QStringLiteral("1.13"));
    // Another program file (another version) leaves its own.
    reread.VersionNumber = QStringLiteral("1.14");
    // "1.14" no longer matches InstallVersion "1.12.68", so the recorded entry is ignored.
    reread.applyStartupBookkeeping();
    EXPECT_EQ(reread.VersionNumber, QStringLiteral("1.14"));
}

namespace {

// Builds a two-file description and signs it with one 64-character hash string per file, in
// ServerFiles order. The hash strings only need to be signed, since no file contents are compared
// in these tests.
TpwServer signedDescription(const QByteArray& secret) {
    TpwServer d;
    d.VersionNumber = QStringLiteral("1.13");
    d.VersionDate = QStringLiteral("2007-01-01 00:00:00");
    d.Protocol = QStringLiteral("http://");
    d.FilePath = QStringLiteral("example.org/");
    TServerFile& f = d.ServerFiles.append();
    f.FileName = QStringLiteral("quillmar");
    f.FileSize = 3;
    TServerFile& g = d.ServerFiles.append();
    g.FileName = QStringLiteral("lang/German.lng");
    g.FileSize = 5;
    signDescription(d, {QString(64, QLatin1Char('a')), QString(64, QLatin1Char('b'))}, secret);
    return d;
}

} // namespace

TEST(UpdateSignature, AcceptsOnlyTheMakersUntouchedDescription) {
    // makeUpdateKeyPair returns the public key first and the secret key second; the second pair
    // provides a valid signature from the wrong key.
    const auto [pub, sec] = makeUpdateKeyPair();
    const auto [otherPub, otherSec] = makeUpdateKeyPair();
    // The untouched description verifies and yields two entries, matching its two files.
    EXPECT_EQ(verifyDescription(signedDescription(sec), pub).size(), 2);

    struct Row {
        const char* name;
        std::function<void(TpwServer&)> change;
        const char* message;
    };
    // Each row alters a freshly signed description. Only an empty SecurityCode counts as unsigned,
    // while every other change, including the target folder and the hash text, breaks the
    // signature.
    const Row rows[] = {
        {"unsigned", [](TpwServer& d) { d.SecurityCode.clear(); }, updateTexts::Unsigned},
        {"another key", [&](TpwServer& d) { d = signedDescription(otherSec); },
         updateTexts::BadSignature},
        {"version changed", [](TpwServer& d) { d.VersionNumber = QStringLiteral("9"); },
         updateTexts::BadSignature},
        {"size changed", [](TpwServer& d) { d.ServerFiles[0].FileSize = 4; },
         updateTexts::BadSignature},
        {"target changed", [](TpwServer& d) { d.ServerFiles[1].TargetDir = tdTempDir; },
         updateTexts::BadSignature},
        {"hash changed",
         [](TpwServer& d) { d.SecurityCode.replace(QString(64, QLatin1Char('a')), QString(64, QLatin1Char('c'))); },
         updateTexts::BadSignature},
        {"file added", [](TpwServer& d) { d.ServerFiles.append().FileName = QStringLiteral("x"); },
         updateTexts::BadSignature},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TpwServer d = signedDescription(sec);
        r.change(d);
        // verifyDescription must throw Error; returning normally counts as a failure.
        try {
            verifyDescription(d, pub);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }

    // Even a signed name may not lead out of the program's folders.
    TpwServer escaping;
    escaping.VersionNumber = QStringLiteral("2");
    escaping.ServerFiles.append().FileName = QStringLiteral("../../etc/passwd");
    // The signature here is valid, so the rejection comes from the file name's "../" parts alone.
    signDescription(escaping, {QString(64, QLatin1Char('a'))}, sec);
    EXPECT_THROW(verifyDescription(escaping, pub), Error);
}

TEST(UpdateDescription, SurvivesTheObjectStream) {
    TempFolder folder;
    const auto [pub, sec] = makeUpdateKeyPair();
    TpwServer d = signedDescription(sec);
    d.ServerFiles[1].TargetDir = tdCommonAppData;
    d.UpgradeMethod = umUseExternalSetup;
    d.ExeFile = QStringLiteral("quillmar");
    // Changing the target folder breaks the old signature, as the rows above show, so the
    // description is signed again before saving.
    signDescription(d, {QString(64, QLatin1Char('a')), QString(64, QLatin1Char('b'))}, sec);
    const QString path = folder.file(QStringLiteral("update1.inf"));
    stream::SaveToFile(d, path);
    TpwServer read;
    // readDescription fills the given object from the file written by SaveToFile.
    readDescription(read, path);
    EXPECT_EQ(read.VersionNumber, d.VersionNumber);
    EXPECT_EQ(read.ServerFiles.items(), d.ServerFiles.items());
    EXPECT_EQ(read.UpgradeMethod, umUseExternalSetup);
    // The signature still verifies, so every signed field came back unchanged.
    EXPECT_NO_THROW(verifyDescription(read, pub));

    // A malformed file leaves the description as it was.
    writeAll(path, "TPF0garbage");
    TpwServer untouched;
    untouched.VersionNumber = QStringLiteral("kept");
    // Reading a malformed file must not throw, and it must leave the object as it was.
    readDescription(untouched, path);
    EXPECT_EQ(untouched.VersionNumber, QStringLiteral("kept"));
}

TEST(InstallInfoFile, WrittenReadAndCompleted) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("update1.pwi"));
    // The file gets CRLF lines: the version, the date, then source and destination paths in pairs,
    // as the expected bytes show.
    writeInstallInfo(path, QStringLiteral("1.13"), QStringLiteral("2007-01-01 00:00:00"),
                     {QStringLiteral("/tmp/a"), QStringLiteral("/prog/a")});
    EXPECT_EQ(readAll(path), QByteArray("1.13\r\n2007-01-01 00:00:00\r\n/tmp/a\r\n/prog/a\r\n"));
    auto info = readInstallInfo(path);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->completed);
    // The two paths form one pair, and a file without the completed marker reads as not completed.
    EXPECT_EQ(info->pairs().size(), 1);
    ASSERT_TRUE(appendCompleted(path));
    EXPECT_TRUE(readInstallInfo(path)->completed);
    // A missing file reads as empty rather than throwing.
    EXPECT_FALSE(readInstallInfo(folder.file(QStringLiteral("missing"))));
}

TEST(ReplaceFile, KeepsTheOriginalUntilToldAndRestoresIt) {
    TempFolder folder;
    const QString source = folder.file(QStringLiteral("new"));
    const QString destination = folder.file(QStringLiteral("sub/program"));
    writeAll(source, "new");
    QDir().mkpath(folder.file(QStringLiteral("sub")));
    writeAll(destination, "old");
    // Giving the old file the owner execute bit lets the test see that replaceFile carries its
    // permissions over.
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An empty string means success.
    EXPECT_EQ(replaceFile(source, destination), QString());
    EXPECT_EQ(readAll(destination), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(destination).isExecutable()); // the permissions of the old file
    // The old content is kept beside the destination under keptOriginalPath.
    EXPECT_EQ(readAll(keptOriginalPath(destination)), QByteArray("old"));
    // restoreKeptOriginals takes source and destination pairs and moves the kept file back over
    // the destination, leaving no kept copy.
    restoreKeptOriginals({{source, destination}});
    EXPECT_EQ(readAll(destination), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(keptOriginalPath(destination)));
}
