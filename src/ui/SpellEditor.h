#pragma once

// What the spelling helpers share: the editor they serve, a QPlainTextEdit
// or a QTextEdit alike, and their texts.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>
#include <QTextCursor>

#include <optional>

class QMenu;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

namespace qm {

class LanguageFile;
class SpellChecker;

// A QPlainTextEdit or a QTextEdit, through one face. Made from either
// without a word, so that an editor goes wherever a SpellEditor is asked for.
class SpellEditor {
public:
    SpellEditor(QPlainTextEdit* editor);
    SpellEditor(QTextEdit* editor);

    QAbstractScrollArea* widget() const { return m_editor; }
    QTextDocument* document() const;
    QTextCursor textCursor() const;
    // Moves the editor's cursor (and selection) and scrolls it into view.
    void showCursor(const QTextCursor& cursor) const;
    // The cursor at `pos` of the editor's viewport.
    QTextCursor cursorAt(const QPoint& pos) const;
    QMenu* createStandardContextMenu() const;

private:
    QPointer<QAbstractScrollArea> m_editor;
};

// The word the spell checker would look at, at `at`'s position (in it or
// just after it), selected; nothing when there is none or it is right.
std::optional<QTextCursor> misspeltWordAt(const SpellChecker& checker, const QTextCursor& at);

// Puts `text` in place of `selection` as one step of the editor's undo.
void replaceSelection(QTextCursor selection, const QString& text);

// The spelling texts, from the language file's section "spelling" (and
// "buttons" for Cancel), with their English defaults.
struct SpellTexts {
    explicit SpellTexts(const LanguageFile& language);

    QString title; // "Check Spelling"
    QString notInDictionary;
    QString changeTo;
    QString suggestions;
    QString noSuggestions; // in the context menu when there are none
    QString replace;
    QString replaceAll;
    QString ignore;
    QString ignoreAll;
    QString addToDictionary;
    QString cancel;
    QString complete; // "The spelling check is complete."
};

} // namespace qm
