/*
 * A bar, hidden at first, with an icon, a message and two buttons whose clicks are forwarded as
 * loadOnceRequested and alwaysRequested. For each newly shown message, the owner calls setHeld,
 * which stores whether remote content is held and hides the bar. watch connects to an
 * HtmlPreview's requestRefused signal, and the bar shows only when a refused request is http or
 * https while held is set. applyLanguage sets the visible texts and the question that
 * alwaysQuestion returns.
 */
#include "RemoteContentBar.h"

#include "HtmlPreview.h"
#include "Icons.h"

#include "lang/LanguageFile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace qm {

namespace {

const QString kSection = QStringLiteral("preview");

QString text(const LanguageFile& language, const char* key, const char* english) {
    return language.text(kSection, QString::fromLatin1(key), QString::fromUtf8(english));
}

} // namespace

RemoteContentBar::RemoteContentBar(QWidget* parent)
    : QFrame(parent), m_text(new QLabel(this)), m_once(new QPushButton(this)),
      m_always(new QPushButton(this)) {
    setObjectName(QStringLiteral("RemoteContentBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    m_text->setObjectName(QStringLiteral("lblRemoteBlocked"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setForegroundRole(QPalette::ToolTipText);
    m_once->setObjectName(QStringLiteral("btnRemoteOnce"));
    m_always->setObjectName(QStringLiteral("btnRemoteAlways"));
    auto* icon = new QLabel(this);
    // The icon is sized to the label's line height so that it lines up with one line of text.
    const int size = m_text->fontMetrics().height();
    icon->setPixmap(themeIcon(QStringLiteral("dialog-information")).pixmap(size));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(6, 2, 6, 2);
    box->addWidget(icon);
    box->addWidget(m_text, 1);
    box->addWidget(m_once);
    box->addWidget(m_always);
    connect(m_once, &QPushButton::clicked, this, &RemoteContentBar::loadOnceRequested);
    connect(m_always, &QPushButton::clicked, this, &RemoteContentBar::alwaysRequested);
    // This runs with a default LanguageFile so the widgets have text before the owner applies a
    // language.
    applyLanguage(LanguageFile());
    hide();
}

void RemoteContentBar::applyLanguage(const LanguageFile& language) {
    m_text->setText(text(language, "remoteBlocked", "Remote content blocked"));
    m_once->setText(text(language, "remoteLoadOnce", "Load once"));
    m_always->setText(text(language, "remoteAlways", "Always for this sender"));
    m_question = text(language, "remoteAlwaysAsk",
                      "Accept mail from %s and always load the remote content of its messages?");
}

void RemoteContentBar::watch(HtmlPreview* view) {
    connect(view, &HtmlPreview::requestRefused, this, [this](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        // Refused loads of other schemes, such as local files, do not show the bar, because its
        // buttons only concern remote web content.
        if (m_held && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            show();
        }
    });
}

void RemoteContentBar::setHeld(bool held) {
    m_held = held;
    // The bar hides on every new message, even when held, and comes back only after the new page's
    // own remote load is refused.
    hide();
}

} // namespace qm
