/*
 * Builds the preview below the message list. PreviewHeader shows the sender, subject, date and an
 * attachments button, and PreviewPane stacks it above the remote-content bar and a QStackedWidget
 * that holds the text view and, once it is needed, the HTML view. showContent passes each message
 * to the header and then picks a view; without the HTML view, HTML is turned into text. The pane
 * keeps the last content and inline parts so loadRemoteOnce can reload the same HTML with remote
 * content allowed. clear resets all of this and returns to the text view.
 */
#include "PreviewPane.h"

#include "lang/LanguageFile.h"

#include "HtmlPreview.h"
#include "Icons.h"
#include "PlainText.h"
#include "PreviewText.h"
#include "RemoteContentBar.h"

#include "core/HtmlToText.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

PreviewHeader::PreviewHeader(QWidget* parent)
    : QWidget(parent), m_fromCaption(new QLabel(this)), m_from(new QLabel(this)),
      m_subjectCaption(new QLabel(this)), m_subject(new QLabel(this)),
      m_dateCaption(new QLabel(this)), m_date(new QLabel(this)),
      m_attachments(new QToolButton(this)) {
    setObjectName(QStringLiteral("paHeaderInfo"));
    m_from->setObjectName(QStringLiteral("plFrom"));
    m_subject->setObjectName(QStringLiteral("plSubject"));
    m_date->setObjectName(QStringLiteral("plDate"));
    m_attachments->setObjectName(QStringLiteral("sbAttachment"));
    m_attachments->setIcon(themeIcon(QStringLiteral("mail-attachment")));
    m_attachments->setAutoRaise(true);
    // The button stays hidden until showContent gets content that has attachments.
    m_attachments->hide();
    for (QLabel* caption : {m_fromCaption, m_subjectCaption, m_dateCaption}) {
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
    }
    // The sender label is rich text so it can carry a link. showContent escapes the sender, so
    // that link is the only markup in it.
    m_from->setTextFormat(Qt::RichText);
    m_from->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_from->setContextMenuPolicy(Qt::CustomContextMenu);
    // The subject and date come from the message, so they are set as plain text and never rendered
    // as markup.
    m_subject->setTextFormat(Qt::PlainText);
    m_date->setTextFormat(Qt::PlainText);
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subject->setMinimumWidth(180);
    // The Ignored policy lets the label shrink below its text. elideSubject then fits the text to
    // whatever width the label gets.
    m_subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(m_from, &QLabel::linkActivated, this, [this] { Q_EMIT senderClicked(); });
    connect(m_from, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Q_EMIT senderMenuRequested(m_from->mapToGlobal(pos)); });
    connect(m_attachments, &QToolButton::clicked, this, [this] { Q_EMIT attachmentsClicked(); });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_fromCaption, 0, 0);
    grid->addWidget(m_from, 0, 1);
    grid->addWidget(m_dateCaption, 0, 2);
    grid->addWidget(m_date, 0, 3);
    grid->addWidget(m_subjectCaption, 1, 0);
    grid->addWidget(m_subject, 1, 1, 1, 3);
    // The button spans both rows at the right edge.
    grid->addWidget(m_attachments, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    // The built-in captions stay until setCaptions is called with a language's words.
    setCaptions(QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Date"));
}

void PreviewHeader::setCaptions(const QString& from, const QString& subject, const QString& date) {
    // An empty caption from a language file keeps the built-in one.
    m_fromCaption->setText((from.isEmpty() ? QStringLiteral("From") : from) + QLatin1Char(':'));
    m_subjectCaption->setText((subject.isEmpty() ? QStringLiteral("Subject") : subject) +
                              QLatin1Char(':'));
    m_dateCaption->setText((date.isEmpty() ? QStringLiteral("Date") : date) + QLatin1Char(':'));
}

void PreviewHeader::showContent(const PreviewContent& content) {
    // The raw sender is kept for sender(), while the label holds an escaped link.
    m_sender = content.from;
    // The href is a fixed word. Any activation of the link emits senderClicked.
    m_from->setText(QStringLiteral("<a href=\"mail\">%1</a>").arg(content.from.toHtmlEscaped()));
    // With senderCheck "pass", the tool tip reads the sender, a line break, then "Sender
    // authentication (pass)".
    m_from->setToolTip(plainToolTip(content.senderCheck.isEmpty()
                                        ? content.from
                                        : content.from + QStringLiteral("\n") +
                                              m_senderCheckCaption + QStringLiteral(" (") +
                                              content.senderCheck + QLatin1Char(')')));
    // The full subject is kept because the label shows only an elided copy of it.
    m_fullSubject = content.subject;
    m_subject->setToolTip(plainToolTip(content.subject));
    elideSubject();
    m_date->setText(content.date);
    m_attachments->setVisible(content.hasAttachments);
}

void PreviewHeader::clear() {
    m_sender.clear();
    m_from->clear();
    m_fullSubject.clear();
    m_subject->clear();
    m_date->clear();
    m_attachments->hide();
}

void PreviewHeader::elideSubject() {
    // The subject is elided to the label's current width, and resizeEvent repeats this so the text
    // follows the width.
    m_subject->setText(
        m_subject->fontMetrics().elidedText(m_fullSubject, Qt::ElideRight, m_subject->width()));
}

void PreviewHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Below 470 pixels both the date and its caption are hidden.
    const bool dateShown = width() >= kDateWidth;
    m_dateCaption->setVisible(dateShown);
    m_date->setVisible(dateShown);
    elideSubject();
}

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent), m_header(new PreviewHeader(this)), m_remoteBar(new RemoteContentBar(this)),
      m_stack(new QStackedWidget(this)), m_text(new PreviewText(this)) {
    setObjectName(QStringLiteral("MemoPanel"));
    // Long lines wrap: mail is read, not laid out.
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text view is the stack's first page, shown until HTML is needed.
    m_stack->addWidget(m_text);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_header);
    box->addWidget(m_remoteBar);
    box->addWidget(m_stack, 1);
}

void PreviewPane::showContent(const PreviewContent& content, const QList<InlinePart>& inlineParts) {
    m_header->showContent(content);
    m_content = content;
    m_inlineParts = inlineParts;
    // The bar is held only when the content is HTML and its remote content was held back.
    m_remoteBar->setHeld(content.showHtml && content.remoteHeld);
    if (content.showHtml && HtmlPreview::isAvailable()) {
        // The HTML view is created on first use and registered with the remote bar once.
        if (!m_html) {
            m_html = new HtmlPreview(m_stack);
            m_html->setObjectName(QStringLiteral("HTMLViewer"));
            m_stack->addWidget(m_html);
            m_remoteBar->watch(m_html);
        }
        m_htmlShown = true;
        // The view's block arguments are the negations of the content's showImages and runScripts.
        m_html->showHtml(content.html, inlineParts, !content.showImages, !content.runScripts,
                         content.loadRemote);
        m_stack->setCurrentWidget(m_html);
        return;
    }
    m_htmlShown = false;
    if (m_html) {
        // The HTML view is emptied when the text view takes over.
        m_html->clear();
    }
    // Without a web view, HTML is read as text.
    m_text->setText(content.showHtml ? HtmlToText(content.html) : content.text);
    m_stack->setCurrentWidget(m_text);
}

void PreviewPane::loadRemoteOnce() {
    m_remoteBar->setHeld(false);
    if (m_htmlShown && m_html) {
        // The reload passes images unblocked, scripts blocked and remote content loaded, using the
        // stored content.
        m_html->showHtml(m_content.html, m_inlineParts, false, true, true);
    }
}

void PreviewPane::applyLanguage(const LanguageFile& language) {
    m_remoteBar->applyLanguage(language);
    // The built-in words are given with the section and key.
    m_header->setSenderCheckCaption(language.text(QStringLiteral("preview"),
                                                  QStringLiteral("senderCheck"),
                                                  QStringLiteral("Sender authentication")));
}

void PreviewPane::clear() {
    m_remoteBar->setHeld(false);
    // Dropping the stored content and parts leaves loadRemoteOnce nothing to reload.
    m_content = {};
    m_inlineParts.clear();
    m_header->clear();
    m_text->clear();
    if (m_html) {
        m_html->clear();
    }
    m_htmlShown = false;
    m_stack->setCurrentWidget(m_text);
}

void PreviewPane::applyProfileFont(const TtwProfile& profile) {
    m_text->applyProfileFont(profile);
}

void PreviewPane::setHeaderVisible(bool visible) {
    m_header->setVisible(visible);
}

} // namespace qm
