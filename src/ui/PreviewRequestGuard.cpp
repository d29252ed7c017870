#include "PreviewRequestGuard.h"

#include "PreviewSchemes.h"

namespace qm {

namespace {

// Requests of a document name it (scheme and host) as their first party.
bool sameDocument(const QUrl& a, const QUrl& b) {
    return !b.isEmpty() && a.scheme() == b.scheme() && a.host() == b.host();
}

} // namespace

PreviewRequestGuard::PreviewRequestGuard(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent) {}

void PreviewRequestGuard::setPolicy(const QUrl& document, bool remoteContent, bool remoteScripts) {
    m_document = document;
    m_remoteContent = remoteContent;
    m_remoteScripts = remoteContent && remoteScripts;
}

void PreviewRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info)) {
        info.block(true);
        Q_EMIT refused(info.requestUrl());
    }
}

bool PreviewRequestGuard::allows(const QWebEngineUrlRequestInfo& info) const {
    const QString scheme = info.requestUrl().scheme().toLower();
    using I = QWebEngineUrlRequestInfo;
    const I::ResourceType type = info.resourceType();
    if (scheme == QLatin1String(kPreviewScheme)) {
        // The page loads its document; anything else of that scheme is a
        // frame or a second document.
        return type == I::ResourceTypeMainFrame;
    }
    if (scheme == QLatin1String(kCidScheme)) {
        return type != I::ResourceTypeMainFrame && type != I::ResourceTypeSubFrame;
    }
    if (!m_remoteContent || !sameDocument(info.firstPartyUrl(), m_document) ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    switch (type) {
    case I::ResourceTypeImage:
    case I::ResourceTypeStylesheet:
    case I::ResourceTypeFontResource:
    case I::ResourceTypeMedia:
        return true;
    case I::ResourceTypeScript:
    case I::ResourceTypeXhr:
    case I::ResourceTypeSubResource:
        return m_remoteScripts;
    default:
        // Frames, navigations, prefetches, pings, reports, workers, plugin
        // loads and what a newer engine may add.
        return false;
    }
}

} // namespace qm
