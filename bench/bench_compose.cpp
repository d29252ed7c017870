// The compose window: from Reply on a 200 KB message to the window ready
// for typing (shown, filled, the caret in the body), and the same for a
// new message.
//
// Usage: bench_compose   (any Qt platform: QT_QPA_PLATFORM=offscreen or
// under xvfb-run; as root Qt WebEngine also needs
// QTWEBENGINE_DISABLE_SANDBOX=1)

#include "BenchSupport.h"

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "store/Profile.h"
#include "ui/ComposeEditor.h"
#include "ui/HtmlPreview.h"
#include "ui/TfmCompose.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"
#include "ui/WidgetPrompts.h"

#include "support/StoredMessage.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

// Numbered lines with a blank line after every twelfth, until the body reaches 200,000 bytes,
// under plain-text headers.
QByteArray bigMessage() {
    QByteArray body;
    int n = 0;
    while (body.size() < 200000) {
        body += "Line " + QByteArray::number(++n) +
                " of a long report that somebody will answer, with ordinary words in it.\r\n";
        if (n % 12 == 0) {
            body += "\r\n";
        }
    }
    return "From: \"Alex Kim\" <alex@work.example>\r\nTo: pat@home.example\r\n"
           "Subject: The long report\r\nDate: Wed, 9 Dec 2026 15:05:00 +0100\r\n"
           "Message-ID: <long-report@work.example>\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
           body;
}

// Sorts a copy and takes the upper middle for an even count. 7 runs give element 3. An empty list
// gives -1.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::keepOffTheSessionBus();
    HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    const auto scratch = bench::scratchFolder("bench_compose");
    QTemporaryDir& root = *scratch;
    Folders folders;
    // Program and data folders share the scratch root, with the profile folder under it.
    folders.program = folders.data = root.path() + QLatin1Char('/');
    folders.profile = QString::fromLatin1(kDefaultProfileFolder);
    QDir().mkpath(folders.profileDir());
    TfmInput input;
    WidgetPrompts prompts(input);
    {
        Engine e(folders, prompts);
        e.loadProfile();
        bench::makeUnattended(e.profile);
        e.profile.MarkRead = false;
        e.profile.CompSignature = true;
        TAccount& a = e.profile.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Name = QStringLiteral("Pat Doe");
        a.Address = QStringLiteral("pat@home.example");
        a.Signature = QStringLiteral("-- \r\nPat");
        e.saveProfile();
        e.LoadMailbox();
        qm::test::storeMessage(e, keys::Inbox, bigMessage(), QStringLiteral("Home"));
        e.SaveIndex();
    }
    Engine engine(folders, prompts);
    TfmMain main(engine);
    // Waits up to 20 s for the main window's second stage. The result is not checked: a timeout
    // only shortens the wait.
    QSignalSpy started(&main, &TfmMain::secondStageDone);
    started.wait(20000);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main)) {
        std::fprintf(stderr, "the main window did not show\n");
    }
    std::printf("Message shown: %lld bytes\n",
                main.shownMessage() ? static_cast<long long>(main.shownMessage()->message.source().size())
                                    : -1LL);

    // Seven runs per command. Each time covers the trigger, the window being exposed and a forced
    // repaint of the body, so painting is included.
    auto timeOpening = [&](const char* what, QAction* command) {
        QList<double> runs;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer t;
            t.start();
            command->trigger();
            TfmCompose* compose = main.composeWindow();
            if (!QTest::qWaitForWindowExposed(compose)) {
                std::fprintf(stderr, "the compose window did not show\n");
            }
            compose->body()->viewport()->repaint();
            runs << seconds(t);
            // Fewer than 10 characters in the body means it was not filled. This is reported, but
            // the time still counts.
            if (compose->body()->document()->characterCount() < 10) {
                std::fprintf(stderr, "the window is empty\n");
            }
            // Cleared so that close() treats the message as unchanged and the next run starts at
            // once.
            compose->composer().state.ComposeModified = false;
            compose->close();
            // Lets the close finish before the next run opens a new window.
            QApplication::processEvents();
        }
        std::printf("%s to the window ready for typing: median %.4f s (", what, median(runs));
        for (double s : runs) {
            std::printf(" %.4f", s);
        }
        std::printf(" )\n");
    };
    timeOpening("Reply on the 200 KB message", main.a.mmReply);
    timeOpening("New message", main.a.mmNewMessage);
    main.close();
    return 0;
}
