/*
 * Builds the Set Password dialog: two masked fields for the new password and its confirmation, and
 * a group with four modifier check boxes and a key list for the private-message hot key. Each
 * caption is registered with m_texts under a key and an English default. execute fills those
 * captions from the current language file, loads the profile's hot key and runs the dialog
 * modally. save copies the profile's hot key, overwrites it with the controls and passes the
 * password pair and the hot key to setMailboxPassword. The dialog closes only when that call
 * returns true; otherwise it stays open with the entries kept.
 */
#include "TfmPassword.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "platform/VirtualKeys.h"
#include "shell/SettingsSave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfmPassword::TfmPassword(Engine& engine, QWidget* parent) : QDialog(parent), m_engine(engine) {
    setObjectName(QStringLiteral("TfmPassword"));
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(this);
    intro->setWordWrap(true);
    // Captions are only registered here; m_texts.apply in execute sets them from the language
    // file, with the given English as fallback.
    m_texts.add(intro, "label3",
                "Setting a password will help to ensure your current mailbox, options, "
                "permissions and filters remain private.");
    layout->addWidget(intro);

    auto* form = new QFormLayout();
    eNewPassword = new QLineEdit(this);
    eConfirm = new QLineEdit(this);
    // Both fields hide what is typed.
    for (QLineEdit* edit : {eNewPassword, eConfirm}) {
        edit->setEchoMode(QLineEdit::Password);
    }
    auto* newLabel = new QLabel(this);
    auto* confirmLabel = new QLabel(this);
    // The label's mnemonic moves focus to its field.
    newLabel->setBuddy(eNewPassword);
    confirmLabel->setBuddy(eConfirm);
    m_texts.add(newLabel, "label1", "New password");
    m_texts.add(confirmLabel, "label2", "Confirm password");
    form->addRow(newLabel, eNewPassword);
    form->addRow(confirmLabel, eConfirm);
    layout->addLayout(form);

    auto* group = new QGroupBox(this);
    m_texts.add(group, "group1", " Private Messages ");
    auto* groupLayout = new QVBoxLayout(group);
    auto* modifiers = new QHBoxLayout();
    cbCtrl = new QCheckBox(group);
    cbShift = new QCheckBox(group);
    cbAlt = new QCheckBox(group);
    cbWin = new QCheckBox(group);
    m_texts.add(cbCtrl, "check1", "Ctrl");
    m_texts.add(cbShift, "check2", "Shift");
    m_texts.add(cbAlt, "check3", "Alt");
    m_texts.add(cbWin, "check4", "Win");
    for (QCheckBox* box : {cbCtrl, cbShift, cbAlt, cbWin}) {
        modifiers->addWidget(box);
    }
    auto* keyLabel = new QLabel(group);
    m_texts.add(keyLabel, "label4", "Key");
    cbKey = new QComboBox(group);
    // Each item keeps its virtual-key code as data, so execute finds the profile's key with
    // findData and save reads it back with currentData.
    for (int code : hotKeyCodes()) {
        cbKey->addItem(virtualKeyName(code), code);
    }
    keyLabel->setBuddy(cbKey);
    modifiers->addSpacing(12);
    modifiers->addWidget(keyLabel);
    modifiers->addWidget(cbKey, 1);
    groupLayout->addLayout(modifiers);
    auto* explain = new QLabel(group);
    explain->setWordWrap(true);
    m_texts.add(explain, "label5", "Use this key combination to view private messages.");
    groupLayout->addWidget(explain);
    layout->addWidget(group);

    // saveCancelButtons fills btnSave and btnCancel through the pointers. Save goes to save rather
    // than accept, so a rejected password leaves the dialog open.
    QDialogButtonBox* buttons = saveCancelButtons(this, m_texts, &btnSave, &btnCancel);
    m_texts.add(this, "form", "Set Password");
    connect(btnSave, &QPushButton::clicked, this, &TfmPassword::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TfmPassword::execute() {
    // The language file is read again on every showing, so a language change made since the last
    // one takes effect.
    m_texts.apply(LanguageFile(m_engine.languageFilePath()));
    // The fields start empty each time; the current password is never shown.
    eNewPassword->clear();
    eConfirm->clear();
    const THotKey_Private& hot = m_engine.profile.PrivateHotKey;
    cbCtrl->setChecked(hot.cKey);
    cbShift->setChecked(hot.sKey);
    cbAlt->setChecked(hot.aKey);
    cbWin->setChecked(hot.wKey);
    // When oKey is not in the list, findData returns -1 and no key is selected; save then keeps
    // the stored oKey.
    cbKey->setCurrentIndex(cbKey->findData(hot.oKey));
    eNewPassword->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmPassword::save() {
    // Starting from the profile's value keeps any hot-key field the dialog does not edit.
    THotKey_Private hot = m_engine.profile.PrivateHotKey;
    hot.cKey = cbCtrl->isChecked();
    hot.sKey = cbShift->isChecked();
    hot.aKey = cbAlt->isChecked();
    hot.wKey = cbWin->isChecked();
    // Index -1 means no key is chosen, so oKey keeps its old value.
    if (cbKey->currentIndex() >= 0) {
        hot.oKey = cbKey->currentData().toInt();
    }
    // setMailboxPassword decides whether the pair is accepted; on false the dialog stays open for
    // another try.
    if (setMailboxPassword(m_engine, eNewPassword->text(), eConfirm->text(), hot)) {
        accept();
    }
}

} // namespace qm
