// sign-update: makes the maker's key pair and signs release folders.
//
//   sign-update keygen SECRET-KEY-FILE
//       writes a new secret key (hex, mode 0600) and prints the public key,
//       the value of the CMake setting QM_UPDATE_PUBLIC_KEY.
//   sign-update sign SECRET-KEY-FILE RELEASE-FOLDER DESCRIPTION-FILE
//                    VERSION DATE PROTOCOL FILE-PATH [UPGRADE-MESSAGE]
//       writes the update description for every file below RELEASE-FOLDER
//       (sub-folders become "/" in the file names), signed.

#include "platform/Error.h"
#include "store/ObjectStream.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Exit status 2 marks wrong usage; the other functions use 1 for failures.
int usage() {
    std::fprintf(stderr,
                 "usage: sign-update keygen SECRET-KEY-FILE\n"
                 "       sign-update sign SECRET-KEY-FILE RELEASE-FOLDER DESCRIPTION-FILE "
                 "VERSION DATE PROTOCOL FILE-PATH [UPGRADE-MESSAGE]\n");
    return 2;
}

int keygen(const QString& secretFile) {
    const auto [pub, sec] = qm::makeUpdateKeyPair();
    QFile file(secretFile);
    // NewOnly makes keygen fail instead of overwriting an existing secret key file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(secretFile),
                     qPrintable(file.errorString()));
        return 1;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(sec.toHex() + "\n");
    file.close();
    // The test expects the printed public key to be 64 hex characters.
    std::printf("%s\n", pub.toHex().constData());
    return 0;
}

// a holds the arguments after "sign": key file, release folder, description file, version, date,
// protocol and file path, with an optional message at index 7.
int sign(const QStringList& a) {
    QFile keyFile(a[0]);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(a[0]));
        return 1;
    }
    // trimmed drops the newline that keygen wrote after the hex.
    const QByteArray secret = QByteArray::fromHex(keyFile.readAll().trimmed());
    const QDir release(a[1]);
    // Made absolute so it can be compared with each iterated file, which keeps the description out
    // of its own list when it is written inside the release folder.
    const QString output = QFileInfo(a[2]).absoluteFilePath();
    qm::TpwServer d;
    d.VersionNumber = a[3];
    d.VersionDate = a[4];
    d.Protocol = a[5];
    d.FilePath = a[6];
    d.UpgradeMsg = a.value(7);
    QStringList names;
    // Includes hidden files and walks sub-folders; relativeFilePath turns nested files into names
    // joined with "/".
    QDirIterator it(release.absolutePath(), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).absoluteFilePath() != output) {
            names << release.relativeFilePath(path);
        }
    }
    // Sorting gives the same file order on every run, whatever order the directory iteration
    // returned.
    names.sort();
    QStringList hashes;
    for (const QString& name : names) {
        const QString path = release.filePath(name);
        const qint64 size = QFileInfo(path).size();
        // FileSize is a qint32, so a larger file stops the run instead of being stored truncated.
        if (size > std::numeric_limits<qint32>::max()) {
            std::fprintf(stderr, "%s is too large for a description\n", qPrintable(name));
            return 1;
        }
        qm::TServerFile& f = d.ServerFiles.append();
        f.FileName = name;
        f.FileSize = qint32(size);
        // hashes stays parallel to ServerFiles, one entry per name in the same order.
        hashes << qm::fileSha256(path);
    }
    // A qm::Error from either signing or saving is printed and gives exit 1, leaving nothing
    // reported on stdout.
    try {
        qm::signDescription(d, hashes, secret);
        qm::stream::SaveToFile(d, output);
    } catch (const qm::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // keygen needs exactly one argument. sign needs at least seven after the word "sign", and
    // anything beyond the eighth is ignored. Every other form prints the usage text.
    if (args.value(0) == QLatin1String("keygen") && args.size() == 2) {
        return keygen(args[1]);
    }
    if (args.value(0) == QLatin1String("sign") && args.size() >= 8) {
        return sign(args.mid(1));
    }
    return usage();
}
