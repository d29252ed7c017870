#pragma once

// Message data (a subject, a sender, a note, a server's answer, a file
// name) is shown as the text it is, never as markup: Qt renders a label, a
// tool tip or a message box as rich text when the text looks like HTML, and
// a stranger would then draw inside the program's windows (huge fonts,
// pictures from the disk, fake buttons).

#include <QMessageBox>
#include <QString>
#include <QTextDocument>

namespace qm {

// A tool tip that shows `text` literally, whatever it holds.
inline QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    // Rich text that reads as the text itself: escaped, lines kept.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A message box whose text is shown literally; returns the button chosen.
inline QMessageBox::StandardButton
plainMessageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace qm
