// The settings dialog and the Set Password dialog over a real profile
// folder, driven with real clicks and keys: every option through
// "profile.dat", Cancel, the password guard, the permission lists, the
// filter list and the accounts list.

#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "permissions/PermissionListEdit.h"
#include "store/FilterSet.h"
#include "store/PasswordDigest.h"
#include "support/MemorySecretStore.h"
#include "support/ModalAnswer.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/TestDesktop.h"
#include "ui/TfmPassword.h"
#include "ui/TfmSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

using namespace qm;

namespace {

// A check box or radio button reacts only on its indicator and its text,
// which in a stretched row is far from the middle of the widget.
QPoint clickPoint(QWidget* w) {
    // The click lands on the centre of the style's indicator rectangle for a check box or radio
    // button. Other widgets are clicked at their centre.
    QStyle::SubElement element;
    if (qobject_cast<QCheckBox*>(w)) {
        element = QStyle::SE_CheckBoxIndicator;
    } else if (qobject_cast<QRadioButton*>(w)) {
        element = QStyle::SE_RadioButtonIndicator;
    } else {
        return w->rect().center();
    }
    QStyleOptionButton option;
    option.initFrom(w);
    return w->style()->subElementRect(element, &option, w).center();
}

void click(QWidget* w) {
    // Qt ignores clicks on disabled widgets, so this assertion makes such a click fail by name. It
    // returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(w->isEnabled()) << w->metaObject()->className();
    QTest::mouseClick(w, Qt::LeftButton, {}, clickPoint(w));
}

// Types `text` as key presses; characters beyond ASCII (umlauts, emoji)
// come as key events carrying their text, the way an input method sends them.
void typeInto(QWidget* w, const QString& text) {
    w->setFocus();
    // Ctrl+A selects the current contents so typing replaces them. For example, a spin box holding
    // 30 ends up at 45, not at a mix of the old and new digits.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is sent as one two-unit event, so an emoji is never split. When n is 2,
        // the loop skips the low half.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        // ASCII goes through keyClicks, which maps characters to keys. Anything else is a
        // Key_unknown event that carries the text.
        if (one[0].unicode() < 0x80) {
            QTest::keyClicks(w, one);
        } else {
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, one, Qt::NoModifier);
        }
        i += n - 1;
    }
}

// This fixture builds a temporary profile folder, an engine over it answered by scripted prompts,
// and the dialog. Its hooks record which accounts and filters the dialog asked to edit.
struct Settings {
    test::TestDesktop desktop; // the start-with-desktop entry lands here
    test::TempFolder dir;
    test::ScriptedPrompts prompts;
    // Members are built in declaration order, so dir and prompts already exist when the engine
    // takes the folder path and the prompts.
    Engine e{test::profileFoldersIn(dir.path()), prompts};
    QStringList accountsEdited;
    QStringList filtersEdited;
    std::unique_ptr<TfmSettings> dialog;

    Settings() {
        // The mailbox is loaded before the dialog is built, which is what lets the dialog read the
        // engine's profile.
        e.LoadMailbox();
        TfmSettings::Hooks hooks;
        // An empty name stands for a new account. The hook appends and saves one with a non-ASCII
        // name and returns true. Editing a named account only records the name and returns false.
        hooks.editAccount = [this](const QString& name) {
            accountsEdited << name;
            if (!name.isEmpty()) {
                return false;
            }
            TAccount& account = e.profile.Accounts.append();
            account.Account = QStringLiteral("Büro 📮");
            account.Server = QStringLiteral("mail.example");
            e.saveProfile();
            return true;
        };
        // Every filter edit only records the UID and reports false, so the filter list itself
        // never changes through the hook.
        hooks.editFilter = [this](const QString& uid) {
            filtersEdited << uid;
            return false;
        };
        dialog = std::make_unique<TfmSettings>(e, std::move(hooks));
    }

    // The dialog as a click on a menu item leaves it: filled and showing.
    void open(TfmSettings::Page page) {
        // prepare can ask for a password and returns false if it is refused. The test stops there
        // instead of showing an unfilled dialog.
        ASSERT_TRUE(dialog->prepare(page));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void save() {
        click(dialog->btnSave);
        // Save must also close the dialog. A save that left it open fails here, before the file is
        // read.
        EXPECT_FALSE(dialog->isVisible());
    }
    // The profile is read back from disk, so the checks cover what reached the file, not only the
    // engine's copy in memory.
    TtwProfile stored() const {
        TtwProfile p;
        loadProfileFile(p, e.profilePath());
        return p;
    }
    TtwFilter storedFilters() const {
        TtwFilter f;
        LoadFilters(f, e.filtersPath());
        return f;
    }
};

// A check box and the option it stands for; `first` is what has to be
// clicked before the box can be used.
struct CheckRow {
    const char* name;
    QCheckBox* TfmSettings::*box;
    bool TtwProfile::*property;
    int page;
    QRadioButton* TfmSettings::*first = nullptr;
    QCheckBox* TfmSettings::*firstBox = nullptr; // must be on first
};

// Each row names the box, the profile field it must flip, and the page that holds it. Rows are
// checked in this order against one shared fixture.
const CheckRow kCheckRows[] = {
    {"MarkRead", &TfmSettings::cbMarkRead, &TtwProfile::MarkRead, TfmSettings::General},
    {"CheckStartup", &TfmSettings::cbCheckStartup, &TtwProfile::CheckStartup, TfmSettings::General},
    {"CheckEvery", &TfmSettings::cbCheckEvery, &TtwProfile::CheckEvery, TfmSettings::General},
    {"WinLaunch", &TfmSettings::cbLaunch, &TtwProfile::WinLaunch, TfmSettings::General},
    {"CheckAfterSending", &TfmSettings::cbCheckSending, &TtwProfile::CheckAfterSending,
     TfmSettings::General},
    {"PermenentDelete", &TfmSettings::cbPermDel, &TtwProfile::PermenentDelete,
     TfmSettings::General},
    {"ConfirmSaveSent", &TfmSettings::cbSaveSent, &TtwProfile::ConfirmSaveSent,
     TfmSettings::General},
    {"MsgStripHTML", &TfmSettings::cbStripHTML, &TtwProfile::MsgStripHTML, TfmSettings::General},
    {"MsgBlockImages", &TfmSettings::cbBlockImages, &TtwProfile::MsgBlockImages,
     TfmSettings::General, &TfmSettings::rbViewHTML},
    {"MsgBlockScripts", &TfmSettings::cbBlockScripts, &TtwProfile::MsgBlockScripts,
     TfmSettings::General, &TfmSettings::rbViewHTML},
    {"TrayIcon", &TfmSettings::cbSystemTray, &TtwProfile::TrayIcon, TfmSettings::General},
    {"TrayStartMin", &TfmSettings::cbStartMinimize, &TtwProfile::TrayStartMin,
     TfmSettings::General},
    {"TrayAlways", &TfmSettings::cbIconAlways, &TtwProfile::TrayAlways, TfmSettings::General},
    {"TrayNotify", &TfmSettings::cbGoodMailNotify, &TtwProfile::TrayNotify, TfmSettings::General},
    {"TrayBalloon", &TfmSettings::cbBalloonInfo, &TtwProfile::TrayBalloon, TfmSettings::General},
    {"JunkDeletePerm", &TfmSettings::cbDeletePerm, &TtwProfile::JunkDeletePerm,
     TfmSettings::Permissions},
    {"ScreenerSummary", &TfmSettings::cbScreenerSummary, &TtwProfile::ScreenerSummary,
     TfmSettings::Permissions},
    {"JunkCompact", &TfmSettings::cbCompact, &TtwProfile::JunkCompact, TfmSettings::Permissions,
     nullptr, &TfmSettings::cbDeletePerm},
    {"JunkMarkRead", &TfmSettings::cbJunkRead, &TtwProfile::JunkMarkRead, TfmSettings::Permissions},
    {"JunkUsePerm", &TfmSettings::cbUsePermissions, &TtwProfile::JunkUsePerm,
     TfmSettings::Permissions},
    {"JunkSendNotice", &TfmSettings::cbSendPermNotice, &TtwProfile::JunkSendNotice,
     TfmSettings::Permissions},
    {"JunkDeleteFailures", &TfmSettings::cbDeleteFailures, &TtwProfile::JunkDeleteFailures,
     TfmSettings::Permissions},
    {"JunkDeleteUnknown", &TfmSettings::cbDeleteUnknown, &TtwProfile::JunkDeleteUnknown,
     TfmSettings::Permissions},
    {"JunkDeletePhantom", &TfmSettings::cbDeletePhantom, &TtwProfile::JunkDeletePhantom,
     TfmSettings::Permissions},
    {"JunkDeletePending", &TfmSettings::cbDeletePending, &TtwProfile::JunkDeletePending,
     TfmSettings::Permissions},
    {"JunkAddSendTo", &TfmSettings::cbAddOutPerm, &TtwProfile::JunkAddSendTo,
     TfmSettings::Permissions},
    {"JunkUseJunkRules", &TfmSettings::cbUseJunkRules, &TtwProfile::JunkUseJunkRules,
     TfmSettings::Permissions},
    {"UnreadBold", &TfmSettings::cbUnreadBold, &TtwProfile::UnreadBold, TfmSettings::Appearance},
    {"GridLines", &TfmSettings::cbGridLines, &TtwProfile::GridLines, TfmSettings::Appearance},
    {"ToolbarText", &TfmSettings::cbToolbarText, &TtwProfile::ToolbarText, TfmSettings::Appearance},
    {"CompWrapLines", &TfmSettings::cbWrapLines, &TtwProfile::CompWrapLines,
     TfmSettings::Appearance},
    {"CompDoQuote", &TfmSettings::cbQuoteChar, &TtwProfile::CompDoQuote, TfmSettings::Appearance},
    {"CompSignature", &TfmSettings::cbInsertSignature, &TtwProfile::CompSignature,
     TfmSettings::Appearance},
    {"CompAddSignature", &TfmSettings::cbAddSignature, &TtwProfile::CompAddSignature,
     TfmSettings::Appearance},
    {"CompAddOutgoing", &TfmSettings::cbAddOutgoing, &TtwProfile::CompAddOutgoing,
     TfmSettings::Appearance},
    {"CompCheckSpelling", &TfmSettings::cbCheckSpelling, &TtwProfile::CompCheckSpelling,
     TfmSettings::Appearance},
    {"CompAutoComplete", &TfmSettings::cbAutoComplete, &TtwProfile::CompAutoComplete,
     TfmSettings::Appearance},
    {"PlaySound", &TfmSettings::cbPlaySound, &TtwProfile::PlaySound, TfmSettings::Other},
    {"CheckDefault", &TfmSettings::cbDefaultClient, &TtwProfile::CheckDefault, TfmSettings::Other},
    {"ConfirmDelete", &TfmSettings::cbConfirmDelete, &TtwProfile::ConfirmDelete,
     TfmSettings::Other},
    {"DeleteRead", &TfmSettings::cbDeleteRead, &TtwProfile::DeleteRead, TfmSettings::Other},
    {"CompactTrash", &TfmSettings::cbCompactTrash, &TtwProfile::CompactTrash, TfmSettings::Other},
    {"AutoUpdate", &TfmSettings::cbAutoUpdate, &TtwProfile::AutoUpdate, TfmSettings::Other},
    {"PrivacyBccTo", &TfmSettings::cbBcc, &TtwProfile::PrivacyBccTo, TfmSettings::Other},
};

// Settings that are not a single check box: what the user does, and what
// the file must then hold.
struct ValueRow {
    // A check box flip is not enough for these settings. Each row holds a user action on the
    // dialog and the checks its result must pass.
    const char* name;
    int page;
    std::function<void(TfmSettings&)> edit;
    std::function<void(const TtwProfile&)> expect;
};

// The Label3Text row expects the text cut to its first 20 UTF-16 units, where the emoji counts as
// two. The CompFontColor row expects 0x563412 for QColor(0x12, 0x34, 0x56) because red is stored
// in the low byte.
const ValueRow kValueRows[] = {
    {"CheckMinutes", TfmSettings::General,
     [](TfmSettings& d) { typeInto(d.seCheckMinutes, QStringLiteral("45")); },
     [](const TtwProfile& p) { EXPECT_EQ(p.CheckMinutes, 45); }},
    {"StartFolder", TfmSettings::General,
     [](TfmSettings& d) {
         d.cbStartFolder->setFocus();
         // The folder is chosen by its item data, not its visible text, and that data is what the
         // profile must store.
         d.cbStartFolder->setCurrentIndex(d.cbStartFolder->findData(QStringLiteral("_msJunk")));
     },
     [](const TtwProfile& p) { EXPECT_EQ(p.StartFolder, QStringLiteral("_msJunk")); }},
    {"DateSent", TfmSettings::General, [](TfmSettings& d) { click(d.rbDateSent); },
     [](const TtwProfile& p) { EXPECT_TRUE(p.DateSent); }},
    {"MsgViewHTML", TfmSettings::General, [](TfmSettings& d) { click(d.rbViewHTML); },
     [](const TtwProfile& p) { EXPECT_TRUE(p.MsgViewHTML); }},
    {"JunkDeleteImm", TfmSettings::Permissions, [](TfmSettings& d) { click(d.rbDeleteImm); },
     [](const TtwProfile& p) {
         EXPECT_TRUE(p.JunkDeleteImm);
         EXPECT_FALSE(p.JunkDeleteAfter);
     }},
    {"JunkDeleteDays", TfmSettings::Permissions,
     [](TfmSettings& d) { typeInto(d.seJunkDays, QStringLiteral("14")); },
     [](const TtwProfile& p) { EXPECT_EQ(p.JunkDeleteDays, 14); }},
    {"CompInsertAfter", TfmSettings::Appearance, [](TfmSettings& d) { click(d.rbInsertAfter); },
     [](const TtwProfile& p) {
         EXPECT_TRUE(p.CompInsertAfter);
         EXPECT_FALSE(p.CompInsertBefore);
     }},
    {"CompWrapCol", TfmSettings::Appearance,
     [](TfmSettings& d) {
         click(d.cbWrapLines);
         typeInto(d.seWrapCol, QStringLiteral("76"));
     },
     [](const TtwProfile& p) { EXPECT_EQ(p.CompWrapCol, 76); }},
    {"CompQuoteChar", TfmSettings::Appearance,
     [](TfmSettings& d) { typeInto(d.eQuoteChar, QStringLiteral("|")); },
     [](const TtwProfile& p) { EXPECT_EQ(p.CompQuoteChar, QStringLiteral("|")); }},
    {"CompFont", TfmSettings::Appearance,
     [](TfmSettings& d) {
         QFont font(QStringLiteral("DejaVu Serif"), 13);
         font.setItalic(true);
         d.setEditorFont(font);
     },
     [](const TtwProfile& p) {
         EXPECT_EQ(p.CompFontName, QStringLiteral("DejaVu Serif"));
         EXPECT_EQ(p.CompFontSize, 13);
         EXPECT_EQ(p.CompFontStyle, quint32(fsItalic));
     }},
    {"CompFontColor", TfmSettings::Appearance,
     [](TfmSettings& d) {
         // The colour dialog runs modally, so its answer is arranged before the click that opens
         // it.
         qm::test::answerNextModal<QColorDialog>([](QColorDialog* colors) {
             colors->setCurrentColor(QColor(0x12, 0x34, 0x56));
             colors->accept();
         });
         click(d.btnFontColor);
     },
     [](const TtwProfile& p) { EXPECT_EQ(p.CompFontColor, 0x563412); }},
    {"CharSet", TfmSettings::Appearance,
     [](TfmSettings& d) {
         d.cbCharSet->setCurrentIndex(d.cbCharSet->findText(QStringLiteral("Unicode (UTF-8)")));
     },
     [](const TtwProfile& p) { EXPECT_EQ(p.CharSet, QStringLiteral("Unicode (UTF-8)")); }},
    {"Sound", TfmSettings::Other,
     [](TfmSettings& d) { typeInto(d.eSound, QStringLiteral("/usr/share/sounds/ding ♪.wav")); },
     [](const TtwProfile& p) {
         EXPECT_EQ(p.Sound, QStringLiteral("/usr/share/sounds/ding ♪.wav"));
     }},
    {"PrivacyBccText", TfmSettings::Other,
     [](TfmSettings& d) {
         click(d.cbBcc);
         typeInto(d.eBcc, QStringLiteral("archive@home.example"));
     },
     [](const TtwProfile& p) {
         EXPECT_EQ(p.PrivacyBccText, QStringLiteral("archive@home.example"));
     }},
    {"ReturnReceipt", TfmSettings::Other, [](TfmSettings& d) { click(d.rbRRPrompt); },
     [](const TtwProfile& p) { EXPECT_EQ(p.ReturnReceipt, rrPrompt); }},
    {"Label3Text", TfmSettings::Other,
     [](TfmSettings& d) {
         typeInto(d.eLabels[2], QStringLiteral("Familie 👪 und Freunde, alle zusammen"));
     },
     [](const TtwProfile& p) {
         EXPECT_EQ(p.Label3Text, QStringLiteral("Familie 👪 und Freunde, alle zusammen").left(20));
     }},
    {"Label5Color", TfmSettings::Other, [](TfmSettings& d) { d.setLabelColor(4, 0x123456); },
     [](const TtwProfile& p) { EXPECT_EQ(p.Label5Color, 0x123456); }},
};

} // namespace

// One fixture serves all rows. Before is taken afresh each round, so earlier saves become the
// baseline. Each row must flip its own field and leave every other field in the table unchanged.
TEST(SettingsWindow, EveryCheckBoxReachesItsOwnOptionAndNoOther) {
    Settings f;
    for (const CheckRow& row : kCheckRows) {
        SCOPED_TRACE(row.name);
        const TtwProfile before = f.e.profile;
        f.open(static_cast<TfmSettings::Page>(row.page));
        if (row.page == TfmSettings::Permissions) {
            f.dialog->permissionTabs->setCurrentIndex(4);
        }
        if (row.first) {
            click(f.dialog.get()->*row.first);
        }
        // The box is clicked only if it is off, because an earlier row may have left it on.
        // Clicking it again would turn it off and disable the box under test.
        if (row.firstBox && !(f.dialog.get()->*row.firstBox)->isChecked()) {
            click(f.dialog.get()->*row.firstBox);
        }
        click(f.dialog.get()->*row.box);
        f.save();
        const TtwProfile stored = f.stored();
        // The expected value is the opposite of what the field held before this round, whichever
        // way it started.
        EXPECT_EQ(stored.*row.property, !(before.*row.property));
        for (const CheckRow& other : kCheckRows) {
            // The row's prerequisite box is exempt, because turning it on legitimately changes its
            // own field.
            if (other.property != row.property && other.box != row.firstBox) {
                EXPECT_EQ(stored.*other.property, before.*other.property) << other.name;
            }
        }
    }
}

// Each row gets a new fixture so it starts from the default profile. Its checks run both on the
// file and on the engine's profile.
TEST(SettingsWindow, EveryOtherOptionReachesTheFile) {
    for (const ValueRow& row : kValueRows) {
        SCOPED_TRACE(row.name);
        Settings f;
        f.open(static_cast<TfmSettings::Page>(row.page));
        if (row.page == TfmSettings::Permissions) {
            f.dialog->permissionTabs->setCurrentIndex(4);
        }
        row.edit(*f.dialog);
        f.save();
        row.expect(f.stored());
        row.expect(f.e.profile);
    }
}

// Clicking cbCheckEvery disables the minutes box, so it starts checked. The text view allows Strip
// HTML and blocks the image options, and HTML view reverses that. Deleting immediately disables
// the days box, and cbCompact follows cbDeletePerm.
TEST(SettingsWindow, EnablingFollowsTheBoxesThatRuleIt) {
    Settings f;
    f.open(TfmSettings::General);
    EXPECT_TRUE(f.dialog->seCheckMinutes->isEnabled());
    click(f.dialog->cbCheckEvery);
    EXPECT_FALSE(f.dialog->seCheckMinutes->isEnabled());
    EXPECT_TRUE(f.dialog->cbStripHTML->isEnabled());
    EXPECT_FALSE(f.dialog->cbBlockImages->isEnabled());
    click(f.dialog->rbViewHTML);
    EXPECT_FALSE(f.dialog->cbStripHTML->isEnabled());
    EXPECT_TRUE(f.dialog->cbBlockScripts->isEnabled());
    f.dialog->tabs->setCurrentIndex(TfmSettings::Permissions);
    f.dialog->permissionTabs->setCurrentIndex(4);
    EXPECT_TRUE(f.dialog->seJunkDays->isEnabled());
    click(f.dialog->rbDeleteImm);
    EXPECT_FALSE(f.dialog->seJunkDays->isEnabled());
    EXPECT_FALSE(f.dialog->cbCompact->isEnabled());
    click(f.dialog->cbDeletePerm);
    EXPECT_TRUE(f.dialog->cbCompact->isEnabled());
    // The dialog closes without saving, so the fixture's files keep no trace of these clicks.
    f.dialog->reject();
}

// Cancel must leave profile.dat byte for byte unchanged. The engine keeps MarkRead on and
// CheckMinutes at 30, yet the address added to the list is already on disk.
TEST(SettingsWindow, CancelKeepsTheOptionsButNotTheListEdits) {
    Settings f;
    f.e.saveProfile();
    QFile file(f.e.profilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    f.open(TfmSettings::General);
    click(f.dialog->cbMarkRead);
    typeInto(f.dialog->seCheckMinutes, QStringLiteral("5"));
    f.dialog->tabs->setCurrentIndex(TfmSettings::Permissions);
    // The mixed-case input is stored in lower case, including the "Ë", as both the list and the
    // file show.
    f.prompts.inputs = {QStringLiteral("Zoë@Example.ORG")};
    click(f.dialog->btnListAdd[0]);
    EXPECT_EQ(f.dialog->lbLists[0]->item(0)->text(), QStringLiteral("zoë@example.org"));
    click(f.dialog->btnCancel);
    EXPECT_FALSE(f.dialog->isVisible());

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_TRUE(f.e.profile.MarkRead);
    EXPECT_EQ(f.e.profile.CheckMinutes, 30);
    TtwPermission stored;
    LoadPermissions(stored, f.e.permissionsPath());
    EXPECT_EQ(permissionEntries(stored, ptAddress), QStringList{QStringLiteral("zoë@example.org")});
}

// The prompt answer is compared with the saved digest. "Sesam" fails because case differs, and
// nullopt stands for a cancelled prompt. Both make prepare return false, and only the right
// password opens the requested page.
TEST(SettingsWindow, PasswordGuardsTheDialog) {
    Settings f;
    // No password: nothing is asked.
    EXPECT_TRUE(f.dialog->prepare(TfmSettings::General));
    EXPECT_TRUE(f.prompts.log.isEmpty());

    f.e.profile.Password = PasswordDigest(QStringLiteral("sesam"));
    f.prompts.inputs = {QStringLiteral("Sesam")};
    EXPECT_FALSE(f.dialog->prepare(TfmSettings::General));
    EXPECT_EQ(f.prompts.log.last(), QStringLiteral("error: Password is not valid."));
    f.prompts.inputs = {std::nullopt};
    EXPECT_FALSE(f.dialog->prepare(TfmSettings::General));
    f.prompts.inputs = {QStringLiteral("sesam")};
    EXPECT_TRUE(f.dialog->prepare(TfmSettings::Filters));
    EXPECT_EQ(f.dialog->tabs->currentIndex(), int(TfmSettings::Filters));
}

TEST(SettingsWindow, PermissionListsEditDeleteAndImport) {
    Settings f;
    addPermissionEntry(f.e, ptDomain, QStringLiteral("old.example"));
    f.open(TfmSettings::Permissions);
    f.dialog->permissionTabs->setCurrentIndex(1);
    QListWidget* domains = f.dialog->lbLists[1];
    ASSERT_EQ(domains->count(), 1);

    // A double click edits the line in place.
    f.prompts.inputs = {QStringLiteral("New.Example")};
    domains->setCurrentRow(0);
    // Without processing events, visualItemRect can return a rectangle that is not yet valid, and
    // the double click would miss the line.
    QCoreApplication::processEvents(); // the list lays out its lines once shown
    const QRect line = domains->visualItemRect(domains->item(0));
    // A double click is a click followed by the second press.
    QTest::mouseClick(domains->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseDClick(domains->viewport(), Qt::LeftButton, {}, line.center());
    // Exactly one input request proves the double click started a single edit, prefilled with the
    // old entry.
    ASSERT_EQ(f.prompts.inputRequests.size(), 1u);
    EXPECT_EQ(f.prompts.inputRequests[0].caption, QStringLiteral("Permissions"));
    EXPECT_EQ(f.prompts.inputRequests[0].startText, QStringLiteral("old.example"));
    EXPECT_FALSE(f.prompts.inputRequests[0].masked);
    EXPECT_EQ(domains->item(0)->text(), QStringLiteral("new.example"));

    // Delete asks first; No keeps it.
    f.prompts.confirmations = {false, true};
    click(f.dialog->btnListDelete[1]);
    EXPECT_EQ(domains->count(), 1);
    click(f.dialog->btnListDelete[1]);
    EXPECT_EQ(domains->count(), 0);
    EXPECT_EQ(f.prompts.log.last(),
              QStringLiteral("confirm: Are you sure you want to delete the selected domain?"));
    TtwPermission stored;
    LoadPermissions(stored, f.e.permissionsPath());
    // The file is reloaded right away, so the deletion must be written when it happens, without
    // Save.
    EXPECT_TRUE(permissionEntries(stored, ptDomain).isEmpty());

    // The notice is saved by its own button.
    f.dialog->permissionTabs->setCurrentIndex(5);
    typeInto(f.dialog->meNotice, QStringLiteral("Bitte bestätigen Sie: <!VERIFICATION!>"));
    click(f.dialog->btnNoticeSave);
    LoadPermissions(stored, f.e.permissionsPath());
    EXPECT_EQ(stored.Notice, QStringList{QStringLiteral("Bitte bestätigen Sie: <!VERIFICATION!>")});
    f.dialog->reject();
}

// Two enabled filters are created, each with its name in upper case as its UID. Toggling the check
// and moving a filter must each rewrite filters at once.
TEST(SettingsWindow, FilterListOrderAndEnabledReachTheFile) {
    Settings f;
    for (const char* name : {"Newsletters", "Family"}) {
        TtwFilterName& filter = f.e.filters.Filters.append();
        filter.Name = QString::fromLatin1(name);
        filter.Enabled = true;
        filter.UID = QString::fromLatin1(name).toUpper();
    }
    f.e.SaveFilters();
    f.open(TfmSettings::Filters);
    QTreeWidget* list = f.dialog->tvFilters;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_FALSE(f.dialog->btnFilterUp->isEnabled()); // the first is chosen
    EXPECT_TRUE(f.dialog->btnFilterDown->isEnabled());

    // The check in the second row switches that filter off at once.
    list->topLevelItem(1)->setCheckState(1, Qt::Unchecked);
    // storedFilters reads the file on each call, so both results reflect what is on disk after the
    // one uncheck.
    EXPECT_FALSE(f.storedFilters().Filters[1].Enabled);
    EXPECT_TRUE(f.storedFilters().Filters[0].Enabled);

    // Move Up makes it the first one run.
    list->setCurrentItem(list->topLevelItem(1));
    click(f.dialog->btnFilterUp);
    const TtwFilter stored = f.storedFilters();
    EXPECT_EQ(stored.Filters[0].Name, QStringLiteral("Family"));
    EXPECT_EQ(stored.Filters[1].Name, QStringLiteral("Newsletters"));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Family"));
    // After the move, the selection stays on the moved filter, which now sits in the first row.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));

    click(f.dialog->btnFilterEdit);
    click(f.dialog->btnFilterNew);
    // Edit passes the current filter's UID, and New passes an empty string.
    EXPECT_EQ(f.filtersEdited, (QStringList{QStringLiteral("FAMILY"), QString()}));
    f.dialog->reject();
}

// Properties with nothing selected only logs an error. Add goes through the hook. The Active box,
// the keyring entry and the delete each take effect at once, so a later Cancel cannot bring the
// account back.
TEST(SettingsWindow, AccountsAddActivateAndDelete) {
    Settings f;
    f.open(TfmSettings::Accounts);
    f.prompts.log.clear();
    click(f.dialog->btnAccountProperties);
    EXPECT_EQ(f.prompts.log,
              QStringList{QStringLiteral(
                  "error: No account selected. Please select an account to edit.")});

    click(f.dialog->btnAddAccount);
    ASSERT_EQ(f.dialog->lbAccounts->count(), 1);
    EXPECT_EQ(f.dialog->lAccount->text(), QStringLiteral("Büro 📮"));
    EXPECT_EQ(f.dialog->lServer->text(), QStringLiteral("mail.example"));

    // The box is saved at once, whatever Save or Cancel does later.
    click(f.dialog->cbAccountActive);
    EXPECT_TRUE(f.stored().Accounts[0].Active);

    // Its password is in a keyring, which forgets it with the account.
    auto* keyring = new test::MemorySecretStore;
    // The engine takes ownership through the unique_ptr. The raw pointer is kept only to inspect
    // the secrets while f lives.
    f.e.setSecretStore(std::unique_ptr<SecretStore>(keyring));
    rememberPassword(f.e, f.e.profile.Accounts[0], PasswordKind::Receiving, QStringLiteral("pw"));
    ASSERT_EQ(keyring->secrets.size(), 1);

    f.prompts.confirmations = {true};
    click(f.dialog->btnDeleteAccount);
    EXPECT_EQ(f.dialog->lbAccounts->count(), 0);
    EXPECT_TRUE(f.stored().Accounts.isEmpty());
    EXPECT_TRUE(keyring->secrets.isEmpty());
    click(f.dialog->btnCancel);
    EXPECT_TRUE(f.stored().Accounts.isEmpty());
}

// The dialog runs modally, so its actions are queued with a zero-delay timer that fires inside its
// event loop. Backspace turns "geheim!" into "geheim" so the second save matches.
TEST(PasswordWindow, MismatchRefusedThenPasswordAndHotKeySaved) {
    Settings f;
    f.e.profile.PrivateHotKey.oKey = 0x74; // F5
    TfmPassword dialog(f.e);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.cbKey->currentText(), QStringLiteral("F5"));
        EXPECT_EQ(dialog.focusWidget(), dialog.eNewPassword);
        QTest::keyClicks(dialog.eNewPassword, QStringLiteral("geheim"));
        QTest::keyClicks(dialog.eConfirm, QStringLiteral("geheim!"));
        click(dialog.btnSave);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(f.prompts.log.last(),
                  QStringLiteral("error: Passwords do not match. Cannot save."));
        QTest::keyClick(dialog.eConfirm, Qt::Key_Backspace);
        click(dialog.cbShift);
        dialog.cbKey->setCurrentIndex(dialog.cbKey->findText(QStringLiteral("Browser Back")));
        click(dialog.btnSave);
        // If the second save failed to close the dialog, rejecting it lets execute return, so the
        // test fails instead of hanging.
        if (dialog.isVisible()) {
            dialog.reject();
        }
    });
    // execute returns true only because the second save succeeded.
    EXPECT_TRUE(dialog.execute());
    TtwProfile stored;
    loadProfileFile(stored, f.e.profilePath());
    EXPECT_EQ(stored.Password, PasswordDigest(QStringLiteral("geheim")));
    EXPECT_TRUE(stored.PrivateHotKey.sKey);
    EXPECT_TRUE(stored.PrivateHotKey.cKey);
    // The key chosen by the name "Browser Back" must reach the file as 0xA6.
    EXPECT_EQ(stored.PrivateHotKey.oKey, 0xA6);
}
