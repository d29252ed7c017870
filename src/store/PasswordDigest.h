#pragma once

#include <QString>

namespace qm {

// The upper-case hexadecimal MD5 (RFC 1321) of a password: 32 characters.
// The bytes digested are the text in Windows-1252 when it fits that code
// page, so digests stored by earlier versions keep matching, and UTF-8
// otherwise, so that no two different passwords share a digest.
QString PasswordDigest(const QString& password);

} // namespace qm
