#pragma once

// The spelling entries of an editor's context menu.

#include "ui/SpellEditor.h"

#include <QObject>

#include <memory>

class QMenu;
class QPoint;

namespace qm {

class Prompts;

// Over a misspelt word, the editor's standard context menu gets the
// dictionary's suggestions at the top (choosing one puts it in place of the
// word, as one step of the undo), then "Add to Dictionary" and "Ignore
// All". Elsewhere the editor shows its own menu. Works for the right mouse
// button and for the menu key or Shift+F10 (at the text cursor).
//
// Made a child of the editor; `prompts` reports a user dictionary that
// cannot be written and must outlive it.
class SpellMenu : public QObject {
    Q_OBJECT
public:
    SpellMenu(SpellEditor editor, std::shared_ptr<SpellChecker> checker, Prompts& prompts,
              const LanguageFile& language);

    // The menu for `at`: the editor's standard menu, with the spelling
    // entries on top when a misspelt word is there. The caller owns it.
    QMenu* createMenu(const QTextCursor& at);
    // Puts the spelling entries for the word at `at` on top of `menu`;
    // false when there is no misspelt word there. For an editor that makes
    // its menu itself.
    bool addSpellingEntries(QMenu* menu, const QTextCursor& at);

    // Most suggestions the menu offers.
    static constexpr int kMaxSuggestions = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SpellEditor m_editor;
    std::shared_ptr<SpellChecker> m_checker;
    Prompts& m_prompts;
    SpellTexts m_texts;
};

} // namespace qm
