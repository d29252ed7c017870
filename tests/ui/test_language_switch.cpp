// Choosing another language in the settings: every open window takes the
// new texts at once, without a new start.

#include "lang/LanguageFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/StartedMainWindow.h"
#include "support/TempFolder.h"
#include "ui/FolderTreeView.h"
#include "ui/TfmCompose.h"
#include "ui/TfmMain.h"
#include "ui/TfmSettings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace qm;

namespace {

// The shipped language files, copied into the test's program folder.
void installLanguages(const Folders& folders) {
    // The language folder of a fresh temporary profile may not exist yet, so it is made first;
    // QFile::copy does not create folders and refuses to overwrite, and a failed ASSERT here ends
    // only this helper, not the calling test.
    QDir().mkpath(folders.langDir());
    for (const char* name : {"English.lng", "German.lng"}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QM_LANG_DIR "/") + QLatin1String(name),
                                folders.langDir() + QLatin1String(name)))
            << name;
    }
}

// Access-letter ampersands are removed so a title compares with plain text, e.g. "&File" becomes
// "File".
QString menuTitle(const QMenu* menu) {
    return menu->title().remove(QLatin1Char('&'));
}

} // namespace

TEST(LanguageSwitch, GermanRelabelsTheOpenWindowsAtOnce) {
    test::TempFolder dir;
    test::ScriptedPrompts prompts;
    {
        // Any prompt raised while seeding goes to this separate object and stays out of the log
        // and queued answers of `prompts`.
        test::ScriptedPrompts quiet;
        Engine seed(test::profileFoldersIn(dir.path()), quiet);
        seed.loadProfile();
        seed.profile.CheckDefault = false;
        // An account is added so that compose(cmNew) further down opens a compose window.
        TAccount& a = seed.profile.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Address = QStringLiteral("pat@home.example");
        seed.saveProfile();
        // seed.folders points into the same temporary folder, so the engine built below finds both
        // files in its language folder.
        installLanguages(seed.folders);
    }
    Engine e(test::profileFoldersIn(dir.path()), prompts);
    auto main = test::startMainWindow(e);
    // The English label is confirmed first, so the later checks show a change of language rather
    // than a window that was German from the start.
    ASSERT_EQ(menuTitle(main->mmFile), QStringLiteral("File"));
    ASSERT_TRUE(main->compose(cmNew));
    TfmCompose* compose = main->composeWindow();
    // The compose window is opened before the switch and its English title kept, to show that an
    // already open window is relabelled.
    const QString englishCompose = compose->windowTitle();

    TfmSettings* settings = main->settingsDialog();
    ASSERT_TRUE(settings->prepare(TfmSettings::Appearance));
    settings->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // findText gives -1 when the combo box lists no "German", e.g. when the files were not copied;
    // the count is printed to help tell why.
    const int german = settings->cbLanguage->findText(QStringLiteral("German"));
    ASSERT_GE(german, 0) << settings->cbLanguage->count();
    settings->cbLanguage->setCurrentIndex(german);
    // A click on Save applies the choice and closes the dialog; the dialog being hidden shows the
    // save went through.
    QTest::mouseClick(settings->btnSave, Qt::LeftButton);
    ASSERT_FALSE(settings->isVisible());

    // The expected texts come from the German file itself, with access ampersands removed as in
    // menuTitle, so translations are not written out in the test.
    const LanguageFile file(e.folders.langDir() + QStringLiteral("German.lng"));
    const auto de = [&](const char* section, const char* key) {
        return file.text(QString::fromLatin1(section), QString::fromLatin1(key), QString())
            .remove(QLatin1Char('&'));
    };
    // Each check below compares one live text with the German file's entry for the section and key
    // it is built from.
    EXPECT_EQ(e.profile.Language, QStringLiteral("German"));
    EXPECT_EQ(menuTitle(main->mmFile), de("main", "mm1"));
    EXPECT_EQ(menuTitle(main->mmTools), de("main", "mm37"));
    EXPECT_EQ(main->a.mmOptions->text().remove(QLatin1Char('&')), de("main", "mm60"));
    // Texts looked up by number switch too, not only the captions of widgets.
    EXPECT_EQ(e.texts.mb(42), de("messagebox", "mbmsg[42]"));
    EXPECT_NE(compose->windowTitle(), englishCompose);
    // The window owns its menus; the menu bar shows them.
    QStringList composeTitles;
    // Only actions carrying a submenu are collected; plain actions on the bar have no menu title.
    for (const QAction* item : compose->menuBar()->actions()) {
        if (item->menu()) {
            composeTitles << menuTitle(item->menu());
        }
    }
    EXPECT_TRUE(composeTitles.contains(de("compose", "mm1"))) << composeTitles.join(u',').toStdString();
    EXPECT_EQ(settings->tabs->tabText(TfmSettings::General).remove(QLatin1Char('&')),
              de("settings", "tsGeneral"));
    EXPECT_EQ(settings->btnSave->text().remove(QLatin1Char('&')), de("buttons", "save"));
    // The special folders carry their German names in the tree and the file.
    EXPECT_EQ(e.mailbox.TreeItems[e.mailbox.folderPosition(QStringLiteral("_msInbox"))].Text,
              de("treeview", "Inbox"));

    // Clearing the modified flag lets the compose window close without a question about the
    // unwritten message.
    compose->composer().state.ComposeModified = false;
    compose->close();
    main->close();
}
