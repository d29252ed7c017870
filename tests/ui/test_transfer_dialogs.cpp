// The Import and Export windows on a profile folder of their own, driven by
// typing and clicks, with the mailbox and address book read back from disk
// afterwards; and the two libraries beside the program called as the
// program calls them.

#include "platform/HelperLibrary.h"
#include "store/AddressBook.h"
#include "store/MailFile.h"
#include "store/ObjectStream.h"
#include "support/ImportFixtures.h"
#include "support/ModalAnswer.h"
#include "support/TempFolder.h"
#include "transfer/MailImport.h"
#include "ui/TfmExport.h"
#include "ui/TfmImport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace qm;
using qm::test::importFixture;

namespace {

const QString kMailbox = QStringLiteral("mailbox");


// A profile folder holding a new mailbox (the special folders, no
// messages) and no address book yet.
struct Profile {
    test::TempFolder dir;
    QString folder = dir.path() + u'/';
    MailboxFiles files{IndexFilePath(folder, kMailbox), MailFilePath(folder, kMailbox)};

    Profile() { stream::SaveToFile(TtwMailBox(), files.index); }

    TtwMailBox index() const {
        TtwMailBox box;
        stream::LoadFromFile(box, files.index);
        return box;
    }
    // Subjects of the records in the folder named `name`.
    QStringList subjectsIn(const QString& name) const {
        const TtwMailBox box = index();
        QString key;
        for (const TMailTreeItem& f : box.TreeItems) {
            if (f.Text == name) {
                key = f.Status;
            }
        }
        QStringList subjects;
        for (const TMailMessageItem& r : box.MailItems) {
            if (r.F0 == key) {
                subjects << r.F9;
            }
        }
        return subjects;
    }
    TtwAddrList book() const {
        TtwAddrList b;
        LoadContacts(b, folder + QLatin1String(kContactsFileName));
        return b;
    }
    void seed(const char* source, MailSourceKind kind) {
        TtwMailBox box = index();
        box.rebuildIdLookup();
        ImportMail(box, files, PlanMailImport({kind, importFixture(source), MboxQuoting::Mboxrd}), {});
    }
};

// Types a path into the line edit and leaves it with Tab, as a user does.
void typePath(QLineEdit* edit, const QString& path) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, path);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Shows a window and waits until it is the active one, so that focus moves
// as it does for a user.
void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Answers the next message box with Enter once it comes up, keeping its
// text.
void answerMessageBox(QStringList* texts) {
    qm::test::answerNextModal<QMessageBox>([texts](QMessageBox* box) {
        *texts << box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

void click(QPushButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

struct MailCase {
    const char* name;
    const char* source;
    TfmImport::Kind kind; // what the window takes the path for
    const char* summary;
    QStringList topRow; // the preview's first row: folder, messages
    int folders;        // rows of the preview
    const char* result;
    const char* again;
    const char* topFolder;
    qsizetype inTop;
};

void PrintTo(const MailCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportMailWindow : public ::testing::TestWithParam<MailCase> {};

const MailCase kMailCases[] = {
    {"mbox", "mboxrd.mbox", TfmImport::Kind::Mbox, "4 messages in 1 folders.",
     {QStringLiteral("mboxrd"), QStringLiteral("4")}, 1,
     "3 messages imported, 0 already in the mailbox, 1 left out.",
     "0 messages imported, 3 already in the mailbox, 1 left out.", "mboxrd", 3},
    {"maildir", "maildir", TfmImport::Kind::Maildir, "8 messages in 6 folders.",
     {QStringLiteral("maildir"), QStringLiteral("3")}, 6,
     "8 messages imported, 0 already in the mailbox, 0 left out.",
     "0 messages imported, 8 already in the mailbox, 0 left out.", "maildir", 3},
    {"eml_folder", "eml", TfmImport::Kind::Eml, "2 messages in 2 folders.",
     {QStringLiteral("eml"), QStringLiteral("1")}, 2,
     "2 messages imported, 0 already in the mailbox, 0 left out.",
     "0 messages imported, 2 already in the mailbox, 0 left out.", "eml", 1},
};

int treeRows(const QTreeWidget* tree) {
    int rows = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        ++rows;
    }
    return rows;
}

} // namespace

// The path typed decides what the source is taken for; the preview shows
// its folders before anything happens; Import brings the messages in once
// and finds them there the second time.
TEST_P(ImportMailWindow, PreviewsThenImportsOnceIntoANewFolder) {
    const MailCase& c = GetParam();
    Profile p;
    TfmImport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    // A different kind chosen first: the path corrects it.
    w.kind->setCurrentIndex(w.kind->findData(int(TfmImport::Kind::Csv)));

    typePath(w.source, importFixture(c.source));
    EXPECT_EQ(TfmImport::Kind(w.kind->currentData().toInt()), c.kind);
    EXPECT_EQ(w.summary->text().toStdString(), c.summary);
    ASSERT_GT(w.preview->topLevelItemCount(), 0);
    const QTreeWidgetItem* top = w.preview->topLevelItem(0);
    EXPECT_EQ((QStringList{top->text(0), top->text(1)}), c.topRow);
    EXPECT_EQ(treeRows(w.preview), c.folders);
    EXPECT_EQ(w.folder->currentData().toString(), keys::Mailbox);
    EXPECT_TRUE(p.subjectsIn(QLatin1String(c.topFolder)).isEmpty());

    click(w.import);
    EXPECT_EQ(w.result->text().toStdString(), c.result);
    EXPECT_EQ(window.importedFlags(), TfmImport::kMailImported);
    EXPECT_EQ(p.subjectsIn(QLatin1String(c.topFolder)).size(), c.inTop);
    // The new folder is offered at once for the next import.
    EXPECT_GE(w.folder->findText(QLatin1String(c.topFolder)), 0);

    const qsizetype records = p.index().MailItems.size();
    click(w.import);
    EXPECT_EQ(w.result->text().toStdString(), c.again);
    EXPECT_EQ(p.index().MailItems.size(), records);
    EXPECT_TRUE(window.isVisible());

    click(w.close);
    EXPECT_FALSE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Sources, ImportMailWindow, ::testing::ValuesIn(kMailCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Messages go below the folder chosen in the list, which is picked by keys.
TEST(ImportWindow, ImportsBelowTheChosenFolder) {
    Profile p;
    TfmImport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    typePath(w.source, importFixture("mboxo.mbox"));
    w.folder->setFocus();
    QTest::keyClicks(w.folder, QStringLiteral("Inbox"));
    ASSERT_EQ(w.folder->currentData().toString(), keys::Inbox);
    click(w.import);

    const TtwMailBox box = p.index();
    const qsizetype inbox = box.folderPosition(keys::Inbox);
    ASSERT_LT(inbox + 1, box.TreeItems.size());
    EXPECT_EQ(box.TreeItems[inbox + 1].Text, QStringLiteral("mboxo"));
    EXPECT_EQ(box.TreeItems[inbox + 1].Level, box.TreeItems[inbox].Level + 1);
    EXPECT_EQ(p.subjectsIn(QStringLiteral("mboxo")).size(), 2);
}

// A source that is not what it was chosen as is refused in the preview
// and by Import, with nothing written.
TEST(ImportWindow, UnreadableSourceIsReportedAndChangesNothing) {
    Profile p;
    const QByteArray before = test::readAll(p.files.index);
    TfmImport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    typePath(w.source, importFixture("contacts.csv"));
    // Taken for a CSV table; told it is an mbox file, the preview refuses it.
    w.kind->setCurrentIndex(w.kind->findData(int(TfmImport::Kind::Mbox)));
    EXPECT_TRUE(w.summary->text().startsWith(QStringLiteral("The source cannot be read.")))
        << w.summary->text().toStdString();
    EXPECT_EQ(w.preview->topLevelItemCount(), 0);

    QStringList shown;
    answerMessageBox(&shown);
    click(w.import);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Nothing more was imported.")))
        << shown[0].toStdString();
    EXPECT_EQ(p.index().MailItems.size(), 0);
    EXPECT_EQ(test::readAll(p.files.index), before);
    EXPECT_TRUE(window.isVisible());
}

// The CSV table's columns are shown with a sample and the field guessed
// for each; a field changed in the table is the one the contacts get.
TEST(ImportWindow, CsvColumnsFillTheFieldsChosenInTheTable) {
    Profile p;
    TfmImport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    typePath(w.source, importFixture("contacts.csv"));
    EXPECT_EQ(TfmImport::Kind(w.kind->currentData().toInt()), TfmImport::Kind::Csv);
    EXPECT_EQ(w.summary->text(), QStringLiteral("4 rows. Choose the field each column fills."));
    ASSERT_EQ(w.mapping->rowCount(), 7);
    EXPECT_EQ(w.mapping->item(5, 0)->text(), QStringLiteral("Company"));
    EXPECT_EQ(w.mapping->item(5, 1)->text(), QStringLiteral("Acme, Ltd."));
    EXPECT_EQ(w.mapping->item(1, 1)->text(), QStringLiteral("Smith"));
    EXPECT_EQ(window.csvMapping(), (QList<int>{2, 3, 4, 6, 7, 20, 32}));

    auto* company = qobject_cast<QComboBox*>(w.mapping->cellWidget(5, 2));
    ASSERT_NE(company, nullptr);
    company->setFocus();
    QTest::keyClicks(company, QStringLiteral("Department"));
    EXPECT_EQ(company->currentText(), QStringLiteral("Department"));
    auto* notes = qobject_cast<QComboBox*>(w.mapping->cellWidget(6, 2));
    notes->setFocus();
    QTest::keyClicks(notes, QStringLiteral("(not"));
    EXPECT_EQ(window.csvMapping(), (QList<int>{2, 3, 4, 6, 7, 21, 0}));

    click(w.import);
    EXPECT_EQ(w.result->text().toStdString(),
              "2 contacts imported, 0 already in the address book, 0 left out.");
    EXPECT_FALSE(w.details->isVisible());
    EXPECT_EQ(window.importedFlags(), TfmImport::kContactsImported);
    const TtwAddrList book = p.book();
    ASSERT_EQ(book.Addresses.size(), 2);
    EXPECT_EQ(book.Addresses[0].E4, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(book.Addresses[0].E21, QStringLiteral("Acme, Ltd."));
    EXPECT_TRUE(book.Addresses[0].E20.isEmpty());
    EXPECT_TRUE(book.Addresses[0].E32.isEmpty());
    EXPECT_EQ(book.Addresses[1].E7, QStringLiteral("b.aero@example.dk"));

    click(w.import);
    EXPECT_EQ(w.result->text().toStdString(),
              "0 contacts imported, 2 already in the address book, 0 left out.");
    EXPECT_EQ(p.book().Addresses.size(), 2);
}

// Reading a large mbox for the preview shows a progress window; its Cancel
// stops the reading, the preview says so and nothing is imported.
TEST(ImportWindow, ReadingALargeMboxForThePreviewCanBeCancelled) {
    Profile p;
    // Half a million small messages: seconds of reading even in a fast build.
    const QString big = p.folder + QStringLiteral("big.mbox");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (int i = 0; i < 500000; ++i) {
            chunk += "From a@example.org Mon Jan  1 10:00:00 2024\nSubject: m\n\nx\n\n";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    const QByteArray indexBefore = test::readAll(p.files.index);
    TfmImport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmImport::Controls& w = window.controls();

    bool cancelled = false;
    // The progress window comes up once the reading looks long; a person who
    // waits sees it, and the test does not wait: it is shown at once.
    std::function<void()> cancelWhenShown = [&] {
        auto* progress = window.findChild<QProgressDialog*>();
        QPushButton* cancel = progress ? progress->findChild<QPushButton*>() : nullptr;
        if (!cancel) {
            QTimer::singleShot(1, cancelWhenShown);
            return;
        }
        progress->show();
        EXPECT_EQ(progress->labelText(), QStringLiteral("Reading the source..."));
        QTest::mouseClick(cancel, Qt::LeftButton);
        cancelled = true;
    };
    QTimer::singleShot(0, cancelWhenShown);
    typePath(w.source, big);
    ASSERT_TRUE(cancelled) << "the reading ended before its progress window came up";
    EXPECT_EQ(w.summary->text(),
              QStringLiteral("Reading was stopped. Import reads the source again first."));
    EXPECT_EQ(w.preview->topLevelItemCount(), 0);
    EXPECT_TRUE(w.import->isEnabled());
    EXPECT_EQ(test::readAll(p.files.index), indexBefore);
}

// In German the fields the columns fill are named in German, and the
// choice made by typing one of them is the field the column fills.
TEST(ImportWindow, CsvFieldsAreNamedInTheWindowsLanguage) {
    Profile p;
    TfmImport window(p.folder, kMailbox, LanguageFile(QStringLiteral(QM_LANG_DIR "/German.lng")));
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    typePath(w.source, importFixture("contacts.csv"));
    ASSERT_EQ(w.mapping->rowCount(), 7);
    auto* first = qobject_cast<QComboBox*>(w.mapping->cellWidget(0, 2));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->currentText(), QStringLiteral("Vorname"));
    auto* company = qobject_cast<QComboBox*>(w.mapping->cellWidget(5, 2));
    EXPECT_EQ(company->currentText(), QStringLiteral("Firma"));
    company->setFocus();
    QTest::keyClicks(company, QStringLiteral("Abteilung"));
    EXPECT_EQ(window.csvMapping(), (QList<int>{2, 3, 4, 6, 7, 21, 32}));
}

// The details of what was left out are in the window's language too.
TEST(ImportWindow, DetailsAreInTheWindowsLanguage) {
    Profile p;
    const QString cards = p.dir.file(QStringLiteral("broken.vcf"));
    test::writeAll(cards, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEMAIL:ann@example.org\r\n"
                          "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:nobody\r\n"
                          "END:VCARD\r\n");
    TfmImport window(p.folder, kMailbox, LanguageFile(QStringLiteral(QM_LANG_DIR "/German.lng")));
    showActive(window);
    const TfmImport::Controls& w = window.controls();
    typePath(w.source, cards);
    ASSERT_EQ(TfmImport::Kind(w.kind->currentData().toInt()), TfmImport::Kind::VCard);
    click(w.import);
    EXPECT_EQ(
        w.details->toPlainText(),
        QStringLiteral("Karte in Zeile 6: sie hat weder einen Namen noch eine E-Mail-Adresse"));
}

namespace {

struct ExportCase {
    const char* name;
    TfmExport::Kind kind;
    bool subFolders;
    qsizetype messages;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportMailWindow : public ::testing::TestWithParam<ExportCase> {};

const ExportCase kExportCases[] = {
    {"mbox_folder", TfmExport::Kind::Mbox, false, 3},
    {"mbox_tree", TfmExport::Kind::Mbox, true, 8},
    {"eml_folder", TfmExport::Kind::Eml, false, 3},
    {"eml_tree", TfmExport::Kind::Eml, true, 8},
};

// Messages in what was written, read back the way an import reads it.
qint64 messagesIn(const QString& target, TfmExport::Kind kind) {
    if (kind == TfmExport::Kind::Mbox) {
        return PlanMailImport({MailSourceKind::Mbox, target, MboxQuoting::Mboxrd}).totalMessages;
    }
    return PlanMailImport({MailSourceKind::Eml, target, MboxQuoting::Mboxrd}).totalMessages;
}

} // namespace

// A folder chosen by keys, with or without its sub-folders, is written to
// the target typed; importing what was written finds every message.
TEST_P(ExportMailWindow, WritesTheChosenFolder) {
    const ExportCase& c = GetParam();
    Profile p;
    p.seed("maildir", MailSourceKind::Maildir);
    TfmExport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmExport::Controls& w = window.controls();
    EXPECT_EQ(w.folder->currentData().toString(), keys::Inbox);
    EXPECT_FALSE(w.exportButton->isEnabled());

    w.kind->setCurrentIndex(w.kind->findData(int(c.kind)));
    w.folder->setFocus();
    QTest::keyClicks(w.folder, QStringLiteral("maildir"));
    ASSERT_EQ(w.folder->currentText(), QStringLiteral("maildir"));
    if (c.subFolders) {
        QTest::mouseClick(w.subFolders, Qt::LeftButton,{}, QPoint(4, w.subFolders->height() / 2));
        ASSERT_TRUE(w.subFolders->isChecked());
    }
    const QString target = p.dir.file(c.kind == TfmExport::Kind::Mbox
                                          ? QStringLiteral("Ausgabe Maerz.mbox")
                                          : QStringLiteral("Ausgabe Maerz"));
    typePath(w.target, target);
    click(w.exportButton);

    EXPECT_EQ(w.result->text(),
              QStringLiteral("%1 messages exported to \"%2\", 0 could not be read.")
                  .arg(c.messages)
                  .arg(target));
    EXPECT_EQ(messagesIn(target, c.kind), c.messages);
    EXPECT_TRUE(window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Targets, ExportMailWindow, ::testing::ValuesIn(kExportCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The address book written as vCard comes back whole through the Import
// window.
TEST(ExportWindow, ContactsRoundTripThroughVCard) {
    Profile p;
    TfmImport import(p.folder, kMailbox, LanguageFile());
    showActive(import);
    typePath(import.controls().source, importFixture("vcard30.vcf"));
    click(import.controls().import);
    const qsizetype contacts = p.book().Addresses.size();
    ASSERT_GT(contacts, 0);

    TfmExport window(p.folder, kMailbox, LanguageFile());
    showActive(window);
    const TfmExport::Controls& w = window.controls();
    w.kind->setCurrentIndex(w.kind->findData(int(TfmExport::Kind::VCard)));
    EXPECT_FALSE(w.folder->isVisible());
    const QString target = p.dir.file(QStringLiteral("book.vcf"));
    typePath(w.target, target);
    click(w.exportButton);
    EXPECT_EQ(w.result->text(), QStringLiteral("%1 contacts exported to \"%2\".")
                                    .arg(contacts)
                                    .arg(target));
    const TtwAddrList book = p.book();
    EXPECT_EQ(ReadVCardFile(target).contacts,
              QList<TAddress>(book.Addresses.begin(), book.Addresses.end()));
}

namespace {

// Drives the window a library shows once it is up: `steps` run on it, then
// it is closed with its Close button.
void whenWindowShows(const QString& objectName, std::function<void(QWidget*)> steps) {
    qm::test::answerNextModal<QWidget>([objectName, steps](QWidget* modal) {
        EXPECT_EQ(modal->objectName(), objectName);
        steps(modal);
        for (QPushButton* b : modal->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("&Close")) {
                b->click();
            }
        }
    });
}

QPushButton* buttonNamed(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QString libraryPath(const char* file) {
    return QStringLiteral(QM_PROGRAM_DIR) + QLatin1String(file);
}

} // namespace

// The libraries as the program calls them: the import returns what was
// imported (2 mail, 1 contacts, both 3, 0 nothing); the export writes.
TEST(TransferLibraries, EntryPointsShowTheWindowsAndTellWhatWasImported) {
    Profile p;
    QWidget mainWindow;
    showActive(mainWindow);

    QLibrary importLibrary(libraryPath(kImportLibraryFile));
    using ImportFn = int (*)(void*, const char*);
    const auto showImport =
        reinterpret_cast<ImportFn>(importLibrary.resolve("ShowImportDLLModal"));
    ASSERT_NE(showImport, nullptr) << importLibrary.errorString().toStdString();
    const QByteArray folder = p.folder.toUtf8();

    struct Run {
        const char* name;
        QStringList sources;
        int flags;
    };
    const Run runs[] = {
        {"nothing", {}, 0},
        {"mail", {importFixture("mboxrd.mbox")}, 2},
        {"contacts", {importFixture("vcard40.vcf")}, 1},
        {"both", {importFixture("eml"), importFixture("vcard21.vcf")}, 3},
    };
    for (const Run& run : runs) {
        whenWindowShows(QStringLiteral("fmImport"), [&run](QWidget* window) {
            QLineEdit* source = window->findChild<QLineEdit*>();
            for (const QString& path : run.sources) {
                typePath(source, path);
                click(buttonNamed(window, QStringLiteral("I&mport")));
            }
        });
        EXPECT_EQ(showImport(&mainWindow, folder.constData()), run.flags) << run.name;
    }
    EXPECT_EQ(p.subjectsIn(QStringLiteral("mboxrd")).size(), 3);
    EXPECT_EQ(p.subjectsIn(QStringLiteral("eml")).size(), 1);

    QLibrary exportLibrary(libraryPath(kExportLibraryFile));
    using ExportFn = void (*)(void*, const char*);
    const auto showExport =
        reinterpret_cast<ExportFn>(exportLibrary.resolve("ShowExportDLLModal"));
    ASSERT_NE(showExport, nullptr) << exportLibrary.errorString().toStdString();
    const QString target = p.dir.file(QStringLiteral("out.mbox"));
    whenWindowShows(QStringLiteral("fmExport"), [&target](QWidget* window) {
        auto* folderBox = window->findChildren<QComboBox*>().at(1);
        folderBox->setFocus();
        QTest::keyClicks(folderBox, QStringLiteral("mboxrd"));
        typePath(window->findChild<QLineEdit*>(), target);
        click(buttonNamed(window, QStringLiteral("&Export")));
    });
    showExport(&mainWindow, folder.constData());
    EXPECT_EQ(messagesIn(target, TfmExport::Kind::Mbox), 3);
}
