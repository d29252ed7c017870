#pragma once

// The "Add To Permissions" commands on the sender of the previewed
// message: accept his address or his domain, or blacklist his address.

#include <QString>

namespace qm {

class Engine;

// Adds the address of `fromText` (ExtractAddress) as an accepted address,
// saving the list, and says so ("Address added to permissions: %s", also
// when it was there already). When the junk folder is shown the user is
// asked "Move message(s) to Inbox?"; Yes releases the sender's held mail
// and selects a row near `currentRow`, the row selected before.
void AddToAddresses(Engine& engine, const QString& fromText, int currentRow);

// The same for the domain of `fromText` (ExtractDomain): "Domain added to
// permissions: %s"; Yes releases the held mail of every sender in it.
void AddToDomains(Engine& engine, const QString& fromText, int currentRow);

// "Always for this sender" of a preview whose remote content was held back:
// once the user agrees to `question` (its "%s" is the address), the address
// of `fromText` becomes an accepted address as AddToAddresses makes it. A
// sender without a real address is refused with the error told. True when
// the sender is accepted now.
bool AcceptSenderForRemoteContent(Engine& engine, const QString& fromText, const QString& question,
                                  int currentRow);

// Blacklists the address of `fromText`, saving the list: "Address added to
// blacklist: %s". The message stays where it is.
void AddToBlacklist(Engine& engine, const QString& fromText);

} // namespace qm
