/*
 * Implements the compose body editor on top of PreviewText. ComposeHighlighter runs the mail
 * highlighting and then the spelling pass over each block. applyWrap() sets the right viewport
 * margin so that text wraps at m_wrapColumn average character widths, and it runs again on every
 * resize and font change because both change that width. Drops and pastes go through
 * localFilesOf(): a payload made only of local files becomes the filesDropped signal, and anything
 * else inserts only its plain text.
 */
#include "ComposeEditor.h"

#include "PreviewHighlighter.h"
#include "SpellHighlighter.h"
#include "SpellMenu.h"

#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

namespace qm {

namespace {

// The e-mail highlighting with the spelling laid over it: one highlighter,
// as a document takes only one.
class ComposeHighlighter : public SpellHighlighter {
public:
    using SpellHighlighter::SpellHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        // The mail formats are set first and the spelling pass runs after them, so its underlines
        // land on top. highlightMail gets a reader and a setter for this highlighter's formats of
        // the current block.
        PreviewHighlighter::highlightMail(
            text, [this](int at) { return format(at); },
            [this](int start, int length, const QTextCharFormat& f) {
                setFormat(start, length, f);
            });
        SpellHighlighter::highlightBlock(text);
    }
};

} // namespace

QStringList localFilesOf(const QMimeData* data) {
    QStringList paths;
    // Null data, or data without URLs, gives an empty list.
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        // A single URL that is not an existing local file, such as a web link or a folder, empties
        // the whole result. A mixed drop then falls back to normal insertion.
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
            return {};
        }
        paths << url.toLocalFile();
    }
    return paths;
}

ComposeEditor::ComposeEditor(QWidget* parent) : PreviewText(parent) {
    setObjectName(QStringLiteral("eTextMemo"));
    setReadOnly(false);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setUndoRedoEnabled(true);
    setLinksNeedControl(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setToolTip(tr("Ctrl+click opens an address"));
}

void ComposeEditor::setWrapColumn(int columns) {
    // Negative columns are clamped to 0, which means wrapping at the edge of the widget.
    m_wrapColumn = std::max(0, columns);
    applyWrap();
}

// The text area is made as wide as the column; the rest of the editor
// stays empty, as a page would.
void ComposeEditor::applyWrap() {
    // The left margin tops the document margin up to kLeftMargin pixels. If the document margin is
    // already wider, no left margin is added.
    const int left = std::max(0, kLeftMargin - int(document()->documentMargin()));
    int right = 0;
    if (m_wrapColumn > 0) {
        // Example: a character width of 7, a column of 72, a document margin of 4 and a left
        // margin of 0 give 504 + 8 + 0 = 512 pixels. With 800 pixels available, the right margin
        // becomes 288.
        const int textWidth = fontMetrics().averageCharWidth() * m_wrapColumn +
                              2 * int(document()->documentMargin()) + left;
        // The available width leaves out both frames and the vertical scroll bar, which is always
        // shown.
        const int available = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        // When the widget is narrower than the column, the right margin is 0 and the text wraps at
        // the edge.
        right = std::max(0, available - textWidth);
    }
    setViewportMargins(left, 0, right, 0);
}

void ComposeEditor::resizeEvent(QResizeEvent* event) {
    PreviewText::resizeEvent(event);
    applyWrap();
}

void ComposeEditor::changeEvent(QEvent* event) {
    PreviewText::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyWrap();
    }
}

QString ComposeEditor::mailText() const {
    QString text = toPlainText();
    // toPlainText() separates lines with LF; each LF becomes CR LF.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void ComposeEditor::setMailText(const QString& text, int caretLine) {
    setText(text);
    QTextCursor cursor(document()->findBlockByNumber(
        std::clamp(caretLine, 0, std::max(0, document()->blockCount() - 1))));
    setTextCursor(cursor);
    ensureCursorVisible();
}

int ComposeEditor::caretLine() const {
    return textCursor().blockNumber();
}

void ComposeEditor::attachSpelling(std::shared_ptr<SpellChecker> checker, Prompts& prompts,
                                   const LanguageFile& language) {
    // The previous highlighter is dropped first, because a document takes only one. The new
    // highlighter and menu are created with new and not stored in any member here.
    dropHighlighter();
    new ComposeHighlighter(checker, document());
    new SpellMenu(this, std::move(checker), prompts, language);
}

bool ComposeEditor::canInsertFromMimeData(const QMimeData* source) const {
    // Accepts either a drop made only of files or whatever PreviewText accepts.
    return !localFilesOf(source).isEmpty() || PreviewText::canInsertFromMimeData(source);
}

void ComposeEditor::insertFromMimeData(const QMimeData* source) {
    const QStringList files = localFilesOf(source);
    // The files are reported rather than inserted, so their paths never reach the text.
    if (!files.isEmpty()) {
        Q_EMIT filesDropped(files);
        return;
    }
    // Only text comes in: no pictures or markup hidden in plain mail.
    if (source->hasText()) {
        insertPlainText(source->text());
    }
}

} // namespace qm
