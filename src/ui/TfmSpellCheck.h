#pragma once

// The spelling check of a whole message body ("Check Spelling").

#include "ui/SpellEditor.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qm {

class Prompts;

// Walks the misspelt words of an editor from the top, one by one: the word
// in its line, the dictionary's suggestions and a field for the
// replacement, with Replace, Replace All, Ignore, Ignore All, Add to
// Dictionary and Cancel. The word is selected in the editor meanwhile. At
// the end it says "The spelling check is complete." through `prompts`, and
// the editor's cursor goes back where it was.
class TfmSpellCheck : public QDialog {
    Q_OBJECT
public:
    TfmSpellCheck(std::shared_ptr<SpellChecker> checker, Prompts& prompts,
                  const LanguageFile& language, QWidget* parent = nullptr);

    enum class Outcome { Complete, Cancelled };

    // Checks `editor`'s text (a QPlainTextEdit or a QTextEdit) and returns
    // when the check is complete or the user cancelled it; the caller goes
    // on either way.
    Outcome check(SpellEditor editor);

    // Shows the dialog at the first misspelt word and returns; finished()
    // tells the end (Accepted: complete, Rejected: cancelled). False when
    // there is none: the check is complete already.
    bool start(SpellEditor editor);

    QString currentWord() const { return m_word.selectedText(); }
    QLineEdit* replacementField() const { return m_replacement; }
    QListWidget* suggestionList() const { return m_suggestions; }

    // Puts the editor's cursor back where it was, then closes.
    void done(int result) override;

private:
    bool findNext(int from);
    void next(int from);
    void showWord();
    void replace();
    void replaceAll();
    void ignore();
    void ignoreAll();
    void addToDictionary();
    void complete();

    std::shared_ptr<SpellChecker> m_checker;
    Prompts& m_prompts;
    SpellTexts m_texts;
    std::optional<SpellEditor> m_editor;
    QTextCursor m_word;     // the misspelt word shown, selected
    QTextCursor m_original; // the editor's cursor before the check
    QLabel* m_context;
    QLineEdit* m_replacement;
    QListWidget* m_suggestions;
};

} // namespace qm
