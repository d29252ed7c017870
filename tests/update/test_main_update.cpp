// Help > Check For Updates... in the main window: the command is there and
// runs a check of the program's own update component.

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include "core/Engine.h"
#include "store/ObjectStream.h"
#include "ui/TfmMain.h"
#include "update/TtwPatchwell.h"
#include "update/UpdateSignature.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

TEST(MainWindowUpdate, CheckForUpdatesRunsACheck) {
    // dir holds the program, data and profile folders; site is the update site, read straight from
    // disk with the file protocol.
    TempFolder dir, site;
    QDir().mkpath(dir.file(QStringLiteral("profile/default")));
    TtwProfile profile;
    profile.AutoUpdate = false;
    profile.CheckDefault = false;
    saveProfileFile(profile, dir.file(QStringLiteral("profile/default/profile.dat")));
    // The update site announces the version this program already is.
    TpwServer d;
    // The site announces exactly kProgramVersion, so the check finds nothing newer and reports
    // that in an information prompt.
    d.VersionNumber = QString::fromLatin1(kProgramVersion);
    stream::SaveToFile(d, site.file(QStringLiteral("update1.inf")));

    ScriptedPrompts prompts;
    Folders folders;
    folders.program = folders.data = dir.path() + QLatin1Char('/');
    Engine engine(folders, prompts);
    TfmMain main(engine);
    ASSERT_FALSE(main.startupFailed());
    QSignalSpy secondStage(&main, &TfmMain::secondStageDone);
    // The second startup stage must finish before the command and the update component are
    // examined.
    ASSERT_TRUE(secondStage.wait(5000));

    EXPECT_TRUE(main.a.mmCheckUpdates->isEnabled());
    EXPECT_EQ(main.a.mmCheckUpdates->text(), QStringLiteral("Check For Updates..."));
    TtwPatchwell& pw = main.patchwell();
    EXPECT_EQ(pw.MsgStrs()[0], QStringLiteral("Quillmar Updater"));
    EXPECT_EQ(pw.URLFile, QStringLiteral("update1.inf"));
    // Pointing the component at the local site folder keeps the check off the network; the log is
    // cleared so only prompts from the triggered check are compared.
    pw.setURLProtocol(pFILE);
    pw.setURLPath(site.path());
    prompts.log.clear();
    main.a.mmCheckUpdates->trigger();
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral("information: A newer version of this software was not found.")});
}
