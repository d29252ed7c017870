// Renders the main window on the demo profile, in the states a person sees
// most, into PNG files for a human to look at (scripts/screenshots.sh runs
// it under Xvfb). Not a test: it checks nothing.
//
//   quillmar_shots OUTPUT_FOLDER HELP_FOLDER
#include "harness/DemoProfile.h"
#include "harness/TestServers.h"

#include "boxmend/TfmRepair.h"
#include "lang/LanguageFile.h"
#include "mailbox/MessageListModel.h"
#include "platform/DateTime.h"
#include "receive/CheckMail.h"
#include "store/MailboxIndex.h"
#include "store/ObjectStream.h"
#include "support/ScriptedPrompts.h"
#include "ui/BookTree.h"
#include "ui/ComposeEditor.h"
#include "ui/ContactsPane.h"
#include "ui/FolderTreeView.h"
#include "ui/HtmlPreview.h"
#include "ui/MessageListView.h"
#include "ui/PreviewPane.h"
#include "ui/TfmAcctSetup.h"
#include "ui/TfmAttachments.h"
#include "ui/TfmCompose.h"
#include "ui/TfmExport.h"
#include "ui/TfmFilters.h"
#include "ui/TfmImport.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"
#include "ui/TfmNote.h"
#include "ui/TfmPassword.h"
#include "ui/TfmScreener.h"
#include "ui/TfmSettings.h"
#include "ui/TfmView.h"
#include "ui/TfmWizard.h"
#include "ui/TtwMailPanel.h"
#include "ui/WidgetPrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <functional>

using namespace qm;

namespace {

// The output folder, set once by main from the first argument and read by save to build every file
// path.
QString g_out;

// Builds the path as folder, slash, name and ".png": with g_out "shots" and name "tray-menu" the
// file is "shots/tray-menu.png". The path is printed on standard output so the script running this
// program can list each picture.
void save(const QPixmap& shot, const char* name) {
    const QString path = g_out + QLatin1Char('/') + QString::fromLatin1(name) + ".png";
    shot.save(path);
    std::printf("%s\n", qPrintable(path));
}

// The window as the screen shows it (web content included).
void shoot(QWidget* window, const char* name) {
    // The pause and the event pass let pending layout, painting and page loads finish before the
    // picture is taken.
    QTest::qWait(400);
    QApplication::processEvents();
    QScreen* screen = window->screen();
    const QRect r = window->frameGeometry();
    // Window id 0 grabs the screen itself over the frame rectangle, so the title bar and anything
    // drawn into the window by another process appear. When that gives a null pixmap, the widget's
    // own rendering is used, which lacks the frame.
    QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (shot.isNull()) {
        shot = window->grab();
    }
    save(shot, name);
}

// Walks the rows from the top and selects the first whose subject column starts with `subject`. It
// returns false when none does; the callers ignore that, so the picture then shows whatever was
// selected before.
bool selectSubject(TfmMain& main, const QString& subject) {
    QAbstractItemModel* model = main.messageList()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, MessageListModel::gcSubject).data().toString().startsWith(subject)) {
            main.messageList()->selectRow(row);
            return true;
        }
    }
    return false;
}

void chooseFolder(TfmMain& main, const QString& key) {
    FolderTreeView* tree = main.folderTree();
    // Searches from the first top-level item through all children for at most one item whose
    // UserRole + 1 data equals `key` exactly.
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0), Qt::UserRole + 1, key, 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    // An unknown key changes nothing; otherwise both the tree's current item and the main window's
    // folder choice are set.
    if (!found.isEmpty()) {
        tree->setCurrentIndex(found.first());
        main.folderChosen(key);
    }
}

// Blocks until the HTML view reports a finished load or five seconds pass. It returns at once when
// the preview has no HTML view.
void waitForHtml(TfmMain& main) {
    if (HtmlPreview* html = main.preview()->htmlView()) {
        QSignalSpy loaded(html, &HtmlPreview::loadFinished);
        loaded.wait(5000);
    }
}

// Grabs the window that comes up modal once `steps` have run in it, then
// closes it.
void inModal(std::function<void(QWidget*)> steps) {
    // The timer is armed before the caller starts the blocking dialog and fires from inside the
    // dialog's own event loop 500 ms later. If no modal widget is up by then, `steps` never run. A
    // QDialog is rejected so its exec returns; any other window is closed.
    QTimer::singleShot(500, [steps = std::move(steps)] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            steps(dialog);
            if (auto* d = qobject_cast<QDialog*>(dialog)) {
                d->reject();
            } else {
                dialog->close();
            }
        }
    });
}

// The windows of the libraries beside the program, the update wizard and
// the repair program, on the demo's mailbox.
void shootOutsideWindows(TfmMain& main) {
    Engine& engine = main.engine();
    // The index is written out before the import and export windows below open the mailbox by
    // folder and name.
    engine.SaveIndex();
    const LanguageFile language(engine.languageFilePath());
    const QString profile = engine.folders.profileDir();
    // The German file is looked for in the same folder as the current language file.
    const LanguageFile german(QFileInfo(engine.languageFilePath()).absolutePath() +
                              QStringLiteral("/German.lng"));
    // QM_IMPORT_FIXTURES is a build-time string literal; the slash is appended to it by literal
    // concatenation.
    const QString fixtures = QStringLiteral(QM_IMPORT_FIXTURES "/");
    // A path typed into the import window and left, as a user does.
    const auto typeSource = [](TfmImport& window, const QString& path) {
        window.controls().source->setText(path);
        Q_EMIT window.controls().source->editingFinished();
    };
    // Two passes: the first writes plain names with the current texts, the second the same windows
    // with the German texts and "-de" added, so "import-dialog" is followed by "import-dialog-de".
    for (const bool inGerman : {false, true}) {
        const QString suffix = inGerman ? QStringLiteral("-de") : QString();
        const LanguageFile& texts = inGerman ? german : language;
        {
            // Each window lives in its own block, so it is destroyed before the next one opens.
            TfmImport import(profile, engine.profile.Mailbox, texts, &main);
            import.show();
            shoot(&import, qPrintable(QStringLiteral("import-dialog") + suffix));
            typeSource(import, fixtures + QStringLiteral("maildir"));
            shoot(&import, qPrintable(QStringLiteral("import-maildir-preview") + suffix));
            typeSource(import, fixtures + QStringLiteral("contacts.csv"));
            shoot(&import, qPrintable(QStringLiteral("import-csv-columns") + suffix));
        }
        {
            // Into a mailbox of its own: the demo's address book stays as it is.
            QTemporaryDir other;
            const QString folder = other.path() + QLatin1Char('/');
            // An empty mailbox is saved first, so the import has an index of its own to write
            // into.
            stream::SaveToFile(TtwMailBox(), IndexFilePath(folder, QStringLiteral("mailbox")));
            TfmImport import(folder, QStringLiteral("mailbox"), texts, &main);
            import.show();
            typeSource(import, fixtures + QStringLiteral("broken.vcf"));
            import.controls().import->click();
            shoot(&import, qPrintable(QStringLiteral("import-contacts-result") + suffix));
        }
        {
            TfmExport exportWindow(profile, engine.profile.Mailbox, texts, &main);
            exportWindow.show();
            shoot(&exportWindow, qPrintable(QStringLiteral("export-dialog") + suffix));
        }
    }
    // The wizard may not exist; when it does, it shows made-up status lines and progress of 3 MiB
    // out of 8 MiB, and it is hidden again after the picture.
    if (TfmWizard* wizard = main.wizardWindow()) {
        wizard->setStatusLine(QStringLiteral("Downloading file 1 of 2"));
        wizard->setFileLine(QStringLiteral("File: quillmar"));
        wizard->setPathLine(QStringLiteral("Source: https://updates.quillmar.org/quillmar/"));
        wizard->setProgress(3 * 1024 * 1024, 8 * 1024 * 1024);
        wizard->show();
        shoot(wizard, "update-wizard");
        wizard->hide();
    }
    test::ScriptedPrompts prompts;
    // The repair window gets scripted prompts rather than the main window's widget prompts.
    boxmend::TfmRepair repair(profile, prompts);
    repair.show();
    shoot(&repair, "boxmend");
}

// Every page of the settings dialog, and the dialogs it opens, in the
// program's current language; `suffix` names the language in the files.
void shootSettings(TfmMain& main, const QString& suffix) {
    TfmSettings* settings = main.settingsDialog();
    // When the dialog cannot be prepared, the account, password and filter pictures below are
    // skipped as well.
    if (!settings->prepare(TfmSettings::General)) {
        return;
    }
    // The dialog is at least 720 by 520, larger if its size hint asks for more.
    settings->resize(settings->sizeHint().expandedTo(QSize(720, 520)));
    settings->show();
    const char* pages[] = {"general", "accounts", "permissions", "filters", "appearance", "other"};
    // The names are indexed by tab position. The Permissions page is replaced by one picture per
    // sub-list, such as "settings-permissions-junk-de".
    for (int page = 0; page < 6; ++page) {
        settings->tabs->setCurrentIndex(page);
        if (page == TfmSettings::Permissions) {
            const char* lists[] = {"addresses", "domains", "keywords",
                                   "blacklist", "junk",    "notice"};
            for (int list = 0; list < 6; ++list) {
                settings->permissionTabs->setCurrentIndex(list);
                shoot(settings, qPrintable(QStringLiteral("settings-permissions-%1%2")
                                               .arg(QLatin1String(lists[list]), suffix)));
            }
            // The sub-tabs are put back on the first list, so the next opening starts there.
            settings->permissionTabs->setCurrentIndex(0);
            continue;
        }
        shoot(settings,
              qPrintable(QStringLiteral("settings-%1%2").arg(QLatin1String(pages[page]), suffix)));
    }
    settings->hide();

    // The account setup dialog on the demo's account, page by page, then
    // with the ready-made providers chosen.
    Engine& engine = main.engine();
    TfmAcctSetup* setup = main.accountDialog();
    // Shows the first account of the profile, or an empty name when there is none.
    setup->FormShow(engine.profile.Accounts.isEmpty() ? QString()
                                                      : engine.profile.Accounts[0].Account);
    setup->show();
    const char* accountPages[] = {"account-identity", "account-receiving", "account-sending"};
    for (int page = 0; page < 3; ++page) {
        setup->pages->setCurrentIndex(page);
        shoot(setup, qPrintable(QLatin1String(accountPages[page]) + suffix));
    }
    // The receiving page is where the server type is chosen. Each preset is pictured in turn, and
    // the preset stays selected in the dialog afterwards.
    setup->pages->setCurrentIndex(1);
    setup->rcServerType->setCurrentIndex(stGMail);
    shoot(setup, qPrintable(QStringLiteral("account-gmail") + suffix));
    setup->rcServerType->setCurrentIndex(stHotMail);
    shoot(setup, qPrintable(QStringLiteral("account-hotmail") + suffix));
    setup->hide();

    // Armed before execute, which blocks; the grab happens inside the password dialog's loop.
    inModal([suffix](QWidget* dialog) {
        save(dialog->grab(), qPrintable(QStringLiteral("set-password%1").arg(suffix)));
    });
    TfmPassword password(main.engine(), &main);
    password.execute();

    // The filter editor with a rule of two conditions and two actions.
    inModal([suffix](QWidget* dialog) {
        // The modal that comes up here is taken to be the filter editor opened by editFilter
        // below.
        auto* editor = static_cast<TfmFilters*>(dialog);
        editor->eFilterName->setText(QStringLiteral("Vereinsnachrichten ⚽"));
        editor->cbField->setCurrentIndex(ffFrom);
        editor->eCriteria->setText(QStringLiteral("verein@sportclub.example"));
        // Each condition is set up in the field box and criteria line, then added by the button.
        // The same is done for the actions, which gives two conditions and two actions.
        editor->btnAddCondition->click();
        editor->cbField->setCurrentIndex(ffSubject);
        editor->eCriteria->setText(QStringLiteral("Spielplan"));
        editor->btnAddCondition->click();
        editor->cbAction->setCurrentIndex(faLabel);
        editor->btnAddAction->click();
        editor->cbAction->setCurrentIndex(faFlag);
        editor->btnAddAction->click();
        save(dialog->grab(), qPrintable(QStringLiteral("filter-editor%1").arg(suffix)));
    });
    // Opens the editor with an empty filter name; the inModal steps above then fill and grab it.
    main.filterEditor()->editFilter(QString());
}

// The Screener with the demo's held senders, with one, with none and with
// three thousand; each change is undone or taken back after its picture.
void shootScreener(TfmMain& main, Engine& engine, const QByteArray& suffix) {
    main.openScreener();
    TfmScreener* s = main.screenerWindow();
    if (!s) {
        return;
    }
    s->resize(1060, 640);
    QTreeView* list = s->list();
    // The count is read anew each time because Not Now and Undo change the list.
    const auto rows = [list] { return list->model()->rowCount(); };
    // Makes row `first` current and selects every cell from it to the last row and column. It does
    // nothing when the list has `first` rows or fewer.
    const auto selectFrom = [list, rows](int first) {
        if (rows() > first) {
            list->setCurrentIndex(list->model()->index(first, 0));
            list->selectionModel()->select(
                QItemSelection(list->model()->index(first, 0),
                               list->model()->index(rows() - 1, list->model()->columnCount() - 1)),
                QItemSelectionModel::ClearAndSelect);
        }
    };
    selectFrom(0);
    // After the range selection, the selection is narrowed to the first row alone for the opening
    // picture.
    list->selectionModel()->select(list->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    shoot(s, ("screener" + suffix).constData());
    // With two or more rows, putting off rows 1 to the end leaves exactly one sender; Undo brings
    // them back.
    if (rows() > 1) {
        selectFrom(1);
        s->notNowAction()->trigger();
        shoot(s, ("screener-one" + suffix).constData());
        s->undoAction()->trigger();
    }
    selectFrom(0);
    s->notNowAction()->trigger();
    shoot(s, ("screener-none" + suffix).constData());
    s->undoAction()->trigger();

    // Three thousand senders, up to four messages each, all pointing at
    // one held entry; taken out again before anything is saved.
    auto& records = engine.mailbox.MailItems;
    // The old count is kept so the added records can be cut off afterwards.
    const qsizetype before = records.size();
    qsizetype junk = -1;
    // The loop stops at the first record whose F0 equals keys::Junk, because a found index ends
    // the condition.
    for (qsizetype i = 0; i < before && junk < 0; ++i) {
        junk = records[i].F0 == keys::Junk ? i : -1;
    }
    if (junk >= 0) {
        const double now = nowValue();
        for (int i = 0; i < 3000; ++i) {
            // Sender i gets i % 4 + 1 copies (1, 2, 3, 4, repeating), so the 3000 senders add 750
            // × 10 = 7500 records.
            for (int j = 0; j <= i % 4; ++j) {
                TMailMessageItem r = records[junk];
                r.F2 = QStringLiteral("<shot-%1-%2@demo.example>").arg(i).arg(j);
                r.F7 = QStringLiteral("Sender %1 <sender%1@host%2.example>").arg(i).arg(i % 97);
                r.F9 = QStringLiteral("Offer number %1").arg(i * 4 + j);
                // For i = 5 and j = 1 the value is now − 1 − 0.2 − 0.0005, so copies of one sender
                // and neighbouring senders all differ.
                r.F12 = now - (i % 4) - j * 0.2 - i * 1e-4;
                engine.mailbox.addMessage(std::move(r));
            }
        }
        s->reload();
        list->setCurrentIndex(list->model()->index(0, 0));
        shoot(s, ("screener-3000" + suffix).constData());
        // The list is cut back to its former size and the id lookup is rebuilt to match, before
        // the window reloads.
        records.items().resize(size_t(before));
        engine.mailbox.rebuildIdLookup();
        s->reload();
    }
    s->close();
}

// `extra` is passed to the demo builder. With `all` false, only the main window picture is taken.
void run(const QString& helpFolder, int extra, bool all) {
    QTemporaryDir folder;
    test::TestServers servers;
    const test::DemoSetup demo = test::makeDemo(
        servers, folder.path(), QApplication::applicationFilePath(), helpFolder, extra);
    TfmInput input;
    WidgetPrompts prompts(input);
    Folders folders;
    // The program and data folders are the demo folder; the profile path is relative to it.
    folders.program = folders.data = demo.programFolder;
    folders.profile = QStringLiteral("profile/default/");
    Engine engine(folders, prompts);
    TfmMain main(engine);
    // The spy exists before the wait starts; the wait ends on the signal or after 20 s.
    QSignalSpy started(&main, &TfmMain::secondStageDone);
    started.wait(20000);
    main.show();
    main.activateWindow();

    if (!all) {
        shoot(&main, "main-100000-messages");
        return;
    }
    // "Déjeuner", written with a Unicode escape.
    selectSubject(main, QStringLiteral("D\u00E9jeuner"));
    shoot(&main, "main-text-preview");

    // A check brings the new mail; the welcome message is HTML.
    main.a.mmCheckMail->trigger();
    // The Welcome message arrives with the check just triggered.
    selectSubject(main, QStringLiteral("Welcome"));
    waitForHtml(main);
    shoot(&main, "main-html-preview");

    selectSubject(main, QStringLiteral("Quarterly"));
    shoot(&main, "main-attachment-and-note");

    // Writing a reply, and reading in the view window.
    main.a.mmReply->trigger();
    if (TfmCompose* compose = main.composeWindow()) {
        compose->resize(760, 560);
        shoot(compose, "compose-reply");
        // The reply is marked unmodified before it is closed.
        compose->composer().state.ComposeModified = false;
        compose->close();
    }
    selectSubject(main, QStringLiteral("Welcome"));
    main.openMessage();
    if (TfmView* view = main.viewWindow()) {
        view->resize(820, 600);
        const char* names[] = {"view-plain-text", "view-html", "view-headers", "view-raw"};
        // The loop runs from the Html tab to the Raw tab, with names indexed by tab value. The
        // plain text tab is pictured after it, and the window is left on that tab.
        for (int tab = TfmView::Html; tab >= 0 && tab <= TfmView::Raw; ++tab) {
            view->tabs()->setCurrentIndex(tab);
            if (tab == TfmView::Html) {
                if (HtmlPreview* html = view->htmlView()) {
                    QSignalSpy loaded(html, &HtmlPreview::loadFinished);
                    loaded.wait(3000);
                }
            }
            shoot(view, names[tab]);
        }
        view->tabs()->setCurrentIndex(TfmView::PlainText);
        shoot(view, names[TfmView::PlainText]);
        // Flipping twice returns the panel to its earlier state after the picture.
        view->panel()->flip();
        shoot(view, "view-short-header");
        view->panel()->flip();
        view->close();
    }

    // The address book: a contact in its editor, and a misspelt reply.
    QTimer::singleShot(600, [] {
        // Armed before editCurrent blocks in the contact editor.
        if (QWidget* editor = QApplication::activeModalWidget()) {
            save(editor->grab(), "contact-editor");
            editor->close();
        }
    });
    // Without contacts no editor opens, and the timer then finds no modal window, or whatever
    // other modal is up.
    if (main.contactsPane()->grid()->topLevelItemCount() > 0) {
        main.contactsPane()->grid()->setCurrentItem(main.contactsPane()->grid()->topLevelItem(0));
        main.contactsPane()->editCurrent();
    }
    main.a.mmNewMessage->trigger();
    if (TfmCompose* compose = main.composeWindow()) {
        compose->resize(760, 480);
        compose->toField()->setText(QStringLiteral("Alex Kim <alex@work.example>"));
        compose->subjectField()->setText(QStringLiteral("Figures"));
        // "figuers" is misspelt on purpose. The 1.5 s wait lets the editor mark it before the
        // picture.
        compose->body()->setMailText(QStringLiteral(
            "Hi Alex,\r\n\r\nthanks for the figuers, they look good.\r\n\r\n> Revenue is up 4 %."));
        QTest::qWait(1500);
        shoot(compose, "compose-spelling");
        compose->composer().state.ComposeModified = false;
        compose->close();
    }

    chooseFolder(main, keys::Junk);
    shoot(&main, "main-junk-folder");
    // An HTML message from a stranger: its picture stays on the server, and
    // the bar offers to load it.
    selectSubject(main, QStringLiteral("This week"));
    waitForHtml(main);
    QTest::qWait(300);
    shoot(&main, "main-remote-blocked");
    // An empty suffix gives the English file names.
    shootScreener(main, engine, QByteArray());

    // The people the demo user already knows, offered for acceptance: all
    // accepted, then two more in the address book.
    inModal([](QWidget* dialog) { save(dialog->grab(), "accept-known-people-none"); });
    // The first offer uses the demo's contacts as they are.
    main.acceptKnownPeople();
    // The count is kept so the two added people can be removed after the second picture.
    const qsizetype contacts = engine.contacts.Addresses.size();
    for (const auto& [name, address] :
         {std::pair{"Lee Park", "lee@studio.photography"}, {"Min Ito", "min.ito@shop.online"}}) {
        TAddress& c = engine.contacts.Addresses.append();
        c.E4 = QString::fromUtf8(name);
        c.E6 = QString::fromUtf8(address);
    }
    inModal([](QWidget* dialog) { save(dialog->grab(), "accept-known-people"); });
    main.acceptKnownPeople();
    engine.contacts.Addresses.items().resize(size_t(contacts));

    // Each menu pops up at the window's centre and is grabbed after a short wait, then hidden.
    main.trayPopup->popup(main.geometry().center());
    QTest::qWait(300);
    save(main.trayPopup->grab(), "tray-menu");
    main.trayPopup->hide();

    main.gridListPopup->popup(main.geometry().center());
    QTest::qWait(300);
    save(main.gridListPopup->grab(), "list-menu");
    main.gridListPopup->hide();

    chooseFolder(main, keys::Inbox);
    selectSubject(main, QStringLiteral("Quarterly"));
    // Like the other timers, this one is armed before the call that blocks in the dialog.
    QTimer::singleShot(500, [] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            save(dialog->grab(), "attachments-dialog");
            dialog->close();
        }
    });
    main.showAttachments();
    QTimer::singleShot(500, [] {
        // When the modal is not a note window, the cast gives null and nothing is grabbed.
        if (auto* note = qobject_cast<TfmNote*>(QApplication::activeModalWidget())) {
            save(note->grab(), "note-dialog");
            note->reject();
        }
    });
    main.editNote();

    // The settings, first in English, then in German chosen in the dialog.
    shootOutsideWindows(main);
    // The English pass comes first. The German pass below needs the language changed and saved in
    // the dialog.
    shootSettings(main, QString());
    TfmSettings* settings = main.settingsDialog();
    if (settings->prepare(TfmSettings::Appearance)) {
        // German is chosen by its visible name; findText gives −1 when that name is absent, which
        // leaves the box without a selection.
        settings->cbLanguage->setCurrentIndex(settings->cbLanguage->findText(QStringLiteral("German")));
        settings->btnSave->click();
        shoot(&main, "main-german");
        // The suffix is converted to a QByteArray from the literal.
        shootScreener(main, engine, "-de");
        shootSettings(main, QStringLiteral("-de"));
    }
    main.close();
}

} // namespace

int main(int argc, char** argv) {
    // The demo profile's passwords must not reach the user's keyring: with
    // the bus address pointing nowhere, no keyring answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Two arguments are needed after the program name; otherwise the program stops with exit code
    // 2.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quillmar_shots OUTPUT_FOLDER HELP_FOLDER\n");
        return 2;
    }
    g_out = args[1];
    QDir().mkpath(g_out);
    // The full run on the plain demo comes first. The second run adds 100000 messages and takes
    // only the main window picture.
    run(args[2], 0, true);
    run(args[2], 100000, false);
    return 0;
}
