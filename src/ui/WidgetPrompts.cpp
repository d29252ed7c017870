#include "WidgetPrompts.h"

#include "TfmInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

namespace qm {

namespace {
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
    QMessageBox::critical(activeParent(), title(), text, QMessageBox::Ok);
}

void WidgetPrompts::information(const QString& text) {
    QMessageBox::information(activeParent(), title(), text, QMessageBox::Ok);
}

void WidgetPrompts::warning(const QString& text) {
    QMessageBox::warning(activeParent(), title(), text, QMessageBox::Ok);
}

bool WidgetPrompts::confirm(const QString& text) {
    return QMessageBox::question(activeParent(), title(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool WidgetPrompts::confirmWithOptOut(const QString& text, const QString& checkText,
                                      bool* dontAskAgain) {
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                    activeParent());
    auto* check = new QCheckBox(checkText, &box);
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (dontAskAgain) {
        *dontAskAgain = check->isChecked();
    }
    return yes;
}

std::optional<QString> WidgetPrompts::input(const InputRequest& request) {
    return m_input.execute(request.caption, request.label, request.masked, request.startText);
}

bool WidgetPrompts::acceptCertificate(const CertificateQuestion& q) {
    QString text = q.problems;
    if (!q.question.isEmpty()) {
        text += QStringLiteral("\n\n") + q.question;
    }
    return QMessageBox::warning(activeParent(), title(), text,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace qm
