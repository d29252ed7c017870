#pragma once

// The HTML view of the message preview, on Qt WebEngine.
//
// Beside the string neutralisers (BlockImages, StripScripts), which it
// applies itself, the view enforces what rewriting cannot:
// - every preview runs in one shared off-the-record profile: no cookies,
//   cache or storage on disk;
// - JavaScript runs only when scripts are not blocked;
// - while images are blocked no request leaves the machine (images,
//   styles, fonts, frames, prefetch hints, refresh, pings …), and even when
//   they are allowed frames, navigations and remote scripts (unless allowed
//   too) stay shut;
// - the page reads no local file: inline parts are served from memory
//   through "cid:" addresses, and file: URLs are refused whatever the HTML
//   says;
// - a clicked link goes to the link opener (the desktop's browser by
//   default) and the view stays on the message; nothing else navigates,
//   opens windows or shows a context menu.
//
// Qt WebEngine starts slowly (a few hundred milliseconds for the first
// view): make one HtmlPreview when it is first needed and keep it.
//
// Before the QApplication is constructed, main() must call
// HtmlPreview::registerSchemes(). Under root, Qt WebEngine runs only with
// its sandbox switched off (QTWEBENGINE_DISABLE_SANDBOX=1), which is for
// tests only; isAvailable() is false otherwise.

#include "PreviewSchemes.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPrinter;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace qm {

class MailMessage;
class PreviewPage;
class PreviewRequestGuard;

class HtmlPreview : public QWidget {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // Registers the URL schemes of the previews and asks for the shared
    // OpenGL contexts Qt WebEngine needs. Call it in main() before the
    // QApplication exists (and likewise in test programs).
    static void registerSchemes();

    // Whether Qt WebEngine can run in this process: a QApplication exists,
    // registerSchemes() was called, the engine's helper program is
    // installed, and the sandbox can run (it cannot under root unless
    // switched off). Computed once. When false, show HTML bodies as text.
    static bool isAvailable();

    // The parts of `message` a document can refer to by "cid:": every
    // attachment part that has a content ID.
    static QList<InlinePart> inlinePartsOf(const MailMessage& message);

    // Creates the web view (expensive the first time in a process).
    // Requires isAvailable().
    explicit HtmlPreview(QWidget* parent = nullptr);
    ~HtmlPreview() override;

    // Shows an HTML body as picked from the message (text, not yet
    // neutralised). With `blockImages` the "src=" attributes are disabled
    // (BlockImages), images do not load and no network request is made;
    // with `blockScripts` script elements are removed (StripScripts) and
    // JavaScript is off. `inlineParts` are what "cid:" addresses in the
    // document show. Links are left as written: the page hands every
    // clicked one to the link opener, whatever its target. Returns at
    // once; loadFinished() follows. A document still loading is dropped
    // for the new one. When the switches allow more than the page allowed
    // so far, an empty page replaces the old document first, so that it
    // never runs under the new settings.
    // Without `remoteContent` nothing leaves the machine even where images
    // are allowed: inline parts show, every remote load is refused (and
    // reported by requestRefused()).
    void showHtml(const QString& html, const QList<InlinePart>& inlineParts, bool blockImages,
                  bool blockScripts, bool remoteContent = true);
    // Drops the shown document and its parts, leaving an empty page. Emits
    // no loadFinished().
    void clear();
    // True between showHtml() and clear().
    bool hasDocument() const { return m_pending.has_value() || !m_documentUrl.isEmpty(); }

    // Where a clicked link goes; QDesktopServices::openUrl unless set.
    // Only web, mail and news links are handed over, never local files.
    void setLinkOpener(LinkOpener opener);

    // Prints the shown document on `printer`, which must stay alive until
    // printFinished(). Returns at once.
    void print(QPrinter* printer);
    // Prints and waits (handling no user input meanwhile) until done; for
    // QPrintPreviewDialog::paintRequested, which needs the pages painted
    // when it returns. Returns whether it succeeded.
    bool printPreview(QPrinter* printer);
    bool isPrinting() const { return m_printing; }

    QWebEngineView* view() const { return m_view; }
    // The address the shown document is served at; empty after clear() and
    // while an empty page is shown before it.
    QUrl documentUrl() const { return m_documentUrl; }
    // How many of the document's inline parts the page loaded so far.
    int inlinePartsServed() const;

Q_SIGNALS:
    // The document of the last showHtml() has loaded (ok) or could not be.
    void loadFinished(bool ok);
    void printFinished(bool ok);
    // A link was clicked and handed to the link opener.
    void linkOpened(const QUrl& url);
    // The page tried to go somewhere it may not (a refresh, a frame, a form,
    // a link of a refused scheme).
    void navigationRefused(const QUrl& url);
    // A load the page asked for was refused.
    void requestRefused(const QUrl& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        QString html;
        QList<InlinePart> inlineParts;
        bool blockImages = true;
        bool blockScripts = true;
        bool remoteContent = false;
    };

    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void loadPending();
    void loadBlank();
    QUrl load(const QString& html, const QList<InlinePart>& inlineParts, bool blockImages,
              bool blockScripts, bool remoteContent);
    void dropDocuments();

    QWebEngineView* m_view = nullptr;
    PreviewPage* m_page = nullptr;
    PreviewRequestGuard* m_guard = nullptr;
    std::optional<Pending> m_pending; // shown once the empty page is in
    QUrl m_documentUrl;
    QUrl m_blankUrl;
    bool m_settling = false; // an empty page is loading before m_pending
    bool m_loadedAny = false;
    bool m_imagesBlocked = true; // the page's settings
    bool m_scriptsBlocked = true;
    bool m_printing = false;
};

} // namespace qm
