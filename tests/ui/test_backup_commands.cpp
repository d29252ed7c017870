// The main window's Backup Mailbox and Restore Mailbox commands with the
// helper library copied beside the program, its real dialogs answered by
// clicks, and the mailbox read again after the restore.

#include "platform/HelperLibrary.h"
#include "support/ScriptedPrompts.h"
#include "support/StartedMainWindow.h"
#include "support/StoredMessage.h"
#include "support/TempFolder.h"
#include "ui/TfmMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <deque>
#include <functional>

using namespace qm;

namespace {

// Builds QStrings from UTF-8 literals, so the umlauts, spaces and emoji in file names and subjects
// keep their characters when they are compared with what the program shows or stores.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// Answers the modal windows as they come up, one step each, in order;
// progress windows come and go by themselves and are left alone.
class ModalAnswers {
public:
    using Step = std::function<void(QWidget*)>;
    // The timer polls every 20 ms. Each modal dialog runs its own event loop, so the steps fire
    // while the command's trigger() call is still blocked, and they are done by the time it
    // returns. The lambda captures this, so the object must stay where it was built.
    explicit ModalAnswers(std::deque<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    // Tests check this after trigger() returns, so a dialog that never came up leaves a step
    // behind and fails the test.
    bool allAnswered() const { return m_steps.empty(); }
    // Each distinct message box text is kept once, in the order the boxes appeared. For example, a
    // backup gives one text and a refused restore gives two.
    QStringList texts; // the message boxes' texts, as they came

private:
    void poll() {
        // The same window is not answered twice, because after a step it may still be the active
        // modal on the next tick before it closes. Progress windows are skipped, and once the
        // steps run out nothing more is touched.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || qobject_cast<QProgressDialog*>(modal) ||
            m_steps.empty()) {
            return;
        }
        m_last = modal;
        // A box whose step was retried comes through here again, and the contains check keeps its
        // text from being counted twice.
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && !texts.contains(box->text())) {
            texts << box->text();
        }
        step(modal);
    }

    // A file dialog may not take its answer while it is still reading its
    // folder; a step whose window stays open is tried again.
    void step(QWidget* modal) {
        // If the answer deletes the window, the QPointer becomes null, so the visibility check
        // below never reads a destroyed widget.
        QPointer<QWidget> window = modal;
        m_steps.front()(modal);
        // A window still showing has not taken its answer. Clearing m_last lets poll() pick it up
        // on the next tick and run the same front step again.
        if (window && window->isVisible()) {
            m_last = nullptr;
            return;
        }
        m_steps.pop_front();
    }

    // The answers not yet used; the front one goes to the next modal window.
    std::deque<Step> m_steps;
    // The last window answered; as a QPointer it reads null once that window is destroyed.
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// The step types into the file dialog's name edit. If the dialog or the edit is missing, the
// assertion ends the step early, so the still-open window is tried again on a later tick.
ModalAnswers::Step chooseFile(const QString& path) {
    return [path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        // The name typed into the dialog's file name line, then Enter.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // A full path is typed, so the answer does not depend on the folder the dialog opened in.
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// The step clicks the given standard button, which closes the box, so the step is popped.
ModalAnswers::Step press(QMessageBox::StandardButton which) {
    return [which](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        box->button(which)->click();
    };
}

// A temporary program folder holds the helper library, with an engine and a started main window on
// it. Members are destroyed in reverse order, so the window goes before the engine and both go
// before the folder they use.
struct Program {
    test::TempFolder dir;
    test::ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<TfmMain> main;

    Program() {
        // The library comes from the built program's folder, so the commands find it beside the
        // program as they would after installation.
        const QString library = QStringLiteral(QM_PROGRAM_DIR) + QLatin1String(kHelperLibraryFile);
        EXPECT_TRUE(QFile::copy(library, dir.file(QLatin1String(kHelperLibraryFile))));
        Folders folders;
        // The program and data folders are both the temporary folder, and the trailing slash lets
        // file names be appended directly.
        folders.program = folders.data = dir.path() + QLatin1Char('/');
        folders.profile = QLatin1String(kDefaultProfileFolder);
        engine = std::make_unique<Engine>(folders, prompts);
        main = test::startMainWindow(*engine);
    }

    // The subject's UTF-8 bytes go into the header as they are. The index is saved after each
    // store.
    void store(const char* subject) {
        test::storeMessage(*engine, QStringLiteral("_msInbox"),
                           QByteArray("From: Zoë <zoe@example.org>\r\nSubject: ") + subject +
                               "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n");
        engine->SaveIndex();
    }

    // Returns the F9 field of each record in index order; the tests compare these lists before and
    // after a restore.
    QStringList subjects() const {
        QStringList all;
        for (const TMailMessageItem& r : engine->mailbox.MailItems) {
            all << r.F9;
        }
        return all;
    }
};

} // namespace

TEST(BackupCommands, BackupThenRestoreThroughTheMenu) {
    Program p;
    p.store("Grüße vor der Sicherung 📦");
    // The archive name has a space and non-ASCII characters, so the path must survive the dialog
    // and the confirmation text.
    const QString archive = p.dir.file(s("Sicherung März.qmbackup"));

    // A backup brings up two windows: the save dialog, then a message box whose text must name the
    // archive.
    ModalAnswers backup({chooseFile(archive), press(QMessageBox::Ok)});
    p.main->a.mmBackup->trigger();
    EXPECT_TRUE(backup.allAnswered());
    EXPECT_TRUE(QFile::exists(archive));
    ASSERT_EQ(backup.texts.size(), 1);
    EXPECT_TRUE(backup.texts[0].contains(archive)) << backup.texts[0].toStdString();
    EXPECT_FALSE(p.engine->MailboxBusy);

    // A message added after the backup lets the restore be seen: two subjects before the restore,
    // only the first one after it.
    p.store("Nach der Sicherung");
    ASSERT_EQ(p.subjects().size(), 2);

    // No: nothing is restored.
    ModalAnswers declined({chooseFile(archive), press(QMessageBox::No)});
    // The file dialog comes first, then the confirmation, and No leaves the mailbox untouched.
    p.main->a.mmRestore->trigger();
    EXPECT_TRUE(declined.allAnswered());
    EXPECT_EQ(p.subjects().size(), 2);

    // With Yes, the archived mailbox replaces the current one. The folder shown is the inbox
    // again, no leftover restore-previous folder remains, and no error or question reached the
    // scripted prompts.
    ModalAnswers restore({chooseFile(archive), press(QMessageBox::Yes)});
    p.main->a.mmRestore->trigger();
    EXPECT_TRUE(restore.allAnswered());
    EXPECT_EQ(p.subjects(), QStringList{s("Grüße vor der Sicherung 📦")});
    EXPECT_EQ(p.engine->CurrentFolder, QStringLiteral("_msInbox"));
    EXPECT_FALSE(QFile::exists(p.engine->folders.profileDir() + s("restore-previous")));
    EXPECT_FALSE(p.engine->MailboxBusy);
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join(u'\n').toStdString();
    p.main->close();
}

TEST(BackupCommands, DamagedBackupIsRefusedAndTheMailboxStays) {
    Program p;
    p.store("Bleibt");
    const QString archive = p.dir.file(s("kaputt.qmbackup"));
    // The file has the backup extension but plain text inside.
    test::writeAll(archive, "not a backup at all");

    // The restore brings up three windows: the file dialog, the Yes confirmation, then the error
    // box answered with Ok. Two texts are recorded, and the second is the error.
    ModalAnswers restore({chooseFile(archive), press(QMessageBox::Yes), press(QMessageBox::Ok)});
    p.main->a.mmRestore->trigger();
    EXPECT_TRUE(restore.allAnswered());
    ASSERT_EQ(restore.texts.size(), 2);
    EXPECT_TRUE(restore.texts[1].contains(s("Nothing was changed"))) << restore.texts[1].toStdString();
    EXPECT_EQ(p.subjects(), QStringList{s("Bleibt")});
    EXPECT_FALSE(p.engine->MailboxBusy);
    p.main->close();
}

TEST(BackupCommands, MissingLibraryIsReported) {
    Program p;
    // With the copied library gone, the backup command reports through the scripted prompts
    // instead of a dialog, so no modal answers are set up and the log holds exactly that one
    // error.
    QFile::remove(p.dir.file(QLatin1String(kHelperLibraryFile)));
    p.main->a.mmBackup->trigger();
    EXPECT_EQ(p.prompts.log, QStringList{s("error: Unable to Load DLL.")});
    EXPECT_FALSE(p.engine->MailboxBusy);
    // Import and export without their libraries do nothing at all.
    p.prompts.log.clear();
    p.main->a.mmImport->trigger();
    p.main->a.mmExport->trigger();
    EXPECT_TRUE(p.prompts.log.isEmpty());
    p.main->close();
}
