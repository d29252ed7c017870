/*
 * Builds and checks the signed form of an update description with libsodium's Ed25519 detached
 * signatures. signedText turns the fields that matter and the per-file hashes into a fixed
 * line-based text. signDescription signs that text and stores the signature plus the hashes in
 * SecurityCode. verifyDescription parses SecurityCode back, rebuilds the same text, checks it
 * against the key, and then rejects file names that would lead out of their folder. Every entry
 * point calls ensureSodium before using libsodium.
 */
#include "UpdateSignature.h"

#include "platform/Error.h"

#include <QCryptographicHash>
#include <QFile>

#include <sodium.h>

#ifndef QM_UPDATE_PUBLIC_KEY
#error "QM_UPDATE_PUBLIC_KEY must name the maker's public key (64 hex digits)"
#endif

namespace qm {

namespace {

constexpr char kPrefix[] = "ed25519:";

void ensureSodium() {
    // A static local, so sodium_init runs once per process. If it fails, the failure is remembered
    // and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw Error(QStringLiteral("The signature library could not start."));
    }
}

// Only lower-case hex is accepted, which matches what fileSha256 produces. An upper-case hash
// makes the description count as badly signed.
bool isHexHash(const QString& s) {
    if (s.size() != 64) {
        return false;
    }
    for (const QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

// A name that stays inside the folder it is joined to: relative, no "..",
// no empty or "." parts, no control characters.
bool staysInside(const QString& name, bool mayBeEmpty) {
    if (name.isEmpty()) {
        return mayBeEmpty;
    }
    QString n = name;
    // Backslashes count as separators, so "a\..\b" is rejected just like "a/../b".
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))) {
        return false;
    }
    // One trailing slash is allowed ("sub/" passes). "sub//" still leaves an empty part and fails.
    if (n.endsWith(QLatin1Char('/'))) {
        n.chop(1);
    }
    for (const QString& part : n.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
        for (const QChar c : part) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

QByteArray builtInUpdateKey() {
    // Decodes the hex build setting into raw bytes. verifyDescription rejects a key whose length
    // is not kPublicKeyBytes.
    return QByteArray::fromHex(QByteArrayLiteral(QM_UPDATE_PUBLIC_KEY));
}

QByteArray signedText(const TpwServer& d, const QStringList& hashes) {
    // The header line, the field names, their order and the '=' and newline separators are all
    // part of what is signed. Changing any of them makes every existing signature fail.
    QByteArray out = "Quillmar update signature 1\n";
    const auto line = [&out](const char* name, const QString& value) {
        out += name;
        out += '=';
        out += value.toUtf8();
        out += '\n';
    };
    line("VersionNumber", d.VersionNumber);
    line("VersionDate", d.VersionDate);
    // The method is signed as its number, so its value in TpwUpgradeMethod is part of the signed
    // form.
    line("UpgradeMethod", QString::number(d.UpgradeMethod));
    line("ExeFile", d.ExeFile);
    line("ExtractParams", d.ExtractParams);
    // The redirect address is included only for the redirect method. Only in that case does
    // update() open Protocol + FilePath.
    if (d.UpgradeMethod == umRedirectToURL) {
        line("Redirect", d.Protocol + d.FilePath);
    }
    // The count is signed before the File lines, and each line uses the hash at the same index.
    // hashes.value(i) gives an empty text when there are fewer hashes than files.
    line("Files", QString::number(d.ServerFiles.size()));
    for (qsizetype i = 0; i < d.ServerFiles.size(); ++i) {
        const TServerFile& f = d.ServerFiles[i];
        line("File", QStringList{f.FileName, QString::number(f.FileSize),
                                 QString::number(f.TargetDir), f.SubDir, hashes.value(i)}
                         .join(QLatin1Char('\t')));
    }
    return out;
}

QStringList verifyDescription(const TpwServer& d, const QByteArray& publicKey) {
    ensureSodium();
    const QString code = d.SecurityCode.trimmed();
    if (!code.startsWith(QLatin1String(kPrefix))) {
        throw Error(QString::fromUtf8(updateTexts::Unsigned));
    }
    // Splitting on spaces while skipping empty parts tolerates runs of spaces. For example,
    // "ed25519:SIG  h1 h2" yields words SIG, h1 and h2.
    const QStringList words = code.mid(int(sizeof kPrefix) - 1).split(QLatin1Char(' '),
                                                                     Qt::SkipEmptyParts);
    // A missing first word gives an empty signature, which then fails the size check below.
    const QByteArray signature = QByteArray::fromBase64(words.value(0).toLatin1());
    const QStringList hashes = words.mid(1);
    // All shape checks are gathered into one flag. Because || short-circuits, libsodium never sees
    // a buffer of the wrong length, and every malformed case gives the same BadSignature refusal.
    bool wellFormed = signature.size() == crypto_sign_BYTES &&
                      publicKey.size() == kPublicKeyBytes &&
                      hashes.size() == d.ServerFiles.size();
    for (const QString& h : hashes) {
        wellFormed = wellFormed && isHexHash(h);
    }
    // The text is rebuilt from the hashes found in SecurityCode itself. A changed hash therefore
    // changes the text and fails the signature check.
    const QByteArray text = signedText(d, hashes);
    if (!wellFormed ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(text.constData()),
                                    static_cast<unsigned long long>(text.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) !=
            0) {
        throw Error(QString::fromUtf8(updateTexts::BadSignature));
    }
    // Even the maker's own description never writes outside its folders.
    for (const TServerFile& f : d.ServerFiles) {
        // These name checks run only after the signature holds. FileName must not be empty, while
        // an empty SubDir is allowed.
        if (!staysInside(f.FileName, false) || !staysInside(f.SubDir, true)) {
            throw Error(QString::fromUtf8(updateTexts::BadFileName).arg(f.SubDir + f.FileName));
        }
    }
    // ExeFile is checked only for the external-setup method, the only method that runs it from the
    // temp folder.
    if (d.UpgradeMethod == umUseExternalSetup && !staysInside(d.ExeFile, false)) {
        throw Error(QString::fromUtf8(updateTexts::BadFileName).arg(d.ExeFile));
    }
    // The hashes come back in file order. transferFiles compares downloaded file i against hash i,
    // and the counts were checked to be equal.
    return hashes;
}

QString fileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives an empty text, which never equals a 64-digit hash.
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

void signDescription(TpwServer& d, const QStringList& hashes, const QByteArray& secretKey) {
    ensureSodium();
    // Only the key length is checked here. The hashes are signed exactly as given.
    if (secretKey.size() != kSecretKeyBytes) {
        throw Error(QStringLiteral("The secret key must be %1 bytes.").arg(kSecretKeyBytes));
    }
    const QByteArray text = signedText(d, hashes);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.constData()),
                         static_cast<unsigned long long>(text.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    // The same layout that verifyDescription parses: prefix and base64 signature as word one, then
    // one hash per word.
    QStringList words{QString::fromLatin1(kPrefix) + QString::fromLatin1(signature.toBase64())};
    words += hashes;
    d.SecurityCode = words.join(QLatin1Char(' '));
}

std::pair<QByteArray, QByteArray> makeUpdateKeyPair() {
    ensureSodium();
    // The sizes come from libsodium's constants, 32 and 64 bytes, the same values as
    // kPublicKeyBytes and kSecretKeyBytes.
    QByteArray pub(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sec(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pub.data()),
                        reinterpret_cast<unsigned char*>(sec.data()));
    return {pub, sec};
}

} // namespace qm
