#pragma once

// The header panel of the message view window: subject, sender, reply-to,
// date and the recipient lists, every address drawn as a link that reacts
// to the mouse. Long To and CC lists collapse behind "..." with a toggle,
// long subjects are shortened with the whole text as a tooltip, and a small
// button flips the panel between a one-line short form and the full form.

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <array>

namespace qm {

enum class TtwAddrType { atFrom, atReplyTo, atTo, atCC, atBCC };
enum class TtwDisplayFormat { dfFull, dfShort, dfAddress };

struct TAddrItem {
    TtwAddrType AddrType = TtwAddrType::atTo;
    TtwDisplayFormat Format = TtwDisplayFormat::dfFull;
    QString Text;
    QString Hint;
    QString Link;
    bool ShowHint = false;
    QRect rect; // where it was last drawn; empty when it was not

    // The text as the format shows it: whole; the name before "<"; the
    // address between "<" and ">" (the whole text when it lacks either).
    QString DisplayText() const;
};

class TtwMailPanel : public QWidget {
    Q_OBJECT
public:
    enum Caption { Subject, Date, From, ReplyTo, To, CC, BCC, CaptionCount };

    explicit TtwMailPanel(QWidget* parent = nullptr);

    // Empties the addresses, collapses the To and CC lists, clears the
    // subject and its hint, and sets the date to now.
    void clearItems();
    void addItem(const TAddrItem& item);
    const QList<TAddrItem>& items() const { return m_items; }
    void setItemFormat(int index, TtwDisplayFormat format, bool showHint);

    void setSubjectText(const QString& text);
    void setSubjectHint(const QString& hint) { m_subjectHint = hint; }
    QString subjectHint() const { return m_subjectHint; }
    void setDate(const QDateTime& date);
    QString dateText() const;

    // An empty caption goes back to its default.
    void setCaption(Caption which, const QString& text);
    QString caption(Caption which) const { return m_captions[which]; }

    bool isFull() const { return m_full; }
    void setFull(bool full);
    void flip();
    bool isCollapsed(TtwAddrType list) const;

    // The address under the pointer, -1 when none.
    int hoveredIndex() const { return m_hovered; }
    // For the program's tests: the rectangles of the flip button and of
    // the To and CC toggles (empty when not drawn).
    QRect flipButton() const { return m_flipButton; }
    QRect toggleOf(TtwAddrType list) const;

    // The width kept free at the right edge (the window's attachments
    // button sits there).
    void setReservedRight(int pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void flipped(bool full);
    // An address was clicked with `button` at `globalPos`.
    void addressClicked(int index, Qt::MouseButton button, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lays the panel out (rectangles, height), painting with `p` when given.
    int draw(QPainter* p);
    int drawShort(QPainter* p);
    int drawFull(QPainter* p);
    void drawGlyph(QPainter* p, const QRect& box, bool open) const;
    void relayout();
    void showHint();
    int lineHeight() const;

    QList<TAddrItem> m_items;
    std::array<QString, CaptionCount> m_captions;
    QString m_subject;
    QString m_subjectHint;
    QRect m_subjectRect;
    QDateTime m_date;
    bool m_full = true;
    bool m_toCollapsed = true;
    bool m_ccCollapsed = true;
    QRect m_toToggle;
    QRect m_ccToggle;
    QRect m_flipButton;
    int m_hovered = -1;
    bool m_overSubject = false;
    int m_reservedRight = 0;
    int m_height = 28;
    QTimer m_hintTimer;
    bool m_hintShown = false;
};

} // namespace qm
