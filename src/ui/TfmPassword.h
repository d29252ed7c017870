#pragma once

// The Set Password dialog: the password that guards the mailbox, the
// settings, the permissions and the filters, and the hot key that shows the
// private messages.

#include "ui/WidgetTexts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class Engine;

class TfmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfmPassword(Engine& engine, QWidget* parent = nullptr);

    // Shows the dialog (modal) with empty password fields and the profile's
    // hot key; true when it was saved.
    bool execute();

    QLineEdit *eNewPassword = nullptr, *eConfirm = nullptr;
    QCheckBox *cbCtrl = nullptr, *cbShift = nullptr, *cbAlt = nullptr, *cbWin = nullptr;
    QComboBox* cbKey = nullptr; // item data: the virtual-key code
    QPushButton *btnSave = nullptr, *btnCancel = nullptr;

private:
    void save();

    Engine& m_engine;
    WidgetTexts m_texts{QStringLiteral("password")};
};

} // namespace qm
