#pragma once

// The parts the import and export windows both have: a path with its Browse
// button, the outcome of a run, and the buttons.

#include <QIcon>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace qm {

// A path typed or chosen with a Browse button, as one row of `form`.
struct PathRow {
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
};
PathRow addPathRow(QWidget* owner, QFormLayout* form, const QString& label,
                   const QString& browseText, const QIcon& browseIcon);

// What a run did: a line of text, and below it the problems it met, each
// hidden while it has nothing to say.
struct OutcomeView {
    QLabel* text = nullptr;
    QPlainTextEdit* details = nullptr;
    QLabel* detailsLabel = nullptr;

    static OutcomeView make(QWidget* owner, const QString& detailsLabelText);
    void show(const QString& summary, const QStringList& problems) const;
};

// The window's own action (the default button) and Close.
struct ActionButtons {
    QDialogButtonBox* box = nullptr;
    QPushButton* action = nullptr;
    QPushButton* close = nullptr;
};
ActionButtons makeActionButtons(QWidget* owner, const QString& actionText,
                                const QIcon& actionIcon, const QString& closeText);

} // namespace qm
