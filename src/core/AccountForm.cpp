/*
 * Implements the account setup dialog's rules on an AccountFields value that the window reads and
 * edits. open() resets the fields and loads each account whose name matches: the type's preset
 * goes in first, then the stored values, with the check boxes going through their setters so that
 * their rules run. Ports and the size limit stay texts until wholeNumber() checks them. save()
 * validates, asks before overwriting, and writes the fields and passwords into the profile. When
 * the profile cannot be written, save() restores both the account list and the keyring passwords
 * it replaced.
 */
#include "AccountForm.h"

#include "AccountPasswords.h"
#include "Engine.h"

#include "lang/LanguageFile.h"
#include "platform/Error.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {

enum Text {
    capDefault110 = 14,
    capDefault25 = 15,
    capDefault143 = 16,
    capDefault995 = 17,
    capDefault465 = 18,
    capNotUsed = 19,
    mbBlankName = 34,
    mbOverwrite = 35,
};

constexpr int kMaxPort = 65535;

// Reads `key` from the dialog's section of the language file, with the English text as the
// fallback.
QString sectionText(const LanguageFile& language, const char* key, const char* fallback) {
    return language.text(QString::fromLatin1(kAccountSetupSection), QString::fromLatin1(key),
                         QString::fromLatin1(fallback));
}

// `text` (blanks around it aside) as a whole number from `min` to `max`.
std::optional<qint32> wholeNumber(const QString& text, qint64 min, qint64 max) {
    const QString t = text.trimmed();
    // Ten characters at most, so toLongLong never overflows qint64 (at most 9999999999), and the
    // range check below runs before the narrowing cast.
    if (t.isEmpty() || t.size() > 10) {
        return std::nullopt;
    }
    for (const QChar c : t) {
        // Only digits are taken, so a sign is refused: "-1" and "+5" fail, while " 0995 " gives
        // 995.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const qint64 value = t.toLongLong();
    // For ports `min` is 1, so "0" is refused; sizes allow 0 up to the qint32 maximum, so the cast
    // below never truncates.
    if (value < min || value > max) {
        return std::nullopt;
    }
    return static_cast<qint32>(value);
}

std::optional<qint32> portNumber(const QString& text) {
    return wholeNumber(text, 1, kMaxPort);
}

std::optional<qint32> sizeNumber(const QString& text) {
    return wholeNumber(text, 0, std::numeric_limits<qint32>::max());
}

// The stored signature shown in the editor: its line breaks as "\n", the
// line breaks and blanks at its end left out.
QString signatureForEditor(const QString& stored) {
    QString text = stored;
    // CR LF must become "\n" before a lone CR does; the other order would turn each CR LF into two
    // line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    qsizetype end = text.size();
    // Example: "Bob\r\n\r\n" becomes "Bob\n\n", then is cut to "Bob".
    while (end > 0 && (text[end - 1] == QLatin1Char('\n') || text[end - 1] == QLatin1Char(' '))) {
        --end;
    }
    return text.left(end);
}

// The editor's lines, each followed by CR LF (an empty editor has none, and
// a final line break opens no further line).
QString signatureForStore(const QString& editorText) {
    if (editorText.isEmpty()) {
        return QString();
    }
    QStringList lines = editorText.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "" and the last is dropped, giving "a\r\nb\r\n". "a\n\n"
    // keeps one empty line, giving "a\r\n\r\n".
    if (editorText.endsWith(QLatin1Char('\n'))) {
        lines.removeLast();
    }
    QString stored;
    for (const QString& line : std::as_const(lines)) {
        stored += line + QLatin1String("\r\n");
    }
    return stored;
}

} // namespace

namespace account_texts {

QString badPort(const LanguageFile& language) {
    return sectionText(language, "msgBadPort",
                       "The receiving port must be a whole number from 1 to 65535.");
}

QString badSmtpPort(const LanguageFile& language) {
    return sectionText(language, "msgBadSMTPPort",
                       "The sending port must be a whole number from 1 to 65535.");
}

QString badKB(const LanguageFile& language) {
    return sectionText(language, "msgBadKB",
                       "The size limit must be a whole number of KB (0 or more).");
}

QString gmailImapsHint(const LanguageFile& language) {
    return sectionText(language, "rlDefault993", "Default : 993");
}

} // namespace account_texts

AccountForm::AccountForm(Engine& engine) : m_engine(engine) {}

void AccountForm::reset() {
    m_f = AccountFields{};
    m_openedName.clear();
    m_refused = AccountField::None;
}

// The loop does not stop at the first match. With two accounts of the same name, each is loaded in
// turn, and the fields end with the last one's values.
void AccountForm::open(const QString& accountName) {
    reset();
    m_openedName = accountName;
    if (accountName.isEmpty()) {
        return;
    }
    for (const TAccount& account : m_engine.profile.Accounts) {
        if (account.Account == accountName) {
            loadAccount(account);
        }
    }
}

void AccountForm::loadAccount(const TAccount& a) {
    m_f.account = a.Account;
    m_f.name = a.Name;
    m_f.address = a.Address;
    m_f.replyTo = a.ReplyTo;
    m_f.organization = a.Organization;
    m_f.signature = signatureForEditor(a.Signature);

    // The list position decides; a position outside the list falls back to
    // the stored type's text.
    int index = a.ServerIndex;
    // A negative result from serverTypeIndex becomes type 0.
    if (index < 0 || index >= kServerTypeCount) {
        index = std::max(0, serverTypeIndex(a.ServerType));
    }
    // The preset comes first so that the stored server, ports and TLS settings below overwrite its
    // values.
    setServerIndex(index);

    m_f.server = a.Server;
    m_f.port = QString::number(a.Port);
    m_f.userName = a.UserName.trimmed();
    m_f.password = rememberedPassword(m_engine, a, PasswordKind::Receiving);
    m_f.remember = a.Remember;
    m_f.useTLS = a.UseTLS;
    m_f.useSPA = a.UseSPA;
    m_f.check = a.Active;
    m_f.leave = a.LeaveOnServer;
    // The login setter runs before the sending user name and password are assigned. Checking login
    // clears both, so the reverse order would lose them.
    setLeaveLarge(a.LeaveLarge);
    m_f.kb = QString::number(a.LeaveKB);
    m_f.authServer = a.TrustedAuthServer;
    m_f.smtpServer = a.SMTPServer;
    m_f.smtpPort = QString::number(a.SMTPPort);
    setSmtpLogin(a.SMTPLogin);
    setSmtpUsePop(a.SMTPUsePOP3);
    m_f.smtpUserName = a.SMTPUserName.trimmed();
    m_f.smtpPassword = rememberedPassword(m_engine, a, PasswordKind::Sending);
    m_f.smtpRemember = a.SMTPRemember;
    m_f.smtpUseTLS = a.SMTPUseTLS;
    m_f.smtpUseSPA = a.SMTPUseSPA;
}

void AccountForm::setServerIndex(int index) {
    // An index outside the types leaves every field as it was. A valid one replaces the server
    // texts and ports the user typed.
    if (index < 0 || index >= kServerTypeCount) {
        return;
    }
    const ServerPreset p = serverPreset(index);
    m_f.serverIndex = index;
    m_f.server = p.server;
    m_f.port = QString::number(p.port);
    m_f.useTLS = p.useTLS;
    m_f.smtpServer = p.smtpServer;
    m_f.smtpPort = QString::number(p.smtpPort);
    setSmtpLogin(p.smtpLogin);
    m_f.smtpUseTLS = p.smtpUseTLS;
}

void AccountForm::setLeaveLarge(bool on) {
    m_f.leaveLarge = on;
}

void AccountForm::setSmtpLogin(bool on) {
    // Like a check box, the rule runs only when the state changes.
    if (m_f.smtpLogin == on) {
        return;
    }
    m_f.smtpLogin = on;
    // Only checking login applies the rule; unchecking keeps the other values.
    if (on) {
        m_f.smtpUsePop = true;
        m_f.smtpUserName.clear();
        m_f.smtpPassword.clear();
        m_f.smtpRemember = true;
    }
}

void AccountForm::setSmtpUsePop(bool on) {
    // The sending credentials keep their texts while they are disabled.
    m_f.smtpUsePop = on;
}

bool AccountForm::portEnabled() const {
    return serverPreset(m_f.serverIndex).portEditable;
}

bool AccountForm::sendingEnabled() const {
    return serverPreset(m_f.serverIndex).sendingEnabled;
}

QString AccountForm::portHint(const LanguageFile& language) const {
    const SharedTexts& t = m_engine.texts;
    switch (m_f.serverIndex) {
    case stImap4:
        return t.cap(capDefault143);
    case stHttp:
    case stHotMail:
        return t.cap(capNotUsed);
    // An unparsable port falls through to the language's IMAPS hint, and so does any port
    // receivingProtocolFor does not map to POP3.
    case stGMail: {
        // An account of an earlier version still receives with POP3.
        const std::optional<qint32> port = portNumber(m_f.port);
        return port && receivingProtocolFor(serverTypeName(stGMail), *port) ==
                           ReceivingProtocol::Pop3
                   ? t.cap(capDefault995)
                   : account_texts::gmailImapsHint(language);
    }
    default:
        return t.cap(capDefault110);
    }
}

QString AccountForm::smtpPortHint() const {
    return m_engine.texts.cap(m_f.serverIndex == stGMail ? capDefault465 : capDefault25);
}

AccountNote AccountForm::note() const {
    switch (m_f.serverIndex) {
    case stGMail:
        return AccountNote::GMailAppPassword;
    case stHotMail:
        return AccountNote::HotMailRetired;
    default:
        return AccountNote::None;
    }
}

// Static, so the window can show a note without a form; AccountNote::None gives an empty text.
QString AccountForm::noteText(AccountNote note, const LanguageFile& language) {
    switch (note) {
    case AccountNote::GMailAppPassword:
        return sectionText(language, "noteGMail",
                           "Google accepts only an app password from mail programs: create one "
                           "in the security settings of your Google account (2-Step "
                           "Verification must be on) and type it as the password here.");
    case AccountNote::HotMailRetired:
        return sectionText(language, "noteHotMail",
                           "Hotmail (Outlook.com) has shut down the web mail service this "
                           "account type used, and its IMAP service accepts only a sign-in "
                           "through the browser. Mail cannot be received with this account "
                           "type any more.");
    case AccountNote::None:
        break;
    }
    return QString();
}

// Records the field for the window to focus. It returns false so that callers can refuse in a
// single return statement.
bool AccountForm::refuse(AccountField field, const QString& text) {
    m_refused = field;
    m_engine.prompts.error(text);
    return false;
}

// Fields are checked in the dialog's order: receiving port, size, sending port. Only the first bad
// one is told.
bool AccountForm::numbersValid() {
    const LanguageFile language(m_engine.languageFilePath());
    if (!portNumber(m_f.port)) {
        return refuse(AccountField::Port, account_texts::badPort(language));
    }
    if (!sizeNumber(m_f.kb)) {
        return refuse(AccountField::KB, account_texts::badKB(language));
    }
    if (!portNumber(m_f.smtpPort)) {
        return refuse(AccountField::SmtpPort, account_texts::badSmtpPort(language));
    }
    return true;
}

std::optional<ReceivingLogin> AccountForm::receivingLogin() {
    // Only the receiving port is checked; the size and the sending port play no part in the test
    // login.
    m_refused = AccountField::None;
    const std::optional<qint32> port = portNumber(m_f.port);
    if (!port) {
        refuse(AccountField::Port,
               account_texts::badPort(LanguageFile(m_engine.languageFilePath())));
        return std::nullopt;
    }
    ReceivingLogin login;
    login.serverType = serverTypeName(m_f.serverIndex);
    login.server = m_f.server;
    login.port = *port;
    login.userName = m_f.userName;
    login.password = m_f.password;
    login.useTLS = m_f.useTLS;
    login.useSPA = m_f.useSPA;
    return login;
}

// Precondition: numbersValid() has succeeded, because the three optionals are dereferenced
// unchecked. The passwords are not written here; save() stores them through rememberPassword.
void AccountForm::storeInto(TAccount& a) const {
    a.Account = m_f.account;
    a.Name = m_f.name;
    a.Address = m_f.address;
    a.ReplyTo = m_f.replyTo;
    a.Signature = signatureForStore(m_f.signature);
    a.Organization = m_f.organization;
    a.ServerType = serverTypeName(m_f.serverIndex);
    a.ServerIndex = m_f.serverIndex;
    a.Server = m_f.server;
    a.Port = *portNumber(m_f.port);
    a.UserName = m_f.userName.trimmed();
    a.Remember = m_f.remember;
    a.UseTLS = m_f.useTLS;
    a.UseSPA = m_f.useSPA;
    a.Active = m_f.check;
    a.LeaveOnServer = m_f.leave;
    a.LeaveLarge = m_f.leaveLarge;
    a.LeaveKB = *sizeNumber(m_f.kb);
    a.TrustedAuthServer = m_f.authServer.trimmed();
    a.SMTPServer = m_f.smtpServer;
    a.SMTPPort = *portNumber(m_f.smtpPort);
    a.SMTPLogin = m_f.smtpLogin;
    a.SMTPUsePOP3 = m_f.smtpUsePop;
    a.SMTPUserName = m_f.smtpUserName.trimmed();
    a.SMTPRemember = m_f.smtpRemember;
    a.SMTPUseTLS = m_f.smtpUseTLS;
    a.SMTPUseSPA = m_f.smtpUseSPA;
}

bool AccountForm::save() {
    m_refused = AccountField::None;
    // A name of blanks only is refused; a non-blank name is compared and stored untrimmed.
    if (m_f.account.trimmed().isEmpty()) {
        return refuse(AccountField::Account, m_engine.texts.mb(mbBlankName));
    }
    if (!numbersValid()) {
        return false;
    }
    auto& accounts = m_engine.profile.Accounts;
    qsizetype position = -1;
    // Names are compared exactly, and only the first match is overwritten.
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts[i].Account == m_f.account) {
            position = i;
            break;
        }
    }
    if (position >= 0) {
        m_engine.prompts.beep();
        if (!m_engine.prompts.confirm(m_engine.texts.mb(mbOverwrite))) {
            return false;
        }
    }

    // A copy of the whole list to roll back to.
    const auto before = accounts;
    // What a keyring holds for the overwritten account, to put back when
    // the profile cannot be written.
    QString previous[2];
    // These are read before storeInto overwrites the account, since the old name and Remember
    // flags decide where they are found.
    if (position >= 0) {
        previous[0] = rememberedPassword(m_engine, accounts[position], PasswordKind::Receiving);
        previous[1] = rememberedPassword(m_engine, accounts[position], PasswordKind::Sending);
    }
    TAccount& target = position >= 0 ? accounts[position] : accounts.append();
    storeInto(target);
    // The account's name is in place: a keyring keeps the passwords under it.
    rememberPassword(m_engine, target, PasswordKind::Receiving,
                     m_f.remember ? m_f.password : QString());
    rememberPassword(m_engine, target, PasswordKind::Sending,
                     m_f.smtpRemember ? m_f.smtpPassword : QString());
    try {
        m_engine.saveProfile();
    } catch (const Error& e) {
        // Restoring the list does not undo the keyring writes made above, hence the steps below.
        accounts = before;
        if (position < 0) {
            // A new account's keyring entries are dropped by its name.
            forgetKeyringPasswords(m_engine, m_f.account);
        } else {
            TAccount& restored = accounts[position];
            // A password still in the profile is the one read; the others
            // were in the keyring, where the failed save replaced them.
            if (restored.Password.isEmpty()) {
                rememberPassword(m_engine, restored, PasswordKind::Receiving, previous[0]);
            }
            if (restored.SMTPPassword.isEmpty()) {
                rememberPassword(m_engine, restored, PasswordKind::Sending, previous[1]);
            }
        }
        m_engine.prompts.error(e.message());
        return false;
    }
    // A new account's first check offers to accept the people the user
    // already knows.
    m_engine.OfferKnownPeople = m_engine.OfferKnownPeople || position < 0;
    return true;
}

} // namespace qm
