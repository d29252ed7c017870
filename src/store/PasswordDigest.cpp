/*
 * toWin1252 reports through its flag whether every character fits the code page; when one does
 * not, the UTF-8 bytes replace its output before the MD5 is taken.
 */
#include "PasswordDigest.h"

#include "platform/Win1252.h"

#include <QCryptographicHash>

namespace qm {

QString PasswordDigest(const QString& password) {
    bool fits = false;
    QByteArray bytes = toWin1252(password, &fits);
    if (!fits) {
        bytes = password.toUtf8();
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace qm
