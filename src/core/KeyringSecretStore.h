#pragma once

// The desktop's keyring (the freedesktop.org Secret Service, or KWallet on
// KDE) through QtKeychain. Secrets are kept under the service "Quillmar";
// QtKeychain's plain-text fallback is never allowed, so a secret either
// goes to a real keyring or nowhere.
//
// Each call starts a keyring job and waits for it in a local event loop:
// the main thread keeps dispatching events (the window paints, a keyring's
// unlock prompt can be answered) while the keyring works.

#include "AccountPasswords.h"

#include <optional>

namespace qm {

class KeyringSecretStore : public SecretStore {
public:
    explicit KeyringSecretStore(QString service = QStringLiteral("Quillmar"));

    // Asked of the keyring once per store: a start without a session bus or
    // without a keyring answers at once and keeps that answer for the run.
    bool available() override;
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    void remove(const QString& key) override;

private:
    bool probe();

    QString m_service;
    std::optional<bool> m_available;
};

} // namespace qm
