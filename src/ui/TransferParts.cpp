/*
 * Builds the widgets the import and export windows share. Each function creates its widgets as
 * children of `owner` and hands them back as raw pointers in a small struct, which the window then
 * places and wires.
 */
#include "TransferParts.h"

#include "TransferRun.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace qm {

PathRow addPathRow(QWidget* owner, QFormLayout* form, const QString& label,
                   const QString& browseText, const QIcon& browseIcon) {
    PathRow row{new QLineEdit(owner), new QPushButton(browseIcon, browseText, owner)};
    row.edit->setClearButtonEnabled(true);
    row.edit->setMinimumWidth(320);
    // With autoDefault off, Enter in a window does not press Browse.
    row.browse->setAutoDefault(false);
    // The row layout has no parent of its own; addRow takes it into the form.
    auto* line = new QHBoxLayout;
    line->addWidget(row.edit, 1);
    line->addWidget(row.browse);
    auto* caption = new QLabel(label, owner);
    // The buddy lets the label's shortcut move the focus to the edit.
    caption->setBuddy(row.edit);
    form->addRow(caption, line);
    return row;
}

OutcomeView OutcomeView::make(QWidget* owner, const QString& detailsLabelText) {
    OutcomeView v{new QLabel(owner), new QPlainTextEdit(owner), new QLabel(detailsLabelText, owner)};
    v.text->setWordWrap(true);
    v.text->setObjectName(QStringLiteral("result"));
    v.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v.details->setReadOnly(true);
    // Tab leaves the read-only text rather than typing a tab into it.
    v.details->setTabChangesFocus(true);
    v.detailsLabel->setBuddy(v.details);
    return v;
}

void OutcomeView::show(const QString& summary, const QStringList& problems) const {
    text->setText(summary);
    // An empty summary hides the line. An empty list hides both the details and their label.
    text->setVisible(!summary.isEmpty());
    details->setPlainText(problems.join(u'\n'));
    detailsLabel->setVisible(!problems.isEmpty());
    details->setVisible(!problems.isEmpty());
}

ActionButtons makeActionButtons(QWidget* owner, const QString& actionText,
                                const QIcon& actionIcon, const QString& closeText) {
    auto* box = new QDialogButtonBox(owner);
    QPushButton* action = box->addButton(actionText, QDialogButtonBox::ActionRole);
    action->setIcon(actionIcon);
    action->setDefault(true);
    QPushButton* close = box->addButton(closeText, QDialogButtonBox::RejectRole);
    close->setIcon(transferIcon("window-close", QStyle::SP_DialogCloseButton));
    // Close is not auto-default, so Enter stays on the action button.
    close->setAutoDefault(false);
    return {box, action, close};
}

} // namespace qm
