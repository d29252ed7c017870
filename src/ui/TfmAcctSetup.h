#pragma once

// The account setup dialog: a mail account's identity, receiving server and
// sending server on three pages, the presets of the server types, the Test
// of the receiving login, and Save into the profile. Modal; each opening
// starts afresh. The rules are AccountForm's; the Test is TestAccountLogin's.

#include "core/AccountForm.h"
#include "lang/LanguageFile.h"
#include "receive/AccountCheck.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qm {

class Engine;

class TfmAcctSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfmAcctSetup(Engine& engine, QWidget* parent = nullptr);

    // Opens the dialog modally for the account named `accountName`, or for a
    // new account when the name is empty. True when the account was saved
    // (the profile file is written then).
    bool edit(const QString& accountName);

    // Fills the dialog as edit() does, without running it (tests and
    // pictures show it themselves).
    void FormShow(const QString& accountName);

    const AccountForm& form() const { return m_form; }

    // Closing (Cancel, Esc, the window's close button) stores nothing; it
    // waits while a Test runs.
    void reject() override;

    // The pages and fields, by their names in the language file.
    QTabWidget* pages = nullptr;
    QLineEdit* ieAccount = nullptr;
    QLineEdit* ieName = nullptr;
    QLineEdit* ieAddress = nullptr;
    QLineEdit* ieReplyTo = nullptr;
    QLineEdit* ieOrganization = nullptr;
    QPlainTextEdit* imSignature = nullptr;

    QComboBox* rcServerType = nullptr;
    QLineEdit* reServer = nullptr;
    QLineEdit* rePort = nullptr;
    QLabel* rlDefault = nullptr;
    QLineEdit* reUserName = nullptr;
    QLineEdit* rePassword = nullptr;
    QCheckBox* rcRemember = nullptr;
    QPushButton* btnTest = nullptr;
    QLabel* rlTesting = nullptr; // shown while a Test runs
    QCheckBox* rcUseTLS = nullptr;
    QCheckBox* rcUseSPA = nullptr;
    QLabel* rlNote = nullptr;    // what the chosen type needs to be told
    QLabel* rlStorage = nullptr; // where a remembered password is kept
    QLabel* rlPlain = nullptr;   // beside an unticked "Use TLS": what travels unprotected
    QLabel* slPlain = nullptr;
    QCheckBox* rcCheck = nullptr;
    QCheckBox* rcLeave = nullptr;
    QCheckBox* rcLeaveLarge = nullptr;
    QLineEdit* reKB = nullptr;
    QLineEdit* reAuthServer = nullptr;

    QLineEdit* seServer = nullptr;
    QLineEdit* sePort = nullptr;
    QLabel* slDefault = nullptr;
    QCheckBox* scUseTLS = nullptr;
    QCheckBox* scUseSPA = nullptr;
    QCheckBox* scLogin = nullptr;
    QCheckBox* scUsePOP = nullptr;
    QLabel* slUserName = nullptr;
    QLineEdit* seUserName = nullptr;
    QLabel* slPassword = nullptr;
    QLineEdit* sePassword = nullptr;
    QCheckBox* scRemember = nullptr;

    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QWidget* makeIdentityPage();
    QWidget* makeReceivingPage();
    QWidget* makeSendingPage();
    // A widget whose text comes from the language file.
    void caption(std::function<void(const QString&)> set, const char* section, const char* key,
                 const char* fallback);
    QLabel* label(QWidget* parent, const char* key, const char* fallback);
    QCheckBox* checkBox(QWidget* parent, const char* name, const char* fallback);
    // The warning beside an unticked "Use TLS" (its text is the language's).
    QLabel* plainWarning(QWidget* parent, const char* name);
    void applyLanguage();

    // The widgets' values into the form, and the form's values and states
    // back into the widgets.
    void collect();
    void showFields();
    void showStates();
    // After a rule of the form ran.
    void runRule(const std::function<void()>& rule);
    void focusRefused();

    void btnSaveClick();
    void btnTestClick();
    void rcServerTypeChange(int index);

    Engine& m_engine;
    AccountForm m_form;
    LanguageFile m_language;
    ConnectionTexts m_connection;
    bool m_showing = false;
    bool m_testing = false;
    struct Caption {
        std::function<void(const QString&)> set;
        const char* section;
        const char* key;
        const char* fallback;
    };
    QList<Caption> m_captions;
};

} // namespace qm
