#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace qm {

// The program's one input dialog: a caption, a label, one edit field, OK
// and Cancel. The field has the focus when the dialog opens, and Enter in it
// works as OK.
class TfmInput : public QDialog {
    Q_OBJECT
public:
    explicit TfmInput(QWidget* parent = nullptr);

    // Shows the dialog modally: the typed text on OK, nothing on Cancel.
    std::optional<QString> execute(const QString& caption, const QString& label, bool masked,
                                   const QString& startText = QString());

    QLabel* lInput = nullptr;
    QLineEdit* eInput = nullptr;
};

} // namespace qm
