// The rules of the account setup dialog without its window: the presets of
// the server types, the check-box rules, loading an account and storing
// one into a real profile folder.

#include "core/AccountForm.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// Members are built in the order they are declared: the temporary folder and the scripted prompts
// come first, then the engine whose profile folders lie inside that folder, then the form over
// that engine; moving a member above the one it uses would build it from an unbuilt object.
class AccountFormTest : public ::testing::Test {
protected:
    // The tests check whether this file exists, because a save that is refused must leave no file
    // behind.
    QString profileFile() const { return e.profilePath(); }
    // Reads the file back into a fresh profile, so the tests compare what reached the disk rather
    // than the engine's copy in memory.
    TtwProfile savedProfile() const {
        TtwProfile p;
        loadProfileFile(p, profileFile());
        return p;
    }
    // A stored account as an earlier version of the program wrote it.
    TAccount& storedHome() {
        // Appends only to the engine's profile in memory and writes nothing to disk. The values
        // are ones the form must clean up on opening: a CRLF signature with trailing spaces and
        // blank lines, user names padded with spaces, scrambled passwords, and a POP3 server under
        // the GMail type.
        TAccount& a = e.profile.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Name = QStringLiteral("Pat Doe");
        a.Signature = QStringLiteral("Pat\r\n-- \r\nHome  \r\n\r\n");
        a.ServerType = QStringLiteral("GMail");
        a.ServerIndex = stGMail;
        a.Server = QStringLiteral("pop.gmail.com");
        a.Port = kGMailPop3Port;
        a.UserName = QStringLiteral(" pat ");
        a.Password = ScramblePassword(QStringLiteral("in-pass"));
        a.Remember = true;
        a.UseTLS = true;
        a.Active = true;
        a.LeaveLarge = true;
        a.LeaveKB = 250;
        a.SMTPServer = QStringLiteral("smtp.gmail.com");
        a.SMTPPort = 465;
        a.SMTPLogin = true;
        a.SMTPUsePOP3 = false;
        a.SMTPUserName = QStringLiteral(" sender ");
        a.SMTPPassword = ScramblePassword(QStringLiteral("out-pass"));
        a.SMTPRemember = true;
        a.SMTPUseTLS = true;
        return a;
    }

    TempFolder dir;
    ScriptedPrompts prompts;
    // Each test gets its own profile file inside its own temporary folder.
    Engine e{qm::test::profileFoldersIn(dir.path()), prompts};
    AccountForm form{e};
    // The expected hints are English texts such as "Default : 110", read through this language
    // file.
    LanguageFile english;
};

// The values expected after switching to one server type: the preset fields, the enabled states,
// the port hints and the note.
struct PresetRow {
    int index;
    QString server;
    QString port;
    QString portHint;
    bool useTLS;
    bool portEnabled;
    bool sendingEnabled;
    QString smtpServer;
    QString smtpPort;
    QString smtpHint;
    bool smtpLogin;
    bool smtpUseTLS;
    AccountNote note;
};

// Each server type is entered from two different earlier types, GMail with TLS and login on and
// Http with the port and sending off, after typing server names; the preset must overwrite both
// names, even with an empty one, so the result cannot depend on the type that came before.
TEST_F(AccountFormTest, EachServerTypeFillsItsPresetOverWhateverWasThere) {
    const QString none;
    const QList<PresetRow> rows = {
        {stPop3, none, "110", "Default : 110", false, true, true, none, "25", "Default : 25", false,
         false, AccountNote::None},
        {stImap4, none, "143", "Default : 143", false, true, true, none, "25", "Default : 25",
         false, false, AccountNote::None},
        {stHttp, none, "110", "Default : Not Used", false, false, false, none, "25", "Default : 25",
         false, false, AccountNote::None},
        {stGMail, "imap.gmail.com", "993", "Default : 993", true, true, true, "smtp.gmail.com",
         "465", "Default : 465", true, true, AccountNote::GMailAppPassword},
        {stHotMail, QString::fromLatin1(kHotMailService), "110", "Default : Not Used", false, false,
         false, none, "25", "Default : 25", false, false, AccountNote::HotMailRetired},
    };
    for (const PresetRow& r : rows) {
        // Failures are labelled with the type's name.
        SCOPED_TRACE(serverTypeName(r.index).toStdString());
        for (const int before : {stGMail, stHttp}) {
            // Resetting before each pass keeps state from the previous row or starting type from
            // leaking in.
            form.reset();
            form.setServerIndex(before);
            form.edit().server = QStringLiteral("typed.example");
            form.edit().smtpServer = QStringLiteral("typed-out.example");
            form.setServerIndex(r.index);
            const AccountFields& f = form.fields();
            EXPECT_EQ(f.serverIndex, r.index);
            EXPECT_EQ(f.server, r.server);
            EXPECT_EQ(f.port, r.port);
            // Http and HotMail give the hint "Not Used" while the port field still holds "110".
            EXPECT_EQ(form.portHint(english), r.portHint);
            EXPECT_EQ(f.useTLS, r.useTLS);
            EXPECT_EQ(form.portEnabled(), r.portEnabled);
            EXPECT_EQ(form.sendingEnabled(), r.sendingEnabled);
            EXPECT_EQ(f.smtpServer, r.smtpServer);
            EXPECT_EQ(f.smtpPort, r.smtpPort);
            EXPECT_EQ(form.smtpPortHint(), r.smtpHint);
            EXPECT_EQ(f.smtpLogin, r.smtpLogin);
            EXPECT_EQ(f.smtpUseTLS, r.smtpUseTLS);
            // The use-POP box is enabled exactly in the rows where the preset turns sending login
            // on, and that is GMail only.
            EXPECT_EQ(form.smtpUsePopEnabled(), r.smtpLogin);
            // In the GMail row this holds because the login is on together with use-POP; in the
            // other rows the login is off.
            EXPECT_FALSE(form.smtpCredentialsEnabled());
            EXPECT_EQ(form.note(), r.note);
            // A note has text exactly when it is not None.
            EXPECT_EQ(AccountForm::noteText(r.note, english).isEmpty(),
                      r.note == AccountNote::None);
        }
    }
}

TEST_F(AccountFormTest, ServerLoginRuleEmptiesTheSendingLoginOnlyWhenItBecomesChecked) {
    form.reset();
    // Login on with use-POP off is the one combination that enables the sending login's own name
    // and password.
    form.setSmtpLogin(true);
    form.setSmtpUsePop(false);
    EXPECT_TRUE(form.smtpCredentialsEnabled());
    form.edit().smtpUserName = QStringLiteral("sender");
    form.edit().smtpPassword = QStringLiteral("secret");
    form.edit().smtpRemember = false;

    // Ticking "Use POP3 login" disables the sending login but keeps its texts.
    form.setSmtpUsePop(true);
    EXPECT_FALSE(form.smtpCredentialsEnabled());
    EXPECT_EQ(form.fields().smtpUserName, QStringLiteral("sender"));
    EXPECT_EQ(form.fields().smtpPassword, QStringLiteral("secret"));

    // "GMail" sets a login that is on already: nothing is emptied.
    form.setServerIndex(stGMail);
    EXPECT_EQ(form.fields().smtpUserName, QStringLiteral("sender"));

    // Off and on again: the sending login starts afresh.
    form.setSmtpLogin(false);
    EXPECT_FALSE(form.smtpUsePopEnabled());
    EXPECT_FALSE(form.smtpCredentialsEnabled());
    // Writing through edit() skips the rule, so the next step can show that turning the login on
    // sets use-POP back to true.
    form.edit().smtpUsePop = false;
    // Going from off to on empties the sending name and password and sets remember back to true.
    form.setSmtpLogin(true);
    EXPECT_TRUE(form.fields().smtpUsePop);
    EXPECT_TRUE(form.fields().smtpUserName.isEmpty());
    EXPECT_TRUE(form.fields().smtpPassword.isEmpty());
    EXPECT_TRUE(form.fields().smtpRemember);

    // The size box follows "leave large" in both directions.
    form.setLeaveLarge(true);
    EXPECT_TRUE(form.kbEnabled());
    form.setLeaveLarge(false);
    EXPECT_FALSE(form.kbEnabled());
}

TEST_F(AccountFormTest, OpeningLoadsTheStoredValuesOverThePresetAndStartsAfreshEachTime) {
    storedHome();
    form.open(QStringLiteral("Home"));
    const AccountFields& f = form.fields();
    // Line ends become LF and the trailing spaces and blank lines are cut: "Pat\r\n-- \r\nHome
    // \r\n\r\n" opens as "Pat\n-- \nHome", and the space inside "-- " is kept.
    EXPECT_EQ(f.signature, QStringLiteral("Pat\n-- \nHome"));
    EXPECT_EQ(f.serverIndex, stGMail);
    // The stored server and port win over the GMail preset, which would give "imap.gmail.com" and
    // "993".
    EXPECT_EQ(f.server, QStringLiteral("pop.gmail.com"));
    EXPECT_EQ(f.port, QStringLiteral("995"));
    // The old POP3 setting keeps its own hint.
    EXPECT_EQ(form.portHint(english), QStringLiteral("Default : 995"));
    // The user name is trimmed and the password comes back unscrambled.
    EXPECT_EQ(f.userName, QStringLiteral("pat"));
    EXPECT_EQ(f.password, QStringLiteral("in-pass"));
    EXPECT_TRUE(form.kbEnabled());
    EXPECT_EQ(f.kb, QStringLiteral("250"));
    // The stored sending login survives the preset's login rule.
    EXPECT_FALSE(f.smtpUsePop);
    EXPECT_TRUE(form.smtpCredentialsEnabled());
    EXPECT_EQ(f.smtpUserName, QStringLiteral("sender"));
    EXPECT_EQ(f.smtpPassword, QStringLiteral("out-pass"));

    // The list position decides when it and the text disagree.
    e.profile.Accounts[0].ServerType = QStringLiteral("POP3");
    // The type text says POP3 while the index says Imap4.
    e.profile.Accounts[0].ServerIndex = stImap4;
    form.open(QStringLiteral("Home"));
    EXPECT_EQ(form.fields().serverIndex, stImap4);

    // Names compare exactly; nothing of the last opening remains.
    form.open(QStringLiteral("home"));
    // An unknown name, here differing only in case, gives the default fields.
    EXPECT_EQ(form.fields(), AccountFields{});
    form.open(QString());
    const AccountFields& fresh = form.fields();
    EXPECT_EQ(fresh, AccountFields{});
    // Since the fresh fields equal AccountFields{}, these defaults (110, 100, 25) belong to the
    // struct itself.
    EXPECT_EQ(fresh.port, QStringLiteral("110"));
    EXPECT_EQ(fresh.kb, QStringLiteral("100"));
    EXPECT_EQ(fresh.smtpPort, QStringLiteral("25"));
    EXPECT_TRUE(fresh.remember && fresh.check && fresh.smtpUsePop && fresh.smtpRemember);
    EXPECT_FALSE(fresh.leaveLarge || fresh.smtpLogin || fresh.useTLS);
    EXPECT_FALSE(form.kbEnabled());
}

TEST_F(AccountFormTest, ANewAccountIsStoredAsTypedAndWrittenToTheProfileFile) {
    form.open(QString());
    AccountFields& f = form.edit();
    f.account = QStringLiteral("Work");
    f.name = QStringLiteral("Pat Doe");
    f.address = QStringLiteral("pat@work.example");
    f.signature = QStringLiteral("Pat\n-- \nWork\n");
    // The type is set before the server and port because, as the first test shows, setServerIndex
    // overwrites both.
    form.setServerIndex(stImap4);
    f.server = QStringLiteral("imap.work.example");
    f.port = QStringLiteral("1143");
    f.userName = QStringLiteral("  pat  ");
    f.password = QStringLiteral(" in-pass ");
    // "Leave large" is turned on before the size is typed; "0" is an accepted size.
    form.setLeaveLarge(true);
    f.kb = QStringLiteral("0");
    f.smtpServer = QStringLiteral("smtp.work.example");
    f.smtpPort = QStringLiteral("587");
    form.setSmtpLogin(true);
    // With login on and use-POP off, the sending account's own name and password are what get
    // stored.
    form.setSmtpUsePop(false);
    f.smtpUserName = QStringLiteral(" sender ");
    f.smtpPassword = QStringLiteral("out-pass");
    f.smtpRemember = false;

    ASSERT_TRUE(form.save());
    // The name is new, so no overwrite question is asked and no prompt is logged.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    const TtwProfile saved = savedProfile();
    ASSERT_EQ(saved.Accounts.size(), 1);
    const TAccount& a = saved.Accounts[0];
    // The file holds the same account as the engine's memory.
    EXPECT_EQ(a, e.profile.Accounts[0]);
    EXPECT_EQ(a.Account, QStringLiteral("Work"));
    // LF goes back to CRLF and the final line end is kept: "Pat\n-- \nWork\n" is stored as
    // "Pat\r\n-- \r\nWork\r\n".
    EXPECT_EQ(a.Signature, QStringLiteral("Pat\r\n-- \r\nWork\r\n"));
    EXPECT_EQ(a.ServerType, QStringLiteral("IMAP4"));
    EXPECT_EQ(a.ServerIndex, 1);
    EXPECT_EQ(a.Port, 1143);
    EXPECT_EQ(a.UserName, QStringLiteral("pat"));
    // " in-pass " is trimmed before scrambling, so it is stored the same as "in-pass".
    EXPECT_EQ(a.Password, ScramblePassword(QStringLiteral("in-pass")));
    EXPECT_TRUE(a.Remember);
    // Active is true even though no step here sets it.
    EXPECT_TRUE(a.Active);
    EXPECT_TRUE(a.LeaveLarge);
    EXPECT_EQ(a.LeaveKB, 0);
    EXPECT_EQ(a.SMTPPort, 587);
    EXPECT_TRUE(a.SMTPLogin);
    EXPECT_FALSE(a.SMTPUsePOP3);
    EXPECT_EQ(a.SMTPUserName, QStringLiteral("sender"));
    // Not remembered: nothing of it is stored.
    EXPECT_FALSE(a.SMTPRemember);
    EXPECT_TRUE(a.SMTPPassword.isEmpty());
}

// One refused input: a member pointer to the field to spoil, its bad value, the field the form
// must report and the single message expected.
struct RefusalRow {
    const char* what;
    QString AccountFields::*field;
    QString value;
    AccountField refused;
    QString message;
};

TEST_F(AccountFormTest, ABlankNameOrANumberThatIsNotWholeIsRefusedBeforeAnythingIsStored) {
    const QString badPort =
        QStringLiteral("error: The receiving port must be a whole number from 1 to 65535.");
    const QString badSmtp =
        QStringLiteral("error: The sending port must be a whole number from 1 to 65535.");
    const QString badKB =
        QStringLiteral("error: The size limit must be a whole number of KB (0 or more).");
    const QList<RefusalRow> rows = {
        {"blank name", &AccountFields::account, "", AccountField::Account,
         "error: Account Name cannot be blank."},
        {"blank name of spaces", &AccountFields::account, "   ", AccountField::Account,
         "error: Account Name cannot be blank."},
        {"empty port", &AccountFields::port, "", AccountField::Port, badPort},
        {"port zero", &AccountFields::port, "0", AccountField::Port, badPort},
        {"port too large", &AccountFields::port, "65536", AccountField::Port, badPort},
        {"size with letters", &AccountFields::kb, "12k", AccountField::KB, badKB},
        {"negative size", &AccountFields::kb, "-5", AccountField::KB, badKB},
        {"size past the integer", &AccountFields::kb, "99999999999", AccountField::KB, badKB},
        {"sending port as text", &AccountFields::smtpPort, "smtp", AccountField::SmtpPort, badSmtp},
        {"sending port with a sign", &AccountFields::smtpPort, "+25", AccountField::SmtpPort,
         badSmtp},
    };
    for (const RefusalRow& r : rows) {
        SCOPED_TRACE(r.what);
        prompts.log.clear();
        // Each row starts from a fresh account named Work, so only the one spoiled field can cause
        // the refusal.
        form.open(QString());
        form.edit().account = QStringLiteral("Work");
        // The member pointer puts the bad value into the chosen field.
        form.edit().*r.field = r.value;
        EXPECT_FALSE(form.save());
        EXPECT_EQ(form.refusedField(), r.refused);
        // Exactly one error prompt is logged, so an earlier check must not also complain.
        EXPECT_EQ(prompts.log, QStringList{r.message});
        EXPECT_TRUE(e.profile.Accounts.isEmpty());
        // Nothing is kept in memory and no file is written.
        EXPECT_FALSE(QFile::exists(profileFile()));
    }
}

TEST_F(AccountFormTest, SavingUnderAnExistingNameAsksAndRenamingKeepsTheOldAccount) {
    // A copy taken before opening, so later checks can compare against the stored values.
    const TAccount home = storedHome();
    form.open(QStringLiteral("Home"));
    form.edit().name = QStringLiteral("Pat Q. Doe");

    // The scripted answer is "no": the save stops with one beep, the account is unchanged and no
    // file is written.
    prompts.confirmations = {false};
    EXPECT_FALSE(form.save());
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral(
                  "confirm: This account already exists. Do you want to overwrite it?")});
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(e.profile.Accounts[0], home);
    EXPECT_FALSE(QFile::exists(profileFile()));

    prompts.confirmations = {true};
    ASSERT_TRUE(form.save());
    ASSERT_EQ(savedProfile().Accounts.size(), 1);
    EXPECT_EQ(savedProfile().Accounts[0].Name, QStringLiteral("Pat Q. Doe"));
    // Loading and storing again changes nothing else.
    TAccount expected = home;
    expected.Name = QStringLiteral("Pat Q. Doe");
    // Opening trims the signature to "Pat\n-- \nHome", and saving writes it back as "Pat\r\n--
    // \r\nHome\r\n"; the padded user names are stored trimmed.
    expected.Signature = QStringLiteral("Pat\r\n-- \r\nHome\r\n");
    expected.UserName = QStringLiteral("pat");
    expected.SMTPUserName = QStringLiteral("sender");
    EXPECT_EQ(savedProfile().Accounts[0], expected);

    prompts.log.clear();
    form.open(QStringLiteral("Home"));
    // A new name asks nothing: the old account stays as it is, and a second account with the same
    // values is added.
    form.edit().account = QStringLiteral("Travel");
    ASSERT_TRUE(form.save());
    EXPECT_TRUE(prompts.log.isEmpty());
    const TtwProfile saved = savedProfile();
    ASSERT_EQ(saved.Accounts.size(), 2);
    EXPECT_EQ(saved.Accounts[0], expected);
    EXPECT_EQ(saved.Accounts[1].Account, QStringLiteral("Travel"));
    EXPECT_EQ(saved.Accounts[1].Server, QStringLiteral("pop.gmail.com"));
}

TEST_F(AccountFormTest, AProfileThatCannotBeWrittenIsToldAndTheAccountsStayAsTheyWere) {
    // A folder where the file should be: the write fails.
    ASSERT_TRUE(QDir().mkpath(profileFile()));
    form.open(QString());
    form.edit().account = QStringLiteral("Work");
    EXPECT_FALSE(form.save());
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(e.profile.Accounts.isEmpty());
}

} // namespace
