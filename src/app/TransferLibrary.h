#pragma once

// What the import and export libraries read before they show their window:
// the profile's mailbox name and the language file it names, beside the
// running program.

#include "lang/LanguageFile.h"
#include "store/Profile.h"

#include <QCoreApplication>

namespace qm {

struct TransferSetting {
    QString profileFolder; // ends with "/"
    QString mailbox;
    LanguageFile language;
};

inline TransferSetting transferSetting(const char* profileFolder) {
    TransferSetting s;
    s.profileFolder = QString::fromUtf8(profileFolder ? profileFolder : "");
    if (!s.profileFolder.endsWith(u'/')) {
        s.profileFolder += u'/';
    }
    TtwProfile profile;
    try {
        loadProfileFile(profile, s.profileFolder + QLatin1String(kProfileFileName));
    } catch (const std::exception&) {
        // The program read the same file; the defaults serve if it cannot be
        // read now.
    }
    s.mailbox = profile.Mailbox;
    s.language = LanguageFile(
        LanguageFilePath(QCoreApplication::applicationDirPath() + u'/', profile.Language));
    return s;
}

} // namespace qm
