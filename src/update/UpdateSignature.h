#pragma once

// Signed update descriptions. The description format has one free text
// field, `SecurityCode`; it carries an Ed25519 signature by the maker's key
// and the SHA-256 of every file:
//
//   "ed25519:" <base64 signature> " " <hex SHA-256 of file 1> " " ...
//
// The signature covers signedText(): the announced version and date, the
// upgrade method with its setup file and parameters, the address opened by
// a redirection, and for every file its name, size, target folder, sub-folder
// and hash. A description that is not signed by the key built into the
// program is never acted on, and every file must match its hash before
// anything is replaced.

#include "UpdateDescription.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSecretKeyBytes = 64;

// The key the program trusts, built in (CMake setting QM_UPDATE_PUBLIC_KEY).
QByteArray builtInUpdateKey();

// The bytes the signature covers, for `hashes` (lower-case hex, one per file).
QByteArray signedText(const TpwServer& description, const QStringList& hashes);

// Checks the description's `SecurityCode` against `publicKey` and returns
// the files' hashes in description order. Throws Error with the text shown
// to the user when the description is unsigned, its signature is wrong, or
// a file name would lead out of its folder.
QStringList verifyDescription(const TpwServer& description, const QByteArray& publicKey);

// The lower-case hex SHA-256 of the file at `path`; empty when it cannot be read.
QString fileSha256(const QString& path);

// Signs `description` for `hashes` with `secretKey` (libsodium's 64-byte
// form) and stores the result in its `SecurityCode`.
void signDescription(TpwServer& description, const QStringList& hashes,
                     const QByteArray& secretKey);

// A new key pair: {public, secret}.
std::pair<QByteArray, QByteArray> makeUpdateKeyPair();

// The texts of the refusals.
namespace updateTexts {
inline const char* const Unsigned =
    "The update description is not signed. The update was stopped; nothing was changed.";
inline const char* const BadSignature =
    "The update description does not carry a valid signature of the maker. The update was "
    "stopped; nothing was changed.";
inline const char* const BadFileName =
    "The update description names a file outside the program's folders: %1. The update was "
    "stopped; nothing was changed.";
inline const char* const FileMismatch =
    "The downloaded file %1 is not the file the maker signed. The update was stopped; "
    "nothing was changed.";
inline const char* const SystemInstall =
    "This copy of the program is installed for the whole system, and its folder %1 cannot "
    "be written to. Please update it through the system's package manager.";
inline const char* const Certificate =
    "The update server's certificate could not be verified (%1). The update was stopped; "
    "nothing was changed.";
inline const char* const Incomplete =
    "The file %1 arrived incomplete (%2 of %3 bytes). The update was stopped; nothing was "
    "changed.";
inline const char* const DownloadFailed =
    "The file %1 could not be downloaded: %2. The update was stopped; nothing was changed.";
inline const char* const UnsupportedTarget =
    "The update asks to write into a system folder (%1), which this program never does. "
    "The update was stopped; nothing was changed.";
} // namespace updateTexts

} // namespace qm
