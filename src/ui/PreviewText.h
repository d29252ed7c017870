#pragma once

// The plain-text view of the message preview: read-only, in the preview
// font of the profile, with header names, quote levels and addresses
// highlighted (PreviewHighlighter). A single click on an address opens it.

#include <QPlainTextEdit>
#include <QUrl>

#include <functional>

namespace qm {

class PreviewHighlighter;
class TtwProfile;

class PreviewText : public QPlainTextEdit {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // The text starts this far (device-independent pixels) from the left
    // edge of the view.
    static constexpr int kLeftMargin = 6;

    explicit PreviewText(QWidget* parent = nullptr);

    // A colour stored as a Windows RGB integer (red in the low byte). The
    // system colours (high byte set) give an invalid colour: the palette's.
    // The font of `CompFontName`, `CompFontSize` (points; a negative size is
    // a height in pixels) and `CompFontStyle`.
    static QFont fontFromProfile(const TtwProfile& profile);
    // Sets the font and text colour from the profile's preview font.
    void applyProfileFont(const TtwProfile& profile);

    // Replaces the text in one step (CR LF, LF or CR line ends) and shows
    // its top.
    void setText(const QString& text);

    // Where a clicked address goes; QDesktopServices::openUrl unless set.
    void setLinkOpener(LinkOpener opener) { m_linkOpener = std::move(opener); }

    PreviewHighlighter* highlighter() const { return m_highlighter; }

    // Where the text is edited, a plain click places the caret: addresses
    // then open with Ctrl held.
    void setLinksNeedControl(bool needControl) { m_linksNeedControl = needControl; }

    // The address under a point of the viewport, if any.
    QUrl addressAt(const QPoint& viewportPos) const;

Q_SIGNALS:
    void linkOpened(const QUrl& url);

protected:
    // For an editor that highlights its text itself.
    void dropHighlighter();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PreviewHighlighter* m_highlighter = nullptr;
    LinkOpener m_linkOpener;
    QUrl m_pressedAddress;
    QPoint m_pressPos;
    bool m_overAddress = false;
    bool m_linksNeedControl = false;
    Qt::CursorShape m_textCursorShape = Qt::IBeamCursor;
};

} // namespace qm
