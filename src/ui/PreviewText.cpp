/*
 * A read-only plain-text view that shows message text without wrapping, highlighted by a
 * PreviewHighlighter it creates on its own document, and that opens addresses on a left click. A
 * press records the address under the pointer. A release opens that address only if the pointer
 * barely moved and is still over the same address. A move switches the viewport cursor to a
 * pointing hand while it is over an address. addressAt maps a viewport point to a block, a line
 * and a character, then looks that character up among the addresses found in the block's text.
 * Each click emits linkOpened and then calls the link opener, which defaults to
 * QDesktopServices::openUrl.
 */
#include "PreviewText.h"

#include "StoredColor.h"

#include "PreviewHighlighter.h"
#include "store/Profile.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace qm {

PreviewText::PreviewText(QWidget* parent)
    : QPlainTextEdit(parent),
      m_linkOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("Memo"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    // Lines keep their length: both scroll bars instead of wrapping.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The document keeps its small margin on every side; the viewport's
    // margin makes up the rest on the left. The margin strip is painted in
    // the text's background colour.
    setViewportMargins(std::max(0, kLeftMargin - int(document()->documentMargin())), 0, 0, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Without mouse tracking, mouseMoveEvent would arrive only while a button is held, and the
    // hand cursor over addresses would not follow the pointer.
    viewport()->setMouseTracking(true);
    m_highlighter = new PreviewHighlighter(document());
}

// After this, highlighter() returns null. addressAt still finds links, because it calls
// PreviewHighlighter::addressesIn directly rather than going through the deleted object.
void PreviewText::dropHighlighter() {
    delete m_highlighter;
    m_highlighter = nullptr;
}

QFont PreviewText::fontFromProfile(const TtwProfile& profile) {
    QFont font(profile.CompFontName);
    // A Windows font name missing here falls back to a sans-serif face
    // rather than whatever the font matcher finds first.
    font.setStyleHint(QFont::SansSerif);
    // A size of 12 gives 12 points, and -13 gives 13 pixels. A size of 0 leaves the default size
    // of QFont untouched.
    if (profile.CompFontSize > 0) {
        font.setPointSize(profile.CompFontSize);
    } else if (profile.CompFontSize < 0) {
        font.setPixelSize(-profile.CompFontSize);
    }
    // Each style bit is tested on its own, so any combination of bold, italic, underline and
    // strike-out can be set.
    font.setBold(profile.CompFontStyle & fsBold);
    font.setItalic(profile.CompFontStyle & fsItalic);
    font.setUnderline(profile.CompFontStyle & fsUnderline);
    font.setStrikeOut(profile.CompFontStyle & fsStrikeOut);
    return font;
}

void PreviewText::applyProfileFont(const TtwProfile& profile) {
    setFont(fontFromProfile(profile));
    QColor color = colorFromStored(profile.CompFontColor);
    // An invalid colour (one of the system colours) falls back to the application palette's text
    // colour for this widget.
    if (!color.isValid()) {
        color = QApplication::palette(this).color(QPalette::Text);
    }
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void PreviewText::setText(const QString& text) {
    QString lines = text;
    // CR LF is replaced before lone CR. In the other order, "a\r\nb" would become "a\n\nb", which
    // adds an empty line.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(lines);
}

QUrl PreviewText::addressAt(const QPoint& viewportPos) const {
    // cursorForPosition returns the nearest block even for points outside any text, which is why
    // the point is checked against each line below.
    const QTextBlock block = cursorForPosition(viewportPos).block();
    if (!block.isValid() || !block.layout()) {
        return {};
    }
    // This moves the point into the block's own coordinates, which is where QTextLine positions
    // and rectangles are measured.
    const QPointF p =
        QPointF(viewportPos) - blockBoundingGeometry(block).translated(contentOffset()).topLeft();
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF text = line.naturalTextRect();
        // A point must lie within the line's height and the horizontal span of its text. Points in
        // the margin or to the right of a line's end therefore match no address.
        if (p.y() < line.y() || p.y() >= line.y() + line.height() || p.x() < text.left() ||
            p.x() >= text.right()) {
            continue;
        }
        // CursorOnCharacter gives the character under x rather than the nearest gap between
        // characters, so a point on an address's last character still counts as on the address.
        const int index = line.xToCursor(p.x(), QTextLine::CursorOnCharacter);
        for (const auto& a : PreviewHighlighter::addressesIn(block.text())) {
            if (index >= a.start && index < a.start + a.length) {
                return a.url;
            }
        }
        // The line under the point has no address there, so other lines are not searched.
        return {};
    }
    return {};
}

void PreviewText::mousePressEvent(QMouseEvent* event) {
    // Clearing the address first means a press that does not qualify cannot leave an earlier
    // address ready to open on release.
    m_pressedAddress.clear();
    if (event->button() == Qt::LeftButton &&
        (!m_linksNeedControl || event->modifiers() & Qt::ControlModifier)) {
        m_pressPos = event->position().toPoint();
        m_pressedAddress = addressAt(m_pressPos);
    }
    QPlainTextEdit::mousePressEvent(event);
}

void PreviewText::mouseMoveEvent(QMouseEvent* event) {
    const bool over = !addressAt(event->position().toPoint()).isEmpty();
    if (over != m_overAddress) {
        m_overAddress = over;
        if (over) {
            // The current shape is saved so that leaving the address restores the cursor shape the
            // text view had.
            m_textCursorShape = viewport()->cursor().shape();
            viewport()->setCursor(Qt::PointingHandCursor);
        } else {
            viewport()->setCursor(m_textCursorShape);
        }
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void PreviewText::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first so that its handling of the release, such as ending a selection,
    // is complete before a link opens.
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_pressedAddress.isEmpty()) {
        return;
    }
    // The address is cleared here, so a second release without a new press opens nothing.
    const QUrl url = std::exchange(m_pressedAddress, QUrl());
    // A drag that selects text is not a click.
    const QPoint pos = event->position().toPoint();
    // With a drag distance of 10, a press at (5,5) and a release at (12,9) give 7+4=11, which
    // counts as a drag. The address under the release point must also be the one pressed.
    if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() ||
        addressAt(pos) != url) {
        return;
    }
    // The signal is emitted before the opener runs, so listeners see every opened link, including
    // when the opener is empty.
    Q_EMIT linkOpened(url);
    if (m_linkOpener) {
        m_linkOpener(url);
    }
}

} // namespace qm
