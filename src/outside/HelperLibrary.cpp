#include "HelperLibrary.h"

#include <QCryptographicHash>

namespace qm {

// Defined here so the vtable lives in one object file.
HelperLibrary::~HelperLibrary() = default;

std::optional<QString> BuiltInHelperLibrary::GetMD5(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

} // namespace qm
