#pragma once

// The preview below the message list: the header panel (sender, subject,
// date, the attachments button) over the message text, or over the HTML
// view when the message is shown as HTML.

#include "mailbox/MessagePreview.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace qm {

// The header panel above the preview.
class PreviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit PreviewHeader(QWidget* parent = nullptr);

    void setCaptions(const QString& from, const QString& subject, const QString& date);
    void showContent(const PreviewContent& content);
    void clear();
    QString sender() const { return m_sender; }
    // Below this width the date is left out.
    static constexpr int kDateWidth = 470;

Q_SIGNALS:
    void senderClicked();
    void senderMenuRequested(const QPoint& globalPos);
    void attachmentsClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideSubject();

    QLabel* m_fromCaption;
    QLabel* m_from;
    QLabel* m_subjectCaption;
    QLabel* m_subject;
    QLabel* m_dateCaption;
    QLabel* m_date;
    QToolButton* m_attachments;
    QString m_sender;
    QString m_fullSubject;
};

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    PreviewHeader* header() const { return m_header; }
    QPlainTextEdit* textView() const { return m_text; }

    // Shows `content`: the text view, or the HTML view when the content is
    // HTML and an HTML view can be had (made on first use by `htmlViewMaker`).
    void showContent(const PreviewContent& content);
    void clear();
    // Whether HTML is on the screen now (printing and saving ask).
    bool htmlShown() const { return m_htmlShown; }
    void setTextFont(const QFont& font, const QColor& color);
    void setHeaderVisible(bool visible);

    // How the HTML view is made: it receives the content to show. Without
    // one, HTML is shown converted to text.
    using HtmlView = std::function<QWidget*(QWidget* parent)>;
    using HtmlShow = std::function<void(QWidget* view, const PreviewContent& content)>;
    void setHtmlView(HtmlView make, HtmlShow show);
    QWidget* htmlView() const { return m_html; }

Q_SIGNALS:
    // The preview is complete (the mark-as-read timer starts).
    void shown();

private:
    PreviewHeader* m_header;
    QStackedWidget* m_stack;
    QPlainTextEdit* m_text;
    QWidget* m_html = nullptr;
    HtmlView m_makeHtml;
    HtmlShow m_showHtml;
    bool m_htmlShown = false;
};

} // namespace qm
