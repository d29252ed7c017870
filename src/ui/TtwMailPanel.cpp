/*
 * Draws a mail header panel and remembers where each piece landed so the mouse handlers can
 * hit-test it. One routine, draw, does both jobs: with a null painter it only recomputes the hit
 * rectangles and the height, and with a painter from paintEvent it also paints. Every setter calls
 * relayout, which fixes the widget's height to the computed one and schedules a repaint. Mouse
 * moves check the stored address, subject and toggle rectangles to set the hover state and start a
 * delayed tooltip. Releases on the flip button, a list toggle or an address change the form or
 * emit a signal.
 */
#include "TtwMailPanel.h"

#include "PlainText.h"

#include <QCursor>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

namespace qm {

namespace {

// Pixel sizes of the layout; kClosedHeight is only the least height of the short form, since a
// taller font raises it.
constexpr int kClosedHeight = 28;
constexpr int kIndent = 60;
constexpr int kLineSpacing = 15;
constexpr int kMarginLeft = 24;
constexpr int kMarginRight = 50;
constexpr int kMarginTop = 8;
constexpr int kMarginBottom = 6;
// Side of the square flip button and of the To and CC toggle boxes.
constexpr int kGlyph = 9;
constexpr int kHintDelayMs = 250;
constexpr int kHintDurationMs = 2000;
// Compared with the usable width, which is the widget width minus the reserved right part: at
// width 600 with 100 reserved, 500 < 550, so the short form drops its date.
constexpr int kShortDateFrom = 550; // narrower short forms leave the date out

// Indexed by the Caption enum, so the order must stay Subject, Date, From, ReplyTo, To, CC, BCC.
const std::array<const char*, TtwMailPanel::CaptionCount> kDefaultCaptions = {
    "Subject", "Date", "From", "Reply-To", "To", "CC", "BCC"};

const QString kEllipsis = QStringLiteral("...");

// Characters from the start while the text so far is narrower than
// `width`, then "...".
QString shortened(const QString& text, int width, const QFontMetrics& fm) {
    if (fm.horizontalAdvance(text) <= width) {
        return text;
    }
    // The width test comes before each append, so the kept text can end one character past
    // `width`; callers pass their room minus the ellipsis width.
    QString out;
    for (const QChar c : text) {
        if (fm.horizontalAdvance(out) >= width) {
            break;
        }
        out += c;
    }
    // Never leave half of a surrogate pair behind.
    if (!out.isEmpty() && out.back().isHighSurrogate()) {
        out.chop(1);
    }
    return out + kEllipsis;
}

} // namespace

// Example: for "Ann <a1>", dfShort gives "Ann" and dfAddress gives "a1"; for "Ann", both give
// "Ann".
QString TAddrItem::DisplayText() const {
    const qsizetype open = Text.indexOf(QLatin1Char('<'));
    switch (Format) {
    case TtwDisplayFormat::dfFull:
        return Text;
    case TtwDisplayFormat::dfShort:
        return open < 0 ? Text : Text.left(open).trimmed();
    case TtwDisplayFormat::dfAddress: {
        const qsizetype close = Text.indexOf(QLatin1Char('>'));
        return open < 0 || close < 0 ? Text : Text.mid(open + 1, close - open - 1).trimmed();
    }
    }
    // Reached only for a Format value outside the enumerators.
    return Text;
}

TtwMailPanel::TtwMailPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("twMailPanel"));
    // Without tracking, mouseMoveEvent would arrive only while a button is held, and hovering and
    // tooltips would not work.
    setMouseTracking(true);
    setAutoFillBackground(true);
    // The vertical size is fixed because relayout sets the exact height the content needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < CaptionCount; ++i) {
        m_captions[i] = QString::fromLatin1(kDefaultCaptions[i]);
    }
    m_date = QDateTime::currentDateTime();
    m_hintTimer.setSingleShot(true);
    m_hintTimer.setInterval(kHintDelayMs);
    connect(&m_hintTimer, &QTimer::timeout, this, &TtwMailPanel::showHint);
    // Computes the first height before any text is set, with the default captions and today's
    // date.
    relayout();
}

void TtwMailPanel::clearItems() {
    m_items.clear();
    m_toCollapsed = true;
    m_ccCollapsed = true;
    m_subject.clear();
    m_subjectHint.clear();
    m_date = QDateTime::currentDateTime();
    // Indices into the emptied list no longer mean anything, so nothing stays hovered.
    m_hovered = -1;
    relayout();
}

void TtwMailPanel::addItem(const TAddrItem& item) {
    // The position in m_items is the index that addressClicked later reports.
    m_items << item;
    relayout();
}

void TtwMailPanel::setItemFormat(int index, TtwDisplayFormat format, bool showHint) {
    // An index out of range is ignored without a relayout.
    if (index >= 0 && index < m_items.size()) {
        m_items[index].Format = format;
        m_items[index].ShowHint = showHint;
        relayout();
    }
}

void TtwMailPanel::setSubjectText(const QString& text) {
    // The subject hint is kept; drawing fills it with the whole subject only when it is empty.
    m_subject = text;
    relayout();
}

void TtwMailPanel::setDate(const QDateTime& date) {
    m_date = date;
    relayout();
}

QString TtwMailPanel::dateText() const {
    // The long date of the full form; the short form draws its own numeric date.
    return QLocale().toString(m_date, QStringLiteral("dddd, MMMM dd, yyyy hh:mm:ss"));
}

void TtwMailPanel::setCaption(Caption which, const QString& text) {
    // An empty text brings back the default, so a caption is never blank unless the default is.
    m_captions[which] = text.isEmpty() ? QString::fromLatin1(kDefaultCaptions[which]) : text;
    relayout();
}

void TtwMailPanel::setFull(bool full) {
    // Only a real change costs a relayout.
    if (m_full != full) {
        m_full = full;
        relayout();
    }
}

void TtwMailPanel::flip() {
    // Always a change, so the panel is laid out again before listeners hear the new state.
    setFull(!m_full);
    Q_EMIT flipped(m_full);
}

bool TtwMailPanel::isCollapsed(TtwAddrType list) const {
    // Any type other than atCC reports the To list's state.
    return list == TtwAddrType::atCC ? m_ccCollapsed : m_toCollapsed;
}

QRect TtwMailPanel::toggleOf(TtwAddrType list) const {
    return list == TtwAddrType::atCC ? m_ccToggle : m_toToggle;
}

void TtwMailPanel::setReservedRight(int pixels) {
    // A negative width counts as none.
    m_reservedRight = std::max(0, pixels);
    relayout();
}

int TtwMailPanel::lineHeight() const {
    // Never tighter than the font's own lines.
    return std::max(kLineSpacing, fontMetrics().height() + 2);
}

QSize TtwMailPanel::sizeHint() const {
    // Only the height comes from the layout; the widths are fixed hints.
    return {400, m_height};
}

QSize TtwMailPanel::minimumSizeHint() const {
    return {100, m_height};
}

void TtwMailPanel::relayout() {
    // A layout-only pass: rectangles and height are computed, nothing is painted.
    const int height = draw(nullptr);
    // Also compares the real height, so one changed from outside is set back.
    if (height != m_height || this->height() != height) {
        m_height = height;
        setFixedHeight(height);
        updateGeometry();
    }
    // Always repaints, because the text can change while the height stays the same.
    update();
}

int TtwMailPanel::draw(QPainter* p) {
    // Every hit rectangle is emptied first, so whatever this form does not draw cannot be clicked;
    // the short form, for example, leaves both toggles empty.
    m_subjectRect = {};
    m_toToggle = {};
    m_ccToggle = {};
    for (TAddrItem& item : m_items) {
        item.rect = {};
    }
    m_flipButton = QRect(5, 5, kGlyph, kGlyph);
    return m_full ? drawFull(p) : drawShort(p);
}

// Paints a boxed minus, with a vertical stroke that makes a plus when `open` is true; the short
// form passes true on its flip button and the full form passes false.
void TtwMailPanel::drawGlyph(QPainter* p, const QRect& box, bool open) const {
    if (!p) {
        return;
    }
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(palette().color(QPalette::Mid));
    p->setBrush(palette().color(QPalette::Base));
    // Shrunk by one pixel so the outline stays inside `box`.
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->setPen(palette().color(QPalette::Text));
    const int cy = box.top() + box.height() / 2;
    const int cx = box.left() + box.width() / 2;
    p->drawLine(box.left() + 2, cy, box.right() - 2, cy);
    if (open) {
        p->drawLine(cx, box.top() + 2, cx, box.bottom() - 2);
    }
    p->restore();
}

// Lays out one line: the subject in the left half, the first From address in the right half and,
// when wide enough, the date at the right edge. Returns the height.
int TtwMailPanel::drawShort(QPainter* p) {
    const int w = width() - m_reservedRight;
    const int half = w / 2;
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fmN(normal);
    const QFontMetrics fmB(bold);
    // The subject text starts at least kIndent in, or after its caption plus 10 pixels.
    const int indent = std::max(kIndent, fmB.horizontalAdvance(m_captions[Subject]) + 10);
    // Grows past kClosedHeight when the font needs more.
    const int closed = std::max(kClosedHeight, fmN.height() + kMarginTop + 4);
    const int base = kMarginTop + fmN.ascent();
    const QColor text = palette().color(QPalette::WindowText);
    // Width of a placeholder date, kept free for the date on wide panels.
    const int dateWidth = fmN.horizontalAdvance(QStringLiteral("00/00/00"));

    if (p) {
        p->setFont(bold);
        p->setPen(text);
        p->drawText(kMarginLeft, base, m_captions[Subject]);
    }
    // Example: w = 800 gives half 400 and, with indent 60, 400 − 24 − 60 = 316 pixels for the
    // subject.
    const int subjectRoom = half - kMarginLeft - indent;
    QString subject = m_subject;
    if (fmN.horizontalAdvance(subject) > subjectRoom) {
        subject = shortened(subject, subjectRoom - fmN.horizontalAdvance(kEllipsis), fmN);
        // A hint set earlier through setSubjectHint is not replaced by the whole subject.
        if (m_subjectHint.isEmpty()) {
            m_subjectHint = m_subject;
        }
    }
    m_subjectRect = QRect(kMarginLeft + indent, kMarginTop, fmN.horizontalAdvance(subject),
                          fmN.height());
    if (p) {
        p->setFont(normal);
        p->drawText(kMarginLeft + indent, base, subject);
        p->setFont(bold);
        p->drawText(half + 20, base, m_captions[From]);
    }
    // Addresses start at least 65 pixels into the right half, and further when the From caption is
    // wide.
    const int fromX = half + std::max(65, fmB.horizontalAdvance(m_captions[From]) + 30);
    for (int i = 0; i < m_items.size(); ++i) {
        TAddrItem& item = m_items[i];
        if (item.AddrType != TtwAddrType::atFrom) {
            continue;
        }
        // When the date is drawn, its width is taken from the room; when it is not, 30 pixels are
        // given back. Example: w = 500 with fromX 315 gives 500 + 30 − 315 − 50 − 30 = 135.
        const int room = w + (w < kShortDateFrom ? 30 : -dateWidth) - fromX - kMarginRight - 30;
        // At least 20 pixels, so a very narrow panel still shows a few characters and "...".
        const QString shown = shortened(item.DisplayText(), std::max(20, room), fmN);
        item.rect = QRect(fromX, kMarginTop, fmN.horizontalAdvance(shown), fmN.height());
        if (p) {
            QFont link = normal;
            link.setUnderline(true);
            p->setFont(link);
            // The hovered address is drawn red; mouseMoveEvent triggers the repaint.
            p->setPen(i == m_hovered ? QColor(Qt::red) : palette().color(QPalette::Link));
            p->drawText(fromX, base, shown);
        }
        // Only the first From item is shown.
        break;
    }
    if (w >= kShortDateFrom && p) {
        p->setFont(normal);
        p->setPen(text);
        const QString date = QLocale().toString(m_date, QStringLiteral("MM/dd/yyyy"));
        // Right-aligned against the right margin, shifted 10 pixels toward it.
        p->drawText(w - kMarginRight - fmN.horizontalAdvance(date) + 10, base, date);
    }
    if (p) {
        p->setPen(palette().color(QPalette::Mid));
        // The separator spans the whole widget, including the reserved right part.
        p->drawLine(0, closed - 1, width(), closed - 1);
        drawGlyph(p, m_flipButton, true);
    }
    return closed;
}

// Stacks rows from the top: Subject, From, each Reply-To, Date, the To and CC lists and each BCC.
// y moves down one line before every row after the subject. Returns the height.
int TtwMailPanel::drawFull(QPainter* p) {
    const int w = width() - m_reservedRight;
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);
    QFont link = normal;
    link.setUnderline(true);
    const QFontMetrics fmN(normal);
    const QFontMetrics fmB(bold);
    int widest = 0;
    for (const QString& c : m_captions) {
        widest = std::max(widest, fmB.horizontalAdvance(c));
    }
    // The indent fits the widest caption plus room for a toggle.
    const int indent = std::max(kIndent, widest + 22); // room for a toggle before the values
    const int line = lineHeight();
    const int left = kMarginLeft;
    const int valueX = left + indent;
    // At least 40 pixels even on a very narrow panel.
    const int room = std::max(40, w - left - kMarginRight - indent);
    const QColor text = palette().color(QPalette::WindowText);
    int y = kMarginTop;

    // These two helpers only paint; with a null painter they do nothing.
    auto caption = [&](Caption c) {
        if (p) {
            p->setFont(bold);
            p->setPen(text);
            p->drawText(left, y + fmN.ascent(), m_captions[c]);
        }
    };
    auto value = [&](int x, const QString& s) {
        if (p) {
            p->setFont(normal);
            p->setPen(text);
            p->drawText(x, y + fmN.ascent(), s);
        }
    };
    // Records the item's hit rectangle even without a painter, and returns its width so the list
    // can advance x.
    auto address = [&](int index, int x) {
        TAddrItem& item = m_items[index];
        const QString shown = item.DisplayText();
        // Three pixels shorter than a row, so the rectangles of stacked rows do not touch.
        item.rect = QRect(x, y, fmN.horizontalAdvance(shown), line - 3);
        if (p) {
            p->setFont(link);
            p->setPen(index == m_hovered ? QColor(Qt::red) : palette().color(QPalette::Link));
            p->drawText(x, y + fmN.ascent(), shown);
        }
        return fmN.horizontalAdvance(shown);
    };

    // Subject.
    caption(Subject);
    QString subject = m_subject;
    // Shortened the same way as in the short form, but against the full form's room.
    if (fmN.horizontalAdvance(subject) > room) {
        subject = shortened(subject, room - fmN.horizontalAdvance(kEllipsis), fmN);
        if (m_subjectHint.isEmpty()) {
            m_subjectHint = m_subject;
        }
    }
    m_subjectRect = QRect(valueX, y, fmN.horizontalAdvance(subject), fmN.height());
    value(valueX, subject);

    // From, then each Reply-To on its own line.
    for (int i = 0; i < m_items.size(); ++i) {
        // Only the first From item gets a row.
        if (m_items[i].AddrType == TtwAddrType::atFrom) {
            y += line;
            caption(From);
            address(i, valueX);
            break;
        }
    }
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].AddrType == TtwAddrType::atReplyTo) {
            y += line;
            caption(ReplyTo);
            address(i, valueX);
        }
    }
    y += line;
    caption(Date);
    value(valueX, dateText());

    // The To and CC lists: one line, or as many as they need when open.
    auto list = [&](TtwAddrType type, Caption c, bool collapsed, QRect& toggle) {
        int x = valueX;
        bool first = true;
        bool cut = false;
        const int comma = fmN.horizontalAdvance(QStringLiteral(", "));
        for (int i = 0; i < m_items.size() && !cut; ++i) {
            if (m_items[i].AddrType != type) {
                continue;
            }
            if (first) {
                y += line;
                caption(c);
                toggle = QRect(valueX - 15, y + (fmN.height() - kGlyph) / 2, kGlyph, kGlyph);
                first = false;
            } else {
                if (p) {
                    p->setFont(normal);
                    p->setPen(palette().color(QPalette::Link));
                    // The comma is drawn before the fit test, so it ends the row it follows.
                    p->drawText(x, y + fmN.ascent(), QStringLiteral(", "));
                }
                x += comma;
            }
            const int width = fmN.horizontalAdvance(m_items[i].DisplayText());
            // `x > valueX` lets an address wider than the room take a row of its own instead of
            // leaving an empty row.
            if (x > valueX && x + width > valueX + room) {
                if (collapsed) {
                    value(x + 1, kEllipsis);
                    cut = true;
                    break;
                }
                y += line;
                x = valueX;
            }
            x += address(i, x);
        }
        if (!first) {
            // Only a list that does not fit has something to open or close.
            const bool needed = cut || !collapsed;
            if (needed) {
                // Drawn as a plus while collapsed and as a minus while open.
                drawGlyph(p, toggle, collapsed);
            } else {
                toggle = {};
            }
        }
    };
    list(TtwAddrType::atTo, To, m_toCollapsed, m_toToggle);
    list(TtwAddrType::atCC, CC, m_ccCollapsed, m_ccToggle);
    // Each BCC address takes its own row.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].AddrType == TtwAddrType::atBCC) {
            y += line;
            caption(BCC);
            address(i, valueX);
        }
    }
    // Example: subject, From, Date and one To row with 15-pixel lines give y = 8 + 3·15 = 53 and a
    // height of 53 + 15 + 6 = 74.
    const int height = y + line + kMarginBottom;
    if (p) {
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(0, height - 1, width(), height - 1);
        drawGlyph(p, m_flipButton, false);
    }
    return height;
}

void TtwMailPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The painting pass lays out again, so the rectangles match exactly what is on screen.
    draw(&p);
}

void TtwMailPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the shortening and the wrapping of the lists, and so the height.
    const int height = draw(nullptr);
    if (height != m_height) {
        m_height = height;
        setFixedHeight(height);
    }
}

void TtwMailPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Font and palette changes alter the metrics and colours used by the layout.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        relayout();
    }
}

void TtwMailPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    int over = -1;
    // The first item whose last-drawn rectangle holds the pointer; items not drawn have empty
    // rectangles.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].rect.contains(pos)) {
            over = i;
            break;
        }
    }
    const bool overSubject = m_subjectRect.contains(pos) && !m_subjectHint.isEmpty();
    // The cursor and the red hover colour change only when the hovered item changes.
    if (over != m_hovered) {
        m_hovered = over;
        setCursor(over >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    if (over >= 0 || overSubject) {
        // Moving inside a target does not restart the delay, and a shown tooltip is not asked for
        // again.
        if (!m_hintTimer.isActive() && !m_hintShown) {
            m_hintTimer.setInterval(kHintDelayMs);
            m_hintTimer.start();
        }
    } else {
        // Leaving every target cancels a pending hint and hides one already shown.
        m_hintTimer.stop();
        if (m_hintShown) {
            QToolTip::hideText();
            m_hintShown = false;
        }
    }
    m_overSubject = overSubject;
    QWidget::mouseMoveEvent(event);
}

// Tests the pointer again when the timer fires, since it may have moved during the delay. Address
// hints appear only for items with ShowHint set.
void TtwMailPanel::showHint() {
    const QPoint pos = mapFromGlobal(QCursor::pos());
    QString hint;
    if (m_hovered >= 0 && m_items[m_hovered].rect.contains(pos) && m_items[m_hovered].ShowHint) {
        hint = m_items[m_hovered].Hint;
    } else if (m_subjectRect.contains(pos)) {
        hint = m_subjectHint;
    }
    // Nothing to show, such as an unshortened subject with no hint: any tooltip is hidden.
    if (hint.isEmpty()) {
        QToolTip::hideText();
        m_hintShown = false;
        return;
    }
    // Shown 20 pixels below the pointer for kHintDurationMs.
    QToolTip::showText(QCursor::pos() + QPoint(0, 20), plainToolTip(hint), this, QRect(),
                       kHintDurationMs);
    m_hintShown = true;
}

void TtwMailPanel::leaveEvent(QEvent* event) {
    // Stops a pending hint, then clears the hover and the pointing cursor.
    m_hintTimer.stop();
    if (m_hovered >= 0) {
        m_hovered = -1;
        unsetCursor();
        update();
    }
    QWidget::leaveEvent(event);
}

void TtwMailPanel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The left button on the flip button or a toggle is handled first and consumed; an empty
    // toggle rectangle never matches.
    if (event->button() == Qt::LeftButton) {
        if (m_flipButton.contains(pos)) {
            flip();
            return;
        }
        if (m_toToggle.contains(pos)) {
            m_toCollapsed = !m_toCollapsed;
            relayout();
            return;
        }
        if (m_ccToggle.contains(pos)) {
            m_ccCollapsed = !m_ccCollapsed;
            relayout();
            return;
        }
    }
    // Any button on an address emits its index and the global position, which can be used to place
    // a menu.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].rect.contains(pos)) {
            Q_EMIT addressClicked(i, event->button(), event->globalPosition().toPoint());
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace qm
