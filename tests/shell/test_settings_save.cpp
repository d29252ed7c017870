// Saving the settings and setting the mailbox password, without a window:
// what reaches the files, the shared texts and the desktop's session start.

#include "core/Engine.h"
#include "platform/VirtualKeys.h"
#include "shell/DesktopIntegration.h"
#include "shell/SettingsSave.h"
#include "store/FilterSet.h"
#include "store/MailboxIndex.h"
#include "store/PasswordDigest.h"
#include "store/Permissions.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace qm;

namespace {

// Members are built in declaration order, so dir and prompts exist before the Engine that takes
// the folders and the prompts is built from them.
struct Profile {
    test::TempFolder dir;
    test::ScriptedPrompts prompts;
    Engine e{test::profileFoldersIn(dir.path()), prompts};

    // Reads the profile back from its file, so tests see what was saved rather than the engine's
    // in-memory profile.
    TtwProfile storedProfile() const {
        TtwProfile p;
        loadProfileFile(p, e.profilePath());
        return p;
    }
    // The password each of the four stores carries in its file.
    QStringList storedPasswords() const {
        // Each store is loaded fresh from its own file; the list is in the order profile, index,
        // permissions, filters.
        TtwMailBox box;
        stream::LoadFromFile(box, e.indexPath());
        TtwPermission perms;
        LoadPermissions(perms, e.permissionsPath());
        TtwFilter filters;
        LoadFilters(filters, e.filtersPath());
        return {storedProfile().Password, box.Password, perms.Password, filters.Password};
    }
};

} // namespace

TEST(MailboxPassword, GoesToAllFourStoresWithTheHotKey) {
    Profile f;
    THotKey_Private hot;
    hot.cKey = false;
    hot.aKey = true;
    hot.oKey = 0x77; // F8
    // The password holds non-ASCII letters and a character beyond the Basic Multilingual Plane, so
    // the stored digest is checked for text beyond ASCII.
    ASSERT_TRUE(setMailboxPassword(f.e, QStringLiteral("Grüße 🔑"), QStringLiteral("Grüße 🔑"), hot));
    const QString digest = PasswordDigest(QStringLiteral("Grüße 🔑"));
    // All four files carry the same digest, computed from the same text.
    EXPECT_EQ(f.storedPasswords(), QStringList(4, digest));
    EXPECT_EQ(f.storedProfile().PrivateHotKey, hot);

    // Both fields empty: no password anywhere.
    ASSERT_TRUE(setMailboxPassword(f.e, QString(), QString(), hot));
    EXPECT_EQ(f.storedPasswords(), QStringList(4, QString()));
    // With no password stored, askPassword returns true.
    EXPECT_TRUE(f.e.askPassword(f.e.profile.Password)); // nothing asked
}

TEST(MailboxPassword, EntriesThatDifferChangeNothing) {
    Profile f;
    ASSERT_TRUE(setMailboxPassword(f.e, QStringLiteral("one"), QStringLiteral("one"), {}));
    THotKey_Private other;
    other.oKey = 0x41;
    // The entries differ only in letter case, which is enough for them to be refused.
    EXPECT_FALSE(setMailboxPassword(f.e, QStringLiteral("two"), QStringLiteral("Two"), other));
    EXPECT_EQ(f.prompts.log.last(), QStringLiteral("error: Passwords do not match. Cannot save."));
    // The digests from the first call remain, and the in-memory hot key is not replaced by other.
    EXPECT_EQ(f.storedPasswords(), QStringList(4, PasswordDigest(QStringLiteral("one"))));
    EXPECT_EQ(f.e.profile.PrivateHotKey, THotKey_Private());
}

TEST(SettingsSave, NewLanguageBringsItsSharedTextsAndFolderNames) {
    Profile f;
    QDir().mkpath(f.e.folders.langDir());
    QFile file(f.e.folders.langDir() + QStringLiteral("Deutsch.lng"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with a UTF-8 byte order mark and holds the umlaut as raw UTF-8 bytes; entry
    // 42 of the messagebox section and a treeview name for Inbox are set.
    file.write("\xEF\xBB\xBF[messagebox]\nmbmsg[42]=Das Kennwort ist ung\xC3\xBCltig.\n"
               "[treeview]\nInbox=Posteingang\n");
    file.close();
    f.e.LoadMailbox();
    // English is listed although only Deutsch.lng was written.
    EXPECT_EQ(installedLanguages(f.e.folders),
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English")}));

    const TtwProfile before = f.e.profile;
    f.e.profile.Language = QStringLiteral("Deutsch");
    // saveSettings compares the edited profile with before to find what changed, which
    // languageChanged reports.
    const SettingsOutcome outcome = saveSettings(f.e, before, QStringLiteral("/opt/q/quillmar"));
    EXPECT_TRUE(outcome.languageChanged);
    EXPECT_EQ(f.e.texts.mb(42), QStringLiteral("Das Kennwort ist ungültig."));
    // Entry 43 is missing from Deutsch.lng and comes back as the English text.
    EXPECT_EQ(f.e.texts.mb(43), QStringLiteral("Filter criteria cannot be blank."));
    TtwMailBox box;
    stream::LoadFromFile(box, f.e.indexPath());
    // The built-in inbox, found by its internal key, carries the German name in the stored index.
    EXPECT_EQ(box.TreeItems[box.folderPosition(QStringLiteral("_msInbox"))].Text,
              QStringLiteral("Posteingang"));
    EXPECT_EQ(f.storedProfile().Language, QStringLiteral("Deutsch"));
}

TEST(SettingsSave, LabelNamesAreCutAndLaunchAtLoginFollowsTheBox) {
    test::TestDesktop desktop;
    Profile f;
    const TtwProfile before = f.e.profile;
    f.e.profile.Label2Text = QStringLiteral("A label name far longer than twenty");
    f.e.profile.WinLaunch = true;
    saveSettings(f.e, before, QStringLiteral("/opt/q/quillmar"));
    // The 35-character name is stored as its first 20 characters.
    EXPECT_EQ(f.storedProfile().Label2Text, QStringLiteral("A label name far lon"));
    // LabelTable entry 2 follows Label2Text, so the in-memory table is cut the same way.
    EXPECT_EQ(f.e.LabelTable[2].name, QStringLiteral("A label name far lon"));
    EXPECT_TRUE(launchesAtLogin());

    // The next save compares against the state with launch on, so clearing the box counts as a
    // change and turns launch at login off.
    const TtwProfile launched = f.e.profile;
    f.e.profile.WinLaunch = false;
    saveSettings(f.e, launched, QStringLiteral("/opt/q/quillmar"));
    EXPECT_FALSE(launchesAtLogin());
}

TEST(HotKeyList, EveryKeyHasANameAndComesBackFromItsQtKey) {
    const QList<int> codes = hotKeyCodes();
    ASSERT_FALSE(codes.isEmpty());
    EXPECT_EQ(codes.first(), 8);
    for (const int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(virtualKeyName(code).isEmpty());
        const int key = qtKeyFromVirtualKey(code);
        ASSERT_NE(key, 0);
        // Keys that share a Qt key (the keypad's "-" and the main "-") come
        // back as one code of the same key: the file stays readable both
        // ways.
        EXPECT_EQ(qtKeyFromVirtualKey(virtualKeyFromQtKey(key)), key);
    }
    // Sample codes that must be in the list, each with the name it must show.
    for (const auto& [code, name] : {std::pair{0x50, "P"}, {0x74, "F5"}, {0x63, "Num 3"},
                                     {0xA6, "Browser Back"}, {0xB7, "Start Application 2"}}) {
        EXPECT_TRUE(codes.contains(code)) << name;
        EXPECT_EQ(virtualKeyName(code), QString::fromLatin1(name));
    }
    EXPECT_FALSE(codes.contains(0x5B)); // the Windows key is a modifier, not a key
}
