/*
 * Adds a message's sender to the accepted addresses or domains, or to the blacklist, through
 * engine.AddPermission, and tells the user each time. When a sender is accepted while the Junk
 * folder is shown, the user is asked whether to release that sender's held mail, and a row near
 * the old position is then selected. AcceptSenderForRemoteContent asks its question first and then
 * goes through AddToAddresses.
 */
#include "AddToPermissions.h"

#include "Address.h"
#include "Verification.h"

#include "core/Engine.h"
#include "lang/FormatText.h"
#include "mailkit/AddressList.h"

#include <algorithm>

namespace qm {

namespace {

// Indices of the message texts passed to engine.texts.mb.
enum Text {
    mbAddressAdded = 62,
    mbDomainAdded = 63,
    mbBlacklisted = 64,
    mbMoveToInbox = 75,
};

// Selects a row near `p` once the list lost released rows: row `p` when
// it still exists, else the first row for `p` 0 or 1, else the row before.
void selectNear(Engine& engine, int p) {
    // Example: with 5 rows left and p = 7, row min(6, 4) = 4 is shown. With no rows, or p at most
    // 1, the first row is selected.
    const int rows = engine.view->rowCount();
    if (p >= 0 && p < rows) {
        engine.view->ShowRow(p);
    } else if (p <= 1 || rows == 0) {
        engine.view->SelectFirstRow();
    } else {
        engine.view->ShowRow(std::min(p - 1, rows - 1));
    }
}

void acceptSender(Engine& engine, TtwPermType kind, const QString& value, int told,
                  int currentRow) {
    const ReleaseBy by = kind == ptDomain ? ReleaseBy::Domain : ReleaseBy::Address;
    engine.AddPermission(kind, value, true);
    engine.prompts.beep();
    engine.prompts.information(formatText(engine.texts.mb(told), {value}));
    // The release offer applies only in the Junk folder. Elsewhere the permission alone is added.
    if (engine.CurrentFolder != keys::Junk) {
        return;
    }
    engine.prompts.beep();
    if (engine.prompts.confirm(engine.texts.mb(mbMoveToInbox))) {
        // Held mail is released by domain for a domain permission and by address otherwise,
        // matching what was just accepted.
        ReleaseHeldMail(engine, value, by);
        selectNear(engine, currentRow);
    }
}

// Only a real address is accepted: a sender field such as "<@gmail.com>"
// would accept a whole domain. Told when refused.
bool acceptable(Engine& engine, const QString& fromText, const QString& address) {
    if (isValidAddress(address)) {
        return true;
    }
    engine.prompts.beep();
    engine.prompts.error(
        QStringLiteral("\"%1\" is not an e-mail address that can be accepted.").arg(fromText));
    return false;
}

} // namespace

void AddToAddresses(Engine& engine, const QString& fromText, int currentRow) {
    const QString address = ExtractAddress(fromText).trimmed();
    if (acceptable(engine, fromText, address)) {
        acceptSender(engine, ptAddress, address, mbAddressAdded, currentRow);
    }
}

void AddToDomains(Engine& engine, const QString& fromText, int currentRow) {
    // The domain is accepted without the validity check that addresses go through.
    acceptSender(engine, ptDomain, ExtractDomain(fromText), mbDomainAdded, currentRow);
}

bool AcceptSenderForRemoteContent(Engine& engine, const QString& fromText, const QString& question,
                                  int currentRow) {
    const QString address = ExtractAddress(fromText).trimmed();
    if (!acceptable(engine, fromText, address)) {
        return false;
    }
    if (!engine.prompts.confirm(formatText(question, {address}))) {
        return false;
    }
    // The address extracted above is passed in as fromText, so AddToAddresses extracts and checks
    // it again before adding it.
    AddToAddresses(engine, address, currentRow);
    return true;
}

void AddToBlacklist(Engine& engine, const QString& fromText) {
    // The blacklist takes the extracted text untrimmed and without a validity check.
    const QString a = ExtractAddress(fromText);
    engine.AddPermission(ptBlacklist, a, true);
    engine.prompts.beep();
    engine.prompts.information(formatText(engine.texts.mb(mbBlacklisted), {a}));
}

} // namespace qm
