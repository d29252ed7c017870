#include "AccountPasswords.h"

#include "Engine.h"

#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>

namespace qm {

namespace {

constexpr PasswordKind kKinds[] = {PasswordKind::Receiving, PasswordKind::Sending};

QString& field(TAccount& account, PasswordKind kind) {
    return kind == PasswordKind::Receiving ? account.Password : account.SMTPPassword;
}

const QString& field(const TAccount& account, PasswordKind kind) {
    return kind == PasswordKind::Receiving ? account.Password : account.SMTPPassword;
}

bool remembers(const TAccount& account, PasswordKind kind) {
    return kind == PasswordKind::Receiving ? account.Remember : account.SMTPRemember;
}

// The keyring is shared by every profile and every copy of the program on
// the desktop, so a key names the profile folder as well as the account.
// The kind sits between fixed separators, and the account's name, which is
// free text, comes last.
QString keyFor(const Engine& engine, const QString& accountName, PasswordKind kind) {
    const QString profile =
        QDir::cleanPath(QFileInfo(engine.folders.profileDir()).absoluteFilePath());
    const QLatin1String which(kind == PasswordKind::Receiving ? "receiving" : "sending");
    return profile + QStringLiteral(" :: ") + which + QStringLiteral(" :: ") + accountName;
}

// Another account of the profile carries the same name. The keyring knows
// an account by its name only, so two such accounts would share one entry
// and the second password would replace the first: theirs stay in the
// profile.
bool nameShared(const Engine& engine, const TAccount& account) {
    for (const TAccount& other : engine.profile.Accounts) {
        if (&other != &account && other.Account == account.Account) {
            return true;
        }
    }
    return false;
}

} // namespace

bool passwordsInKeyring(Engine& engine) {
    return engine.secretStore().available();
}

QString rememberedPassword(Engine& engine, const TAccount& account, PasswordKind kind) {
    // A password still in the profile wins: it is there when no keyring
    // answered, or the keyring refused it, when it was remembered.
    const QString stored = field(account, kind).trimmed();
    if (!stored.isEmpty()) {
        return ScramblePassword(stored).trimmed();
    }
    if (!remembers(account, kind) || !passwordsInKeyring(engine)) {
        return {};
    }
    return engine.secretStore()
        .read(keyFor(engine, account.Account, kind))
        .value_or(QString())
        .trimmed();
}

void rememberPassword(Engine& engine, TAccount& account, PasswordKind kind,
                      const QString& password) {
    const QString typed = password.trimmed();
    QString& stored = field(account, kind);
    if (passwordsInKeyring(engine) && !nameShared(engine, account)) {
        SecretStore& keyring = engine.secretStore();
        const QString key = keyFor(engine, account.Account, kind);
        if (typed.isEmpty()) {
            keyring.remove(key);
            stored.clear();
            return;
        }
        if (keyring.write(key, typed)) {
            stored.clear();
            return;
        }
        // Refused (locked, or the user said no): the profile keeps it.
    }
    stored = ScramblePassword(typed);
}

void forgetKeyringPasswords(Engine& engine, const QString& accountName) {
    if (!passwordsInKeyring(engine)) {
        return;
    }
    for (const PasswordKind kind : kKinds) {
        engine.secretStore().remove(keyFor(engine, accountName, kind));
    }
}

bool movePasswordsToKeyring(Engine& engine) {
    // Most starts find nothing to move: the keyring is not even asked then.
    bool anyInProfile = false;
    for (const TAccount& account : engine.profile.Accounts) {
        for (const PasswordKind kind : kKinds) {
            anyInProfile = anyInProfile ||
                           (remembers(account, kind) && !field(account, kind).trimmed().isEmpty());
        }
    }
    if (!anyInProfile || !passwordsInKeyring(engine)) {
        return false;
    }
    const auto before = engine.profile.Accounts;
    bool moved = false;
    for (TAccount& account : engine.profile.Accounts) {
        if (nameShared(engine, account)) {
            continue;
        }
        for (const PasswordKind kind : kKinds) {
            QString& stored = field(account, kind);
            // Without "Remember" the keyring is never asked for this
            // password, so one found in the profile stays where it is read.
            if (stored.trimmed().isEmpty() || !remembers(account, kind)) {
                continue;
            }
            const QString password = ScramblePassword(stored.trimmed()).trimmed();
            if (engine.secretStore().write(keyFor(engine, account.Account, kind), password)) {
                stored.clear();
                moved = true;
            }
        }
    }
    if (!moved) {
        return false;
    }
    try {
        engine.saveProfile();
    } catch (const Error&) {
        // The file keeps the scrambled passwords, and so does the profile
        // in memory; the next start tries again.
        engine.profile.Accounts = before;
        return false;
    }
    return true;
}

} // namespace qm
