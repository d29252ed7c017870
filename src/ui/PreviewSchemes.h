#pragma once

// The two URL schemes through which the HTML previews get their content,
// and the handler that serves them from memory.
//
// A previewed document is never a file and never a data: URL (those are
// limited in size and give the page a file or data origin). It is served
// at "qm-preview://docN/", one host per shown document, which gives each
// document its own origin. The inline parts it may show are served at
// "cid:<content-id>" (RFC 2392) to that document only: a cid request is
// answered from the parts of the document whose origin asked for it.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

namespace qm {

// A part of the shown message that the document may refer to as
// "cid:<contentId>" (inline images, mostly).
struct InlinePart {
    QString contentId; // without angle brackets
    QByteArray contentType;
    QByteArray data;
};

inline constexpr char kCidScheme[] = "cid";
inline constexpr char kPreviewScheme[] = "qm-preview";

// Registers both schemes with Qt WebEngine. Must run before the first web
// engine object is made, which in practice means before the QApplication
// exists. Safe to call more than once.
void registerPreviewSchemes();
// True when registerPreviewSchemes() ran in this process.
bool previewSchemesRegistered();

// Serves the documents of every preview in the process. Lives on the UI
// thread, where Qt WebEngine calls it.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit PreviewSchemeHandler(QObject* parent = nullptr);
    ~PreviewSchemeHandler() override;

    // Stores a document with its inline parts and returns the address to
    // load it from. The document stays served until it is removed.
    QUrl addDocument(const QString& html, const QList<InlinePart>& inlineParts);
    void removeDocument(const QUrl& url);

    // Requests for the inline parts of that document answered with data
    // so far (failed look-ups not counted).
    int inlinePartsServed(const QUrl& documentUrl) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    struct Document;
    std::shared_ptr<Document> documentFor(const QUrl& url) const;
    void serveDocument(QWebEngineUrlRequestJob* job);
    void serveInlinePart(QWebEngineUrlRequestJob* job);

    QHash<QString, std::shared_ptr<Document>> m_documents; // by host
    quint64 m_nextDocument = 1;
};

} // namespace qm
