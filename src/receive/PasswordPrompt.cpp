/*
 * Returns the remembered receiving password when there is one, else asks the user through a masked
 * input prompt; the answer is trimmed, and a cancelled or blank answer shows an error and gives
 * nothing.
 */
#include "PasswordPrompt.h"

#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "lang/TextNumbers.h"

namespace qm {

std::optional<QString> PasswordPrompt(Engine& engine, const TAccount& account) {
    const QString stored = rememberedPassword(engine, account, PasswordKind::Receiving);
    if (!stored.isEmpty()) {
        return stored;
    }
    InputRequest request;
    request.caption = account.Account + QStringLiteral(" (POP)");
    request.label = engine.texts.mb(text::mbEnterPassword);
    request.masked = true;
    const std::optional<QString> answer = engine.prompts.input(request);
    if (!answer || answer->trimmed().isEmpty()) {
        engine.prompts.error(engine.texts.mb(text::mbPasswordRequired));
        return std::nullopt;
    }
    return answer->trimmed();
}

} // namespace qm
