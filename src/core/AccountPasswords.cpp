#include "AccountPasswords.h"

#include "Engine.h"

namespace qm {

namespace {

QString& field(TAccount& account, PasswordKind kind) {
    return kind == PasswordKind::Receiving ? account.Password : account.SMTPPassword;
}

const QString& field(const TAccount& account, PasswordKind kind) {
    return kind == PasswordKind::Receiving ? account.Password : account.SMTPPassword;
}

} // namespace

bool passwordsInKeyring(Engine&) {
    return false;
}

QString rememberedPassword(Engine&, const TAccount& account, PasswordKind kind) {
    return ScramblePassword(field(account, kind).trimmed()).trimmed();
}

void rememberPassword(Engine&, TAccount& account, PasswordKind kind, const QString& password) {
    field(account, kind) = ScramblePassword(password.trimmed());
}

void forgetKeyringPasswords(Engine&, const QString&) {}

bool movePasswordsToKeyring(Engine&) {
    return false;
}

} // namespace qm
