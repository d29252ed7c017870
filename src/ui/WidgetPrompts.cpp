/*
 * Answers the Prompts interface with modal Qt message boxes, each parented to the application's
 * active window and titled with its display name. The yes/no questions turn the pressed button
 * into a bool, and text input goes to the TfmInput dialog given at construction.
 */
#include "WidgetPrompts.h"

#include "PlainText.h"
#include "TfmInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

namespace qm {

namespace {
// Can be null when no window of the program is active; the box then has no parent.
QWidget* activeParent() {
    return QApplication::activeWindow();
}
QString title() {
    return QApplication::applicationDisplayName();
}
} // namespace

void WidgetPrompts::beep() {
    QApplication::beep();
}

void WidgetPrompts::error(const QString& text) {
    plainMessageBox(QMessageBox::Critical, activeParent(), title(), text);
}

void WidgetPrompts::information(const QString& text) {
    plainMessageBox(QMessageBox::Information, activeParent(), title(), text);
}

void WidgetPrompts::warning(const QString& text) {
    plainMessageBox(QMessageBox::Warning, activeParent(), title(), text);
}

bool WidgetPrompts::confirm(const QString& text) {
    // Only Yes counts as consent; any other way of closing the box gives false.
    return plainMessageBox(QMessageBox::Question, activeParent(), title(), text,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetPrompts::confirmRisky(const QString& text) {
    // No is the default button, so pressing Enter declines.
    return plainMessageBox(QMessageBox::Warning, activeParent(), title(), text,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetPrompts::confirmWithOptOut(const QString& text, const QString& checkText,
                                      bool* dontAskAgain) {
    // Built by hand because the opt-out check box must be added before the box is shown.
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                    activeParent());
    box.setTextFormat(Qt::PlainText);
    // The box owns the check box, so its state must be read before the box goes out of scope.
    auto* check = new QCheckBox(checkText, &box);
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    // The check box state is written whichever button was pressed, and only when a pointer is
    // given.
    if (dontAskAgain) {
        *dontAskAgain = check->isChecked();
    }
    return yes;
}

std::optional<QString> WidgetPrompts::input(const InputRequest& request) {
    return m_input.execute(request.caption, request.label, request.masked, request.startText);
}

bool WidgetPrompts::acceptCertificate(const CertificateQuestion& q) {
    // The problems come first, then a blank line and the question when there is one.
    QString text = q.problems;
    if (!q.question.isEmpty()) {
        text += QStringLiteral("\n\n") + q.question;
    }
    return plainMessageBox(QMessageBox::Warning, activeParent(), title(), text,
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace qm
