#include "PreviewSchemes.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace qm {

namespace {

bool g_registered = false;

QString hostOf(const QUrl& url) {
    return url.host(QUrl::FullyDecoded).toLower();
}

} // namespace

void registerPreviewSchemes() {
    if (g_registered) {
        return;
    }
    g_registered = true;

    // No flags on purpose: neither scheme is "local" (a local scheme may
    // read files, and pages that may load local schemes may load file:
    // URLs too), and the document is not a secure context, so remote
    // styles the user allowed are not dropped as mixed content.
    QWebEngineUrlScheme cid(kCidScheme);
    cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(cid);

    // Host syntax makes "qm-preview://docN" an origin of its own, so a cid
    // request names the document that made it.
    QWebEngineUrlScheme preview(kPreviewScheme);
    preview.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(preview);
}

bool previewSchemesRegistered() {
    return g_registered;
}

struct PreviewSchemeHandler::Document {
    QByteArray html; // UTF-8 with a byte order mark
    QList<InlinePart> inlineParts;
    int inlinePartsServed = 0;
};

PreviewSchemeHandler::PreviewSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

PreviewSchemeHandler::~PreviewSchemeHandler() = default;

QUrl PreviewSchemeHandler::addDocument(const QString& html, const QList<InlinePart>& inlineParts) {
    auto document = std::make_shared<Document>();
    // The text is already decoded. The byte order mark outranks any charset
    // a <meta> element of the message declares, so the page is not decoded
    // a second time with the message's original charset.
    document->html = QByteArray("\xEF\xBB\xBF") + html.toUtf8();
    document->inlineParts = inlineParts;
    const QString host = QStringLiteral("doc%1").arg(m_nextDocument++);
    m_documents.insert(host, document);
    QUrl url;
    url.setScheme(QString::fromLatin1(kPreviewScheme));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    return url;
}

void PreviewSchemeHandler::removeDocument(const QUrl& url) {
    m_documents.remove(hostOf(url));
}

int PreviewSchemeHandler::inlinePartsServed(const QUrl& documentUrl) const {
    const auto document = documentFor(documentUrl);
    return document ? document->inlinePartsServed : 0;
}

std::shared_ptr<PreviewSchemeHandler::Document>
PreviewSchemeHandler::documentFor(const QUrl& url) const {
    if (url.scheme() != QLatin1String(kPreviewScheme)) {
        return {};
    }
    return m_documents.value(hostOf(url));
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString scheme = job->requestUrl().scheme();
    if (scheme == QLatin1String(kPreviewScheme)) {
        serveDocument(job);
    } else if (scheme == QLatin1String(kCidScheme)) {
        serveInlinePart(job);
    } else {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    }
}

void PreviewSchemeHandler::serveDocument(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const auto document = documentFor(url);
    // Only the document itself: a relative address in the message resolves
    // to another path of the same host and finds nothing.
    if (!document || url.path() != QLatin1String("/") || url.hasQuery()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(document->html);
    job->reply("text/html;charset=utf-8", buffer);
}

void PreviewSchemeHandler::serveInlinePart(QWebEngineUrlRequestJob* job) {
    const auto document = documentFor(job->initiator());
    if (!document) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // RFC 2392: the address is the content ID, percent-encoded. Content IDs
    // are compared without regard to case, as the message's own "cid:"
    // references are matched elsewhere in the program.
    QString id = job->requestUrl().path(QUrl::FullyDecoded);
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'))) {
        id = id.mid(1, id.size() - 2);
    }
    for (const InlinePart& part : std::as_const(document->inlineParts)) {
        if (!part.contentId.isEmpty() && part.contentId.compare(id, Qt::CaseInsensitive) == 0) {
            auto* buffer = new QBuffer(job);
            buffer->setData(part.data);
            ++document->inlinePartsServed;
            job->reply(part.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                  : part.contentType,
                       buffer);
            return;
        }
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

} // namespace qm
