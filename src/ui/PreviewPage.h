#pragma once

// The page of an HTML preview: it shows the one document it is given and
// goes nowhere else. A link the user clicks is handed to the link opener
// (the desktop's browser or mail program) instead of being followed;
// every other navigation (refresh, redirects, forms, frames, scripts) is
// refused, and the page opens no windows, dialogs or file choosers.

#include <QElapsedTimer>
#include <QList>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineNewWindowRequest;

namespace qm {

class PreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    PreviewPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The one document the page may load next (or has loaded).
    void setDocumentUrl(const QUrl& url) { m_documentUrl = url; }
    QUrl documentUrl() const { return m_documentUrl; }

    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    // The user clicked or pressed a key in the view: one link navigation
    // that follows within five seconds is the user's. A script's click,
    // location change or window.open without such input goes nowhere.
    void noteUserInput();

    // Whether a clicked link of that scheme leaves the preview at all:
    // web, mail and news addresses. Local files, scripts, data and the
    // preview's own schemes stay shut.
    static bool isOpenableLink(const QUrl& url);

Q_SIGNALS:
    void linkOpened(const QUrl& url);
    void navigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void openLink(const QUrl& url);
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);

    // True once per input event, within five seconds of it.
    bool takeUserInput();
    void forgetOldInput();

    QUrl m_documentUrl;
    LinkOpener m_linkOpener;
    QElapsedTimer m_clock;
    QList<qint64> m_userInput; // when (m_clock) each input not yet taken came
};

} // namespace qm
