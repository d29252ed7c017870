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

// A From (already lower-cased) that names a mail system: bounces and
// postmaster mail.
bool comesFromMailSystem(const QString& lowerFrom);

} // namespace qm::perm
