#pragma once

// The rules of the account setup dialog, without the widgets: the values of
// its fields, the state each opening starts from, loading an account, the
// presets of the server types, the check-box rules, and storing the result
// into the profile. The window shows `fields()` and the enabled states
// below, and hands every change the user makes back here.

#include "ServerTypes.h"

#include <QString>

#include <optional>

namespace qm {

class Engine;
class LanguageFile;
class TAccount;

// The section of the language file that holds the dialog's own texts.
inline constexpr char kAccountSetupSection[] = "account setup";

// The fields as the user sees them: numbers are texts until they are
// stored, the signature is the editor's text with "\n" between lines.
struct AccountFields {
    // Identity
    QString account;
    QString name;
    QString address;
    QString replyTo;
    QString organization;
    QString signature;
    // Receiving Mail
    int serverIndex = stPop3;
    QString server;
    QString port = QStringLiteral("110");
    QString userName;
    QString password;
    bool remember = true;
    bool useTLS = false;
    bool useSPA = false;
    bool check = true;
    bool leave = false;
    bool leaveLarge = false;
    QString kb = QStringLiteral("100");
    // The authserv-id of trusted Authentication-Results; empty: the server
    QString authServer;
    // Sending Mail
    QString smtpServer;
    QString smtpPort = QStringLiteral("25");
    bool smtpUseTLS = false;
    bool smtpUseSPA = false;
    bool smtpLogin = false;
    bool smtpUsePop = true;
    QString smtpUserName;
    QString smtpPassword;
    bool smtpRemember = true;

    bool operator==(const AccountFields&) const = default;
};

// The field a refused Save or Test points at, for the window to focus.
enum class AccountField { None, Account, Port, KB, SmtpPort };

// A note the dialog shows under the server settings of some types.
enum class AccountNote {
    None,
    GMailAppPassword, // Google takes only an app password from mail programs
    HotMailRetired,   // the service behind the "HotMail" type is gone
};

// What the account test logs in with: the receiving settings as they stand
// in the fields (the user name untrimmed, the password as typed).
struct ReceivingLogin {
    QString serverType;
    QString server;
    int port = 0;
    QString userName;
    QString password;
    bool useTLS = false;
    bool useSPA = false;
};

class AccountForm {
public:
    explicit AccountForm(Engine& engine);

    const AccountFields& fields() const { return m_f; }
    // The fields without rules of their own (texts, and the check boxes
    // other than those with a setter below) are written here directly.
    AccountFields& edit() { return m_f; }

    // Every field to the state an opening starts from.
    void reset();
    // reset(), then, when `accountName` names an account (exact comparison,
    // every match in profile order), its values: the preset of its type
    // first, then what is stored, each check box through its rule.
    void open(const QString& accountName);
    // The name the dialog was opened with (empty for a new account).
    const QString& openedName() const { return m_openedName; }

    // Choosing a server type fills in its preset.
    void setServerIndex(int index);
    // "Do not download messages larger than".
    void setLeaveLarge(bool on);
    // "Server requires login": checking it checks "Use POP3 login", empties
    // the sending user name and password and checks "Remember Password".
    void setSmtpLogin(bool on);
    // "Use POP3 login".
    void setSmtpUsePop(bool on);

    // Enabled states, from the values.
    bool portEnabled() const;
    bool sendingEnabled() const;
    bool kbEnabled() const { return m_f.leaveLarge; }
    bool smtpUsePopEnabled() const { return m_f.smtpLogin; }
    // The sending user name and password (fields and labels) and "Remember
    // Password": only while the sending server has a login of its own.
    bool smtpCredentialsEnabled() const { return m_f.smtpLogin && !m_f.smtpUsePop; }

    // The hints beside the two ports, and the note for the chosen type.
    QString portHint(const LanguageFile& language) const;
    QString smtpPortHint() const;
    AccountNote note() const;
    static QString noteText(AccountNote note, const LanguageFile& language);

    // Stores the fields into the profile's accounts and saves the profile.
    // Refuses (told to the user, nothing stored, false) a blank account
    // name, a port or size that is not a whole number, and an existing name
    // the user does not want overwritten. A profile that cannot be written
    // is told too, and the accounts stay as they were.
    bool save();
    // The receiving settings for the account test; nothing (and told) when
    // the port is not a whole number.
    std::optional<ReceivingLogin> receivingLogin();
    // The field the last refusal pointed at.
    AccountField refusedField() const { return m_refused; }

private:
    void loadAccount(const TAccount& account);
    void storeInto(TAccount& account) const;
    bool refuse(AccountField field, const QString& text);
    bool numbersValid();

    Engine& m_engine;
    AccountFields m_f;
    QString m_openedName;
    AccountField m_refused = AccountField::None;
};

// The parts of the language file's "account setup" section that the rules
// name (texts the window shows are read by the window).
namespace account_texts {
QString badPort(const LanguageFile& language);
QString badSmtpPort(const LanguageFile& language);
QString badKB(const LanguageFile& language);
QString gmailImapsHint(const LanguageFile& language);
} // namespace account_texts

} // namespace qm
