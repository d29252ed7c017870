// The start-up stages and the ending, run against real folders with the
// window replaced by a recorder and the user by a script.

#include "shell/StartupProgram.h"

#include "platform/Error.h"
#include "store/AddressBook.h"
#include "store/PasswordDigest.h"

#include "shell/DesktopIntegration.h"
#include "support/PrivateRuntime.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace qm;
using qm::test::PrivateRuntime;
using qm::test::Program;
using qm::test::RecordingWindow;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestDesktop;

TEST(Startup, FreshProfileStartsWithBuiltInsAndIsSavedAtTheEnd) {
    // Files the test writes before create() are what start-up finds. Program ties an engine, a
    // recording window and scripted prompts to them.
    Program p;
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    // With no profiles.dat in the data folder, the profile folder is the relative
    // "profile/default/".
    EXPECT_EQ(p.engine->folders.profile, QStringLiteral("profile/default/"));
    // The program folder is the current directory with a slash at its end.
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), p.engine->folders.program);
    EXPECT_EQ(p.window.width, 775);
    // The window is set up in this order and shown last. Showing it before the profile, language
    // and grid columns are applied fails here.
    EXPECT_EQ(p.window.calls,
              (QStringList{QStringLiteral("applyProfile"), QStringLiteral("applyLanguage"),
                           QStringLiteral("applyGridColumns"), QStringLiteral("show")}));
    // The tests call secondStage only after firstStage has returned true.
    p.startup->secondStage();
    EXPECT_TRUE(p.engine->StartupDone);
    // Nothing was told or asked in this run.
    EXPECT_TRUE(p.prompts.log.isEmpty());

    // The temp folder gets a subfolder, a plain file and a hidden file, so the ending's clean-up
    // is checked for each kind.
    QDir().mkpath(p.path(QStringLiteral("temp/keep")));
    qm::test::writeAll(p.path(QStringLiteral("temp/view.html")), "x");
    qm::test::writeAll(p.path(QStringLiteral("temp/.hidden")), "x");
    p.startup->ending();
    EXPECT_TRUE(p.engine->ShuttingDown);
    // Hidden files must be gone as well, because the listing asks for them too.
    EXPECT_TRUE(
        QDir(p.path(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(p.path(QStringLiteral("temp/keep"))).exists()) << "folders are left alone";

    TtwProfile saved;
    loadProfileFile(saved, p.path(QStringLiteral("profile/default/profile.dat")));
    EXPECT_EQ(saved.MainWidth, 999) << "the window state is collected before saving";
    // The version written is the program's own.
    EXPECT_EQ(saved.Version, QStringLiteral("1.12.68"));
}

TEST(Startup, VersionIsSetAfterTheProfileIsRead) {
    Program p;
    TtwProfile old;
    old.Version = QStringLiteral("1.0.1");
    old.CheckMinutes = 12;
    old.Label2Text = QStringLiteral("A label longer than twenty characters");
    old.Label2Color = 0x123456;
    // The older profile is written before create(), so start-up reads it.
    saveProfileFile(old, p.path(QStringLiteral("profile/default/profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    // After reading, the stored version is replaced by the program's. Other settings, such as
    // CheckMinutes, keep their stored values.
    EXPECT_EQ(p.engine->profile.Version, QStringLiteral("1.12.68"));
    EXPECT_EQ(p.engine->profile.CheckMinutes, 12);
    // Entries 0 and 1 of the label table keep their built-in values, and the profile's Label2
    // settings land at index 2.
    EXPECT_TRUE(p.engine->LabelTable[0].name.isEmpty());
    EXPECT_EQ(p.engine->LabelTable[0].color, 0xFFFFFF);
    EXPECT_EQ(p.engine->LabelTable[1].name, QStringLiteral("Important"));
    // The name is cut to 20 characters. "A label longer than " ends with the space after "than",
    // which is the 20th character.
    EXPECT_EQ(p.engine->LabelTable[2].name, QStringLiteral("A label longer than "));
    EXPECT_EQ(p.engine->LabelTable[2].color, 0x123456);
}

TEST(Startup, ProfilesSwitchPutsTheProfileInTheDataFolderItself) {
    Program p;
    // An empty profiles.dat in the data folder is enough to switch the layout, because its content
    // is never read here.
    qm::test::writeAll(p.path(QStringLiteral("profiles.dat")), QByteArray());
    TtwProfile own;
    own.CheckMinutes = 5;
    // The profile sits directly in the data folder, next to profiles.dat.
    saveProfileFile(own, p.path(QStringLiteral("profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    // An empty profile folder stands for the data folder itself.
    EXPECT_TRUE(p.engine->folders.profile.isEmpty());
    EXPECT_EQ(p.engine->profile.CheckMinutes, 5);
    p.engine->profile.CheckMinutes = 6;
    // The ending saves the changed value back to that same file, and nothing is written under
    // profile/default.
    p.startup->ending();
    TtwProfile back;
    loadProfileFile(back, p.path(QStringLiteral("profile.dat")));
    EXPECT_EQ(back.CheckMinutes, 6);
    EXPECT_FALSE(QFile::exists(p.path(QStringLiteral("profile/default/profile.dat"))));
}

TEST(Startup, DamagedProfileShowsOneErrorAndIsLeftUntouched) {
    Program p;
    const QString file = p.path(QStringLiteral("profile/default/profile.dat"));
    // writeObject of a default profile gives bytes that load cleanly, so the failure can only come
    // from the one byte changed below.
    QByteArray damaged = writeObject(TtwProfile());
    // An impossible value tag where a property's value starts.
    const qsizetype name = damaged.indexOf("CheckMinutes");
    ASSERT_GT(name, 0);
    // "CheckMinutes" is 12 characters long, so name + 12 is the first byte after the property
    // name.
    damaged[name + 12] = '\x0f';
    qm::test::writeAll(file, damaged);
    p.create();
    // firstStage reports the failure by returning false and setting StartupFailed.
    EXPECT_FALSE(p.startup->firstStage());
    EXPECT_TRUE(p.engine->StartupFailed);
    // Exactly one error is shown, with one beep, and the window is never shown.
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: ")))
        << p.prompts.log[0].toStdString();
    EXPECT_EQ(p.prompts.beeps, 1);
    EXPECT_FALSE(p.window.calls.contains(QStringLiteral("show")));
    p.startup->ending();
    // The ending writes no profile after a failed load, so the damaged bytes are still on disk
    // unchanged.
    EXPECT_EQ(qm::test::readAll(file), damaged);
}

TEST(Startup, StartMinimizedLeavesShowingToTheWindowAndRunsTheSecondStage) {
    Program p;
    TtwProfile tray;
    tray.TrayStartMin = true;
    // TrayStartMin asks for a minimized start.
    saveProfileFile(tray, p.path(QStringLiteral("profile/default/profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    // The window decides how (TfmMain::showAtStart); skipping it left no
    // window and, without "always", no tray icon.
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("show")));
    p.startup->secondStage();
    EXPECT_TRUE(p.engine->StartupDone);
    // The timers are started even though the window starts minimized.
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("startTimers")));
}

TEST(Startup, LanguageOfTheProfileIsReadFromTheProgramFolder) {
    Program p;
    TtwProfile german;
    german.Language = QStringLiteral("Deutsch");
    saveProfileFile(german, p.path(QStringLiteral("profile/default/profile.dat")));
    QDir().mkpath(p.path(QStringLiteral("lang")));
    // The file is named after the profile's Language with .lng added. It holds INI sections and
    // keys with CRLF line ends.
    qm::test::writeAll(
        p.path(QStringLiteral("lang/Deutsch.lng")),
        "[MAIN]\r\nMM1=&Datei\r\n[statusbar]\r\nsbmsg[2]=Keine neuen Nachrichten\r\n");
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    // The MM1 key of the MAIN section becomes the file menu caption.
    EXPECT_EQ(p.window.fileMenu, QStringLiteral("&Datei"));
    EXPECT_EQ(p.engine->texts.sb(2), QStringLiteral("Keine neuen Nachrichten"));
    // sb(3) is not in the file, so the built-in English text is kept for it.
    EXPECT_EQ(p.engine->texts.sb(3), QStringLiteral("You have 1 new message"));
}

TEST(Startup, ProfileFolderThatCannotBeMadeSavesNothingAndSaysNothing) {
    TempFolder dir;
    // A plain file named profile stops the profile folder from being made.
    qm::test::writeAll(dir.file(QStringLiteral("profile")), "a file where the folder belongs");
    ScriptedPrompts prompts;
    RecordingWindow window;
    Folders f;
    // The program and data folders are the same temp folder, given with a trailing slash.
    f.program = f.data = dir.path() + QLatin1Char('/');
    Engine engine(f, prompts);
    // decideProfileFolder runs here without firstStage, so saveProfile is the first thing to meet
    // the missing folder.
    engine.folders.decideProfileFolder();
    engine.saveProfile();
    // saveProfile fails without a message and without writing a file.
    EXPECT_TRUE(prompts.log.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("profile/default/profile.dat"))));

    // Without a profile folder there is no mailbox either: start-up says so
    // once and ends.
    Startup startup(engine, window);
    // firstStage then fails at the mailbox, and its one message names mailbox.idx.
    EXPECT_FALSE(startup.firstStage());
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("mailbox.idx")))
        << prompts.log[0].toStdString();
}

// One askPassword case. digest is the stored value, empty when no password is set. typed is the
// user's entry, with nullopt for a cancelled prompt. asked says whether a prompt is expected,
// accepted is the expected result, and told is the log expected once the prompt's own entry is
// removed.
struct PasswordCase {
    const char* what;
    QString digest;
    std::optional<QString> typed;
    bool asked;
    bool accepted;
    QStringList told;
};

TEST(Startup, AskPassword) {
    // The digest of "open sesame" is stored, so the right-password case is the only one with a
    // password set that is accepted.
    const QString digest = PasswordDigest(QStringLiteral("open sesame"));
    const QList<PasswordCase> cases = {
        {"no password set", QString(), std::nullopt, false, true, {}},
        {"right password", digest, QStringLiteral("open sesame"), true, true, {}},
        {"wrong password",
         digest,
         QStringLiteral("open barley"),
         true,
         false,
         {QStringLiteral("error: Password is not valid.")}},
        {"cancelled", digest, std::nullopt, true, false, {}},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        // askPassword needs no folders, so an empty Folders is enough.
        Engine engine(Folders{}, prompts);
        if (c.asked) {
            // An answer is queued only when a prompt is expected.
            prompts.inputs.push_back(c.typed);
        }
        EXPECT_EQ(engine.askPassword(c.digest), c.accepted) << c.what;
        // With no password set, no prompt is shown at all.
        ASSERT_EQ(prompts.inputRequests.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(prompts.inputRequests[0].caption, QStringLiteral("Password"));
            EXPECT_EQ(prompts.inputRequests[0].label, QStringLiteral("Please enter your password"));
            EXPECT_TRUE(prompts.inputRequests[0].masked);
            EXPECT_TRUE(prompts.inputRequests[0].startText.isEmpty());
            // The prompt itself leaves one log entry. Removing it leaves only what the user was
            // told, which is nothing for a right password or a cancel.
            prompts.log.removeFirst();
        }
        EXPECT_EQ(prompts.log, c.told) << c.what;
    }
}

TEST(Folders, DataFolderFallsBackWhenTheProgramFolderIsReadOnly) {
    // A writable program folder is used as the data folder.
    EXPECT_EQ(chooseDataFolder(QStringLiteral("/opt/quillmar/"), true,
                               QStringLiteral("/home/u/.local/share/quillmar/")),
              QStringLiteral("/opt/quillmar/"));
    // When the program folder is read-only, the per-user folder is used with a trailing slash
    // added: ".../quillmar" comes back as ".../quillmar/".
    EXPECT_EQ(chooseDataFolder(QStringLiteral("/opt/quillmar/"), false,
                               QStringLiteral("/home/u/.local/share/quillmar")),
              QStringLiteral("/home/u/.local/share/quillmar/"));
    TempFolder dir;
    // isFolderWritable writes a probe into the folder, so a folder that does not exist gives
    // false.
    EXPECT_TRUE(isFolderWritable(dir.path()));
    EXPECT_FALSE(isFolderWritable(dir.file(QStringLiteral("missing"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the probe is removed";
    // The per-user folder ends in quillmar and a slash.
    EXPECT_TRUE(perUserDataFolder().endsWith(QStringLiteral("/quillmar/")));
}

TEST(Startup, StoresAreLoadedAndTheMailboxPasswordIsAsked) {
    Program p;
    TtwMailBox box;
    // The mailbox carries a password, so the second stage must ask for it.
    box.Password = PasswordDigest(QStringLiteral("secret"));
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F2 = QStringLiteral("kept");
    box.addMessage(r);
    stream::SaveToFile(box, p.path(QStringLiteral("profile/default/mailbox.idx")));
    TtwPermission perms;
    // One permission entry, for an address.
    AddPermission(perms, ptAddress, QStringLiteral("friend@example.org"));
    SavePermissions(perms, p.path(QStringLiteral("profile/default/permissions.dat")));
    TtwAddrList book;
    book.Addresses.append().E4 = QStringLiteral("Friend");
    book.Group.append(); // nameless: dropped at load
    SaveContacts(book, p.path(QStringLiteral("profile/default/contacts.dat")));

    p.create();
    // The mailbox, permissions and contacts are all read in the first stage, before any password
    // is asked.
    ASSERT_TRUE(p.startup->firstStage());
    // The only message is found at position 0.
    EXPECT_EQ(p.engine->mailbox.FindMessageById(QStringLiteral("kept")), 0);
    ASSERT_EQ(p.engine->permissions.Items.size(), 1);
    EXPECT_EQ(p.engine->permissions.Notice.size(), 12) << "the notice of the language";
    EXPECT_EQ(p.engine->permissions.Notice[0],
              QStringLiteral("Thank you for your recent email, re: <!SUBJECT!>."));

    // A wrong password closes the window, and the second stage does not finish.
    p.prompts.inputs = {QStringLiteral("wrong")};
    p.startup->secondStage();
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("close")));
    EXPECT_FALSE(p.engine->StartupDone);
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("error: Password is not valid."));

    // A second program with the same mailbox, where the right password lets start-up finish.
    Program again;
    stream::SaveToFile(box, again.path(QStringLiteral("profile/default/mailbox.idx")));
    SaveContacts(book, again.path(QStringLiteral("profile/default/contacts.dat")));
    again.create();
    ASSERT_TRUE(again.startup->firstStage());
    again.prompts.inputs = {QStringLiteral("secret")};
    again.startup->secondStage();
    EXPECT_TRUE(again.engine->StartupDone);
    // After start-up the current folder is the inbox.
    EXPECT_EQ(again.engine->CurrentFolder, keys::Inbox);
    EXPECT_EQ(again.engine->contacts.Addresses.size(), 1);
    // The nameless group written above is gone after loading.
    EXPECT_TRUE(again.engine->contacts.Group.isEmpty());
}

TEST(Startup, DamagedAddressBookIsToldAndKeptUntilTheUserChangesTheBook) {
    Program p;
    const QString path = p.path(QStringLiteral("profile/default/contacts.dat"));
    TtwAddrList book;
    for (int i = 0; i < 3; ++i) {
        book.Addresses.append().E4 = QStringLiteral("Friend %1").arg(i);
    }
    // Three contacts are written, then the tail of the bytes is cut off.
    QByteArray bytes = stream::writeObject(book);
    bytes.chop(40); // cut in the middle of the second contact
    qm::test::writeAll(path, bytes);
    p.create();
    // A damaged address book does not stop the first stage.
    ASSERT_TRUE(p.startup->firstStage());
    p.startup->secondStage();
    // The error is shown once, in the second stage.
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Stream read error")));
    // None of the contacts read before the damage are kept.
    EXPECT_TRUE(p.engine->contacts.Addresses.isEmpty());
    p.startup->ending();
    // The ending does not save the empty book over the damaged file.
    EXPECT_EQ(qm::test::readAll(path), bytes);

    p.engine->contacts.Addresses.append().E4 = QStringLiteral("Added");
    // The first save after a change sets the damaged file aside as .damaged, then writes the new
    // book.
    p.engine->SaveContacts();
    EXPECT_EQ(qm::test::readAll(path + QStringLiteral(".damaged")), bytes);
    // Loading again reads the new book, which holds only the added contact.
    p.engine->LoadContacts();
    ASSERT_EQ(p.engine->contacts.Addresses.size(), 1);
    // The second save finds nothing damaged, so no further copy is made.
    p.engine->SaveContacts();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged2"))) << "set aside once";
}

TEST(Startup, DamagedIndexEndsStartupAndIsLeftForRepair) {
    Program p;
    const QString index = p.path(QStringLiteral("profile/default/mailbox.idx"));
    // An empty mailbox index with its last 5 bytes cut off.
    QByteArray bytes = stream::writeObject(TtwMailBox());
    bytes.chop(5);
    qm::test::writeAll(index, bytes);
    p.create();
    // A damaged index ends start-up in the first stage, with exactly one error.
    EXPECT_FALSE(p.startup->firstStage());
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("error: Stream read error")});
    p.startup->ending();
    // The ending leaves the index as it was, so it can still be repaired.
    EXPECT_EQ(qm::test::readAll(index), bytes);
}

// The repair tool holds the lock alone while it rewrites the mailbox: the
// program says so and loads nothing it could later save over the repair.
TEST(Startup, RepairToolAtWorkKeepsTheProgramFromStarting) {
    const PrivateRuntime runtime;
    Program p;
    p.create();
    // The lock is taken exclusively under the program's own lock name before firstStage. It lives
    // in an optional so that reset() can release it while the test goes on.
    std::optional<AppLock> repair(std::in_place, QString::fromLatin1(kAppMutexName),
                                  LockMode::Exclusive);
    ASSERT_TRUE(repair->acquire());
    // With the lock taken, the repair-running text is the only error.
    EXPECT_FALSE(p.startup->firstStage());
    EXPECT_EQ(p.prompts.log,
              QStringList{QStringLiteral("error: ") + p.engine->texts.repairRunning()});
    EXPECT_TRUE(p.engine->StartupFailed);
    EXPECT_FALSE(p.window.calls.contains(QStringLiteral("show")));
    p.startup->ending();
    // Nothing was loaded, so the ending writes no mailbox index.
    EXPECT_FALSE(QFile::exists(p.path(QStringLiteral("profile/default/mailbox.idx"))));

    // Once it is done, the program starts.
    repair.reset();
    // After the lock is released, a new Program starts normally.
    Program again;
    again.create();
    EXPECT_TRUE(again.startup->firstStage());
}

// ---- the mail-to timer and the hand-over ----

TEST(MailTo, ArgumentsOfThisStartAskForOneMessageAfterTheSecondStage) {
    Program p;
    // -compose followed by a mailto URL asks for one new message. In the query, %3F decodes to
    // "?", %20 to a space and %0D%0A to a line break, so "At%20noon%0D%0ABob" becomes "At
    // noon\nBob" with a single \n.
    p.create({QStringLiteral("-compose"),
              QStringLiteral("mailto:joe@example.com?cc=bob@example.com&subject=Lunch%3F&"
                             "body=At%20noon%0D%0ABob")});
    // The spy records each composeRequested signal along with its ComposeRequest.
    QSignalSpy requests(p.startup.get(), &Startup::composeRequested);
    ASSERT_TRUE(p.startup->firstStage());
    p.startup->secondStage();
    // The request is not sent in the second stage itself. A single-shot timer sends it 200 ms
    // later.
    EXPECT_TRUE(requests.isEmpty()) << "only when the timer fires";
    EXPECT_EQ(p.startup->mailToTimer().interval(), 200);
    // wait() runs the event loop until the signal comes. processEvents then lets any further
    // signal arrive, so that the size check would catch a second request.
    ASSERT_TRUE(requests.wait());
    QCoreApplication::processEvents();
    ASSERT_EQ(requests.size(), 1);
    const auto request = requests[0][0].value<ComposeRequest>();
    EXPECT_EQ(request.to, QStringLiteral("joe@example.com"));
    EXPECT_EQ(request.cc, QStringLiteral("bob@example.com"));
    EXPECT_TRUE(request.bcc.isEmpty());
    EXPECT_EQ(request.subject, QStringLiteral("Lunch?"));
    EXPECT_EQ(request.body, QStringLiteral("At noon\nBob"));
    EXPECT_FALSE(p.startup->mailToTimer().isActive()) << "it runs once";
}

TEST(MailTo, ArgumentsWithoutComposeAskForNothing) {
    // Each case pairs the arguments with the number of requests expected. There is none without
    // arguments, none for a mailto URL without -compose, and one for -COMPOSE, so the switch
    // ignores case.
    const QList<std::pair<QStringList, int>> cases = {
        {{}, 0},
        {{QStringLiteral("mailto:joe@example.com")}, 0},
        {{QStringLiteral("-COMPOSE")}, 1},
    };
    for (const auto& [arguments, expected] : cases) {
        Program p;
        p.create(arguments);
        QSignalSpy requests(p.startup.get(), &Startup::composeRequested);
        ASSERT_TRUE(p.startup->firstStage());
        p.startup->secondStage();
        // The timer is waited out in every case, so a request that came late would still be
        // counted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p.startup->mailToTimer().isActive(); }));
        EXPECT_EQ(requests.size(), expected) << arguments.join(QLatin1Char(' ')).toStdString();
        if (expected == 1) {
            // -compose without a URL sends an empty request.
            EXPECT_EQ(requests[0][0].value<ComposeRequest>(), ComposeRequest{});
        }
    }
}

TEST(MailTo, HandOverBeforeTheSecondStageWaitsForItAndAfterItGoesAtOnce) {
    Program p;
    p.create({QStringLiteral("-compose"), QStringLiteral("mailto:own@example.org")});
    QSignalSpy requests(p.startup.get(), &Startup::composeRequested);
    ASSERT_TRUE(p.startup->firstStage());
    // A hand-over from another start arrives before the mailbox is open, so it is held back.
    p.startup->processCommandLine(QStringLiteral("-compose mailto:early@example.org"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.isEmpty()) << "nothing before the mailbox is open";

    p.startup->secondStage();
    // Both requests are sent after the second stage, with this start's own request first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0][0].value<ComposeRequest>().to, QStringLiteral("own@example.org"));
    EXPECT_EQ(requests[1][0].value<ComposeRequest>().to, QStringLiteral("early@example.org"));

    // After the second stage a hand-over is sent at once, without waiting for events. "-Compose"
    // in mixed case counts.
    p.startup->processCommandLine(QStringLiteral("-Compose mailto:late@example.org"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2][0].value<ComposeRequest>().to, QStringLiteral("late@example.org"));
    // A mailto URL without -compose asks for nothing.
    p.startup->processCommandLine(QStringLiteral("mailto:bare@example.org"));
    EXPECT_EQ(requests.size(), 3);
}

TEST(MailTo, HandOverWaitingWhenThePasswordIsRefusedIsDropped) {
    Program p;
    TtwMailBox box;
    box.Password = PasswordDigest(QStringLiteral("secret"));
    // A password-protected mailbox, so the second stage asks for the password.
    stream::SaveToFile(box, p.path(QStringLiteral("profile/default/mailbox.idx")));
    p.create({QStringLiteral("-compose")});
    QSignalSpy requests(p.startup.get(), &Startup::composeRequested);
    ASSERT_TRUE(p.startup->firstStage());
    // This hand-over is held back until the second stage.
    p.startup->processCommandLine(QStringLiteral("-compose mailto:early@example.org"));
    // nullopt cancels the password prompt.
    p.prompts.inputs = {std::nullopt};
    p.startup->secondStage();
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("close")));
    // With the password refused, the timer is not started and the held-back request is dropped as
    // well.
    EXPECT_FALSE(p.startup->mailToTimer().isActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(requests.isEmpty());
}

// ---- the default mail client ----

namespace {

// The question as the scripted prompts log it: "confirm:", then the text, with the opt-out box's
// text in brackets.
const QString kDefaultQuestion =
    QStringLiteral("confirm: Quillmar is not the default email client.\n"
                   "Do you want to make Quillmar the default email client? "
                   "[Don't ask me this again]");

// The desktop's mailto handler as xdg-mime itself tells it.
QString mailtoHandler() {
    // Runs xdg-mime to query the default handler for the mailto scheme and returns its output
    // trimmed. An empty result means no handler is set.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    EXPECT_TRUE(query.waitForFinished());
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

} // namespace

// One answer to the question. yes and dontAskAgain are the user's choices, and checkDefaultAfter
// is the CheckDefault value expected afterwards.
struct DefaultAnswer {
    const char* what;
    bool yes;
    bool dontAskAgain;
    bool checkDefaultAfter;
};

TEST(DefaultClient, AnswersAreKeptInTheProfile) {
    const QList<DefaultAnswer> cases = {
        {"yes", true, false, true},
        {"yes, don't ask again", true, true, false},
        {"no", false, false, true},
        {"no, don't ask again", false, true, false},
    };
    for (const DefaultAnswer& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new TestDesktop, which the next line checks has no mailto
        // handler.
        const TestDesktop desktop;
        ASSERT_TRUE(mailtoHandler().isEmpty()) << "a fresh desktop has no mail program";
        Program p;
        p.create();
        // One scripted answer to the confirm, plus the state of its check box.
        p.prompts.confirmations = {c.yes};
        p.prompts.optOutChecked = c.dontAskAgain;
        ASSERT_TRUE(p.startup->firstStage());
        p.startup->secondStage();
        EXPECT_EQ(p.prompts.log, QStringList{kDefaultQuestion});
        EXPECT_TRUE(p.engine->StartupDone);
        // The opt-out turns CheckDefault off whatever the answer. Without the opt-out,
        // CheckDefault stays on.
        EXPECT_EQ(p.engine->profile.CheckDefault, c.checkDefaultAfter);
        const QString entry =
            desktop.dataHome() + QStringLiteral("/applications/quillmar-mailto.desktop");
        // A yes writes quillmar-mailto.desktop under the data home and makes it the mailto
        // handler. Its Exec line runs this program with -compose and the URL.
        if (c.yes) {
            EXPECT_EQ(mailtoHandler(), QStringLiteral("quillmar-mailto.desktop"));
            EXPECT_TRUE(qm::test::readAll(entry).contains(
                "\nExec=" + QFile::encodeName(QCoreApplication::applicationFilePath()) +
                " -compose %u\n"));
        } else {
            EXPECT_TRUE(mailtoHandler().isEmpty());
            EXPECT_FALSE(QFile::exists(entry));
        }
        p.startup->ending();

        // The next start asks again only while the desktop has another
        // mail program and the user did not opt out.
        const bool askedAgain = !c.yes && c.checkDefaultAfter;
        if (askedAgain) {
            // The second question needs an answer. The log still holds the first run's question,
            // so it then has two entries.
            p.prompts.confirmations = {false};
        }
        // The same Program is created again and reads the profile the ending just saved.
        p.create();
        ASSERT_TRUE(p.startup->firstStage());
        EXPECT_EQ(p.engine->profile.CheckDefault, c.checkDefaultAfter);
        p.startup->secondStage();
        EXPECT_EQ(p.prompts.log.size(), askedAgain ? 2 : 1);
    }
}

TEST(DefaultClient, FailedRegistrationIsToldAndAskedAgainNextTime) {
    TempFolder elsewhere;
    const QString notAFolder = elsewhere.file(QStringLiteral("file"));
    qm::test::writeAll(notAFolder, "a file where a folder belongs");
    // Each case points one XDG variable below a plain file so that its folder cannot be made. The
    // pair also gives the start of the error the user should see.
    const QList<std::pair<const char*, QString>> cases = {
        // The entry cannot be written.
        {"XDG_DATA_HOME", QStringLiteral("error: Cannot create folder")},
        // xdg-mime cannot record the new default, and says nothing of it.
        {"XDG_CONFIG_HOME", QStringLiteral("error: Quillmar could not be made the default")},
    };
    for (const auto& [variable, told] : cases) {
        SCOPED_TRACE(variable);
        TestDesktop desktop;
        // Another mail program is the default, recorded where the desktop
        // reads it but xdg-mime does not write.
        desktop.registerMailClient(QStringLiteral("/bin/sh"), QStringLiteral("other-mail.desktop"),
                                   desktop.dataHome() + QStringLiteral("/applications"));
        ASSERT_EQ(mailtoHandler(), QStringLiteral("other-mail.desktop"));
        // The variable is set to a path below the plain file.
        qputenv(variable, QFile::encodeName(notAFolder + QStringLiteral("/sub")));
        // The handler is read again after the change, as xdg-mime now reports it. The run must
        // leave it unchanged.
        const QString handler = mailtoHandler();
        Program p;
        p.create();
        p.prompts.confirmations = {true};
        // The user answers yes with the opt-out ticked.
        p.prompts.optOutChecked = true;
        ASSERT_TRUE(p.startup->firstStage());
        p.startup->secondStage();
        ASSERT_EQ(p.prompts.log.size(), 2) << p.prompts.log.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(p.prompts.log[0], kDefaultQuestion);
        // The failure is told after the question, with one beep.
        EXPECT_TRUE(p.prompts.log[1].startsWith(told)) << p.prompts.log[1].toStdString();
        EXPECT_EQ(p.prompts.beeps, 1);
        EXPECT_EQ(mailtoHandler(), handler);
        EXPECT_TRUE(p.engine->profile.CheckDefault) << "the opt-out waits for a success";
        EXPECT_TRUE(p.engine->StartupDone) << "start-up goes on";
        EXPECT_TRUE(p.window.calls.contains(QStringLiteral("startTimers")));
    }
}

TEST(DefaultClient, WithoutXdgMimeNothingIsAsked) {
    const TestDesktop desktop;
    TempFolder emptyPath;
    // PATH is pointed at an empty folder so that xdg-mime cannot be found.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    // isDefaultMailClient gives nullopt when it cannot tell.
    EXPECT_EQ(isDefaultMailClient(), std::nullopt);
    Program p;
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    p.startup->secondStage();
    // PATH is restored before the checks.
    qputenv("PATH", path);
    // No question is asked when the answer cannot be known, and CheckDefault is left on.
    EXPECT_TRUE(p.prompts.log.isEmpty());
    EXPECT_TRUE(p.engine->profile.CheckDefault);
    EXPECT_TRUE(p.engine->StartupDone);
}
