#include "Engine.h"

#include "store/PasswordDigest.h"
#include "ui/lang/LanguageFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace qm {

Engine::Engine(Folders f, Prompts& p) : folders(std::move(f)), prompts(p) {}

QString Engine::languageFilePath() const {
    return LanguageFilePath(folders.program, profile.Language);
}

void Engine::loadProfile() {
    folders.decideProfileFolder();
    loadProfileFile(profile, profilePath());
    LabelTable[0] = LabelEntry{};
    for (int n = 1; n <= 6; ++n) {
        LabelTable[static_cast<size_t>(n)] =
            LabelEntry{profile.labelText(n), profile.labelColor(n)};
    }
}

void Engine::saveProfile() {
    if (!QDir().mkpath(folders.profileDir())) {
        return;
    }
    saveProfileFile(profile, profilePath());
}

bool Engine::askPassword(const QString& digest) {
    if (digest.isEmpty()) {
        return true;
    }
    const std::optional<QString> typed =
        prompts.input(InputRequest{texts.cap(0), texts.mb(1), true, QString()});
    if (!typed) {
        return false;
    }
    if (PasswordDigest(*typed) != digest) {
        prompts.beep();
        prompts.error(texts.mb(42));
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

void Engine::emptyTempFolder() {
    QDir temp(folders.tempDir());
    if (!temp.exists()) {
        return;
    }
    const QStringList files = temp.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files) {
        QFile::remove(temp.filePath(name));
    }
}

} // namespace qm
