/*
 * A dialog made of a label, a plain-text editor and OK/Cancel buttons serves two uses: editing a
 * message's note, capped at MessageCommands::kMaxNoteLength characters, and showing a contact's
 * details read-only. editNote and showContact each reconfigure the same widgets, set m_noteMode
 * and run the dialog modally with exec. The event filter on the editor reads m_noteMode, so it
 * stops typing past the cap and turns a plain Enter into OK only while a note is edited. All texts
 * come from the LanguageFile passed in, with English fallbacks.
 */
#include "TfmNote.h"

#include "mailbox/MessageCommands.h"
#include "lang/FormatText.h"
#include "lang/LanguageFile.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfmNote::TfmNote(QWidget* parent)
    : QDialog(parent), m_label(new QLabel(this)), m_text(new QPlainTextEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName(QStringLiteral("fmNote"));
    m_label->setWordWrap(true);
    m_label->setBuddy(m_text);
    m_text->setObjectName(QStringLiteral("Memo"));
    // Tab moves focus to the buttons instead of inserting a tab into the note.
    m_text->setTabChangesFocus(true);
    // The dialog sees the editor's key presses before the editor does, so eventFilter can swallow
    // them.
    m_text->installEventFilter(this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_label);
    // Stretch factor 1 gives the editor all extra height when the dialog is resized.
    box->addWidget(m_text, 1);
    box->addWidget(m_buttons);
    resize(360, 200);
}

// Acts only on key presses in the editor while a note is edited; in contact mode every key reaches
// the editor.
bool TfmNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && m_noteMode && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A full note takes no more characters, Enter included.
        if (m_text->toPlainText().size() >= MessageCommands::kMaxNoteLength &&
            !key->text().isEmpty() && key->key() != Qt::Key_Backspace &&
            key->key() != Qt::Key_Delete) {
            // Consuming the event drops the character. Keys with no text, such as arrows, and
            // Backspace and Delete still pass at the cap, so the user can move around and shorten
            // the note.
            return true;
        }
        // Enter with a modifier is not taken here, so it reaches the editor as a line break while
        // the note is under the cap.
        if (enter && key->modifiers() == Qt::NoModifier) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> TfmNote::editNote(const QString& note, const LanguageFile& language) {
    m_noteMode = true;
    setWindowTitle(
        language.text(QStringLiteral("note"), QStringLiteral("title1"), QStringLiteral("Note")));
    m_label->setText(language.text(QStringLiteral("note"), QStringLiteral("label1"),
                                   QStringLiteral("Please enter a note for this message.")));
    // showContact may have left the editor read-only and the OK button hidden, so both are undone
    // here.
    m_text->setReadOnly(false);
    // Keeps a longer stored note within the cap from the start, so the filter's length test holds.
    m_text->setPlainText(note.left(MessageCommands::kMaxNoteLength));
    m_text->moveCursor(QTextCursor::End);
    m_buttons->button(QDialogButtonBox::Ok)->show();
    m_buttons->button(QDialogButtonBox::Ok)
        ->setText(
            language.text(QStringLiteral("buttons"), QStringLiteral("ok"), QStringLiteral("OK")));
    m_buttons->button(QDialogButtonBox::Cancel)
        ->setText(language.text(QStringLiteral("buttons"), QStringLiteral("cancel"),
                                QStringLiteral("Cancel")));
    m_text->setFocus();
    // Returns nothing on Cancel, Escape or closing the window.
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The filter sees only key presses, so text inserted another way, such as pasting from the
    // context menu, can pass the cap. This cut keeps the result within it.
    return m_text->toPlainText().left(MessageCommands::kMaxNoteLength);
}

void TfmNote::showContact(const QString& name, const QString& details,
                          const LanguageFile& language) {
    m_noteMode = false;
    setWindowTitle(language.text(QStringLiteral("note"), QStringLiteral("title2"),
                                 QStringLiteral("Contact Information")));
    // The name fills the text's %s placeholder through formatText.
    m_label->setText(formatText(language.text(QStringLiteral("note"), QStringLiteral("label2"),
                                              QStringLiteral("Contact details for %s")),
                                {name}));
    m_text->setReadOnly(true);
    m_text->setPlainText(details);
    // With OK hidden, the relabelled Cancel button is the only way out, and exec's result is
    // ignored.
    m_buttons->button(QDialogButtonBox::Ok)->hide();
    m_buttons->button(QDialogButtonBox::Cancel)
        ->setText(language.text(QStringLiteral("buttons"), QStringLiteral("close"),
                                QStringLiteral("Close")));
    exec();
}

} // namespace qm
