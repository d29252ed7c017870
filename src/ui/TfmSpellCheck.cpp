/*
 * Runs an interactive spelling check over an editor's document, one misspelt word at a time.
 * findNext scans from a document position and leaves the first word the checker rejects selected
 * in m_word, and showWord fills the context label, suggestion list and replacement field from it.
 * Each button's action then calls next with a resume position, which either shows the following
 * word or ends through complete and accept. done puts back the editor cursor saved by start, on
 * every way the dialog closes. start has to run before any action, because m_editor and m_word
 * only get their values there.
 */
#include "TfmSpellCheck.h"

#include "platform/Error.h"
#include "platform/Prompts.h"
#include "spell/SpellChecker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qm {

namespace {

// How much of the line the dialog shows on each side of the word.
constexpr int kContextChars = 40;

// Builds rich text for the context label: the word from start to end (offsets within the line) in
// bold, with at most 40 characters on each side. For example, in a 100-character line with the
// word at 50..55, the 50 characters before become "…" plus the last 40, and the 45 after become
// the first 40 plus "…". Each part is HTML-escaped on its own, so markup in the text shows
// literally and only the <b> tags take effect.
QString contextHtml(const QString& line, int start, int end) {
    QString before = line.left(start);
    QString after = line.mid(end);
    if (before.size() > kContextChars) {
        before = QStringLiteral("…") + before.right(kContextChars);
    }
    if (after.size() > kContextChars) {
        after = after.left(kContextChars) + QStringLiteral("…");
    }
    return before.toHtmlEscaped() + QStringLiteral("<b>") +
           line.mid(start, end - start).toHtmlEscaped() + QStringLiteral("</b>") +
           after.toHtmlEscaped();
}

} // namespace

TfmSpellCheck::TfmSpellCheck(std::shared_ptr<SpellChecker> checker, Prompts& prompts,
                             const LanguageFile& language, QWidget* parent)
    : QDialog(parent), m_checker(std::move(checker)), m_prompts(prompts), m_texts(language),
      m_context(new QLabel(this)), m_replacement(new QLineEdit(this)),
      m_suggestions(new QListWidget(this)) {
    setObjectName(QStringLiteral("fmSpellCheck"));
    setWindowTitle(m_texts.title);

    auto* notFound = new QLabel(m_texts.notInDictionary, this);
    m_context->setObjectName(QStringLiteral("lblContext"));
    m_context->setTextFormat(Qt::RichText);
    m_context->setWordWrap(true);
    m_context->setFrameShape(QFrame::StyledPanel);
    // Three text lines tall, so a wrapped context does not make the dialog jump in height between
    // words.
    m_context->setMinimumHeight(m_context->fontMetrics().height() * 3);
    m_context->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* changeTo = new QLabel(m_texts.changeTo, this);
    changeTo->setBuddy(m_replacement);
    m_replacement->setObjectName(QStringLiteral("edtReplacement"));
    auto* suggestions = new QLabel(m_texts.suggestions, this);
    suggestions->setBuddy(m_suggestions);
    m_suggestions->setObjectName(QStringLiteral("lstSuggestions"));
    // Picking a suggestion copies it into the replacement field. The empty text that comes when
    // the list is cleared is ignored, so the field keeps its value.
    connect(m_suggestions, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) {
            m_replacement->setText(text);
        }
    });
    // The first click of a double-click makes the item current, and the handler above has already
    // copied it into the field, so Replace uses that suggestion.
    connect(m_suggestions, &QListWidget::itemDoubleClicked, this, &TfmSpellCheck::replace);

    // Makes a named button whose clicked signal runs the given member function.
    const auto button = [this](const QString& text, const char* name,
                               void (TfmSpellCheck::*act)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, act);
        return b;
    };
    QPushButton* replaceButton = button(m_texts.replace, "btnReplace", &TfmSpellCheck::replace);
    QPushButton* buttons[] = {
        replaceButton,
        button(m_texts.replaceAll, "btnReplaceAll", &TfmSpellCheck::replaceAll),
        button(m_texts.ignore, "btnIgnore", &TfmSpellCheck::ignore),
        button(m_texts.ignoreAll, "btnIgnoreAll", &TfmSpellCheck::ignoreAll),
        button(m_texts.addToDictionary, "btnAdd", &TfmSpellCheck::addToDictionary),
        button(m_texts.cancel, "btnCancel", &TfmSpellCheck::reject),
    };
    // The default button, so Enter replaces the word with the field's text.
    replaceButton->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(notFound);
    left->addWidget(m_context);
    left->addWidget(changeTo);
    left->addWidget(m_replacement);
    left->addWidget(suggestions);
    left->addWidget(m_suggestions, 1);
    auto* right = new QVBoxLayout;
    // Moves the buttons down by the height of the first label, so the first button lines up with
    // the context box.
    right->addSpacing(notFound->sizeHint().height());
    QWidget* previous = m_suggestions;
    // Tab order: the field, the list, then the buttons in the order they are shown.
    setTabOrder(m_replacement, m_suggestions);
    for (QPushButton* b : buttons) {
        right->addWidget(b);
        setTabOrder(previous, b);
        previous = b;
    }
    right->addStretch(1);
    auto* box = new QHBoxLayout(this);
    box->addLayout(left, 1);
    box->addLayout(right);
    resize(480, 320);
}

// If start finds nothing, it has already told the user that the check is complete, so exec is
// skipped. Accepted only comes from complete(); Cancel, Escape or closing the window all reject,
// which gives Cancelled.
TfmSpellCheck::Outcome TfmSpellCheck::check(SpellEditor editor) {
    setWindowModality(Qt::ApplicationModal);
    if (!start(editor)) {
        return Outcome::Complete;
    }
    return exec() == Accepted ? Outcome::Complete : Outcome::Cancelled;
}

bool TfmSpellCheck::start(SpellEditor editor) {
    m_editor = editor;
    // Saved so that done can put the editor's cursor and view back afterwards.
    m_original = editor.textCursor();
    if (!findNext(0)) {
        // Nothing is misspelt, so the dialog is never shown and done never runs; the editor's
        // cursor is left as it is.
        m_prompts.information(m_texts.complete);
        return false;
    }
    show();
    showWord();
    return true;
}

// from is a position in the document. The scan starts in the block that contains from, and any
// word in that block starting before from is skipped. For example, with the block at 10 and from =
// 12, a word at offset 1 (position 11) is passed over and a word at offset 2 is checked. Returns
// false when there is no editor or document, or when no later word fails the check. On success,
// m_word selects the word, with its anchor at the start.
bool TfmSpellCheck::findNext(int from) {
    QTextDocument* doc = m_editor ? m_editor->document() : nullptr;
    if (!doc) {
        return false;
    }
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const SpellWord& w : spellWords(text)) {
            if (block.position() + w.start < from ||
                m_checker->isCorrect(text.mid(w.start, w.length))) {
                continue;
            }
            m_word = QTextCursor(block);
            m_word.setPosition(block.position() + w.start);
            m_word.setPosition(block.position() + w.end(), QTextCursor::KeepAnchor);
            return true;
        }
    }
    return false;
}

void TfmSpellCheck::showWord() {
    const QTextBlock block = m_word.block();
    // The selection is converted to offsets within the block, which is what contextHtml expects.
    m_context->setText(contextHtml(block.text(), m_word.selectionStart() - block.position(),
                                   m_word.selectionEnd() - block.position()));
    const QStringList suggestions = m_checker->suggestions(currentWord());
    m_suggestions->clear();
    m_suggestions->addItems(suggestions);
    // With no suggestions, the word itself goes into the field, fully selected, so typing
    // overwrites it. Otherwise row 0 becomes current, and the connection in the constructor copies
    // it into the field.
    if (suggestions.isEmpty()) {
        m_replacement->setText(currentWord());
        m_replacement->setFocus();
        m_replacement->selectAll();
    } else {
        m_suggestions->setCurrentRow(0);
        m_suggestions->setFocus();
    }
    m_editor->showCursor(m_word);
}

// Goes on from `from`, or ends the check when no misspelt word is left.
void TfmSpellCheck::next(int from) {
    if (findNext(from)) {
        showWord();
    } else {
        complete();
    }
}

// resume is worked out before the edit: it is the word's start plus the length of the new text,
// which is the end of the inserted text. For example, "teh" at 20 replaced by "the" resumes at 23.
// When the text is unchanged, nothing is edited and resume is the word's end, so the same word is
// not found again.
void TfmSpellCheck::replace() {
    const QString text = m_replacement->text();
    const int resume = m_word.selectionStart() + int(text.size());
    if (text != currentWord()) {
        replaceSelection(m_word, text);
    }
    next(resume);
}

void TfmSpellCheck::replaceAll() {
    const QString word = currentWord();
    const QString text = m_replacement->text();
    // A cursor rather than a plain number, so its position moves with replacements made earlier in
    // the text.
    QTextCursor resume(m_word);
    resume.setPosition(m_word.selectionEnd());
    if (text != word) {
        QTextCursor edit(m_word.document());
        // One edit block, so every replacement is undone in a single step.
        edit.beginEditBlock();
        for (QTextBlock block = m_word.document()->firstBlock(); block.isValid();
             block = block.next()) {
            const QString line = block.text();
            const QList<SpellWord> words = spellWords(line);
            // From the end, so that the places still to go stay where they are.
            for (auto w = words.crbegin(); w != words.crend(); ++w) {
                // Exact, case-sensitive matches of the word anywhere in the document, including
                // above the current word. block.position() is read again for each block, so the
                // length changes in earlier blocks are already counted.
                if (QStringView(line).sliced(w->start, w->length) == word) {
                    edit.setPosition(block.position() + w->start);
                    edit.setPosition(block.position() + w->end(), QTextCursor::KeepAnchor);
                    edit.insertText(text);
                }
            }
        }
        edit.endEditBlock();
    }
    next(resume.position());
}

void TfmSpellCheck::ignore() {
    // Skips only this occurrence; later copies of the word still stop the check.
    next(m_word.selectionEnd());
}

void TfmSpellCheck::ignoreAll() {
    // Hands the word to the checker's ignore call, then moves past this copy.
    m_checker->ignore(currentWord());
    next(m_word.selectionEnd());
}

void TfmSpellCheck::addToDictionary() {
    // If adding fails, the error is shown and the check still goes on past the word.
    try {
        m_checker->addToDictionary(currentWord());
    } catch (const Error& e) {
        m_prompts.error(e.message());
    }
    next(m_word.selectionEnd());
}

void TfmSpellCheck::complete() {
    // Hidden first, so the information prompt does not sit on top of the dialog. accept then ends
    // exec with Accepted, or emits finished when the check was begun with start.
    hide();
    m_prompts.information(m_texts.complete);
    accept();
}

void TfmSpellCheck::done(int result) {
    // Every way of closing goes through here. The checks cover a dialog closed before start has
    // set an editor.
    if (m_editor && !m_original.isNull()) {
        m_editor->showCursor(m_original);
    }
    QDialog::done(result);
}

} // namespace qm
