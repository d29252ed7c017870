// The main window with years of mail: a folder of 100,000 messages in a
// 500 MB mail file. Start-up to the list painted, a click from another
// folder to its rows painted, re-sorting by subject, previewing a 1 MB HTML
// message and a 50 KB plain one, a search over the whole mail file beside
// grep -c on the same file, and resident memory with the folder shown.
//
// Usage: bench_window [folder]   (the folder needs about 600 MB free)
// Runs on any Qt platform: QT_QPA_PLATFORM=offscreen, or under xvfb-run;
// as root Qt WebEngine also needs QTWEBENGINE_DISABLE_SANDBOX=1.

#include "BenchSupport.h"

#include "core/Engine.h"
#include "mailbox/MailSearch.h"
#include "mailbox/MessageListModel.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "store/Profile.h"
#include "ui/FolderTreeView.h"
#include "ui/HtmlPreview.h"
#include "ui/MessageListView.h"
#include "ui/PreviewPane.h"
#include "ui/PreviewText.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"
#include "ui/WidgetPrompts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cstdio>
#include <malloc.h>

using namespace qm;
using namespace qm::bench;

namespace {

// Measures the main window against a generated profile: 20 messages in Saved and kMessages in the
// Inbox. makeProfile writes each message straight into the mail file through MailFileWriter and
// adds its index entry, putting one 1 MB HTML message and one 50 KB plain one in the middle of the
// Inbox. main trims the heap, reads the mail file once to warm the page cache, then times
// start-up, folder switches, re-sorting and both previews. It ends by timing MailSearch against
// grep -c on the same file. clickFolder and rowOf find items through model matches, and waitUntil
// spins the event loop between steps.
constexpr int kMessages = 100000;
// Ordinary messages with i % 100 == 7 carry this word, and kWords never contains it. That gives
// 1000 Inbox messages plus Saved message 7, 1001 in all.
const QString kWord = QStringLiteral("quokka");
const QString kHtmlSubject = QStringLiteral("Monthly newsletter (1 MB of HTML)");
const QString kPlainSubject = QStringLiteral("Long plain report (50 KB)");

const char* const kWords[] = {"meeting", "report",  "figures", "lunch",   "project", "invoice",
                              "weekend", "garden",  "station", "library", "concert", "budget",
                              "travel",  "picture", "window",  "letter",  "kitchen", "market"};

// Each word adds its length plus one to the line count. Once the count passes 70, a CRLF replaces
// the space, and the result always ends with one more CRLF.
QByteArray words(QRandomGenerator& rng, int count) {
    QByteArray out;
    int line = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray w = kWords[rng.bounded(int(std::size(kWords)))];
        out += w;
        line += w.size() + 1;
        if (line > 70) {
            out += "\r\n";
            line = 0;
        } else {
            out += ' ';
        }
    }
    return out + "\r\n";
}

QByteArray ordinary(int i, QRandomGenerator& rng) {
    const QByteArray n = QByteArray::number(i);
    QByteArray body = words(rng, 700); // about 5 KB with the headers
    if (i % 100 == 7) {
        // The word goes into the middle of the body, surrounded by spaces.
        body.insert(body.size() / 2, " " + kWord.toLatin1() + " ");
    }
    // The sender number in the display name is random in 0..4999, but the address and Message-ID
    // use i, so each ID is unique.
    return "From: Sender " + QByteArray::number(rng.bounded(5000)) + " <sender" + n +
           "@mail.example.org>\r\nTo: pat@home.example\r\nSubject: " +
           words(rng, 6).trimmed() + " " + n +
           "\r\nDate: Mon, 1 Jun 2026 10:00:00 +0000\r\nMessage-ID: <" + n +
           "@mail.example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

QByteArray bigHtml(QRandomGenerator& rng) {
    QByteArray html = "<!DOCTYPE html><html><head><style>td{padding:4px}</style></head><body>"
                      "<h1>Newsletter</h1><table>";
    // Rows are added until the HTML reaches at least 1,000,000 bytes, so it ends slightly above
    // that.
    while (html.size() < 1000000) {
        html += "<tr><td><b>" + words(rng, 3) + "</b></td><td>" + words(rng, 25) +
                "</td><td><a href=\"https://example.org/\">more</a></td></tr>\r\n";
    }
    html += "</table></body></html>\r\n";
    return "From: News <news@letters.example>\r\nTo: pat@home.example\r\nSubject: " +
           kHtmlSubject.toLatin1() +
           "\r\nDate: Tue, 2 Jun 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html;
}

QByteArray bigPlain(QRandomGenerator& rng) {
    QByteArray text;
    while (text.size() < 50000) {
        // Each words() run ends in CRLF, so only the first line of each chunk starts with "> ".
        text += "> " + words(rng, 12) + words(rng, 12);
    }
    return "From: Alex <alex@work.example>\r\nTo: pat@home.example\r\nSubject: " +
           kPlainSubject.toLatin1() +
           "\r\nDate: Wed, 3 Jun 2026 10:00:00 +0000\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           text;
}

// The message goes to the end of the mail file, and the returned offset and length go into F15 and
// F10. The other fields follow fixed patterns of i: F1 is true for two of every three, F3 is 2
// every 17th and -1 otherwise, F5 is set every 31st, and F13 is 3 every 50th. F11 is 46000 +
// i/100, so i = 250 gives 46002.5, and F12 copies it.
void store(Engine& e, MailFileWriter& file, const QString& key, int i, const QByteArray& source,
           const QString& from, const QString& subject) {
    const EntryLocation at = file.append(from, splitLines(source));
    TMailMessageItem r;
    r.F0 = key;
    r.F1 = i % 3 != 0;
    r.F2 = QStringLiteral("%1@mail.example.org").arg(i);
    r.F3 = i % 17 == 0 ? 2 : -1;
    r.F5 = i % 31 == 0;
    r.F6 = QStringLiteral("Home");
    r.F7 = from;
    r.F8 = QStringLiteral("pat@home.example");
    r.F9 = subject;
    r.F10 = at.length;
    r.F11 = 46000.0 + i / 100.0;
    r.F12 = r.F11;
    r.F13 = i % 50 == 0 ? 3 : 0;
    r.F15 = at.offset;
    e.mailbox.addMessage(r);
}

// A profile folder with the big folder (the Inbox) and a small one.
Folders makeProfile(const QString& root) {
    Folders folders;
    // Program and data folders are both the root, with a trailing slash.
    folders.program = folders.data = root + QLatin1Char('/');
    folders.profile = QString::fromLatin1(kDefaultProfileFolder);
    QDir().mkpath(folders.profileDir());
    TfmInput input;
    WidgetPrompts quiet(input);
    Engine e(folders, quiet);
    e.loadProfile();
    e.profile.MainLeft = 40;
    e.profile.MainTop = 40;
    e.profile.MainWidth = 1200;
    e.profile.MainHeight = 800;
    e.profile.PreviewHeight = 350;
    e.profile.MarkRead = false;
    e.profile.MsgViewHTML = true;
    makeUnattended(e.profile);
    // The layout and preview settings are saved before the mailbox is built, so the window opened
    // later in main reads them.
    e.saveProfile();
    e.LoadMailbox();

    // The fixed seed generates the same mail file on every run.
    QRandomGenerator rng(20261213);
    MailFileWriter file(e.mailFilePath());
    file.open();
    for (int i = 0; i < 20; ++i) {
        store(e, file, keys::Saved, i, ordinary(i, rng), QStringLiteral("Saved <s@x.example>"),
              QStringLiteral("Kept message %1").arg(i));
    }
    for (int i = 0; i < kMessages; ++i) {
        // The two large messages are stored at positions 50000 and 50001 of the Inbox.
        if (i == kMessages / 2) {
            store(e, file, keys::Inbox, i, bigHtml(rng), QStringLiteral("News <news@letters.example>"),
                  kHtmlSubject);
        } else if (i == kMessages / 2 + 1) {
            store(e, file, keys::Inbox, i, bigPlain(rng), QStringLiteral("Alex <alex@work.example>"),
                  kPlainSubject);
        } else {
            const QByteArray m = ordinary(i, rng);
            // Adding 9, the length of "Subject: ", skips past the header name, and the subject
            // runs up to the next CR, so the index subject matches the header.
            const int s = m.indexOf("Subject: ") + 9;
            store(e, file, keys::Inbox, i, m,
                  QStringLiteral("Sender %1 <sender%1@mail.example.org>").arg(i),
                  QString::fromUtf8(m.mid(s, m.indexOf('\r', s) - s)));
        }
    }
    // The mail file is flushed and closed before the index that points into it is saved.
    file.flush();
    file.close();
    e.SaveIndex();
    return folders;
}

// Events are processed in slices of at most 5 ms. A timeout returns silently, so callers check the
// resulting state themselves.
void waitUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void clickFolder(TfmMain& main, const QString& key) {
    FolderTreeView* tree = main.folderTree();
    // Folder keys sit in Qt::UserRole + 1. The recursive search stops at the first hit, and a
    // missing folder ends the whole process.
    const QModelIndexList found =
        tree->model()->match(tree->model()->index(0, 0), Qt::UserRole + 1, key, 1,
                             Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) {
        std::fprintf(stderr, "folder %s not found\n", qPrintable(key));
        std::exit(1);
    }
    // Scrolling first puts the row inside the viewport, so the click point from visualRect lands
    // on it.
    tree->scrollTo(found.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(found.first()).center());
}

int rowOf(TfmMain& main, const QString& subject) {
    QAbstractItemModel* model = main.messageList()->model();
    // Only an exact match in the subject column counts, and -1 means no row was found.
    const QModelIndexList found = model->match(model->index(0, MessageListModel::gcSubject),
                                               Qt::DisplayRole, subject, 1, Qt::MatchExactly);
    return found.isEmpty() ? -1 : found.first().row();
}

double median(QList<double> v) {
    if (v.isEmpty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle value, so four runs give the third smallest.
    // An empty list gives -1.
    return v[v.size() / 2];
}

void printFigures(const char* what, const QList<double>& runs) {
    std::printf("%s: median %.4f s (", what, median(runs));
    for (double s : runs) {
        std::printf(" %.4f", s);
    }
    std::printf(" )\n");
}

} // namespace

int main(int argc, char** argv) {
    keepOffTheSessionBus();
    QElapsedTimer sinceStart;
    sinceStart.start();
    HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    // The timer started before QApplication, so this covers scheme registration and the
    // construction of the application.
    const double appSeconds = seconds(sinceStart);

    const auto scratch = scratchFolder("bench_window", folderArgument(argc, argv, 1));
    QTemporaryDir& root = *scratch;
    std::printf("Building a folder of %d messages...\n", kMessages);
    std::fflush(stdout);
    const Folders folders = makeProfile(root.path());
    QString mbx;
    {
        TfmInput input;
        WidgetPrompts quiet(input);
        Engine e(folders, quiet);
        e.loadProfile();
        mbx = e.mailFilePath();
    }
    std::printf("Mail file: %.0f MB\n\n", QFileInfo(mbx).size() / 1e6);
    // What building the profile set aside goes back, as in a program that
    // only opens it.
    malloc_trim(0);
    const double baseMb = statusKb("VmRSS:") / 1024.0;

    // The page cache holds the files, as after any earlier run of the program.
    {
        QFile f(mbx);
        f.open(QIODevice::ReadOnly);
        // The whole file is read in 16 MB chunks until read returns nothing.
        while (!f.read(1 << 24).isEmpty()) {
        }
    }

    TfmInput input;
    WidgetPrompts prompts(input);
    QElapsedTimer t;
    t.start();
    Engine engine(folders, prompts);
    TfmMain main(engine);
    // Start-up counts until the window is visible with rows. The forced repaint makes painting
    // those rows part of the figure.
    waitUntil([&] { return main.isVisible() && main.rowCount() > 0; });
    main.messageList()->viewport()->repaint();
    const double startup = seconds(t);
    QSignalSpy started(&main, &TfmMain::secondStageDone);
    // StartupDone is checked first because the spy is made after start-up may already have
    // signalled.
    if (!main.engine().StartupDone) {
        started.wait(30000);
    }
    const double secondStage = seconds(t);
    std::printf("Start-up (window shown, %d rows painted): %.3f s, with QApplication %.3f s;"
                " start-up finished: %.3f s\n",
                main.rowCount(), startup, startup + appSeconds, secondStage);

    QList<double> switches;
    for (int run = 0; run < 5; ++run) {
        // Clicking Saved first, and letting it settle before the timer restarts, makes every Inbox
        // click a real switch.
        clickFolder(main, keys::Saved);
        QCoreApplication::processEvents();
        t.restart();
        clickFolder(main, keys::Inbox);
        main.messageList()->viewport()->repaint();
        switches << seconds(t);
        // A wrong row count ends the run, so no switch time is reported for a partly loaded
        // folder.
        if (main.rowCount() != kMessages) {
            std::fprintf(stderr, "the Inbox shows %d rows\n", main.rowCount());
            return 1;
        }
    }
    printFigures("Folder switch to 100,000 rows (click to painted)", switches);

    QHeaderView* header = main.messageList()->header();
    QList<double> sorts;
    for (int run = 0; run < 4; ++run) {
        const int x = header->sectionViewportPosition(MessageListModel::gcSubject) + 10;
        t.restart();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        main.messageList()->viewport()->repaint();
        sorts << seconds(t);
    }
    printFigures("Re-sort by subject (click to painted, first row previewed)", sorts);

    // Plain text, 50 KB.
    QList<double> plain;
    for (int run = 0; run < 5; ++run) {
        const int row = rowOf(main, kPlainSubject);
        // Another row is selected first, row 1 if the plain message sits at row 0, so the timed
        // selection is always a change.
        main.messageList()->selectRow(row == 0 ? 1 : 0);
        QCoreApplication::processEvents();
        t.restart();
        main.messageList()->selectRow(row);
        main.preview()->textView()->viewport()->repaint();
        plain << seconds(t);
    }
    printFigures("Preview of a 50 KB plain message (select to painted)", plain);

    std::printf("Resident memory with the folder shown, before any HTML: %.0f MB (%.0f MB before"
                " the window and the mailbox)\n",
                statusKb("VmRSS:") / 1024.0, baseMb);

    // HTML, 1 MB, once the web view exists: to the first paint of the page
    // (what the user sees; the page's own clock, the system time) and to
    // its load event.
    QList<double> painted;
    QList<double> html;
    // Each run first selects the plain message, so selecting the HTML one loads it again. When no
    // web view exists yet, the run only creates it and waits for its first load, leaving at most
    // five timed runs.
    for (int run = 0; run < 6; ++run) {
        main.messageList()->selectRow(rowOf(main, kPlainSubject));
        QCoreApplication::processEvents();
        const int row = rowOf(main, kHtmlSubject);
        HtmlPreview* view = main.preview()->htmlView();
        if (view == nullptr) {
            // The first HTML message makes the view.
            main.messageList()->selectRow(row);
            waitUntil([&] { return main.preview()->htmlView() != nullptr; });
            QSignalSpy first(main.preview()->htmlView(), &HtmlPreview::loadFinished);
            first.wait(30000);
            continue;
        }
        QSignalSpy loaded(view, &HtmlPreview::loadFinished);
        // Both this value and the page's timeOrigin + startTime are milliseconds since the epoch.
        // A selection at 1000 and a paint at 1350 therefore record 0.35 s.
        const double selectedAt = QDateTime::currentMSecsSinceEpoch();
        t.restart();
        main.messageList()->selectRow(row);
        if (!loaded.wait(30000)) {
            std::fprintf(stderr, "the HTML message was not shown\n");
            return 1;
        }
        html << seconds(t);
        double paintAt = -1;
        // The script returns -1 when there is no paint entry. paintAt starts at -1, so waitUntil
        // waits up to 5 s for the callback, and only positive results are recorded.
        view->view()->page()->runJavaScript(
            QStringLiteral("(function(){const p=performance.getEntriesByName("
                           "'first-contentful-paint')[0];"
                           "return p?performance.timeOrigin+p.startTime:-1;})()"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) { paintAt = v.toDouble(); });
        waitUntil([&] { return paintAt != -1; }, 5000);
        if (paintAt > 0) {
            painted << (paintAt - selectedAt) / 1000.0;
        }
    }
    printFigures("Preview of a 1 MB HTML message (select to first paint)", painted);
    printFigures("Preview of a 1 MB HTML message (select to load event)", html);

    // Clicking the Inbox again shows the folder once more before the second memory reading.
    clickFolder(main, keys::Inbox);
    main.messageList()->viewport()->repaint();
    QCoreApplication::processEvents();
    std::printf("Resident memory with the folder shown and the web view made: %.0f MB\n",
                statusKb("VmRSS:") / 1024.0);

    // The search over every folder, and grep -c on the same file.
    QList<double> ours;
    QList<double> greps;
    qsizetype found = 0;
    QByteArray grepCount;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        // The -1 marks a search that returned no outcome. grep -c counts matching lines rather
        // than messages, so the two totals can differ.
        const std::optional<SearchOutcome> out = MailSearch(engine).run(kWord, true);
        ours << seconds(t);
        found = out ? out->found.size() : -1;
        QProcess grep;
        t.restart();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-c"), kWord, mbx});
        grep.waitForFinished(-1);
        greps << seconds(t);
        grepCount = grep.readAllStandardOutput().trimmed();
    }
    // The last ratio is grep's median over ours, so a value above 1 means MailSearch was faster.
    std::printf("Search for \"%s\" over %.0f MB: median %.3f s (%lld messages); grep -c: median"
                " %.3f s (%s lines) -> %.2f x the speed of grep -c\n",
                qPrintable(kWord), QFileInfo(mbx).size() / 1e6, median(ours),
                static_cast<long long>(found), median(greps), grepCount.constData(),
                median(greps) / median(ours));
    main.close();
    return 0;
}
