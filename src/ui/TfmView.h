#pragma once

// The message view window: the main window's focused message in a window
// of its own, with the header panel and four views of it (plain text,
// HTML, header lines, raw source). It holds no message of its own: every
// command is the main window's, followed by showing whatever the main
// window then has loaded.

#include "lang/LanguageFile.h"
#include "ui/WidgetTexts.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace qm {

class Engine;
class HtmlPreview;
class RemoteContentBar;
class PreviewText;
class TfmMain;
class TtwMailPanel;

class TfmView : public QMainWindow {
    Q_OBJECT
public:
    enum Tab { PlainText, Html, Headers, Raw };

    TfmView(Engine& engine, TfmMain& main, QWidget* parent = nullptr);
    ~TfmView() override;

    // Opens (or brings forward) the window on the main window's message.
    void open();
    // Fills the window from the main window's loaded message; closes it
    // when there is none left to show.
    void Show();

    TtwMailPanel* panel() const { return m_panel; }
    QTabBar* tabs() const { return m_tabs; }
    PreviewText* textView() const { return m_text; }
    HtmlPreview* htmlView() const { return m_html; }
    RemoteContentBar* remoteBar() const { return m_remoteBar; }
    QString statusText(int panel) const;
    QAction* fullHeaderAction() const { return m_fullHeader; }
    QAction* previousAction() const { return m_previous; }
    QAction* nextAction() const { return m_next; }
    QAction* deleteAction() const { return m_delete; }

    // Takes every text of the window from the language file again.
    void applyLanguage();
    // The pop-up of an address in the header panel, at `globalPos`.
    void showAddressMenu(const QString& address, const QPoint& globalPos);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // An action of this window that runs a command of the main window, then
    // shows the outcome (the message the main window then has, or only the
    // status bar). Its text is this window's own (a language key), unless
    // `followText`: then it shows whatever the main window's action shows
    // (the label names).
    QAction* relay(QAction* mainAction, const char* name, bool showAfter = true,
                   bool followText = false);
    void tabChanged(int tab);
    // The shown message's HTML, with its remote content or without.
    void showHtml(bool remoteContent);
    void updateStatus();
    void addressClicked(int index, Qt::MouseButton button, const QPoint& globalPos);

    Engine& m_engine;
    TfmMain& m_main;
    TtwMailPanel* m_panel = nullptr;
    QToolButton* m_attachments = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    PreviewText* m_text = nullptr;
    HtmlPreview* m_html = nullptr;
    RemoteContentBar* m_remoteBar = nullptr;
    QLabel* m_panels[9] = {};
    QAction* m_fullHeader = nullptr;
    QAction* m_statusbar = nullptr;
    QAction* m_viewAttachments = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_delete = nullptr;
    QMenu* m_addressMenu = nullptr;
    WidgetTexts m_texts{QStringLiteral("view")};
    LanguageFile m_language; // the texts the window was last given
    bool m_htmlShown = false;
    bool m_filling = false;
    qsizetype m_record = -1; // the record shown
};

} // namespace qm
