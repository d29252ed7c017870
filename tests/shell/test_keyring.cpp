// Remembered passwords in a real keyring: a GNOME keyring daemon on a
// private session bus (PrivateKeyring), never the user's. The account setup
// rules store into it, the start moves old profiles' passwords into it, the
// retrieval logs in to the harness's dovecot with what it holds, and
// unchecking "Remember", renaming and deleting leave it tidy.

#include "shell/StartupProgram.h"

#include "core/AccountForm.h"
#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "harness/TestServers.h"
#include "receive/Retrieval.h"
#include "support/PrivateKeyring.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;
using qm::test::Program;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

namespace {

::testing::Environment* const keyring =
    ::testing::AddGlobalTestEnvironment(new qm::test::PrivateKeyring);

const QString kPassword = QStringLiteral("Keyring-s3cret");
const QString kSmtpPassword = QStringLiteral("Smtp-s3cret");

TtwProfile savedProfile(const Engine& e) {
    TtwProfile p;
    loadProfileFile(p, e.profilePath());
    return p;
}

class KeyringPasswords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servers = new TestServers;
        servers->startDovecot();
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }

    // A new engine on the same folder, as the next start of the program.
    std::unique_ptr<Engine> restart() {
        auto engine = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        engine->loadProfile();
        return engine;
    }
    // Saves an account through the account setup rules, as the dialog does.
    void saveAccount(const QString& name, const QString& password, const QString& smtpPassword) {
        AccountForm form(*e);
        form.open(QString());
        AccountFields& f = form.edit();
        f.account = name;
        f.server = QStringLiteral("127.0.0.1");
        f.port = QString::number(servers->pop3Port());
        f.userName = user;
        f.password = password;
        form.setSmtpLogin(true);
        form.setSmtpUsePop(false);
        f.smtpUserName = QStringLiteral("sender");
        f.smtpPassword = smtpPassword;
        ASSERT_TRUE(form.save()) << prompts.log.join(QLatin1Char('\n')).toStdString();
    }
    const TAccount& named(const Engine& engine, const QString& name) {
        for (const TAccount& a : engine.profile.Accounts) {
            if (a.Account == name) {
                return a;
            }
        }
        ADD_FAILURE() << "no account " << name.toStdString();
        static const TAccount none;
        return none;
    }
    // What the keyring holds for an account of that name: both passwords,
    // read as a login would.
    QStringList held(Engine& engine, const QString& name) {
        TAccount probe;
        probe.Account = name;
        probe.Remember = probe.SMTPRemember = true;
        return {rememberedPassword(engine, probe, PasswordKind::Receiving),
                rememberedPassword(engine, probe, PasswordKind::Sending)};
    }

    void SetUp() override {
        static int n = 0;
        user = QStringLiteral("keyring%1").arg(++n);
        servers->addUser(user, kPassword);
        e = restart();
    }

    static TestServers* servers;
    QString user;
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;
};
TestServers* KeyringPasswords::servers = nullptr;

TEST_F(KeyringPasswords, ARememberedPasswordLivesInTheKeyringAndLogsIn) {
    ASSERT_TRUE(passwordsInKeyring(*e));
    saveAccount(QStringLiteral("Home"), QStringLiteral(" ") + kPassword, kSmtpPassword);

    const TtwProfile saved = savedProfile(*e);
    ASSERT_EQ(saved.Accounts.size(), 1);
    EXPECT_TRUE(saved.Accounts[0].Password.isEmpty());
    EXPECT_TRUE(saved.Accounts[0].SMTPPassword.isEmpty());
    EXPECT_TRUE(saved.Accounts[0].Remember);
    EXPECT_TRUE(saved.Accounts[0].SMTPRemember);
    const QByteArray file = qm::test::readAll(e->profilePath());
    for (const QString& secret : {kPassword, kSmtpPassword}) {
        for (const QString& form : {secret, ScramblePassword(secret)}) {
            EXPECT_FALSE(file.contains(form.toLatin1())) << "found in profile.dat";
            EXPECT_FALSE(file.contains(
                QByteArray(reinterpret_cast<const char*>(form.utf16()), form.size() * 2)))
                << "found in profile.dat";
        }
    }

    // The next start reads them from the keyring and checks mail with them.
    std::unique_ptr<Engine> next = restart();
    EXPECT_EQ(held(*next, QStringLiteral("Home")), (QStringList{kPassword, kSmtpPassword}));
    AccountForm form(*next);
    form.open(QStringLiteral("Home"));
    EXPECT_EQ(form.fields().password, kPassword);
    EXPECT_EQ(form.fields().smtpPassword, kSmtpPassword);

    servers->seed(user, {"From: Al <al@example.org>\r\nSubject: via keyring\r\n\r\nHi.\r\n"});
    next->LoadMailbox();
    next->NewInboxCount = 0;
    RetrievePop3(*next, 0);
    EXPECT_FALSE(next->RetrievalFailed);
    EXPECT_TRUE(prompts.inputRequests.empty()) << "no password was asked for";
    ASSERT_EQ(next->mailbox.MailItems.size(), 1);
    EXPECT_EQ(next->mailbox.MailItems[0].F9, QStringLiteral("via keyring"));
}

TEST_F(KeyringPasswords, TheStartMovesScrambledPasswordsPerProfile) {
    // Two profiles with an account of the same name: the keyring keeps
    // each one's passwords apart.
    Program first;
    Program second;
    const QString passwords[2][2] = {{QStringLiteral("first-in"), QStringLiteral("first-out")},
                                     {QStringLiteral("second-in"), QStringLiteral("second-out")}};
    Program* programs[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        TtwProfile old;
        TAccount& a = old.Accounts.append();
        a.Account = QStringLiteral("Home");
        a.Password = ScramblePassword(passwords[i][0]);
        a.Remember = true;
        a.SMTPPassword = ScramblePassword(passwords[i][1]);
        a.SMTPRemember = true;
        saveProfileFile(old, programs[i]->path(QStringLiteral("profile/default/profile.dat")));
    }
    for (int i = 0; i < 2; ++i) {
        Program& p = *programs[i];
        p.create();
        ASSERT_TRUE(p.startup->firstStage());
        const TtwProfile saved = savedProfile(*p.engine);
        EXPECT_TRUE(saved.Accounts[0].Password.isEmpty()) << "saved without them at once";
        EXPECT_TRUE(saved.Accounts[0].SMTPPassword.isEmpty());
    }
    for (int i = 0; i < 2; ++i) {
        Program& p = *programs[i];
        p.create(); // the next start
        ASSERT_TRUE(p.startup->firstStage());
        EXPECT_EQ(held(*p.engine, QStringLiteral("Home")),
                  (QStringList{passwords[i][0], passwords[i][1]}));
        EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(KeyringPasswords, ForgottenWhenNoLongerRememberedOrItsAccountIsDeleted) {
    saveAccount(QStringLiteral("Home"), kPassword, kSmtpPassword);

    // Saved under another name: a new account beside the old one, which
    // keeps its passwords.
    {
        AccountForm form(*e);
        form.open(QStringLiteral("Home"));
        form.edit().account = QStringLiteral("Work");
        ASSERT_TRUE(form.save());
    }
    EXPECT_EQ(held(*e, QStringLiteral("Home")), (QStringList{kPassword, kSmtpPassword}));
    EXPECT_EQ(held(*e, QStringLiteral("Work")), (QStringList{kPassword, kSmtpPassword}));

    // "Remember" unchecked on one password: that one is forgotten.
    {
        AccountForm form(*e);
        form.open(QStringLiteral("Home"));
        form.edit().remember = false;
        prompts.confirmations.push_back(true); // overwrite "Home"
        ASSERT_TRUE(form.save());
    }
    EXPECT_EQ(held(*e, QStringLiteral("Home")), (QStringList{QString(), kSmtpPassword}));
    EXPECT_TRUE(rememberedPassword(*e, named(*e, QStringLiteral("Home")), PasswordKind::Receiving)
                    .isEmpty());

    // Deleted, as the settings window deletes an account.
    e->profile.Accounts.removeAt(1);
    forgetKeyringPasswords(*e, QStringLiteral("Work"));
    e->saveProfile();
    EXPECT_EQ(held(*e, QStringLiteral("Work")), (QStringList{QString(), QString()}));
    EXPECT_EQ(held(*e, QStringLiteral("Home")), (QStringList{QString(), kSmtpPassword}));
}

} // namespace
