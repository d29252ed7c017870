#pragma once

// The password a retrieval logs in with: the account's remembered one (from
// the profile or the keyring), or else the user's answer to the password prompt.

#include <QString>

#include <optional>

namespace qm {

class Engine;
class TAccount;

// The stored password, or the prompt's answer (the input dialog titled with
// the account's name and " (POP)", masked). The answer is used once and not
// stored. A cancelled or empty answer shows "Password is required to check
// messages." and gives nothing: the account is skipped.
std::optional<QString> PasswordPrompt(Engine& engine, const TAccount& account);

} // namespace qm
