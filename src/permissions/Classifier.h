#pragma once

// Where a downloaded message goes before it is stored: delivery-failure
// notices the user does not want, the folder chosen from the permission
// list and the junk rules, and the pending entry that holds an unknown
// sender until he verifies. Nothing here saves anything; the check-mail
// cycle saves the permission list at its end.

#include "platform/DateTime.h"

#include <QString>

namespace qm {

class Engine;
class MailMessage;

// The folder key unknown-sender mail goes to: "_msJunk", or straight to
// "_msPurge" / "_msTrash" when the profile deletes junk immediately.
QString JunkFolderKey(const Engine& engine);

// True when `message` is a delivery-failure notice the profile asks to
// discard: from a mail system, and addressed to no account of the user
// (phantom), or naming no known sender (unknown), or bouncing one of our
// own verification notices (pending). Ignores `JunkActivate` and
// `JunkSuspend`.
bool IsDiscardedFailureNotice(const Engine& engine, const MailMessage& message);

// The folder key `message` received by account `accountIndex` goes to:
// "_msInbox", "_msJunk", "_msTrash" or "_msPurge". An unknown sender whose
// mail goes to "_msJunk" gets a pending entry (created `now`, holding the
// message's subject) unless some entry already carries his address.
QString ClassifyMessage(Engine& engine, const MailMessage& message, int accountIndex,
                        double now = nowValue());

// True when the content tests the profile switches on find `message` to be
// junk. Always false while the engine is inactive or suspended at `now`.
bool MatchesJunkRules(const Engine& engine, const MailMessage& message, double now = nowValue());

} // namespace qm
