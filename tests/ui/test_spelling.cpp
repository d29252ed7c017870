// Spell checking in a real editor with the installed English dictionary:
// underlines as the user types, the context menu over a misspelt word, and
// the whole-body check dialog, driven by keys and clicks.

#include "lang/LanguageFile.h"
#include "spell/SpellChecker.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "ui/SpellHighlighter.h"
#include "ui/SpellMenu.h"
#include "ui/TfmSpellCheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

std::shared_ptr<SpellChecker> englishChecker(const QString& userWords = {}) {
    return std::make_shared<SpellChecker>(QStringLiteral("English"), userWords);
}

// The words shown with the spell-check underline, in document order.
QStringList underlinedWords(const QTextDocument* doc) {
    QStringList out;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) {
                EXPECT_EQ(r.format.underlineColor(), QColor(Qt::red));
                out << b.text().mid(r.start, r.length);
            }
        }
    }
    return out;
}

bool waitUntilChecked(const SpellHighlighter& h) {
    return QTest::qWaitFor([&h] { return h.isUpToDate(); }, 20000);
}

// A cursor on the first `word` of the editor's text, inside the word.
QTextCursor cursorIn(QTextDocument* doc, const QString& word) {
    QTextCursor c = doc->find(word);
    EXPECT_FALSE(c.isNull()) << word.toStdString();
    c.setPosition(c.selectionStart() + 1);
    return c;
}

QStringList actionTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("--") : a->text());
    }
    return out;
}

// Runs `inMenu` on the pop-up menu the event opens (the menu's own event
// loop blocks sendEvent meanwhile).
void withPopupMenu(QWidget* target, QContextMenuEvent* event,
                   const std::function<void(QMenu*)>& inMenu) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        seen = true;
        inMenu(menu);
        if (menu->isVisible()) {
            menu->close();
        }
    });
    QCoreApplication::sendEvent(target, event);
    EXPECT_TRUE(seen);
}

} // namespace

// The sample text holds one misspelling per kind of place the highlighter skips or checks: plain
// text, a quoted line, an indented quote, a URL, an address, an emoji and an ordinal; only the
// plain-text "wrnog" in the first line is expected to be underlined.
TEST(SpellHighlighter, UnderlinesWrongWordsAsTheUserTypes) {
    auto checker = englishChecker();
    QPlainTextEdit editor;
    editor.setPlainText(
        QStringLiteral("Hello wrnog world 👍\n"
                       "> a quoted wrnog stays\n"
                       "  > so does an indented qoute\n"
                       "see https://wrnog.example/pgae or ann@wrnog.org, the 3rd\n"));
    SpellHighlighter highlighter(checker, editor.document());
    editor.show();
    ASSERT_TRUE(waitUntilChecked(highlighter));
    EXPECT_EQ(underlinedWords(editor.document()), QStringList{"wrnog"});

    // Typing: a wrong word gets its underline once the worker answers; the
    // text never waits for it.
    editor.moveCursor(QTextCursor::End);
    // keyClicks sends one key event per character, so the highlighter sees the text change as
    // typing does, not as one replaced block.
    QTest::keyClicks(&editor, QStringLiteral("Another mesage, quite rihgt"));
    ASSERT_TRUE(waitUntilChecked(highlighter));
    EXPECT_EQ(underlinedWords(editor.document()), (QStringList{"wrnog", "mesage", "rihgt"}));
    // Three backspaces cut "rihgt" down to "ri", and typing "ght." makes it "right.", so its
    // underline must disappear while "mesage" keeps its own.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClicks(&editor, QStringLiteral("ght."));
    ASSERT_TRUE(waitUntilChecked(highlighter));
    EXPECT_EQ(underlinedWords(editor.document()), (QStringList{"wrnog", "mesage"}));

    // A word ignored elsewhere (another window's menu) loses its underline
    // here too, in any letter case.
    editor.appendPlainText(QStringLiteral("WRNOG Wrnog"));
    ASSERT_TRUE(waitUntilChecked(highlighter));
    EXPECT_EQ(underlinedWords(editor.document()),
              (QStringList{"wrnog", "mesage", "WRNOG", "Wrnog"}));
    // ignore() is called on the shared checker, not through this editor; the highlighter must
    // notice and re-check text that has not been edited.
    checker->ignore(QStringLiteral("wrnog"));
    ASSERT_TRUE(waitUntilChecked(highlighter));
    EXPECT_EQ(underlinedWords(editor.document()), QStringList{"mesage"});

    // Another dictionary: every word is asked again.
    ASSERT_TRUE(checker->setLanguage(QStringLiteral("de_DE")));
    ASSERT_TRUE(waitUntilChecked(highlighter));
    const QStringList german = underlinedWords(editor.document());
    EXPECT_TRUE(german.contains(QStringLiteral("world")));
    EXPECT_TRUE(german.contains(QStringLiteral("Another")));
    // The ignored word stays accepted after the switch, so ignores belong to the checker, not to
    // one dictionary.
    EXPECT_FALSE(german.contains(QStringLiteral("wrnog"))); // ignored still
    EXPECT_FALSE(german.contains(QStringLiteral("qoute")));
}

TEST(SpellHighlighter, ChecksALongBodyPieceByPiece) {
    auto checker = englishChecker();
    QString body;
    // The loop adds lines until the body reaches 100 KiB of UTF-16 units; at about 60 characters a
    // line that is roughly 1700 lines, enough to need several pieces of checking.
    for (int i = 0; body.size() < 100 * 1024; ++i) {
        body +=
            QStringLiteral("Line %1 of a long letter about the weather and the garden.\n").arg(i);
    }
    body += QStringLiteral("The last line has a mistaek.\n");
    QPlainTextEdit editor;
    // The highlighter is heap-allocated so the test can delete it later. It is attached before
    // setPlainText, so the whole body arrives as a change it must check.
    auto* highlighter = new SpellHighlighter(checker, editor.document());
    editor.setPlainText(body);
    editor.show();
    // Checking has not finished right after the text is set, so the work runs later, not inside
    // setPlainText.
    EXPECT_FALSE(highlighter->isUpToDate());
    ASSERT_TRUE(waitUntilChecked(*highlighter));
    EXPECT_EQ(underlinedWords(editor.document()), QStringList{"mistaek"});

    // Deleting the highlighter (spell checking off) takes its underlines away.
    delete highlighter;
    // Deleting the highlighter must clear the formats it put on each block, not just stop adding
    // new ones.
    EXPECT_EQ(underlinedWords(editor.document()), QStringList());
}

TEST(SpellMenu, OffersSuggestionsOverAMisspeltWord) {
    ScriptedPrompts prompts;
    auto checker = englishChecker();
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("I recieve mail & wrnog\n> a quoted recieve"));
    SpellMenu spelling(&editor, checker, prompts, LanguageFile());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QTextDocument* doc = editor.document();

    // Over a right word, and in a quoted line: only the editor's own menu.
    for (int pos : {1, int(doc->toPlainText().lastIndexOf(QLatin1String("recieve"))) + 2}) {
        QTextCursor at(doc);
        at.setPosition(pos);
        // The test takes ownership of the returned menu so it is deleted at the end of each pass.
        std::unique_ptr<QMenu> menu(spelling.createMenu(at));
        std::unique_ptr<QMenu> standard(editor.createStandardContextMenu());
        EXPECT_EQ(actionTexts(menu.get()), actionTexts(standard.get())) << pos;
    }

    // A right-click on the word: suggestions on top; choosing one with the
    // keys replaces the word, and one undo brings it back.
    const QTextCursor word = cursorIn(doc, QStringLiteral("recieve"));
    // cursorRect gives viewport coordinates, so the event goes to the viewport, with the global
    // point mapped from the viewport as a real mouse click would be.
    const QPoint pos = editor.cursorRect(word).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, pos, editor.viewport()->mapToGlobal(pos));
    withPopupMenu(editor.viewport(), &click, [](QMenu* menu) {
        const QStringList texts = actionTexts(menu);
        ASSERT_GE(texts.size(), 5);
        EXPECT_EQ(texts.first(), QStringLiteral("receive"));
        // The first separator marks the end of the suggestions, so its index is at most the
        // suggestion cap.
        EXPECT_LE(texts.indexOf(QStringLiteral("--")), SpellMenu::kMaxSuggestions);
        EXPECT_TRUE(texts.contains(QStringLiteral("A&dd to Dictionary")));
        EXPECT_TRUE(texts.contains(QStringLiteral("I&gnore All")));
        EXPECT_TRUE(texts.last().startsWith(QStringLiteral("Select All"))); // the editor's own
        // With no entry active, Down highlights the first one, "receive", and Return triggers it;
        // the menu then closes itself.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("I receive mail & wrnog\n> a quoted recieve"));
    // A single undo restoring the text shows the replacement was made as one edit.
    editor.undo();
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("I recieve mail & wrnog\n> a quoted recieve"));

    // The menu key, at the text cursor just after the word: Ignore All.
    QTextCursor after = cursorIn(doc, QStringLiteral("wrnog"));
    // EndOfWord puts the caret just past "wrnog"; a keyboard menu there must still treat the word
    // as the one under the cursor.
    after.movePosition(QTextCursor::EndOfWord);
    editor.setTextCursor(after);
    const QPoint caret = editor.cursorRect().center();
    // A Keyboard event goes to the editor itself, not its viewport, with the caret's position as
    // its point.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, caret, editor.mapToGlobal(caret));
    withPopupMenu(&editor, &key, [](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("I&gnore All")) {
                a->trigger();
            }
        }
    });
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("wrnog")));
    // Ignore All keeps the word in the checker only, so no prompt is raised.
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST(SpellMenu, WorksInARichTextEditorAndReportsAnUnwritableDictionary) {
    TempFolder dir;
    ScriptedPrompts prompts;
    // The user-words file lies in a folder that does not exist, so saving an added word must fail.
    auto checker = englishChecker(dir.file(QStringLiteral("no-such-folder/userwords.dic")));
    QTextEdit editor;
    editor.setHtml(QStringLiteral("<p>A <b>Quillmarr</b> messsage</p>"));
    SpellMenu spelling(&editor, checker, prompts, LanguageFile());

    // The word is bold in rich text, but the cursor and the replacement work on the document's
    // plain characters.
    std::unique_ptr<QMenu> menu(spelling.createMenu(cursorIn(editor.document(), "messsage")));
    const QStringList texts = actionTexts(menu.get());
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), QStringLiteral("message"));
    // The first action is the top suggestion; triggering it directly skips showing the menu.
    menu->actions().first()->trigger();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("A Quillmarr message"));

    // reset deletes the previous menu before the new one is kept.
    menu.reset(spelling.createMenu(cursorIn(editor.document(), "Quillmarr")));
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("A&dd to Dictionary")) {
            a->trigger();
        }
    }
    // The word is accepted in memory even though writing it failed, and the failure is reported as
    // exactly one error prompt.
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("Quillmarr")));
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log.first().startsWith(QStringLiteral("error: Cannot create file")));
}

// The members are built in the order they are declared: checker needs dir, and dialog needs
// checker, prompts and editor, so dialog must stay declared last.
class SpellCheckDialog : public ::testing::Test {
protected:
    void SetUp() override {
        editor.setPlainText(text);
        editor.show();
    }
    QPushButton* button(const char* name) {
        // Buttons are found by object name, so renaming a button in the dialog breaks these tests
        // rather than the lookup silently finding nothing.
        auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Clicks `word` in the list of suggestions.
    void chooseSuggestion(const char* word) {
        // The click goes to the list's viewport at the centre of the item's rectangle. The check
        // that follows shows that clicking a suggestion copies it into the replacement field.
        QListWidget* list = dialog.suggestionList();
        const auto found = list->findItems(QString::fromLatin1(word), Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << word;
        const QRect item = list->visualItemRect(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_EQ(dialog.replacementField()->text(), QString::fromLatin1(word));
    }

    // Walking this text visits Thsi (twice), tset, wrnog (twice), Quillmarx and lnie; the tset in
    // the quoted line is never offered.
    const QString text = QStringLiteral("Thsi is a tset. Thsi wrnog again, wrnog and Quillmarx.\n"
                                        "> quoted tset\n"
                                        "Last lnie here.");
    TempFolder dir;
    ScriptedPrompts prompts;
    std::shared_ptr<SpellChecker> checker =
        englishChecker(dir.file(QStringLiteral("userwords.dic")));
    QPlainTextEdit editor;
    TfmSpellCheck dialog{checker, prompts, LanguageFile(), &editor};
};

TEST_F(SpellCheckDialog, WalksTheWordsWithEveryButton) {
    // The caret is put at 5 before the check starts so the test can verify it is put back
    // afterwards.
    QTextCursor before(editor.document());
    before.setPosition(5);
    editor.setTextCursor(before);

    // start returns with the dialog shown and not blocking, so the test drives it with clicks
    // afterwards.
    ASSERT_TRUE(dialog.start(SpellEditor(&editor)));
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("Thsi"));
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("Thsi")); // shown in the editor
    // The first suggestion is ready in the field; another is a click away.
    EXPECT_EQ(dialog.replacementField()->text(), dialog.suggestionList()->item(0)->text());
    chooseSuggestion("This");
    auto* context = dialog.findChild<QLabel*>(QStringLiteral("lblContext"));
    ASSERT_NE(context, nullptr);
    // The context shows the current word in bold and cuts the rest of the sentence with an
    // ellipsis.
    EXPECT_EQ(context->text(),
              QStringLiteral("<b>Thsi</b> is a tset. Thsi wrnog again, wrnog and …"));

    // Replace All changes both "Thsi" at once, so the next stop is "tset", not the second "Thsi".
    click("btnReplaceAll"); // both "Thsi"
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("tset"));
    chooseSuggestion("test");
    click("btnReplace");
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("wrnog"));
    click("btnIgnore");
    // Ignore skips only this occurrence, so the walk stops at the next "wrnog"; Ignore All then
    // passes it to the checker.
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("wrnog")); // the second one
    click("btnIgnoreAll");
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("Quillmarx"));
    click("btnAdd");
    EXPECT_EQ(dialog.currentWord(), QStringLiteral("lnie"));
    // Typed in the field and confirmed with Enter.
    dialog.replacementField()->setFocus();
    dialog.replacementField()->setText(QStringLiteral("line"));
    QTest::keyClick(dialog.replacementField(), Qt::Key_Return);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.log, QStringList{"information: The spelling check is complete."});
    EXPECT_EQ(editor.toPlainText(),
              QStringLiteral("This is a test. This wrnog again, wrnog and Quillmarx.\n"
                             "> quoted tset\n"
                             "Last line here."));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("wrnog")));
    EXPECT_EQ(checker->userWords(), QStringList{"Quillmarx"});
    EXPECT_EQ(editor.textCursor().position(), 5); // back where it was
    EXPECT_FALSE(editor.textCursor().hasSelection());

    // Replace All went as one undo step.
    editor.undo(); // "line"
    editor.undo(); // "test"
    editor.undo(); // both "This"
    EXPECT_EQ(editor.toPlainText(), text);
}

TEST_F(SpellCheckDialog, CancelsWithEscapeAndIsReachableByKeys) {
    ASSERT_TRUE(dialog.start(SpellEditor(&editor)));
    // Tab goes from the field through the list to the buttons in order.
    QStringList chain;
    QWidget* w = dialog.replacementField();
    // Each step moves along the focus chain, skipping widgets that take no focus or are hidden in
    // the dialog, so only reachable controls are recorded.
    for (int i = 0; i < 8; ++i) {
        chain << w->objectName();
        do {
            w = w->nextInFocusChain();
        } while (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&dialog));
    }
    EXPECT_EQ(chain, (QStringList{"edtReplacement", "lstSuggestions", "btnReplace", "btnReplaceAll",
                                  "btnIgnore", "btnIgnoreAll", "btnAdd", "btnCancel"}));
    for (const char* name :
         {"btnReplace", "btnReplaceAll", "btnIgnore", "btnIgnoreAll", "btnAdd"}) {
        // Each action button needs a mnemonic ampersand so it has an Alt shortcut.
        EXPECT_TRUE(button(name)->text().contains(QLatin1Char('&'))) << name;
    }

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(editor.toPlainText(), text);
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(SpellCheckDialog, SaysCompleteAtOnceForARightText) {
    editor.setPlainText(QStringLiteral("All is well.\n> a quoted mistaek"));
    // check runs the whole walk synchronously and, finding only a quoted mistake, reports Complete
    // without ever showing the dialog.
    EXPECT_EQ(dialog.check(&editor), TfmSpellCheck::Outcome::Complete);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(prompts.log, QStringList{"information: The spelling check is complete."});
}
