/*
 * Lets the spelling code work a QPlainTextEdit or a QTextEdit through one SpellEditor. Each method
 * passes the kept pointer to visit, which casts it to whichever class it is and calls the member
 * of the same name. misspeltWordAt looks up the word under a cursor in that cursor's block, and
 * returns it selected only when the checker rejects it. replaceSelection can then write over that
 * selection. SpellTexts reads the spelling texts from the language file.
 */
#include "SpellEditor.h"

#include "lang/LanguageFile.h"
#include "spell/SpellChecker.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>

namespace qm {

namespace {

// Calls `f` with the editor as the class it is; when it is gone, gives a
// value-initialised result.
template <class F> auto visit(QAbstractScrollArea* editor, F&& f) {
    using R = decltype(f(static_cast<QPlainTextEdit*>(nullptr)));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        return f(plain);
    }
    if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        return f(rich);
    }
    // For showCursor's lambda R is void, and returning void() is allowed there.
    return R();
}

} // namespace

SpellEditor::SpellEditor(QPlainTextEdit* editor) : m_editor(editor) {}

SpellEditor::SpellEditor(QTextEdit* editor) : m_editor(editor) {}

QTextDocument* SpellEditor::document() const {
    return visit(m_editor, [](auto* e) { return e->document(); });
}

QTextCursor SpellEditor::textCursor() const {
    return visit(m_editor, [](auto* e) { return e->textCursor(); });
}

void SpellEditor::showCursor(const QTextCursor& cursor) const {
    // Scrolling comes after the move, so the new cursor is the one brought into view.
    visit(m_editor, [&cursor](auto* e) {
        e->setTextCursor(cursor);
        e->ensureCursorVisible();
    });
}

QTextCursor SpellEditor::cursorAt(const QPoint& pos) const {
    return visit(m_editor, [&pos](auto* e) { return e->cursorForPosition(pos); });
}

QMenu* SpellEditor::createStandardContextMenu() const {
    return visit(m_editor, [](auto* e) { return e->createStandardContextMenu(); });
}

std::optional<QTextCursor> misspeltWordAt(const SpellChecker& checker, const QTextCursor& at) {
    const QTextBlock block = at.block();
    const QString text = block.text();
    // The offset is within the block's own text: a cursor at 104 in a block starting at 100 looks
    // at index 4.
    const auto word = spellWordAt(text, at.position() - block.position());
    if (!word || checker.isCorrect(text.mid(word->start, word->length))) {
        return std::nullopt;
    }
    // The anchor goes to the word's start, and the position, keeping the anchor, goes to its end,
    // so selectedText() gives the word.
    QTextCursor selection(block);
    selection.setPosition(block.position() + word->start);
    selection.setPosition(block.position() + word->end(), QTextCursor::KeepAnchor);
    return selection;
}

// Taken by value, so insertText moves this copy and not the caller's cursor.
void replaceSelection(QTextCursor selection, const QString& text) {
    selection.beginEditBlock();
    selection.insertText(text);
    selection.endEditBlock();
}

SpellTexts::SpellTexts(const LanguageFile& language) {
    const auto text = [&language](const char* key, const char* fallback) {
        return language.text(QStringLiteral("spelling"), QString::fromLatin1(key),
                             QString::fromLatin1(fallback));
    };
    title = text("title", "Check Spelling");
    notInDictionary = text("notindictionary", "Not in dictionary:");
    changeTo = text("changeto", "C&hange to:");
    suggestions = text("suggestions", "&Suggestions:");
    noSuggestions = text("nosuggestions", "(No Spelling Suggestions)");
    replace = text("replace", "&Replace");
    replaceAll = text("replaceall", "Replace &All");
    ignore = text("ignore", "&Ignore");
    ignoreAll = text("ignoreall", "I&gnore All");
    addToDictionary = text("add", "A&dd to Dictionary");
    cancel = language.text(QStringLiteral("buttons"), QStringLiteral("cancel"),
                           QStringLiteral("Cancel"));
    complete = text("complete", "The spelling check is complete.");
}

} // namespace qm
