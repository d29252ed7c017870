// The HTML preview on a real Qt WebEngine: what a message can make the view
// load, run, read and open. A small HTTP server on 127.0.0.1 counts every
// connection and request the page makes.

#include "ui/HtmlPreview.h"

#include "support/CountingHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QNetworkDatagram>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

using namespace qm;
using qm::test::CountingServer;
using qm::test::pngBytes;
using qm::test::TempFolder;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Angle brackets tell a URL apart from a quoted string when a comparison fails, as in the checks
// on lists of opened links.
void PrintTo(const QUrl& u, std::ostream* os) {
    *os << '<' << u.toString().toStdString() << '>';
}

namespace {

// The result of a script run in the application's own script world, which
// runs even while the page's JavaScript is off.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
    // Filled in by the callback below, because runJavaScript returns at once and reports its
    // result later on the event loop.
    QVariant result;
    bool done = false;
    // ApplicationWorld keeps these probes apart from the page's own scripts, so a page cannot hide
    // or change what a test reads.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    // If nothing arrives within 10 000 ms, the failure names the script and an invalid QVariant
    // comes back, which callers then read as an empty string or 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << qPrintable(script);
    return result;
}

// Every test shares one static HtmlPreview, while each test gets its own CountingServer and list
// of opened links. The shared view keeps whatever the last test left loaded, so each test shows
// its own document before it checks anything.
class HtmlPreviewTest : public ::testing::Test {
protected:
    // Qt WebEngine starts slowly: one preview for every test, as the
    // program keeps one.
    static void SetUpTestSuite() {
        s_preview = new HtmlPreview;
        // The view is 400 pixels high, so the click tests' 100-pixel links with 20-pixel gaps
        // (0–100, 120–220, 240–340) fit, and their clicks at y 50, 170 and 290 land inside.
        s_preview->resize(600, 400);
        s_preview->show();
        // Clicks and loads need a view that is on screen, so the whole suite stops here if the
        // window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(s_preview));
    }
    static void TearDownTestSuite() {
        // This runs inside RUN_ALL_TESTS, so the QApplication created in main still exists when
        // the preview is deleted.
        delete s_preview;
        s_preview = nullptr;
    }

    void SetUp() override {
        m_opened.clear();
        // The opener is set again for each test because the shared preview outlives each fixture,
        // and the previous callback captured a `this` that is gone.
        preview().setLinkOpener([this](const QUrl& url) { m_opened.append(url); });
    }

    HtmlPreview& preview() { return *s_preview; }
    QWebEnginePage* page() { return s_preview->view()->page(); }

    // Shows a document and waits until it has loaded.
    void show(const QString& html, bool blockImages, bool blockScripts,
              const QList<InlinePart>& parts = {}, bool remote = true) {
        // The spy is made before showHtml so that a load finishing quickly is still caught.
        QSignalSpy loaded(&preview(), &HtmlPreview::loadFinished);
        preview().showHtml(html, parts, blockImages, blockScripts, remote);
        ASSERT_TRUE(loaded.wait(20000));
        // Exactly one loadFinished per showHtml call; a second signal would mean a later load,
        // such as a refresh or navigation, happened behind the test.
        ASSERT_EQ(loaded.size(), 1);
        // The signal's first argument is the load's success flag.
        EXPECT_TRUE(loaded.at(0).at(0).toBool());
    }

    // The paths `html` made the server see: after it loaded, a second
    // document with an image allowed is shown and its request awaited, so
    // whatever the first one would have sent has arrived by then.
    QStringList requestsMadeBy(const QString& html, bool blockImages, bool blockScripts,
                               bool remote = true) {
        // Counts restart at zero, so only requests from this call are seen.
        m_server.reset();
        show(html, blockImages, blockScripts, {}, remote);
        // The sentinel page has images allowed and scripts blocked, so its single request is sure
        // to arrive and marks when the server has caught up with the first page.
        show(QStringLiteral("<img src='%1'>").arg(m_server.url(QStringLiteral("/sentinel.png"))),
             false, true);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_server.paths.contains(QStringLiteral("/sentinel.png")); }, 10000));
        QStringList paths = m_server.paths;
        // No connection was opened without a request (a preconnect hint).
        EXPECT_EQ(m_server.connections, paths.size());
        // removeAll also drops a repeated sentinel, so what is left is only what `html` caused.
        paths.removeAll(QStringLiteral("/sentinel.png"));
        return paths;
    }

    // Reads 0 for an image that did not load, and also for a missing element or a script that
    // timed out.
    int naturalWidth(const QString& id) {
        return evaluate(page(),
                        QStringLiteral("document.getElementById('%1').naturalWidth").arg(id))
            .toInt();
    }

    static HtmlPreview* s_preview;
    // Each fixture instance owns its server, so counts never carry over from one test to the next.
    CountingServer m_server;
    QList<QUrl> m_opened;
};

HtmlPreview* HtmlPreviewTest::s_preview = nullptr;

// Ways a message can reach the network; %1 is the server's address
// without a path. `loadsWhenAllowed` rows must reach the server once
// images are allowed (which shows the row is a real request); the others
// stay shut even then.
struct NetworkCase {
    const char* name;
    const char* html;
    bool loadsWhenAllowed;
};

// Each row uses its own path, so a path on the server names the row that reached it. %1 is filled
// with m_server.url(QString()), for example giving "<server>/img.png".
const NetworkCase kNetworkCases[] = {
    {"img src", "<img src='%1/img.png'>", true},
    {"img SRC in capitals", "<IMG SRC='%1/caps.png'>", true},
    {"img srcset", "<img srcset='%1/srcset.png 1x'>", true},
    {"input image", "<input type=image src='%1/input.png'>", true},
    {"body background", "<body background='%1/background.png'>text</body>", true},
    {"table background", "<table background='%1/table.png'><tr><td>x</td></tr></table>", true},
    {"style attribute url()", "<div style=\"background:url('%1/style-attr.png')\">x</div>", true},
    {"style element url()", "<style>body{background:url('%1/style.png')}</style>x", true},
    {"@import", "<style>@import url('%1/import.css');</style>x", true},
    {"link stylesheet", "<link rel=stylesheet href='%1/link.css'>x", true},
    {"font-face",
     "<style>@font-face{font-family:F;src:url('%1/font.woff')}"
     "body{font-family:F}</style>text",
     true},
    {"svg image", "<svg width=10 height=10><image href='%1/svg.png' width=10 height=10/></svg>",
     true},
    {"video poster", "<video poster='%1/poster.png' width=10 height=10></video>", true},
    {"base href", "<base href='%1/'><img src='relative.png'>", true},
    {"iframe", "<iframe src='%1/frame.html'></iframe>", false},
    {"object", "<object data='%1/object.html' type='text/html'></object>", false},
    {"embed", "<embed src='%1/embed.html' type='text/html'>", false},
    {"meta refresh", "<meta http-equiv=refresh content='0;url=%1/refresh.html'>x", false},
    {"link prefetch", "<link rel=prefetch href='%1/prefetch.html'>x", false},
    {"link preload", "<link rel=preload as=image href='%1/preload.png'>x", true},
    {"link prerender", "<link rel=prerender href='%1/prerender.html'>x", false},
    {"link preconnect", "<link rel=preconnect href='%1'>x", false},
    {"link dns-prefetch", "<link rel=dns-prefetch href='%1'>x", false},
    {"link icon", "<link rel=icon href='%1/favicon.png'>x", false},
    {"anchor ping", "<a href='#' ping='%1/ping'>x</a>", false},
};

// Each row is shown alone with images and scripts blocked. Then all the rows are shown joined into
// one page with scripts allowed, to check that turning on scripts opens no way out.
TEST_F(HtmlPreviewTest, BlockedImagesLetNoRequestLeave) {
    QString all;
    for (const NetworkCase& c : kNetworkCases) {
        SCOPED_TRACE(c.name);
        // The row is Latin-1 text, and arg fills in every %1 the row holds.
        const QString html = QString::fromLatin1(c.html).arg(m_server.url(QString()));
        EXPECT_EQ(requestsMadeBy(html, true, true), QStringList());
        all += html;
    }
    // Scripts allowed do not open the network either.
    EXPECT_EQ(requestsMadeBy(all, true, false), QStringList());
}

// The rows with loadsWhenAllowed true prove that the blocking in the test above stopped real
// requests. The other rows (frames, refresh, prefetch and the hints) must stay silent even with
// images allowed.
TEST_F(HtmlPreviewTest, AllowedImagesLoadRemoteContentButNoFramesOrHints) {
    for (const NetworkCase& c : kNetworkCases) {
        SCOPED_TRACE(c.name);
        const QString html = QString::fromLatin1(c.html).arg(m_server.url(QString()));
        const QStringList paths = requestsMadeBy(html, false, true);
        // At least one path is enough; an @import or a font may bring further requests.
        if (c.loadsWhenAllowed) {
            EXPECT_FALSE(paths.isEmpty());
        } else {
            EXPECT_EQ(paths, QStringList());
        }
    }
}

TEST_F(HtmlPreviewTest, ScriptsRequestNothingWhileImagesAreBlocked) {
    const QString url = m_server.url(QStringLiteral("/script.png"));
    // The same URL is tried three ways, from inline script, fetch and an onload handler, so
    // blocking images has to stop all of them and not just the img element.
    const QString html = QStringLiteral("<script>new Image().src='%1'; fetch('%1');</script>"
                                        "<body onload=\"new Image().src='%1'\">x</body>")
                             .arg(url);
    // Scripts are on here, so only the image switch keeps these requests in.
    EXPECT_EQ(requestsMadeBy(html, true, false), QStringList());
    // With both allowed the same page does reach the server.
    EXPECT_FALSE(requestsMadeBy(html, false, false).isEmpty());
}

// Ways a message can run a script; each would change the title.
const char* const kScriptCases[] = {
    "<script>document.title='ran'</script>",
    "<SCRIPT type=text/javascript>document.title='ran'</SCRIPT>",
    "<body onload=\"document.title='ran'\">x</body>",
    "<svg onload=\"document.title='ran'\"></svg>",
    "<img src='cid:none' onerror=\"document.title='ran'\">",
    "<iframe srcdoc=\"<script>parent.document.title='ran'</script>\"></iframe>",
};

// The title starts as "start", and any script that runs sets it to "ran".
TEST_F(HtmlPreviewTest, NoScriptRunsWhileScriptsAreBlocked) {
    for (const char* c : kScriptCases) {
        SCOPED_TRACE(c);
        const QString html = QStringLiteral("<title>start</title>") + QString::fromLatin1(c);
        // Images are allowed so that the img case really fails to load and gets the chance to fire
        // its onerror handler.
        show(html, false, true);
        EXPECT_EQ(evaluate(page(), QStringLiteral("document.title")).toString(),
                  QStringLiteral("start"));
    }
    // The same pages do run their scripts once allowed (the frame aside,
    // which the preview never loads).
    for (const char* c : kScriptCases) {
        // The iframe row is skipped because the preview never loads frames, so its script could
        // not run even when scripts are allowed.
        if (QByteArray(c).contains("iframe")) {
            continue;
        }
        SCOPED_TRACE(c);
        show(QStringLiteral("<title>start</title>") + QString::fromLatin1(c), false, false);
        // Handlers such as onload fire after loadFinished may already have been seen, so the title
        // is polled rather than read once.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return evaluate(page(), QStringLiteral("document.title")).toString() ==
                       QLatin1String("ran");
            },
            10000));
    }
}

TEST_F(HtmlPreviewTest, InlinePartsShowThroughCidAndNoLocalFileIsRead) {
    TempFolder dir;
    // The file on disk is 5 pixels wide and the inline part is 7, so a width of 7 means the part
    // was served and 5 would mean the local file was read.
    qm::test::writeAll(dir.file(QStringLiteral("local.png")), pngBytes(5, 4));
    const QString fileUrl = QUrl::fromLocalFile(dir.file(QStringLiteral("local.png"))).toString();
    const QList<InlinePart> parts = {
        {QStringLiteral("logo.1@example.org"), "image/png", pngBytes(7, 3)}};
    const QString html = QStringLiteral("<img id=cid src='cid:logo.1@example.org'>"
                                        "<img id=caseless src='CID:LOGO.1@EXAMPLE.ORG'>"
                                        "<img id=unknown src='cid:other@example.org'>"
                                        "<img id=file src='%1'>"
                                        "<img id=relative src='local.png'>")
                             .arg(fileUrl);
    show(html, false, true, parts);
    EXPECT_EQ(naturalWidth(QStringLiteral("cid")), 7);
    // A width of 7 here shows that neither the scheme nor the Content-ID is matched with case.
    EXPECT_EQ(naturalWidth(QStringLiteral("caseless")), 7);
    // An unknown Content-ID gives a broken image and not some other part.
    EXPECT_EQ(naturalWidth(QStringLiteral("unknown")), 0);
    EXPECT_EQ(naturalWidth(QStringLiteral("file")), 0);
    // A relative src has no folder to resolve against that would reach local.png.
    EXPECT_EQ(naturalWidth(QStringLiteral("relative")), 0);
    // The count is 2: the "cid" and "caseless" images were served, while the unknown ID, the file
    // URL and the relative path were not.
    EXPECT_EQ(preview().inlinePartsServed(), 2);

    // Nor does a style sheet from a file; from an inline part it applies.
    const QByteArray css = "body { color: rgb(1, 2, 3) }";
    qm::test::writeAll(dir.file(QStringLiteral("local.css")), css);
    const QString color = QStringLiteral("getComputedStyle(document.body).color");
    show(QStringLiteral("<link rel=stylesheet href='%1'>text")
             .arg(QUrl::fromLocalFile(dir.file(QStringLiteral("local.css"))).toString()),
         false, false);
    // The color is not rgb(1, 2, 3), so the file's style sheet did not apply.
    EXPECT_NE(evaluate(page(), color).toString(), QStringLiteral("rgb(1, 2, 3)"));
    show(QStringLiteral("<link rel=stylesheet href='cid:style@example.org'>text"), false, false,
         {{QStringLiteral("style@example.org"), "text/css", css}});
    // The same CSS bytes given as an inline part do apply, which shows the check above was a real
    // refusal.
    EXPECT_EQ(evaluate(page(), color).toString(), QStringLiteral("rgb(1, 2, 3)"));

    // Blocked images include the inline ones.
    show(html, true, true, parts);
    EXPECT_EQ(naturalWidth(QStringLiteral("cid")), 0);
    EXPECT_EQ(preview().inlinePartsServed(), 0);

    // Another document does not see the parts of the one before.
    show(html, false, true, {});
    EXPECT_EQ(naturalWidth(QStringLiteral("cid")), 0);
}

// Remote content held back (a stranger's mail, any mail in Junk): with
// images allowed, no way a message has to reach the network sends anything,
// while its inline parts still show; the refused loads are reported, which
// is what offers the user to load them.
TEST_F(HtmlPreviewTest, HeldRemoteContentLetsNoRequestLeaveButInlinePartsShow) {
    // Each refused load is reported with its URL as the first argument.
    QSignalSpy refused(&preview(), &HtmlPreview::requestRefused);
    QString all;
    for (const NetworkCase& c : kNetworkCases) {
        all += QString::fromLatin1(c.html).arg(m_server.url(QString()));
    }
    // The last argument, false, holds remote content back while images stay allowed, so only that
    // switch can explain an empty result.
    EXPECT_EQ(requestsMadeBy(all, false, true, false), QStringList());
    bool remoteRefused = false;
    // At least one reported URL must be http, since the server's URLs are plain http.
    for (const QList<QVariant>& r : refused) {
        remoteRefused = remoteRefused || r.at(0).toUrl().scheme() == QLatin1String("http");
    }
    EXPECT_TRUE(remoteRefused);

    const QList<InlinePart> parts = {
        {QStringLiteral("logo@example.org"), "image/png", pngBytes(7, 5)}};
    // The inline image and a remote image share one page; only the inline one may load.
    show(QStringLiteral("<img id=cid src='cid:logo@example.org'><img src='%1'>")
             .arg(m_server.url(QStringLiteral("/held.png"))),
         false, true, parts, false);
    // The page is polled because the image may decode after loadFinished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return naturalWidth(QStringLiteral("cid")) == 7; }, 10000));
    EXPECT_FALSE(m_server.paths.contains(QStringLiteral("/held.png")));
}

// A page allowed to run scripts finds no WebRTC, in its document or in a
// frame it makes, and sends no STUN packet; a script's click on a link,
// change of location or window.open opens nothing without the user.
TEST_F(HtmlPreviewTest, ScriptsCannotReachTheNetworkOrOpenPagesOnTheirOwn) {
    // This UDP socket acts as a STUN server on a free local port and counts any datagram a peer
    // connection would send to it.
    QUdpSocket stun;
    ASSERT_TRUE(stun.bind(QHostAddress::LocalHost, 0));
    int packets = 0;
    QObject::connect(&stun, &QUdpSocket::readyRead, &stun, [&] {
        while (stun.hasPendingDatagrams()) {
            stun.receiveDatagram();
            ++packets;
        }
    });
    // The socket's port goes into the iceServers that the page's RTCPeerConnection is given.
    const QString ice =
        QStringLiteral("{iceServers:[{urls:'stun:127.0.0.1:%1'}]}").arg(stun.localPort());
    // The script records "pc" or "nopc" for the page and "frame" or "noframe" for a new iframe. It
    // then clicks a link at 50 ms, changes location at 100 ms and calls window.open at 150 ms. At
    // 1500 ms, after all three, it writes the results and "done" into the title.
    const QString html =
        QStringLiteral(
            "<a id=l href='https://example.org/clicked'>x</a><script>"
            "var r=[];function gather(P){var pc=new P(%1);pc.createDataChannel('d');"
            "pc.createOffer().then(function(o){return pc.setLocalDescription(o);});}"
            "try{gather(window.RTCPeerConnection);r.push('pc');}catch(e){r.push('nopc');}"
            "try{var f=document.createElement('iframe');document.body.appendChild(f);"
            "gather(f.contentWindow.RTCPeerConnection);r.push('frame');}"
            "catch(e){r.push('noframe');}"
            "setTimeout(function(){document.getElementById('l').click();},50);"
            "setTimeout(function(){location.href='https://example.org/moved';},100);"
            "setTimeout(function(){window.open('https://example.org/popup');},150);"
            "setTimeout(function(){document.title=r.join(',')+',done';},1500);"
            "</script>")
            .arg(ice);
    QSignalSpy refusedNavigation(&preview(), &HtmlPreview::navigationRefused);
    show(html, false, false);
    // The title is only written once the timers have run, so reaching "done" means the click, the
    // move and the popup have all been tried.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(page(), QStringLiteral("document.title"))
                .toString()
                .endsWith(QLatin1String("done"));
        },
        20000));
    // "nopc,noframe" means constructing RTCPeerConnection threw, both in the page and in the
    // frame's window.
    EXPECT_EQ(evaluate(page(), QStringLiteral("document.title")).toString(),
              QStringLiteral("nopc,noframe,done"));
    EXPECT_EQ(packets, 0);
    EXPECT_TRUE(m_opened.isEmpty()) << m_opened.size();
    // At least one of the script's navigations was refused and reported, rather than dropped
    // without a signal.
    EXPECT_FALSE(refusedNavigation.isEmpty());
}

TEST_F(HtmlPreviewTest, ClickedLinksGoToTheOpenerAndTheViewStays) {
    // `opens` says whether a user's click on `href` must reach the link opener.
    struct LinkCase {
        const char* href;
        const char* attributes;
        bool opens;
    };
    // Only the first three rows pass to the opener; file, tel and javascript links open nothing.
    const LinkCase cases[] = {
        {"https://example.org/page?x=1", "", true},
        {"https://example.org/blank", "target=_blank", true},
        {"mailto:bob@example.org", "", true},
        {"file:///etc/passwd", "", false},
        {"tel:+4912345", "", false},
        {"javascript:document.title='ran'", "", false},
    };
    // Below the link under test, two links known to open, one the engine
    // follows itself and one it hands on as an unknown scheme: once both
    // clicks have arrived, so has anything the first click opened.
    const QList<QUrl> sentinels = {QUrl(QStringLiteral("https://example.org/sentinel")),
                                   QUrl(QStringLiteral("news:sentinel"))};
    // The list is cleared for each case, so entries from the last case cannot count here.
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.href);
        m_opened.clear();
        const QString html =
            QStringLiteral("<title>start</title><body style='margin:0'>"
                           "<a href=\"%1\" %2 style='display:block;height:100px'>link</a>"
                           "<a href='%3' style='display:block;margin-top:20px;height:100px'>"
                           "sentinel</a>"
                           "<a href='%4' style='display:block;margin-top:20px;height:100px'>"
                           "sentinel</a></body>")
                .arg(QString::fromLatin1(c.href), QString::fromLatin1(c.attributes),
                     sentinels[0].toString(), sentinels[1].toString());
        // Scripts are blocked, so the javascript: row can only change the title if clicking the
        // link runs it.
        show(html, true, true);
        // The document URL is kept so the test can check afterwards that no click moved the view.
        const QUrl document = page()->url();
        // Mouse events go to the view's focus proxy, the child widget that takes input for the
        // page.
        QWidget* target = preview().view()->focusProxy();
        ASSERT_NE(target, nullptr);
        // These points are the centres of the three links: 50 in the tested link at 0–100, 170 in
        // the first sentinel at 120–220, and 290 in the second at 240–340.
        for (const int y : {50, 170, 290}) {
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, y));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_opened.contains(sentinels[0]) && m_opened.contains(sentinels[1]); },
            10000));
        // removeOne drops a single copy of each sentinel, so a tested link that opened a
        // sentinel's URL would still show up.
        QList<QUrl> opened = m_opened;
        for (const QUrl& s : sentinels) {
            opened.removeOne(s);
        }
        if (c.opens) {
            EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromLatin1(c.href))});
        } else {
            EXPECT_EQ(opened, QList<QUrl>());
        }
        // The URL and the title show the view stayed on its document and ran nothing, whatever the
        // link did.
        EXPECT_EQ(page()->url(), document);
        EXPECT_EQ(evaluate(page(), QStringLiteral("document.title")).toString(),
                  QStringLiteral("start"));
    }
}

TEST_F(HtmlPreviewTest, RightClickShowsNoMenu) {
    const QUrl sentinel(QStringLiteral("https://example.org/sentinel"));
    // The right click lands in the paragraph at y 50, and the sentinel link fills y 100–200.
    show(QStringLiteral("<body style='margin:0'><p style='height:100px'>text</p>"
                        "<a href='%1' style='display:block;height:100px'>sentinel</a></body>")
             .arg(sentinel.toString()),
         true, true);
    QWidget* target = preview().view()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(50, 50));
    // The engine handles input in order: once the later click has opened
    // its link, a menu for the right click would be up.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 150));
    // The link the left click opens shows that the engine has handled the earlier right click too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_opened.contains(sentinel); }, 10000));
    // No popup widget is active, so the right click made no menu appear.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(HtmlPreviewTest, SettingsFollowTheSwitchesInOneSharedOffTheRecordProfile) {
    QWebEngineSettings* s = page()->settings();
    // "x" is shown with both switches off, then again with both on, so each setting is seen to
    // follow its switch both ways.
    show(QStringLiteral("x"), true, true);
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::AutoLoadImages));
    EXPECT_FALSE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    show(QStringLiteral("x"), false, false);
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::AutoLoadImages));
    EXPECT_TRUE(s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    // These settings stay off whatever the switches are.
    for (const auto attribute : {
             QWebEngineSettings::LocalContentCanAccessFileUrls,
             QWebEngineSettings::LocalContentCanAccessRemoteUrls,
             QWebEngineSettings::PluginsEnabled,
             QWebEngineSettings::PdfViewerEnabled,
             QWebEngineSettings::JavascriptCanOpenWindows,
             QWebEngineSettings::HyperlinkAuditingEnabled,
             QWebEngineSettings::FocusOnNavigationEnabled,
         }) {
        EXPECT_FALSE(s->testAttribute(attribute)) << attribute;
    }
    EXPECT_EQ(preview().view()->contextMenuPolicy(), Qt::NoContextMenu);
    // Off the record means no cookies, cache or history are written to disk.
    EXPECT_TRUE(page()->profile()->isOffTheRecord());

    // A second preview made here uses the same profile object as the shared one.
    HtmlPreview second;
    EXPECT_EQ(second.view()->page()->profile(), page()->profile());
}

// The second showHtml is called before the first document finishes, so only the second one may be
// reported.
TEST_F(HtmlPreviewTest, ReportsOnlyTheLastDocumentAndClears) {
    QSignalSpy loaded(&preview(), &HtmlPreview::loadFinished);
    preview().showHtml(QStringLiteral("<p id=first>first</p>"), {}, true, true);
    preview().showHtml(QStringLiteral("<p id=second>second</p>"), {}, true, true);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(evaluate(page(), QStringLiteral("document.body.innerText")).toString(),
              QStringLiteral("second"));
    // Only one loadFinished signal, and the text read is "second", so the first document produced
    // no signal.
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(preview().hasDocument());

    // The page's own signal is watched because clearing produces no preview loadFinished; the spy
    // named `loaded` stays at 1.
    QSignalSpy url(page(), &QWebEnginePage::loadFinished);
    preview().clear();
    ASSERT_TRUE(url.wait(20000));
    EXPECT_FALSE(preview().hasDocument());
    // After clear the body text is empty and hasDocument is false.
    EXPECT_EQ(evaluate(page(), QStringLiteral("document.body.innerText")).toString(), QString());
    EXPECT_EQ(loaded.size(), 1);
}

TEST_F(HtmlPreviewTest, ShowsDecodedTextWhateverCharsetTheMessageDeclares) {
    // The euro sign and the two CJK characters lie outside ISO 8859-1, so they come through
    // unchanged only if the declared charset does not decide how the text is decoded.
    const QString words = QStringLiteral("Gr\u00fc\u00dfe \u20ac \u65e5\u672c");
    show(QStringLiteral("<meta charset='iso-8859-1'><p id=p>%1</p>").arg(words), true, true);
    EXPECT_EQ(
        evaluate(page(), QStringLiteral("document.getElementById('p').textContent")).toString(),
        words);
}

TEST_F(HtmlPreviewTest, ShowsDocumentsLargerThanADataUrlAllows) {
    // Each line is 108 characters: 100 x's, the two tags and a newline. 30 000 lines make 3 240
    // 000 characters.
    const QString line = QStringLiteral("<p>%1</p>\n").arg(QString(100, QLatin1Char('x')));
    QString html;
    for (int i = 0; i < 30000; ++i) { // about 3 MB
        html += line;
    }
    show(html, true, true);
    // Every paragraph is present, so the document was not cut short.
    EXPECT_EQ(evaluate(page(), QStringLiteral("document.getElementsByTagName('p').length")).toInt(),
              30000);
}

TEST_F(HtmlPreviewTest, PrintsTheDocument) {
    TempFolder dir;
    show(QStringLiteral("<h1>Printed</h1><p>page text</p>"), true, true);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file(QStringLiteral("print.pdf")));
    QSignalSpy printed(&preview(), &HtmlPreview::printFinished);
    // print returns before it is done: isPrinting holds until printFinished reports success.
    preview().print(&printer);
    EXPECT_TRUE(preview().isPrinting());
    ASSERT_TRUE(printed.wait(30000));
    EXPECT_TRUE(printed.at(0).at(0).toBool());
    EXPECT_FALSE(preview().isPrinting());
    // A PDF file begins with "%PDF", so this checks that a real PDF was written.
    EXPECT_TRUE(qm::test::readAll(dir.file(QStringLiteral("print.pdf"))).startsWith("%PDF"));

    // The waiting form, as a print preview dialog calls it.
    QPrinter preview2(QPrinter::HighResolution);
    preview2.setOutputFormat(QPrinter::PdfFormat);
    preview2.setOutputFileName(dir.file(QStringLiteral("preview.pdf")));
    // printPreview blocks until the file is written, so it can be read at once.
    EXPECT_TRUE(preview().printPreview(&preview2));
    EXPECT_TRUE(qm::test::readAll(dir.file(QStringLiteral("preview.pdf"))).startsWith("%PDF"));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qm::test::keepOffTheSessionBus();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The offscreen platform lets the suite run without a display, unless the environment
        // chooses a platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Chromium's sandbox refuses to run as root; tests only.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // This is called before the QApplication exists, which is when Qt WebEngine takes URL scheme
    // registrations.
    HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    // A machine where the engine cannot start ends the run with 1 and no tests run.
    if (!HtmlPreview::isAvailable()) {
        std::fprintf(stderr, "Qt WebEngine cannot start here\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
