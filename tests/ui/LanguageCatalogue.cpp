/*
 * Builds a catalogue of every language-file lookup the program makes while its windows are opened
 * one by one, and of the captions each window shows. The constructor seeds a temporary profile
 * with a language, one account and one sample message. run() installs a lookup observer, starts
 * the main window, then calls each opener of kOpeners in turn, with m_opener naming the current
 * one so that record() and problem() tag what they collect. Openers group captions into scopes
 * with addScope, addMenu and addWidgetScope, and use inNextModal for dialogs that block.
 * languageFileText writes the collected keys back out as a language file, and englishText picks
 * each key's text.
 */
#include "LanguageCatalogue.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "outside/LibraryTexts.h"
#include "platform/Prompts.h"
#include "store/MailboxIndex.h"
#include "support/ProfileFolders.h"
#include "support/StoredMessage.h"
#include "ui/ContactsPane.h"
#include "ui/MessageListView.h"
#include "ui/SpellEditor.h"
#include "ui/TfmAcctSetup.h"
#include "ui/TfmAddContacts.h"
#include "ui/TfmCompose.h"
#include "ui/TfmContact.h"
#include "ui/TfmMain.h"
#include "ui/TfmNote.h"
#include "ui/TfmPassword.h"
#include "ui/TfmScreener.h"
#include "ui/TfmSettings.h"
#include "ui/TfmView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace qm::test {

namespace {

// Answers every question with No or Cancel, so that nothing an opener
// provokes is ever carried out.
class DecliningPrompts : public Prompts {
public:
    void beep() override {}
    void error(const QString&) override {}
    void information(const QString&) override {}
    void warning(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    // The opt-out flag is reported as unset whenever a pointer is given; a null pointer is allowed
    // and left alone.
    bool confirmWithOptOut(const QString&, const QString&, bool* dontAskAgain) override {
        if (dontAskAgain) {
            *dontAskAgain = false;
        }
        return false;
    }
    // An empty optional reads as a cancelled input box.
    std::optional<QString> input(const InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const CertificateQuestion&) override { return false; }
};

// Both parts are case-folded, so "Main"/"MM2" and "main"/"mm2" give one id; the newline keeps
// section "ab" with key "c" apart from section "a" with key "bc".
QString foldedId(const QString& section, const QString& key) {
    return section.toCaseFolded() + u'\n' + key.toCaseFolded();
}

// A two-part message with a plain-text body and a CSV attachment, plus Cc and
// Disposition-Notification-To headers. The constructor files it in the inbox under the "Home"
// account.
QByteArray sampleMessage() {
    return "From: \"Cy Young\" <cy@example.org>\r\n"
           "To: pat@home.example\r\n"
           "Cc: Ann <ann@example.org>\r\n"
           "Subject: Figures\r\n"
           "Date: Tue, 8 Dec 2026 09:00:00 +0000\r\n"
           "Disposition-Notification-To: cy@example.org\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe figures.\r\n"
           "--b\r\nContent-Type: text/csv; name=\"figures.csv\"\r\n"
           "Content-Disposition: attachment; filename=\"figures.csv\"\r\n\r\n1,2\r\n"
           "--b--\r\n";
}

// Looks the action up by object name anywhere below owner; null when there is none.
QAction* childAction(QObject* owner, const char* name) {
    return owner->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

// Owns the temporary directory that holds the whole profile and the prompts object given to every
// Engine. Both live as long as the catalogue does.
struct LanguageCatalogue::Profile {
    QTemporaryDir dir;
    DecliningPrompts prompts;
};

// Copies only the top-level *.lng files of languageFolder into the profile's language folder; an
// empty languageFolder copies nothing. A short-lived seed Engine then writes the profile and
// mailbox to disk. The catalogue's own Engine is made later, in startMainWindow, from the same
// folders.
LanguageCatalogue::LanguageCatalogue(const QString& language, const QString& languageFolder)
    : m_profile(std::make_unique<Profile>()) {
    const Folders folders = profileFoldersIn(m_profile->dir.path());
    QDir().mkpath(folders.langDir());
    if (!languageFolder.isEmpty()) {
        const QDir from(languageFolder);
        for (const QString& name : from.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
            QFile::copy(from.filePath(name), folders.langDir() + name);
        }
    }
    Engine seed(folders, m_profile->prompts);
    seed.loadProfile();
    seed.profile.Language = language;
    // Three options are switched off before the profile is saved, so the main window starts with
    // them off.
    seed.profile.CheckDefault = false;
    seed.profile.MarkRead = false;
    seed.profile.ConfirmDelete = false;
    // The one account, "Home", is the name the sample message is stored under below.
    TAccount& account = seed.profile.Accounts.append();
    account.Account = QStringLiteral("Home");
    account.Name = QStringLiteral("Pat");
    account.Address = QStringLiteral("pat@home.example");
    seed.saveProfile();
    seed.LoadMailbox();
    storeMessage(seed, keys::Inbox, sampleMessage(), QStringLiteral("Home"));
    seed.SaveIndex();
}

// The observer captures this, so it is cleared first; windows closed below can then no longer call
// record() on a catalogue being destroyed.
LanguageCatalogue::~LanguageCatalogue() {
    LanguageFile::setLookupObserver({});
    if (m_main) {
        if (TfmCompose* compose = m_main->composeWindow()) {
            // An open compose window is marked unmodified before the main window closes, as the
            // openers do before each close.
            compose->composer().state.ComposeModified = false;
        }
        m_main->close();
    }
}

// The trailing slash lets callers append a file name directly, as settingsDialog does.
QString LanguageCatalogue::programFolder() const {
    return m_profile->dir.path() + QLatin1Char('/');
}

// Reads the file the engine names, so it needs startMainWindow to have run; m_engine is null
// before that.
LanguageFile LanguageCatalogue::language() const {
    return LanguageFile(m_engine->languageFilePath());
}

// The first sighting of a section and key, matched without regard to case, appends a new entry and
// indexes it by position, so m_keys keeps the order of first lookup. Later sightings add only
// defaults and openers not yet listed. Example: ("Main","mm2","Open") then ("main","MM2","Open…")
// leave one entry spelled "Main"/"mm2" with both defaults.
void LanguageCatalogue::record(const QString& section, const QString& key,
                               const QString& defaultText) {
    const QString id = foldedId(section, key);
    const auto known = m_index.constFind(id);
    if (known == m_index.cend()) {
        m_index.insert(id, m_keys.size());
        m_keys.append(CatalogueKey{section, key, {defaultText}, {m_opener}});
        return;
    }
    CatalogueKey& k = m_keys[*known];
    if (!k.defaults.contains(defaultText)) {
        k.defaults << defaultText;
    }
    if (!k.openers.contains(m_opener)) {
        k.openers << m_opener;
    }
}

// Builds the engine and main window, then waits up to 20 s for secondStageDone. A timeout is only
// recorded as a problem, and the run goes on.
void LanguageCatalogue::startMainWindow() {
    m_engine = std::make_unique<Engine>(profileFoldersIn(m_profile->dir.path()), m_profile->prompts);
    m_main = std::make_unique<TfmMain>(*m_engine);
    QSignalSpy secondStage(m_main.get(), &TfmMain::secondStageDone);
    if (!secondStage.wait(20000)) {
        problem(QStringLiteral("the main window's start-up did not finish"));
    }
}

void LanguageCatalogue::run() {
    // The observer goes in before the main window is built, so lookups made during start-up are
    // recorded under "main window". The first opener in kOpeners carries the same name.
    LanguageFile::setLookupObserver(
        [this](const QString& section, const QString& key, const QString& defaultText) {
            record(section, key, defaultText);
        });
    m_opener = QStringLiteral("main window");
    startMainWindow();
    for (const CatalogueOpener& opener : catalogueOpeners()) {
        m_opener = QString::fromLatin1(opener.name);
        opener.open(*this);
        // Lets pending events run before the next opener's name is set, so work queued by one
        // opener is still credited to it.
        QApplication::processEvents();
    }
    LanguageFile::setLookupObserver({});
}

// Each problem is prefixed with the current opener, e.g. "view window: the view window did not
// open".
void LanguageCatalogue::problem(const QString& text) {
    m_problems << m_opener + QStringLiteral(": ") + text;
}

void LanguageCatalogue::addScope(const QString& name, const QStringList& captions) {
    m_scopes.append(AccessScope{name, captions});
}

// Separators are skipped. Captions keep their '&' so accessLetter can read them later. Each
// submenu becomes its own scope, named "parent > title" with '&' removed, and it is added before
// its parent's scope. Example: "main: File" holding "&Recent" yields "main: File > Recent".
void LanguageCatalogue::addMenu(const QString& name, const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        captions << action->text();
        if (const QMenu* sub = action->menu()) {
            addMenu(name + QStringLiteral(" > ") + QString(sub->title()).remove(u'&'), sub);
        }
    }
    addScope(name, captions);
}

// Only widgets visible relative to root count, root included. Pages behind unselected tabs are
// therefore left out, which is why openers switch tabs before each call. Group-box titles, labels
// that have a buddy, every tab text, and button texts other than tool buttons are collected, in
// findChildren order.
void LanguageCatalogue::addWidgetScope(const QString& name, const QWidget* root) {
    QStringList captions;
    const auto shown = [root](const QWidget* w) { return w == root || w->isVisibleTo(root); };
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!shown(w)) {
            continue;
        }
        if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
            captions << box->title();
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->buddy()) {
                captions << label->text();
            }
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                captions << tabs->tabText(i);
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (!qobject_cast<const QToolButton*>(w)) {
                captions << button->text();
            }
        }
    }
    addScope(name, captions);
}

// Must be called before the action that opens the dialog, because that action blocks until the
// dialog closes. A 20 ms timer on qApp polls for an active modal widget other than the one active
// now. When one appears, it runs steps and then rejects or closes the widget if it is still
// showing, which ends the blocking call. After 500 tries, about 10 s, it gives up with a problem.
// The timer deletes itself either way.
void LanguageCatalogue::inNextModal(std::function<void(QWidget*)> steps) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* poll = new QTimer(qApp);
    // The count is shared through a pointer because the lambda's own copies cannot be changed.
    auto tries = std::make_shared<int>(0);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, before, tries, steps] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before) {
            poll->stop();
            poll->deleteLater();
            steps(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
                dialog->reject();
            } else if (modal->isVisible()) {
                modal->close();
            }
        } else if (++*tries > 500) {
            poll->stop();
            poll->deleteLater();
            problem(QStringLiteral("an expected dialog did not come up"));
        }
    });
    poll->start();
}

// Keys seen with more than one default text. For each one, the text to write is given first, then
// the defaults seen. The list is built once, on first use.
const QList<SharedKeyChoice>& sharedKeyChoices() {
    static const QList<SharedKeyChoice> choices = {
        // The folder picker's "Ok", the note dialog's "OK".
        {"buttons", "ok", "OK", {QStringLiteral("OK"), QStringLiteral("Ok")}},
        // The filter editor's conditions button carries a colon.
        {"buttons", "add", "Add", {QStringLiteral("Add"), QStringLiteral("Add:")}},
        // The compose toolbar's "help" in lower case.
        {"buttons", "tbhelp", "Help", {QStringLiteral("Help"), QStringLiteral("help")}},
        // The message list pop-up's shorter caption.
        {"main", "mm33", "Reply To All",
         {QStringLiteral("Reply To All"), QStringLiteral("Reply All")}},
    };
    return choices;
}

// A matching choice, compared without regard to case, wins over the recorded defaults. Otherwise
// the first default seen is returned, or an empty string if there is none. Example: buttons/ok
// gives "OK" even when "Ok" was seen first.
QString englishText(const CatalogueKey& key) {
    for (const SharedKeyChoice& choice : sharedKeyChoices()) {
        if (key.section.compare(QLatin1String(choice.section), Qt::CaseInsensitive) == 0 &&
            key.key.compare(QLatin1String(choice.key), Qt::CaseInsensitive) == 0) {
            return QString::fromUtf8(choice.chosen);
        }
    }
    return key.defaults.value(0);
}

// Returns the case-folded character after the first single '&'. Each "&&" pair is skipped, and a
// trailing '&' is ignored. Example: "R&&D &Notes" gives 'n'; a caption with no marker gives a null
// QChar.
QChar accessLetter(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') {
            continue;
        }
        if (caption[i + 1] == u'&') {
            ++i; // "&&" is an ampersand
            continue;
        }
        return caption[i + 1].toCaseFolded();
    }
    return QChar();
}

namespace {

// The sections in the order the file's readers know them: the main window's,
// the shared texts, then each window's own.
const char* const kSectionOrder[] = {
    "main",     "buttons", "gridview",      "treeview", "statusbar", "messagebox", "captions",
    "settings", "contact", "view",          "compose",  "account setup", "filters", "password",
    "attachments", "note", "tree",          "groups",   "addcontacts", "spelling"};

// The position in kSectionOrder, compared without regard to case. For example "Compose" gives 10.
// Any unnamed section gets 20, the table's length, so it sorts after every named one.
int sectionRank(const QString& section) {
    for (int i = 0; i < int(std::size(kSectionOrder)); ++i) {
        if (section.compare(QLatin1String(kSectionOrder[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return int(std::size(kSectionOrder));
}

// "mm2" before "mm10": runs of digits compare as numbers, the rest without
// regard to case.
bool naturalLess(const QString& a, const QString& b) {
    // i and j move apart whenever digit runs of different lengths compare equal, e.g. "01" and
    // "1".
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b[ej].isDigit()) {
                ++ej;
            }
            // Runs of equal value, such as "01" and "1", do not decide the order; comparison goes
            // on after them.
            const qlonglong na = a.sliced(i, ei - i).toLongLong();
            const qlonglong nb = b.sliced(j, ej - j).toLongLong();
            if (na != nb) {
                return na < nb;
            }
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    // When one string runs out, the one with less left is smaller: "mm" comes before "mm2". Equal
    // remainders, as with "mm01" and "mm1", are not less either way.
    return a.size() - i < b.size() - j;
}

} // namespace

// Keys are ordered by sectionRank. Sections are then listed once each, merged without regard to
// case and spelled as first met. Within a section, keys are sorted with naturalLess. Output is
// header, then a blank line, "[section]" and "key=value" lines, all ending in CRLF, with the value
// taken from text, for example englishText.
QString languageFileText(const QList<CatalogueKey>& keys, const QString& header,
                         const std::function<QString(const CatalogueKey&)>& text) {
    QList<CatalogueKey> sorted = keys;
    // Stable, so sections the list does not name keep the order of lookup.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CatalogueKey& a, const CatalogueKey& b) {
                         return sectionRank(a.section) < sectionRank(b.section);
                     });
    QStringList sections;
    for (const CatalogueKey& k : std::as_const(sorted)) {
        bool known = false;
        for (const QString& s : std::as_const(sections)) {
            known = known || s.compare(k.section, Qt::CaseInsensitive) == 0;
        }
        if (!known) {
            sections << k.section;
        }
    }
    QString out = header;
    for (const QString& section : std::as_const(sections)) {
        QList<CatalogueKey> inSection;
        for (const CatalogueKey& k : std::as_const(sorted)) {
            if (k.section.compare(section, Qt::CaseInsensitive) == 0) {
                inSection << k;
            }
        }
        std::stable_sort(inSection.begin(), inSection.end(),
                         [](const CatalogueKey& a, const CatalogueKey& b) {
                             return naturalLess(a.key, b.key);
                         });
        out += QStringLiteral("\r\n[") + section + QStringLiteral("]\r\n");
        for (const CatalogueKey& k : std::as_const(inSection)) {
            QString value = text(k);
            // A value is wrapped in double quotes when it begins or ends with whitespace, or when
            // it is already enclosed in a matching pair. So " Next" becomes "" Next"" and 'x'
            // becomes "'x'".
            const bool blankEnds =
                !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
            const bool quoted = value.size() >= 2 &&
                                (value.front() == u'"' || value.front() == u'\'') &&
                                value.back() == value.front();
            if (blankEnds || quoted) {
                value = u'"' + value + u'"';
            }
            out += k.key + u'=' + value + QStringLiteral("\r\n");
        }
    }
    return out;
}

// ---- the openers ----

namespace {

// Records the menu bar as one scope and each of its menus, then the pop-up menus the main window
// holds. With no listed message it stops, and nothing is selected for later openers.
void mainWindow(LanguageCatalogue& c) {
    TfmMain& main = c.main();
    // Its texts were taken when it was made; what remains is where they show.
    QStringList bar;
    for (QAction* item : main.menuBar()->actions()) {
        bar << item->text();
        if (item->menu()) {
            c.addMenu(QStringLiteral("main: ") + QString(item->menu()->title()).remove(u'&'),
                      item->menu());
        }
    }
    c.addScope(QStringLiteral("main: menu bar"), bar);
    c.addMenu(QStringLiteral("main: message list pop-up"), main.gridListPopup);
    c.addMenu(QStringLiteral("main: folder pop-up"), main.mailBoxPopup);
    c.addMenu(QStringLiteral("main: sender pop-up"), main.emailAddrPopup);
    c.addMenu(QStringLiteral("main: label button pop-up"), main.labelBtnPopup);
    c.addMenu(QStringLiteral("main: tray pop-up"), main.trayPopup);
    c.addMenu(QStringLiteral("main: contacts pop-up"), main.contactsPane()->popup());
    if (main.rowCount() == 0) {
        c.problem(QStringLiteral("the sample message is not listed"));
        return;
    }
    // The message in the preview, for the windows that open on it.
    main.messageList()->selectRow(0);
    // Waits up to 5 s; a timeout is recorded and the run goes on.
    if (!QTest::qWaitFor([&main] { return main.shownMessage().has_value(); }, 5000)) {
        c.problem(QStringLiteral("the sample message did not show in the preview"));
    }
}

// Both modes are opened so their lookups reach the observer, but scopes are taken only from the
// new message. Pop-ups are found by object name, and any that are missing are skipped silently. A
// failure to open stops the opener, so the reply is not tried.
void composeWindow(LanguageCatalogue& c) {
    TfmMain& main = c.main();
    // A new message, then a reply: each is prepared with the window's texts.
    for (const TComposeMode mode : {cmNew, cmReply}) {
        if (!main.compose(mode) || !main.composeWindow()) {
            c.problem(QStringLiteral("the compose window did not open"));
            return;
        }
        TfmCompose* compose = main.composeWindow();
        if (mode == cmNew) {
            QStringList bar;
            for (QAction* item : compose->menuBar()->actions()) {
                bar << item->text();
                if (item->menu()) {
                    c.addMenu(QStringLiteral("compose: ") +
                                  QString(item->menu()->title()).remove(u'&'),
                              item->menu());
                }
            }
            c.addScope(QStringLiteral("compose: menu bar"), bar);
            for (const char* popup : {"puPriorityBtn", "PopupMenu1"}) {
                if (const auto* menu = compose->findChild<QMenu*>(QString::fromLatin1(popup))) {
                    c.addMenu(QStringLiteral("compose: ") + QString::fromLatin1(popup), menu);
                }
            }
            c.addWidgetScope(QStringLiteral("compose: fields"), compose->centralWidget());
        }
        // Marked unmodified so that closing needs no answer about unsaved text.
        compose->composer().state.ComposeModified = false;
        compose->close();
    }
}

void viewWindow(LanguageCatalogue& c) {
    TfmMain& main = c.main();
    main.openMessage();
    TfmView* view = main.viewWindow();
    if (!view || !view->isVisible()) {
        c.problem(QStringLiteral("the view window did not open"));
        return;
    }
    // Opening marks the message read; the status bar then shows the other
    // state as well.
    if (QAction* unread = childAction(view, "vMarkUnread")) {
        unread->trigger();
    }
    QStringList bar;
    for (QAction* item : view->menuBar()->actions()) {
        bar << item->text();
        if (item->menu()) {
            c.addMenu(QStringLiteral("view: ") + QString(item->menu()->title()).remove(u'&'),
                      item->menu());
        }
    }
    c.addScope(QStringLiteral("view: menu bar"), bar);
    // The address is a made-up one, and the menu is placed at the window's centre. The pop-up is
    // then found by object name and closed after its captions are taken.
    view->showAddressMenu(QStringLiteral("zoe@example.org"), view->geometry().center());
    if (auto* popup = view->findChild<QMenu*>(QStringLiteral("EmailAddrPopup"))) {
        c.addMenu(QStringLiteral("view: address pop-up"), popup);
        popup->close();
    }
    view->close();
}

// Each modal opener follows the same order: register the handler, then make the blocking call,
// which returns once the handler has rejected the dialog.
void attachmentsDialog(LanguageCatalogue& c) {
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("attachments"), dialog);
    });
    c.main().showAttachments();
}

// The second handler is registered only after editNote returns, so it waits for the contact view
// rather than the first dialog. The TfmNote lives on the stack, parented to the main window, and
// is destroyed when this function returns.
void noteDialog(LanguageCatalogue& c) {
    c.inNextModal([&c](QWidget* dialog) { c.addWidgetScope(QStringLiteral("note"), dialog); });
    c.main().editNote();
    // The same dialog showing a contact's details.
    TfmNote contact(&c.main());
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("note: contact"), dialog);
    });
    contact.showContact(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), c.language());
}

void knownPeopleDialog(LanguageCatalogue& c) {
    c.inNextModal(
        [&c](QWidget* dialog) { c.addWidgetScope(QStringLiteral("known people"), dialog); });
    c.main().acceptKnownPeople();
}

// The screener is not modal, so it is read directly. If there is no window, nothing is recorded
// and no problem is noted.
void screenerWindow(LanguageCatalogue& c) {
    c.main().openScreener();
    if (TfmScreener* screener = c.main().screenerWindow()) {
        c.addWidgetScope(QStringLiteral("screener"), screener);
        screener->close();
    }
}

void folderPicker(LanguageCatalogue& c) {
    c.inNextModal([&c](QWidget* dialog) { c.addWidgetScope(QStringLiteral("tree"), dialog); });
    c.main().moveTo();
}

// Each tab is made current before its scope is taken, so only that tab's page counts. Each scope
// is named after the tab text without '&'. The editor is hidden rather than closed.
void contactEditor(LanguageCatalogue& c) {
    ContactsPane* pane = c.main().contactsPane();
    pane->newContact();
    TfmContact* editor = pane->contactEditor();
    if (!editor || !editor->isVisible()) {
        c.problem(QStringLiteral("the contact editor did not open"));
        return;
    }
    for (int tab = 0; tab < editor->tabs()->count(); ++tab) {
        editor->tabs()->setCurrentIndex(tab);
        c.addWidgetScope(QStringLiteral("contact: ") + editor->tabs()->tabText(tab).remove(u'&'),
                         editor);
    }
    editor->hide();
}

void groupEditor(LanguageCatalogue& c) {
    c.inNextModal([&c](QWidget* dialog) { c.addWidgetScope(QStringLiteral("groups"), dialog); });
    c.main().contactsPane()->newGroup();
}

// The picker lives on the stack and goes away after execute returns.
void addressPicker(LanguageCatalogue& c) {
    TfmAddContacts picker(c.main().contactBook(), &c.main());
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("addcontacts"), dialog);
    });
    picker.execute(c.language());
}

// Every settings tab is recorded. The Permissions tab is recorded once per inner list tab, and the
// inner tabs are then reset to the first one.
void settingsDialog(LanguageCatalogue& c) {
    TfmSettings* settings = c.main().settingsDialog();
    if (!settings || !settings->prepare(TfmSettings::General)) {
        c.problem(QStringLiteral("the settings dialog did not open"));
        return;
    }
    settings->show();
    for (int tab = 0; tab < settings->tabs->count(); ++tab) {
        settings->tabs->setCurrentIndex(tab);
        const QString page = settings->tabs->tabText(tab).remove(u'&');
        if (tab != TfmSettings::Permissions) {
            c.addWidgetScope(QStringLiteral("settings: ") + page, settings);
            continue;
        }
        for (int list = 0; list < settings->permissionTabs->count(); ++list) {
            settings->permissionTabs->setCurrentIndex(list);
            c.addWidgetScope(QStringLiteral("settings: ") + page + QStringLiteral(" > ") +
                                 settings->permissionTabs->tabText(list).remove(u'&'),
                             settings);
        }
        settings->permissionTabs->setCurrentIndex(0);
    }
    // The spell checker's dictionary, opened from the Appearance page.
    settings->tabs->setCurrentIndex(TfmSettings::Appearance);
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("settings: dictionary"), dialog);
    });
    settings->btnConfigDic->click();
    // A list file too large to import is refused with a text of its own.
    const QString large = c.programFolder() + QStringLiteral("large.txt");
    QFile file(large);
    if (file.open(QIODevice::WriteOnly)) {
        // 17 × 1024 × 1024 = 17,825,792 bytes, written into the profile folder and removed after
        // the import attempt.
        file.resize(17 * 1024 * 1024);
        file.close();
    }
    settings->tabs->setCurrentIndex(TfmSettings::Permissions);
    settings->permissionTabs->setCurrentIndex(0);
    c.inNextModal([&c, large](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        if (!chooser) {
            c.problem(QStringLiteral("%1 came up in place of the file dialog")
                          .arg(QString::fromLatin1(dialog->metaObject()->className())));
        }
        // The name is typed as a user would: selectFile() leaves a name
        // field that has the focus alone and picks the file in the list,
        // which the dialog fills only when it has read the folder.
        auto* name =
            chooser ? chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // Tries typing and accepting up to 100 times, waiting 50 ms between tries, about 5 s in
        // all, while the dialog is still showing.
        for (int tries = 0; chooser && chooser->isVisible() && tries < 100; ++tries) {
            if (name) {
                name->setText(large);
            } else {
                chooser->selectFile(large);
            }
            // The cast only reaches the protected accept; the call still runs QFileDialog's own
            // override.
            static_cast<QDialog*>(chooser)->accept(); // QFileDialog hides it
            if (chooser->isVisible()) {
                QTest::qWait(50);
            }
        }
        if (chooser && chooser->isVisible()) {
            c.problem(QStringLiteral("the file dialog did not take the file"));
        }
    });
    // The first list's import button opens the file dialog that the handler above answers.
    settings->btnListImport[0]->click();
    QFile::remove(large);
    settings->hide();
}

void setPasswordDialog(LanguageCatalogue& c) {
    TfmPassword password(c.engine(), &c.main());
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("password"), dialog);
    });
    password.execute();
}

void accountSetup(LanguageCatalogue& c) {
    TfmAcctSetup* setup = c.main().accountDialog();
    if (!setup) {
        c.problem(QStringLiteral("there is no account setup dialog"));
        return;
    }
    // An empty string is passed, and the dialog is then shown so that visibility checks see its
    // pages.
    setup->FormShow(QString());
    setup->show();
    // Each server type shows its own hints and notes.
    for (int type = 0; type < setup->rcServerType->count(); ++type) {
        // The server type is changed while page 1 is current; then every page is recorded for that
        // type as "type, page".
        setup->pages->setCurrentIndex(1);
        setup->rcServerType->setCurrentIndex(type);
        const QString name = setup->rcServerType->itemText(type);
        for (int page = 0; page < setup->pages->count(); ++page) {
            setup->pages->setCurrentIndex(page);
            c.addWidgetScope(QStringLiteral("account setup: ") + name + QStringLiteral(", ") +
                                 setup->pages->tabText(page).remove(u'&'),
                             setup);
        }
    }
    // The numbers it refuses, each with its own text.
    setup->rcServerType->setCurrentIndex(0);
    setup->ieAccount->setText(QStringLiteral("Catalogue"));
    // Each pass sets all three fields to accepted values, then puts "x" in one of them and clicks
    // Save. Every click therefore meets exactly one bad field: first rePort, then reKB, then
    // sePort.
    const std::pair<QLineEdit*, const char*> refusals[] = {
        {setup->rePort, "110"}, {setup->reKB, "0"}, {setup->sePort, "25"}};
    for (const auto& [field, good] : refusals) {
        for (const auto& [other, otherGood] : refusals) {
            other->setText(QString::fromLatin1(otherGood));
        }
        field->setText(QStringLiteral("x"));
        setup->btnSave->click();
    }
    setup->reject();
    setup->hide();
}

void filterEditor(LanguageCatalogue& c) {
    c.inNextModal([&c](QWidget* dialog) {
        c.addWidgetScope(QStringLiteral("filters"), dialog);
    });
    c.main().editFilter(QString());
}

// No window is opened. The eight captions come straight from SpellTexts built on the current
// language file.
void spellingDialog(LanguageCatalogue& c) {
    const SpellTexts texts(c.language());
    c.addScope(QStringLiteral("spelling"),
               {texts.changeTo, texts.suggestions, texts.replace, texts.replaceAll, texts.ignore,
                texts.ignoreAll, texts.addToDictionary, texts.cancel});
}

// The libraries beside the program read their texts from the language file
// the program names; their table lists them.
void libraryTexts(LanguageCatalogue& c) {
    // Each text is read through the program's language file, falling back to its English default.
    // The backup table is read inline, while import and export go through the lambda below.
    const LanguageFile language = c.language();
    QStringList captions;
    for (const LibraryText& t : kBackupTexts) {
        captions << language.text(QLatin1String(kBackupSection), QLatin1String(t.key),
                                  QString::fromUtf8(t.english));
    }
    c.addScope(QStringLiteral("backup and restore"), captions);
    const auto table = [&](const char* section, std::span<const LibraryText> texts,
                           const QString& scope) {
        QStringList shown;
        for (const LibraryText& t : texts) {
            shown << language.text(QLatin1String(section), QLatin1String(t.key),
                                   QString::fromUtf8(t.english));
        }
        c.addScope(scope, shown);
    };
    table(kImportSection, kImportTexts, QStringLiteral("Import dialog"));
    table(kExportSection, kExportTexts, QStringLiteral("Export dialog"));
}

// Openers run in this order, and later ones rely on the message that mainWindow selects. Each name
// becomes m_opener while its opener runs.
const CatalogueOpener kOpeners[] = {
    {"main window", mainWindow},
    {"compose window", composeWindow},
    {"view window", viewWindow},
    {"attachments dialog", attachmentsDialog},
    {"note dialog", noteDialog},
    {"folder picker", folderPicker},
    {"known people dialog", knownPeopleDialog},
    {"screener window", screenerWindow},
    {"contact editor", contactEditor},
    {"group editor", groupEditor},
    {"address picker", addressPicker},
    {"settings dialog", settingsDialog},
    {"Set Password dialog", setPasswordDialog},
    {"account setup dialog", accountSetup},
    {"filter rule editor", filterEditor},
    {"spelling dialog", spellingDialog},
    {"backup and restore", libraryTexts},
};

} // namespace

// A view of the static table, valid for the whole program run.
std::span<const CatalogueOpener> catalogueOpeners() {
    return kOpeners;
}

} // namespace qm::test
