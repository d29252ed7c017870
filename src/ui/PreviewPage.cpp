#include "PreviewPage.h"

#include <QDesktopServices>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace qm {

PreviewPage::PreviewPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      m_linkOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    connect(this, &QWebEnginePage::newWindowRequested, this, &PreviewPage::onNewWindowRequested);
    // Camera, microphone, location, notifications …: a message asks for
    // none of them.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool PreviewPage::isOpenableLink(const QUrl& url) {
    static const QStringList schemes = {
        QStringLiteral("http"),   QStringLiteral("https"), QStringLiteral("ftp"),
        QStringLiteral("mailto"), QStringLiteral("news"),  QStringLiteral("nntp"),
        QStringLiteral("snews"),
    };
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

namespace {
// As long as a browser lets a page act on a user's click (transient activation).
constexpr qint64 kGestureMs = 5000;
} // namespace

void PreviewPage::noteUserInput() {
    if (!m_clock.isValid()) {
        m_clock.start();
    }
    forgetOldInput();
    m_userInput.append(m_clock.elapsed());
}

void PreviewPage::forgetOldInput() {
    const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
    while (!m_userInput.isEmpty() && now - m_userInput.first() > kGestureMs) {
        m_userInput.removeFirst();
    }
}

bool PreviewPage::takeUserInput() {
    forgetOldInput();
    if (m_userInput.isEmpty()) {
        return false;
    }
    m_userInput.removeFirst();
    return true;
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A script's a.click() is a "clicked link" too: only one that follows
    // the user's own click or key press leaves the preview.
    if (type == NavigationTypeLinkClicked && takeUserInput()) {
        openLink(url);
        return false;
    }
    // The document is loaded by the preview itself (a "typed" navigation);
    // a reload, a form sent to it or a redirect to it is not that load.
    if (isMainFrame && type == NavigationTypeTyped && !m_documentUrl.isEmpty() &&
        url == m_documentUrl) {
        return true;
    }
    Q_EMIT navigationRefused(url);
    return false;
}

QWebEnginePage* PreviewPage::createWindow(WebWindowType) {
    return nullptr;
}

void PreviewPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    // A link with a target (or a middle click) asks for a new window; the
    // user's click still means "open this link", a script's request does
    // not.
    if (request.isUserInitiated() && takeUserInput()) {
        openLink(request.requestedUrl());
    } else {
        Q_EMIT navigationRefused(request.requestedUrl());
    }
}

void PreviewPage::openLink(const QUrl& url) {
    if (!isOpenableLink(url)) {
        Q_EMIT navigationRefused(url);
        return;
    }
    Q_EMIT linkOpened(url);
    if (m_linkOpener) {
        m_linkOpener(url);
    }
}

QStringList PreviewPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    return {};
}

void PreviewPage::javaScriptAlert(const QUrl&, const QString&) {}

bool PreviewPage::javaScriptConfirm(const QUrl&, const QString&) {
    return false;
}

bool PreviewPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    return false;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                           const QString&) {
    // What a message's scripts log is no concern of the program's output.
}

} // namespace qm
