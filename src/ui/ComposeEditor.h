#pragma once

// The body editor of the compose window: the preview's e-mail highlighting
// on editable text, wrapping at a column of the body font when asked, and
// local files dropped on it attached rather than pasted as their names.

#include "PreviewText.h"

#include <memory>

namespace qm {

class LanguageFile;
class Prompts;
class SpellChecker;

class ComposeEditor : public PreviewText {
    Q_OBJECT
public:
    explicit ComposeEditor(QWidget* parent = nullptr);

    // Wraps lines at `columns` characters of the font (average width);
    // 0 wraps at the edge of the window.
    void setWrapColumn(int columns);
    int wrapColumn() const { return m_wrapColumn; }

    // The text with CR LF line ends, as messages carry it.
    QString mailText() const;
    // Replaces the text (CR LF, LF or CR line ends) as one step and puts
    // the caret at the start of line `caretLine`.
    void setMailText(const QString& text, int caretLine = 0);
    // The line the caret is on, counted from 0.
    int caretLine() const;

    // Misspelt words underlined beside the e-mail highlighting, with
    // suggestions in the context menu.
    void attachSpelling(std::shared_ptr<SpellChecker> checker, Prompts& prompts,
                        const LanguageFile& language);

Q_SIGNALS:
    // Local files were dropped or pasted on the editor.
    void filesDropped(const QStringList& paths);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyWrap();

    int m_wrapColumn = 0;
};

// The local files a drag or a paste carries; empty when it carries
// anything else too.
QStringList localFilesOf(const QMimeData* data);

} // namespace qm
