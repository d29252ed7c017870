#pragma once

// Where the remembered passwords of the mail accounts live.
//
// With a keyring (the desktop's Secret Service) a remembered password is kept
// there and the account in "profile.dat" holds an empty `Password` /
// `SMTPPassword` while its `Remember` / `SMTPRemember` stays set. Without
// one, the profile keeps the scrambled form of the file format, which only
// obscures the password.
//
// Every function runs on the main thread; a keyring call waits in a local
// event loop, so the window keeps painting.

#include <QString>

#include <optional>

namespace qm {

class Engine;
class TAccount;

enum class PasswordKind {
    Receiving, // `Password`, the receiving server's login
    Sending,   // `SMTPPassword`, the sending server's own login
};

// The system keyring, as the engine sees it. Tests put their own in place.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // True when a keyring answers.
    virtual bool available() = 0;
    // The secret kept under `key`; nothing when there is none or the keyring
    // does not answer.
    virtual std::optional<QString> read(const QString& key) = 0;
    // Keeps `secret` under `key`; false when the keyring refused.
    virtual bool write(const QString& key, const QString& secret) = 0;
    // Forgets the secret under `key` (nothing when there is none).
    virtual void remove(const QString& key) = 0;
};

// True when remembered passwords go to the keyring; false when they are kept
// in the profile, only obscured.
bool passwordsInKeyring(Engine& engine);

// The remembered password of `account`, as typed (not scrambled, trimmed);
// empty when none is remembered.
QString rememberedPassword(Engine& engine, const TAccount& account, PasswordKind kind);

// Remembers `password` (trimmed) for `account`: in the keyring when one
// answers (the profile's field is emptied), else scrambled in the profile's
// field. An empty password forgets. The caller saves the profile.
void rememberPassword(Engine& engine, TAccount& account, PasswordKind kind,
                      const QString& password);

// Forgets both passwords of the account named `accountName` in the keyring
// (the account is being deleted or renamed away).
void forgetKeyringPasswords(Engine& engine, const QString& accountName);

// Moves every password found scrambled in the profile into the keyring, when
// one answers, and empties it in the profile; saves the profile when
// anything moved. True when something moved.
bool movePasswordsToKeyring(Engine& engine);

} // namespace qm
