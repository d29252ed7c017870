#pragma once

// Decides which loads a previewed message may make. String rewriting of
// the HTML cannot stop every way a page has to reach the network (CSS
// url(), @import, srcset, fonts, frames, prefetch hints, refresh …); this
// sees every request the page makes and refuses what the user did not
// allow.
//
// Always allowed: the document itself and its inline parts (the preview's
// own schemes). Never allowed: local files and every other scheme,
// navigations of the page or its frames, pings, reports, workers. Remote
// http and https loads of images, styles, fonts and media are allowed only
// to the document whose policy allows remote content (images not blocked);
// remote scripts and their requests only when scripts are allowed as well.
// The policy belongs to one document: a document on its way out, whose
// settings changed under it, gets nothing remote.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace qm {

class PreviewRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit PreviewRequestGuard(QObject* parent = nullptr);

    // The document now shown (or being loaded) and what it may load.
    void setPolicy(const QUrl& document, bool remoteContent, bool remoteScripts);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

Q_SIGNALS:
    // A request was refused (Qt WebEngine calls interceptors on the UI
    // thread).
    void refused(const QUrl& url);

private:
    bool allows(const QWebEngineUrlRequestInfo& info) const;

    QUrl m_document;
    bool m_remoteContent = false;
    bool m_remoteScripts = false;
};

} // namespace qm
