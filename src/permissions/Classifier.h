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
// message's subject) unless some entry already carries his address, the
// address is one of the user's own (IsOwnAddress) or the message is
// automatic (IsAutomaticMail), or the account's trusted server found
// that the sender failed authentication (CheckSender). An answer to the user's own mail
// (RepliesToSentMail) from an address not blacklisted goes to the inbox,
// and its sender is accepted and his held mail released. Permission
// entries match whole addresses and domains (AddressEntryMatches,
// DomainEntryMatches).
QString ClassifyMessage(Engine& engine, const MailMessage& message, int accountIndex,
                        double now = nowValue());

// True when `address` (a bare address, in any case) is one of the user's
// own: some account's `Address` or `ReplyTo`. Such an address is never
// held for verification, never sent a notice and never taken as the sender
// of a verification reply, so that a forger cannot make the program answer
// itself.
bool IsOwnAddress(const Engine& engine, const QString& address);

// True when `message` was sent by a machine rather than a person (RFC 3834
// section 2): an `Auto-Submitted` field other than "no", `Precedence` bulk,
// junk or list, a `List-Id` or `List-Unsubscribe` field, a null
// `Return-Path` ("<>"), or a sender such as MAILER-DAEMON, postmaster,
// noreply, a list server, "owner-…" or "…-request". Such mail is never
// answered with a notice and never counts as a verification reply.
bool IsAutomaticMail(const MailMessage& message);

// True when an entry of the blacklist names `address` (bare, any case).
bool IsBlacklisted(const Engine& engine, const QString& address);

// True when the In-Reply-To or References field of `message` names the
// Message-ID of mail the user sent (Engine::sentIds). Such an answer is
// never held: ClassifyMessage sends it to the inbox and accepts its sender.
bool RepliesToSentMail(Engine& engine, const MailMessage& message);

// True when `address` (bare, any case) is on the accepted list: an address
// entry names it or a domain entry covers it.
bool IsAcceptedSender(const Engine& engine, const QString& address);

// Whether the preview of `message`, kept in the folder `folderKey`, may
// fetch remote content (pictures, styles, fonts, frames) and run scripts,
// where the profile allows them at all: only mail of an accepted sender
// outside Junk and the private folder. Whatever else is shown stays on the
// machine, so that a stranger is not told that his mail was read.
bool MayLoadRemoteContent(const Engine& engine, const QString& folderKey,
                          const MailMessage& message);

// True when the content tests the profile switches on find `message` to be
// junk. Always false while the engine is inactive or suspended at `now`.
bool MatchesJunkRules(const Engine& engine, const MailMessage& message, double now = nowValue());

} // namespace qm
