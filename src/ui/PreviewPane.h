#pragma once

// The preview below the message list: the header panel (sender, subject,
// date, the attachments button) over the message text, or over the HTML
// view when the message is shown as HTML.

#include "PreviewSchemes.h"

#include "mailbox/MessagePreview.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace qm {

class HtmlPreview;
class LanguageFile;
class PreviewText;
class RemoteContentBar;
class TtwProfile;

// The header panel above the preview.
class PreviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit PreviewHeader(QWidget* parent = nullptr);

    void setCaptions(const QString& from, const QString& subject, const QString& date);
    // The words before the server's findings in the sender's hint.
    void setSenderCheckCaption(const QString& caption) { m_senderCheckCaption = caption; }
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
    QString m_senderCheckCaption = QStringLiteral("Sender authentication");
};

class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(QWidget* parent = nullptr);

    PreviewHeader* header() const { return m_header; }
    PreviewText* textView() const { return m_text; }
    // The HTML view, made the first time a message is shown as HTML.
    HtmlPreview* htmlView() const { return m_html; }

    // Shows `content`: the text view, or the HTML view (with the message's
    // inline parts, and pictures, remote content and scripts as the content
    // allows) when the content is HTML. Without Qt WebEngine, HTML is shown
    // as text.
    void showContent(const PreviewContent& content, const QList<InlinePart>& inlineParts = {});
    // Shows the HTML message again with its remote content, once (its
    // scripts stay off).
    void loadRemoteOnce();
    RemoteContentBar* remoteBar() const { return m_remoteBar; }
    void applyLanguage(const LanguageFile& language);
    void clear();
    // Whether HTML is on the screen now (printing and saving ask).
    bool htmlShown() const { return m_htmlShown; }
    void applyProfileFont(const TtwProfile& profile);
    void setHeaderVisible(bool visible);

private:
    PreviewHeader* m_header;
    RemoteContentBar* m_remoteBar;
    QStackedWidget* m_stack;
    PreviewText* m_text;
    HtmlPreview* m_html = nullptr;
    bool m_htmlShown = false;
    PreviewContent m_content; // shown now
    QList<InlinePart> m_inlineParts;
};

} // namespace qm
