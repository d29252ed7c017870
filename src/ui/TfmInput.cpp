/*
 * Builds one reusable prompt with a label and a line edit; execute() sets its caption, label, echo
 * mode and start text before each modal run, so the same dialog can ask for different values in
 * turn.
 */
#include "TfmInput.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfmInput::TfmInput(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmInput"));
    lInput = new QLabel(this);
    lInput->setObjectName(QStringLiteral("lInput"));
    eInput = new QLineEdit(this);
    eInput->setObjectName(QStringLiteral("eInput"));
    lInput->setBuddy(eInput);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button texts are set to fixed English words instead of the platform's standard ones.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lInput);
    layout->addWidget(eInput);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

std::optional<QString> TfmInput::execute(const QString& caption, const QString& label, bool masked,
                                         const QString& startText) {
    setWindowTitle(caption);
    lInput->setText(label);
    // Masked input uses password echo, so the typed characters are not shown.
    eInput->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    eInput->setText(startText);
    eInput->setFocus();
    // The field is cleared on both outcomes, so one call's text never shows up as the start of the
    // next.
    if (exec() != QDialog::Accepted) {
        eInput->clear();
        return std::nullopt;
    }
    const QString text = eInput->text();
    eInput->clear(); // no password stays behind in the widget
    return text;
}

} // namespace qm
