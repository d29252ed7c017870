#pragma once

// Small text tests shared by the permission engine's checks. Sender tests
// lower-case only the letters A to Z, so that an address is compared the
// same way however the mail library decoded it.

#include "mailkit/MailMessage.h"

#include <QString>
#include <QStringList>

namespace qm::perm {

// Only A..Z become a..z; every other character stays.
QString lowerAscii(const QString& text);

// Without leading and trailing blanks and control characters.
QString trimControls(const QString& text);

// Case-sensitive substring test; an empty needle never occurs.
inline bool occursIn(const QString& needle, const QString& haystack) {
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseSensitive);
}

// The message's direct text bodies (text/plain or text/html straight under
// the top part, or the one body), each as its lines with CR LF after every
// line. Nested multiparts and attachments are not looked at.
QStringList directTextBodies(const MailMessage& message);

// A delivery report of a mail system: the sender's address (never its
// display name, which anyone writes) has the local part of a mail system
// (MAILER-DAEMON, postmaster, sysadmin, servicio-correo), and the message
// is built as one: a null Return-Path (RFC 5321 §4.5.5) or a report part
// (multipart/report, message/delivery-status; RFC 3462, RFC 3464).
// Anything else is mail from a stranger like any other.
bool isDeliveryReport(const MailMessage& message);

// A Return-Path of "<>": sent by a mail system, to which nothing replies.
bool hasNullReturnPath(const MailMessage& message);

} // namespace qm::perm
