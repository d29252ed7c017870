// The start-up stages and the ending, run against real folders with the
// window replaced by a recorder and the user by a script.

#include "shell/Startup.h"

#include "platform/Error.h"
#include "store/AddressBook.h"
#include "store/PasswordDigest.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "lang/LanguageFile.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

class RecordingWindow : public StartupWindow {
public:
    QStringList calls;
    QString fileMenu;
    int width = 0;

    void applyProfile(const TtwProfile& p) override {
        calls << QStringLiteral("applyProfile");
        width = p.MainWidth;
    }
    void applyLanguage(const LanguageFile& language) override {
        calls << QStringLiteral("applyLanguage");
        fileMenu =
            language.text(QStringLiteral("main"), QStringLiteral("mm1"), QStringLiteral("File"));
    }
    void applyGridColumns(const TtwProfile&) override {
        calls << QStringLiteral("applyGridColumns");
    }
    void showAtStart() override { calls << QStringLiteral("show"); }
    void applyToolbarText(bool) override { calls << QStringLiteral("applyToolbarText"); }
    void collectWindowState(TtwProfile& p) override {
        calls << QStringLiteral("collectWindowState");
        p.MainWidth = 999;
    }
    void startTimers() override { calls << QStringLiteral("startTimers"); }
    void closeMainWindow() override { calls << QStringLiteral("close"); }
};

struct Program {
    TempFolder dir;
    ScriptedPrompts prompts;
    RecordingWindow window;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Startup> startup;

    Program() { QDir().mkpath(dir.path() + QStringLiteral("/profile/default")); }
    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    void create() {
        Folders f;
        f.program = dir.path() + QLatin1Char('/');
        f.data = f.program;
        engine = std::make_unique<Engine>(f, prompts);
        startup = std::make_unique<Startup>(*engine, window);
    }
};

} // namespace

TEST(Startup, FreshProfileStartsWithBuiltInsAndIsSavedAtTheEnd) {
    Program p;
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_EQ(p.engine->folders.profile, QStringLiteral("profile/default/"));
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), p.engine->folders.program);
    EXPECT_EQ(p.window.width, 775);
    EXPECT_EQ(p.window.calls,
              (QStringList{QStringLiteral("applyProfile"), QStringLiteral("applyLanguage"),
                           QStringLiteral("applyGridColumns"), QStringLiteral("show")}));
    p.startup->secondStage();
    EXPECT_TRUE(p.engine->StartupDone);
    EXPECT_TRUE(p.prompts.log.isEmpty());

    QDir().mkpath(p.path(QStringLiteral("temp/keep")));
    qm::test::writeAll(p.path(QStringLiteral("temp/view.html")), "x");
    qm::test::writeAll(p.path(QStringLiteral("temp/.hidden")), "x");
    p.startup->ending();
    EXPECT_TRUE(p.engine->ShuttingDown);
    EXPECT_TRUE(
        QDir(p.path(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(p.path(QStringLiteral("temp/keep"))).exists()) << "folders are left alone";

    TtwProfile saved;
    loadProfileFile(saved, p.path(QStringLiteral("profile/default/profile.dat")));
    EXPECT_EQ(saved.MainWidth, 999) << "the window state is collected before saving";
    EXPECT_EQ(saved.Version, QStringLiteral("1.12.68"));
}

TEST(Startup, VersionIsSetAfterTheProfileIsRead) {
    Program p;
    TtwProfile old;
    old.Version = QStringLiteral("1.0.1");
    old.CheckMinutes = 12;
    old.Label2Text = QStringLiteral("A label longer than twenty characters");
    old.Label2Color = 0x123456;
    saveProfileFile(old, p.path(QStringLiteral("profile/default/profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_EQ(p.engine->profile.Version, QStringLiteral("1.12.68"));
    EXPECT_EQ(p.engine->profile.CheckMinutes, 12);
    EXPECT_TRUE(p.engine->LabelTable[0].name.isEmpty());
    EXPECT_EQ(p.engine->LabelTable[0].color, 0xFFFFFF);
    EXPECT_EQ(p.engine->LabelTable[1].name, QStringLiteral("Important"));
    EXPECT_EQ(p.engine->LabelTable[2].name, QStringLiteral("A label longer than "));
    EXPECT_EQ(p.engine->LabelTable[2].color, 0x123456);
}

TEST(Startup, ProfilesSwitchPutsTheProfileInTheDataFolderItself) {
    Program p;
    qm::test::writeAll(p.path(QStringLiteral("profiles.dat")), QByteArray());
    TtwProfile own;
    own.CheckMinutes = 5;
    saveProfileFile(own, p.path(QStringLiteral("profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_TRUE(p.engine->folders.profile.isEmpty());
    EXPECT_EQ(p.engine->profile.CheckMinutes, 5);
    p.engine->profile.CheckMinutes = 6;
    p.startup->ending();
    TtwProfile back;
    loadProfileFile(back, p.path(QStringLiteral("profile.dat")));
    EXPECT_EQ(back.CheckMinutes, 6);
    EXPECT_FALSE(QFile::exists(p.path(QStringLiteral("profile/default/profile.dat"))));
}

TEST(Startup, DamagedProfileShowsOneErrorAndIsLeftUntouched) {
    Program p;
    const QString file = p.path(QStringLiteral("profile/default/profile.dat"));
    QByteArray damaged = writeObject(TtwProfile());
    damaged[damaged.size() / 2] = '\x0f'; // an impossible value tag
    qm::test::writeAll(file, damaged);
    p.create();
    EXPECT_FALSE(p.startup->firstStage());
    EXPECT_TRUE(p.engine->StartupFailed);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: ")))
        << p.prompts.log[0].toStdString();
    EXPECT_EQ(p.prompts.beeps, 1);
    EXPECT_FALSE(p.window.calls.contains(QStringLiteral("show")));
    p.startup->ending();
    EXPECT_EQ(qm::test::readAll(file), damaged);
}

TEST(Startup, StartMinimizedSkipsShowingButRunsTheSecondStage) {
    Program p;
    TtwProfile tray;
    tray.TrayStartMin = true;
    saveProfileFile(tray, p.path(QStringLiteral("profile/default/profile.dat")));
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_FALSE(p.window.calls.contains(QStringLiteral("show")));
    p.startup->secondStage();
    EXPECT_TRUE(p.engine->StartupDone);
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("startTimers")));
}

TEST(Startup, LanguageOfTheProfileIsReadFromTheProgramFolder) {
    Program p;
    TtwProfile german;
    german.Language = QStringLiteral("Deutsch");
    saveProfileFile(german, p.path(QStringLiteral("profile/default/profile.dat")));
    QDir().mkpath(p.path(QStringLiteral("lang")));
    qm::test::writeAll(
        p.path(QStringLiteral("lang/Deutsch.lng")),
        "[MAIN]\r\nMM1=&Datei\r\n[statusbar]\r\nsbmsg[2]=Keine neuen Nachrichten\r\n");
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_EQ(p.window.fileMenu, QStringLiteral("&Datei"));
    EXPECT_EQ(p.engine->texts.sb(2), QStringLiteral("Keine neuen Nachrichten"));
    EXPECT_EQ(p.engine->texts.sb(3), QStringLiteral("You have 1 new message"));
}

TEST(Startup, ProfileFolderThatCannotBeMadeSavesNothingAndSaysNothing) {
    TempFolder dir;
    qm::test::writeAll(dir.file(QStringLiteral("profile")), "a file where the folder belongs");
    ScriptedPrompts prompts;
    RecordingWindow window;
    Folders f;
    f.program = f.data = dir.path() + QLatin1Char('/');
    Engine engine(f, prompts);
    engine.folders.decideProfileFolder();
    engine.saveProfile();
    EXPECT_TRUE(prompts.log.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("profile/default/profile.dat"))));

    // Without a profile folder there is no mailbox either: start-up says so
    // once and ends.
    Startup startup(engine, window);
    EXPECT_FALSE(startup.firstStage());
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("mailbox.idx")))
        << prompts.log[0].toStdString();
}

struct PasswordCase {
    const char* what;
    QString digest;
    std::optional<QString> typed;
    bool asked;
    bool accepted;
    QStringList told;
};

TEST(Startup, AskPassword) {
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
        Engine engine(Folders{}, prompts);
        if (c.asked) {
            prompts.inputs.push_back(c.typed);
        }
        EXPECT_EQ(engine.askPassword(c.digest), c.accepted) << c.what;
        ASSERT_EQ(prompts.inputRequests.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(prompts.inputRequests[0].caption, QStringLiteral("Password"));
            EXPECT_EQ(prompts.inputRequests[0].label, QStringLiteral("Please enter your password"));
            EXPECT_TRUE(prompts.inputRequests[0].masked);
            EXPECT_TRUE(prompts.inputRequests[0].startText.isEmpty());
            prompts.log.removeFirst();
        }
        EXPECT_EQ(prompts.log, c.told) << c.what;
    }
}

TEST(Folders, DataFolderFallsBackWhenTheProgramFolderIsReadOnly) {
    EXPECT_EQ(chooseDataFolder(QStringLiteral("/opt/quillmar/"), true,
                               QStringLiteral("/home/u/.local/share/quillmar/")),
              QStringLiteral("/opt/quillmar/"));
    EXPECT_EQ(chooseDataFolder(QStringLiteral("/opt/quillmar/"), false,
                               QStringLiteral("/home/u/.local/share/quillmar")),
              QStringLiteral("/home/u/.local/share/quillmar/"));
    TempFolder dir;
    EXPECT_TRUE(isFolderWritable(dir.path()));
    EXPECT_FALSE(isFolderWritable(dir.file(QStringLiteral("missing"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the probe is removed";
    EXPECT_TRUE(perUserDataFolder().endsWith(QStringLiteral("/quillmar/")));
}

TEST(Startup, StoresAreLoadedAndTheMailboxPasswordIsAsked) {
    Program p;
    TtwMailBox box;
    box.Password = PasswordDigest(QStringLiteral("secret"));
    TMailMessageItem r;
    r.F0 = keys::Inbox;
    r.F2 = QStringLiteral("kept");
    box.addMessage(r);
    stream::SaveToFile(box, p.path(QStringLiteral("profile/default/mailbox.idx")));
    TtwPermission perms;
    AddPermission(perms, ptAddress, QStringLiteral("friend@example.org"));
    SavePermissions(perms, p.path(QStringLiteral("profile/default/permissions.dat")));
    TtwAddrList book;
    book.Addresses.append().E4 = QStringLiteral("Friend");
    book.Group.append(); // nameless: dropped at load
    SaveContacts(book, p.path(QStringLiteral("profile/default/contacts.dat")));

    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    EXPECT_EQ(p.engine->mailbox.FindMessageById(QStringLiteral("kept")), 0);
    ASSERT_EQ(p.engine->permissions.Items.size(), 1);
    EXPECT_EQ(p.engine->permissions.Notice.size(), 12) << "the notice of the language";
    EXPECT_EQ(p.engine->permissions.Notice[0],
              QStringLiteral("Thank you for your recent email, re: <!SUBJECT!>."));

    p.prompts.inputs = {QStringLiteral("wrong")};
    p.startup->secondStage();
    EXPECT_TRUE(p.window.calls.contains(QStringLiteral("close")));
    EXPECT_FALSE(p.engine->StartupDone);
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("error: Password is not valid."));

    Program again;
    stream::SaveToFile(box, again.path(QStringLiteral("profile/default/mailbox.idx")));
    SaveContacts(book, again.path(QStringLiteral("profile/default/contacts.dat")));
    again.create();
    ASSERT_TRUE(again.startup->firstStage());
    again.prompts.inputs = {QStringLiteral("secret")};
    again.startup->secondStage();
    EXPECT_TRUE(again.engine->StartupDone);
    EXPECT_EQ(again.engine->CurrentFolder, keys::Inbox);
    EXPECT_EQ(again.engine->contacts.Addresses.size(), 1);
    EXPECT_TRUE(again.engine->contacts.Group.isEmpty());
}

TEST(Startup, DamagedAddressBookIsToldAndKeptUntilTheUserChangesTheBook) {
    Program p;
    const QString path = p.path(QStringLiteral("profile/default/contacts.dat"));
    TtwAddrList book;
    for (int i = 0; i < 3; ++i) {
        book.Addresses.append().E4 = QStringLiteral("Friend %1").arg(i);
    }
    QByteArray bytes = stream::writeObject(book);
    bytes.chop(40); // cut in the middle of the second contact
    qm::test::writeAll(path, bytes);
    p.create();
    ASSERT_TRUE(p.startup->firstStage());
    p.startup->secondStage();
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Stream read error")));
    EXPECT_TRUE(p.engine->contacts.Addresses.isEmpty());
    p.startup->ending();
    EXPECT_EQ(qm::test::readAll(path), bytes);

    p.engine->contacts.Addresses.append().E4 = QStringLiteral("Added");
    p.engine->SaveContacts();
    EXPECT_EQ(qm::test::readAll(path + QStringLiteral(".damaged")), bytes);
    p.engine->LoadContacts();
    ASSERT_EQ(p.engine->contacts.Addresses.size(), 1);
    p.engine->SaveContacts();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged2"))) << "set aside once";
}

TEST(Startup, DamagedIndexEndsStartupAndIsLeftForRepair) {
    Program p;
    const QString index = p.path(QStringLiteral("profile/default/mailbox.idx"));
    QByteArray bytes = stream::writeObject(TtwMailBox());
    bytes.chop(5);
    qm::test::writeAll(index, bytes);
    p.create();
    EXPECT_FALSE(p.startup->firstStage());
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("error: Stream read error")});
    p.startup->ending();
    EXPECT_EQ(qm::test::readAll(index), bytes);
}
