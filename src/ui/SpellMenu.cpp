/*
 * Adds spelling entries to an editor's context menu. The constructor parents the object to the
 * editor widget and filters ContextMenu events on the editor and its viewport. eventFilter works
 * out which cursor the menu is for. Only when misspeltWordAt finds a misspelt word there does it
 * build the menu with createMenu and run it itself. addSpellingEntries puts the suggestions, Add
 * to Dictionary and Ignore All in front of the menu's first action; their handlers call
 * replaceSelection or the checker.
 */
#include "SpellMenu.h"

#include "platform/Error.h"
#include "platform/Prompts.h"
#include "spell/SpellChecker.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>

namespace qm {

SpellMenu::SpellMenu(SpellEditor editor, std::shared_ptr<SpellChecker> checker, Prompts& prompts,
                     const LanguageFile& language)
    : QObject(editor.widget()), m_editor(editor), m_checker(std::move(checker)), m_prompts(prompts),
      m_texts(language) {
    // The mouse's menu comes to the viewport, the keyboard's to the editor.
    editor.widget()->installEventFilter(this);
    editor.widget()->viewport()->installEventFilter(this);
}

bool SpellMenu::addSpellingEntries(QMenu* menu, const QTextCursor& at) {
    const std::optional<QTextCursor> word = misspeltWordAt(*m_checker, at);
    if (!word) {
        return false;
    }
    const QString text = word->selectedText();
    // Null for an empty menu, in which case insertActions appends the entries.
    QAction* first = menu->actions().value(0);
    QList<QAction*> entries;
    const QStringList suggestions = m_checker->suggestions(text).mid(0, kMaxSuggestions);
    for (const QString& s : suggestions) {
        // Ampersands are doubled so the menu shows them instead of taking them as mnemonics; the
        // replacement itself uses s as given.
        auto* a = new QAction(QString(s).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
        connect(a, &QAction::triggered, this,
                [selection = *word, s] { replaceSelection(selection, s); });
        entries << a;
    }
    if (suggestions.isEmpty()) {
        auto* none = new QAction(m_texts.noSuggestions, menu);
        none->setEnabled(false);
        entries << none;
    }
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    auto* add = new QAction(m_texts.addToDictionary, menu);
    connect(add, &QAction::triggered, this, [this, text] {
        try {
            m_checker->addToDictionary(text);
        } catch (const Error& e) {
            m_prompts.error(e.message());
        }
    });
    auto* ignore = new QAction(m_texts.ignoreAll, menu);
    connect(ignore, &QAction::triggered, this, [this, text] { m_checker->ignore(text); });
    entries << separator << add << ignore;
    // A closing separator is added only when standard actions follow.
    if (first) {
        auto* below = new QAction(menu);
        below->setSeparator(true);
        entries << below;
    }
    menu->insertActions(first, entries);
    return true;
}

QMenu* SpellMenu::createMenu(const QTextCursor& at) {
    QMenu* menu = m_editor.createStandardContextMenu();
    if (menu) {
        addSpellingEntries(menu, at);
    }
    return menu;
}

bool SpellMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || !m_editor.widget()) {
        return false;
    }
    const auto* e = static_cast<QContextMenuEvent*>(event);
    // Only a mouse click on the viewport uses e->pos(), which is then in the viewport's
    // coordinates, as cursorForPosition expects; the menu key uses the text cursor.
    const QTextCursor at =
        watched == m_editor.widget()->viewport() && e->reason() != QContextMenuEvent::Keyboard
            ? m_editor.cursorAt(e->pos())
            : m_editor.textCursor();
    if (!misspeltWordAt(*m_checker, at)) {
        return false; // the editor's own menu
    }
    std::unique_ptr<QMenu> menu(createMenu(at));
    if (!menu) {
        return false;
    }
    menu->exec(e->globalPos());
    // The menu is deleted when exec returns; returning true keeps the editor from showing its own
    // menu as well.
    return true;
}

} // namespace qm
