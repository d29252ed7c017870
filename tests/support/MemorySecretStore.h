#pragma once

#include "core/AccountPasswords.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace qm::test {

// A keyring in memory that always answers, and can be told to refuse
// writes, as a locked keyring whose unlock the user cancels does.
class MemorySecretStore : public SecretStore {
public:
    bool refuseWrites = false;
    QHash<QString, QString> secrets;

    bool available() override { return true; }
    std::optional<QString> read(const QString& key) override {
        const auto it = secrets.constFind(key);
        return it == secrets.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool write(const QString& key, const QString& secret) override {
        if (refuseWrites) {
            return false;
        }
        secrets.insert(key, secret);
        return true;
    }
    void remove(const QString& key) override { secrets.remove(key); }
};

} // namespace qm::test
