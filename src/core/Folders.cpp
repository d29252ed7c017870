/*
 * Decides where the program's files live: the program folder and a data folder, which is the
 * program folder when a file can really be created there and otherwise the per-user folder. The
 * data folder is made private. withSlash makes every folder text end with "/", so the Folders
 * members can be joined by plain concatenation.
 */
#include "Folders.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace qm {

namespace {
QString withSlash(QString path) {
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}
} // namespace

void Folders::decideProfileFolder() {
    // The profile folder is only ever set here, to the default, when the switch file is absent;
    // otherwise it is left as it was.
    if (!QFile::exists(data + QLatin1String(kProfilesSwitchFile))) {
        profile = QString::fromLatin1(kDefaultProfileFolder);
    }
}

QString chooseDataFolder(const QString& programFolder, bool programFolderWritable,
                         const QString& perUserFolder) {
    return withSlash(programFolderWritable ? programFolder : perUserFolder);
}

bool isFolderWritable(const QString& folder) {
    QTemporaryFile probe(withSlash(folder) + QStringLiteral(".quillmar-probe-XXXXXX"));
    // The probe file is deleted when the QTemporaryFile goes out of scope.
    return probe.open();
}

QString perUserDataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        // This fallback is used when Qt reports no data location.
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return withSlash(base) + QStringLiteral("quillmar/");
}

Folders foldersForProgram(const QString& programFolder) {
    Folders f;
    f.program = withSlash(programFolder);
    f.data = chooseDataFolder(f.program, isFolderWritable(f.program), perUserDataFolder());
    makePrivateFolder(f.data);
    return f;
}

} // namespace qm
