#pragma once

#include "core/Folders.h"

#include <QDir>
#include <QString>

namespace qm::test {

// The folders of a program whose program and data folder is `dir`, with
// the profile "profile/default/" created in it.
inline Folders profileFoldersIn(const QString& dir) {
    Folders f;
    f.program = f.data = dir + QLatin1Char('/');
    f.profile = QStringLiteral("profile/default/");
    QDir().mkpath(f.profileDir());
    return f;
}

} // namespace qm::test
