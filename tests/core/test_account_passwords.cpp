// Where remembered passwords go when no keyring answers, and what happens
// when a keyring refuses: the profile keeps them, scrambled, and nothing is
// lost. The keyring that answers is tested against a real one in
// tests/shell/test_keyring.cpp; this program runs with the session bus
// address pointing nowhere (TestMain), so the engine's own keyring store
// finds no keyring.

#include "core/AccountForm.h"
#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "core/KeyringSecretStore.h"
#include "support/MemorySecretStore.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace qm;
using qm::test::MemorySecretStore;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;

namespace {

// The plain passwords that every test account is given, scrambled, by account().
const QString kIn = QStringLiteral("in-pass");
const QString kOut = QStringLiteral("out-pass");

// The secrets kept for the account named `name`, whatever the key.
QStringList secretsOf(const MemorySecretStore& keyring, const QString& name) {
    QStringList found;
    for (auto it = keyring.secrets.cbegin(); it != keyring.secrets.cend(); ++it) {
        if (it.key().endsWith(QStringLiteral(" :: ") + name)) {
            found << it.value();
        }
    }
    found.sort();
    return found;
}

class AccountPasswords : public ::testing::Test {
protected:
    // Both passwords are scrambled into the profile, and both remember flags follow `remember`.
    TAccount& account(const QString& name, bool remember = true) {
        TAccount& a = e.profile.Accounts.append();
        a.Account = name;
        a.Password = ScramblePassword(kIn);
        a.Remember = remember;
        a.SMTPPassword = ScramblePassword(kOut);
        a.SMTPRemember = remember;
        return a;
    }
    // The engine takes ownership of the store; the reference returned stays usable for as long as
    // the engine keeps that store.
    MemorySecretStore& useMemoryKeyring() {
        auto store = std::make_unique<MemorySecretStore>();
        MemorySecretStore& keyring = *store;
        e.setSecretStore(std::move(store));
        return keyring;
    }
    // Used to check that moving passwords saves the profile only when something moved.
    bool profileWritten() const { return QFile::exists(e.profilePath()); }
    TtwProfile savedProfile() const {
        TtwProfile p;
        loadProfileFile(p, e.profilePath());
        return p;
    }

    TempFolder dir;
    ScriptedPrompts prompts;
    Engine e{qm::test::profileFoldersIn(dir.path()), prompts};
};

// ---- no keyring answers ----

struct BusRow {
    const char* name;
    // An empty optional means the variable is removed from the environment rather than set.
    std::optional<QByteArray> address; // nothing: no address given at all
};

class NoKeyring : public ::testing::TestWithParam<BusRow> {};

// Only EXPECT checks come before the restore, so the environment is always put back for later
// tests.
TEST_P(NoKeyring, AnswersAtOnceThatThereIsNone) {
    // An empty runtime folder, so no per-user bus socket can be found in it.
    TempFolder runtime; // a session without a per-user bus in it
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    if (GetParam().address) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", *GetParam().address);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    // The store is built after the environment has been changed, so it sees the unreachable
    // address.
    KeyringSecretStore store;
    EXPECT_FALSE(store.available());
    EXPECT_FALSE(store.write(QStringLiteral("key"), QStringLiteral("secret")));
    EXPECT_EQ(store.read(QStringLiteral("key")), std::nullopt);
    // Removing from a store that is not available keeps it unavailable.
    store.remove(QStringLiteral("key"));
    EXPECT_FALSE(store.available());

    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// The three cases are a socket path that does not exist, no address at all, and a TCP address on
// port 1.
INSTANTIATE_TEST_SUITE_P(Buses, NoKeyring,
                         ::testing::Values(BusRow{"nowhere", QByteArray("unix:path=/nonexistent")},
                                           BusRow{"none", std::nullopt},
                                           BusRow{"not_a_bus",
                                                  QByteArray("tcp:host=127.0.0.1,port=1")}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AccountPasswords, WithoutAKeyringTheProfileKeepsThemScrambled) {
    EXPECT_FALSE(passwordsInKeyring(e));
    TAccount& a = account(QStringLiteral("Home"));
    EXPECT_FALSE(movePasswordsToKeyring(e));
    EXPECT_FALSE(profileWritten()) << "nothing moved, nothing saved";
    EXPECT_EQ(a.Password, ScramblePassword(kIn));

    // With no keyring, the password is trimmed and scrambled into the profile: "  new-out  " is
    // stored as the scrambled "new-out".
    rememberPassword(e, a, PasswordKind::Sending, QStringLiteral("  new-out  "));
    EXPECT_EQ(a.SMTPPassword, ScramblePassword(QStringLiteral("new-out")));
    EXPECT_EQ(rememberedPassword(e, a, PasswordKind::Receiving), kIn);
    EXPECT_EQ(rememberedPassword(e, a, PasswordKind::Sending), QStringLiteral("new-out"));
    // An empty password empties the profile field.
    rememberPassword(e, a, PasswordKind::Sending, QString());
    EXPECT_TRUE(a.SMTPPassword.isEmpty());
    EXPECT_TRUE(rememberedPassword(e, a, PasswordKind::Sending).isEmpty());
    // Forgetting the keyring passwords does not touch the ones kept in the profile.
    forgetKeyringPasswords(e, QStringLiteral("Home"));
    EXPECT_EQ(rememberedPassword(e, a, PasswordKind::Receiving), kIn);
}

// ---- a keyring that answers (in memory) ----

struct MoveRow {
    // `moves` is both the expected return value and whether the profile file is written.
    const char* name;
    bool refuseWrites;
    bool sharedName;
    bool remember;
    bool moves;
};

class MoveAtStart : public AccountPasswords, public ::testing::WithParamInterface<MoveRow> {};

TEST_P(MoveAtStart, MovesOnlyWhatTheKeyringCanKeepAlone) {
    const MoveRow& row = GetParam();
    MemorySecretStore& keyring = useMemoryKeyring();
    keyring.refuseWrites = row.refuseWrites;
    account(QStringLiteral("Home"), row.remember);
    // A second account with the same name and a different receiving password; since secretsOf
    // matches keys by name, the two would collide, and the expected result is that neither moves.
    if (row.sharedName) {
        account(QStringLiteral("Home"), row.remember).Password =
            ScramblePassword(QStringLiteral("other-in"));
    }

    EXPECT_EQ(movePasswordsToKeyring(e), row.moves);
    EXPECT_EQ(profileWritten(), row.moves) << "saved exactly when something moved";
    for (const TAccount& a : e.profile.Accounts) {
        EXPECT_EQ(a.Password.isEmpty(), row.moves);
        EXPECT_EQ(a.SMTPPassword.isEmpty(), row.moves);
    }
    EXPECT_EQ(secretsOf(keyring, QStringLiteral("Home")),
              row.moves ? QStringList({kIn, kOut}) : QStringList());
    // The second entry is read only in the shared-name row.
    const QString expected[] = {kIn, QStringLiteral("other-in")};
    for (qsizetype i = 0; i < e.profile.Accounts.size(); ++i) {
        EXPECT_EQ(rememberedPassword(e, e.profile.Accounts[i], PasswordKind::Receiving),
                  expected[i])
            << "nothing lost";
    }
    if (row.moves) {
        const TtwProfile saved = savedProfile();
        EXPECT_TRUE(saved.Accounts[0].Password.isEmpty());
        EXPECT_TRUE(saved.Accounts[0].SMTPPassword.isEmpty());
        EXPECT_TRUE(saved.Accounts[0].Remember);
        EXPECT_TRUE(saved.Accounts[0].SMTPRemember);
        // Once the passwords have moved, the profile holds none, so a second call finds nothing to
        // move.
        EXPECT_FALSE(movePasswordsToKeyring(e)) << "the second start has nothing to move";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MoveAtStart,
    ::testing::Values(MoveRow{"moved", false, false, true, true},
                      MoveRow{"refused_write_keeps_the_scrambled_form", true, false, true, false},
                      MoveRow{"two_accounts_of_one_name_stay", false, true, true, false},
                      MoveRow{"not_remembered_stays", false, false, false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AccountPasswords, ARefusedWriteKeepsTheTypedPasswordInTheProfile) {
    MemorySecretStore& keyring = useMemoryKeyring();
    keyring.refuseWrites = true;
    TAccount& a = account(QStringLiteral("Home"));
    // The keyring refuses the write, so the trimmed password stays scrambled in the profile and
    // the keyring is left empty.
    rememberPassword(e, a, PasswordKind::Receiving, QStringLiteral(" typed "));
    EXPECT_EQ(a.Password, ScramblePassword(QStringLiteral("typed")));
    EXPECT_EQ(rememberedPassword(e, a, PasswordKind::Receiving), QStringLiteral("typed"));
    EXPECT_TRUE(keyring.secrets.isEmpty());
}

TEST_F(AccountPasswords, AFailedAccountSaveLeavesTheKeyringAsItWas) {
    MemorySecretStore& keyring = useMemoryKeyring();
    account(QStringLiteral("Home"));
    ASSERT_TRUE(movePasswordsToKeyring(e));
    // A folder where the file should be: the next write fails.
    ASSERT_TRUE(QFile::remove(e.profilePath()));
    ASSERT_TRUE(QDir().mkpath(e.profilePath()));

    AccountForm overwrite(e);
    overwrite.open(QStringLiteral("Home"));
    // The profile no longer holds this password, so the form reads it from the keyring.
    EXPECT_EQ(overwrite.fields().password, kIn);
    overwrite.edit().password = QStringLiteral("changed");
    // Answers the question about overwriting "Home".
    prompts.confirmations.push_back(true); // overwrite "Home"
    EXPECT_FALSE(overwrite.save());

    AccountForm added(e);
    added.open(QString());
    added.edit().account = QStringLiteral("Travel");
    added.edit().password = QStringLiteral("travel-pass");
    EXPECT_FALSE(added.save());

    // The keyring still holds the old values rather than "changed", and the failed save added
    // nothing for "Travel".
    EXPECT_EQ(secretsOf(keyring, QStringLiteral("Home")), QStringList({kIn, kOut}));
    EXPECT_TRUE(secretsOf(keyring, QStringLiteral("Travel")).isEmpty());
    ASSERT_EQ(e.profile.Accounts.size(), 1);
    EXPECT_EQ(rememberedPassword(e, e.profile.Accounts[0], PasswordKind::Receiving), kIn);
}

} // namespace
