#include "HtmlPreview.h"

#include "PreviewPage.h"
#include "PreviewRequestGuard.h"
#include "core/HtmlToText.h"
#include "mailkit/MailMessage.h"

#include <QApplication>
#include <QChildEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace qm {

namespace {

// The one profile of every preview and the handler of its schemes. Off the
// record: nothing a message loads is kept on disk.
struct SharedProfile {
    QPointer<QWebEngineProfile> profile;
    PreviewSchemeHandler* handler = nullptr;
};

// The settings no message may change, for the profile's pages.
void applyFixedSettings(QWebEngineSettings* s) {
    using S = QWebEngineSettings;
    s->setAttribute(S::LocalContentCanAccessFileUrls, false);
    s->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(S::PluginsEnabled, false);
    s->setAttribute(S::PdfViewerEnabled, false);
    s->setAttribute(S::JavascriptCanOpenWindows, false);
    s->setAttribute(S::JavascriptCanAccessClipboard, false);
    s->setAttribute(S::JavascriptCanPaste, false);
    s->setAttribute(S::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(S::LocalStorageEnabled, false);
    s->setAttribute(S::HyperlinkAuditingEnabled, false); // <a ping>
    s->setAttribute(S::DnsPrefetchEnabled, false);
    s->setAttribute(S::AutoLoadIconsForPage, false);
    s->setAttribute(S::TouchIconsEnabled, false);
    s->setAttribute(S::ErrorPageEnabled, false);
    s->setAttribute(S::FullScreenSupportEnabled, false);
    s->setAttribute(S::ScreenCaptureEnabled, false);
    s->setAttribute(S::WebGLEnabled, false);
    s->setAttribute(S::AllowRunningInsecureContent, false);
    s->setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(S::PlaybackRequiresUserGesture, true);
    s->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(S::NavigateOnDropEnabled, false);
    // Showing a message must not take the keyboard from the message list.
    s->setAttribute(S::FocusOnNavigationEnabled, false);
    // A click on a link of a scheme the engine does not know itself
    // (mailto:, news:) reaches the page's navigation check, which hands it
    // to the link opener or refuses it; scripts cannot launch such links.
    s->setUnknownUrlSchemePolicy(S::AllowUnknownUrlSchemesFromUserInteraction);
}

SharedProfile& sharedProfile(bool create = true) {
    static SharedProfile shared;
    if (!shared.profile && create) {
        // Parented to the application, so it outlives every preview.
        auto* profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
        applyFixedSettings(profile->settings());
        shared.handler = new PreviewSchemeHandler(profile);
        profile->installUrlSchemeHandler(kCidScheme, shared.handler);
        profile->installUrlSchemeHandler(kPreviewScheme, shared.handler);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        shared.profile = profile;
    }
    return shared;
}

bool sandboxSwitchedOff() {
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        return true;
    }
    const auto noSandbox = QByteArrayLiteral("--no-sandbox");
    return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains(noSandbox) ||
           QCoreApplication::arguments().contains(QString::fromLatin1(noSandbox));
}

QString helperProgram() {
    const QString path = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!path.isEmpty()) {
        return path;
    }
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
           QStringLiteral("/QtWebEngineProcess");
}

} // namespace

void HtmlPreview::registerSchemes() {
    registerPreviewSchemes();
    // WebRTC cannot be switched off in Qt WebEngine; a page that may run
    // scripts must still send no UDP (STUN/TURN) past the request guard,
    // which sees only URL loads. Read by the engine when it starts.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray noUdp = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
    if (!flags.contains(noUdp)) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + ' ' + noUdp).trimmed());
    }
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

bool HtmlPreview::isAvailable() {
    static const bool available = [] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return false;
        }
        if (!previewSchemesRegistered()) {
            qWarning("HtmlPreview: registerSchemes() was not called before the application "
                     "started; HTML is shown as text");
            return false;
        }
        if (!QFileInfo(helperProgram()).isExecutable()) {
            return false;
        }
        // Chromium's sandbox refuses to run as root, and the program never
        // switches it off by itself.
        return geteuid() != 0 || sandboxSwitchedOff();
    }();
    return available;
}

QList<InlinePart> HtmlPreview::inlinePartsOf(const MailMessage& message) {
    QList<InlinePart> parts;
    for (const MailAttachment& a : message.attachments()) {
        if (!a.contentId().isEmpty()) {
            parts.append({a.contentId(), a.contentType().toLatin1(), a.data()});
        }
    }
    return parts;
}

HtmlPreview::HtmlPreview(QWidget* parent) : QWidget(parent) {
    SharedProfile& shared = sharedProfile();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("HTMLViewer"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
    m_page = new PreviewPage(shared.profile, m_view);
    applyFixedSettings(m_page->settings());
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_guard = new PreviewRequestGuard(m_page);
    m_page->setUrlRequestInterceptor(m_guard);
    m_view->setPage(m_page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    // The user's clicks and keys reach the engine's own child widget: they
    // are watched there, so that only navigation the user started leaves.
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children()) {
        child->installEventFilter(this);
    }
    // A page that may run scripts still finds no WebRTC (no peer
    // connections, hence no ICE traffic): not in its own window, and not in
    // a frame it makes (the engine runs no script of ours in an empty
    // frame, so the frame's window is stripped as the page reaches it).
    QWebEngineScript noWebRtc;
    noWebRtc.setName(QStringLiteral("qm-no-webrtc"));
    noWebRtc.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noWebRtc.setWorldId(QWebEngineScript::MainWorld);
    noWebRtc.setRunsOnSubFrames(true);
    noWebRtc.setSourceCode(QStringLiteral(R"js((function () {
  var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCRtpSender',
               'RTCRtpReceiver', 'RTCIceCandidate', 'RTCSessionDescription'];
  function strip(w) {
    for (var i = 0; i < names.length; i++) {
      try { Object.defineProperty(w, names[i], {value: undefined, writable: false, configurable: false}); }
      catch (e) {}
    }
    return w;
  }
  strip(window);
  [window.HTMLIFrameElement, window.HTMLFrameElement, window.HTMLObjectElement].forEach(function (type) {
    if (!type) return;
    var win = Object.getOwnPropertyDescriptor(type.prototype, 'contentWindow');
    var doc = Object.getOwnPropertyDescriptor(type.prototype, 'contentDocument');
    if (win) Object.defineProperty(type.prototype, 'contentWindow', {configurable: false,
      get: function () { var w = win.get.call(this); return w ? strip(w) : w; }});
    if (doc) Object.defineProperty(type.prototype, 'contentDocument', {configurable: false,
      get: function () { var d = doc.get.call(this); if (d && d.defaultView) strip(d.defaultView); return d; }});
  });
})();)js"));
    m_page->scripts().insert(noWebRtc);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &HtmlPreview::onLoadingChanged);
    connect(m_page, &PreviewPage::linkOpened, this, &HtmlPreview::linkOpened);
    connect(m_page, &PreviewPage::navigationRefused, this, &HtmlPreview::navigationRefused);
    connect(m_guard, &PreviewRequestGuard::refused, this, &HtmlPreview::requestRefused);
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool ok) {
        m_printing = false;
        Q_EMIT printFinished(ok);
    });
}

bool HtmlPreview::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_view) {
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonRelease: // a click
    case QEvent::KeyPress:
        m_page->noteUserInput();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

HtmlPreview::~HtmlPreview() {
    dropDocuments();
}

void HtmlPreview::dropDocuments() {
    // The profile goes with the application; a preview outliving it has
    // nothing left to drop.
    if (SharedProfile& shared = sharedProfile(false); shared.profile) {
        shared.handler->removeDocument(m_documentUrl);
        shared.handler->removeDocument(m_blankUrl);
    }
    m_documentUrl.clear();
    m_blankUrl.clear();
}

void HtmlPreview::showHtml(const QString& html, const QList<InlinePart>& inlineParts,
                           bool blockImages, bool blockScripts, bool remoteContent) {
    QString text = html;
    if (blockImages) {
        text = BlockImages(text);
    }
    if (blockScripts) {
        text = StripScripts(text);
    }
    m_pending = Pending{text, inlineParts, blockImages, blockScripts, remoteContent};
    if (m_settling) {
        return; // the empty page on its way shows it
    }
    // Settings apply to the page at once, to the document still shown too.
    // Before they allow more, that document makes way for an empty one.
    const bool relaxes = (m_imagesBlocked && !blockImages) || (m_scriptsBlocked && !blockScripts);
    if (relaxes && m_loadedAny) {
        m_settling = true;
        loadBlank();
        return;
    }
    loadPending();
}

void HtmlPreview::clear() {
    m_pending.reset();
    if (m_settling) {
        return; // the empty page is on its way
    }
    loadBlank();
}

void HtmlPreview::loadPending() {
    const Pending next = std::move(*m_pending);
    m_pending.reset();
    dropDocuments();
    m_documentUrl =
        load(next.html, next.inlineParts, next.blockImages, next.blockScripts, next.remoteContent);
}

void HtmlPreview::loadBlank() {
    dropDocuments();
    m_blankUrl = load(QString(), {}, m_imagesBlocked, m_scriptsBlocked, false);
}

QUrl HtmlPreview::load(const QString& html, const QList<InlinePart>& inlineParts, bool blockImages,
                       bool blockScripts, bool remoteContent) {
    QWebEngineSettings* s = m_page->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, !blockImages);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, !blockScripts);
    m_imagesBlocked = blockImages;
    m_scriptsBlocked = blockScripts;
    const QUrl url = sharedProfile().handler->addDocument(html, inlineParts);
    m_guard->setPolicy(url, !blockImages && remoteContent, !blockScripts);
    m_page->setDocumentUrl(url);
    m_page->load(url);
    m_loadedAny = true;
    return url;
}

void HtmlPreview::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    const bool ended = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                       info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    if (!ended) {
        return;
    }
    if (m_settling && info.url() == m_blankUrl) {
        m_settling = false;
        if (m_pending) {
            loadPending();
        }
        return;
    }
    // Only the document last asked for counts: one cut short by a newer
    // showHtml() or by clear() reports nothing.
    if (!m_documentUrl.isEmpty() && info.url() == m_documentUrl) {
        Q_EMIT loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
    }
}

void HtmlPreview::setLinkOpener(LinkOpener opener) {
    m_page->setLinkOpener(std::move(opener));
}

int HtmlPreview::inlinePartsServed() const {
    return sharedProfile().handler->inlinePartsServed(m_documentUrl);
}

void HtmlPreview::print(QPrinter* printer) {
    m_printing = true;
    m_view->print(printer);
}

bool HtmlPreview::printPreview(QPrinter* printer) {
    bool result = false;
    QEventLoop loop;
    const auto done = connect(this, &HtmlPreview::printFinished, &loop, [&](bool ok) {
        result = ok;
        loop.quit();
    });
    print(printer);
    // Input reaching the preview dialog while the engine paints would
    // change the printer under it.
    if (m_printing) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(done);
    return result;
}

} // namespace qm
