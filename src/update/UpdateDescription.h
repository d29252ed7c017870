#pragma once

// The update description: one `TpwServer` component in an object stream,
// naming the new version and its files.

#include "UpdateTypes.h"

#include "store/ObjectStream.h"

namespace qm {

// One file of the new version.
class TServerFile : public stream::Streamable {
public:
    QString FileName; // may hold a relative sub-path with "/" or "\"
    qint32 FileSize = 0;
    TpwTargetDir TargetDir = tdApp;
    QString SubDir;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TServerFile&) const = default;
};

class TpwServer : public stream::Component {
public:
    TpwServer();

    stream::Collection<TServerFile> ServerFiles;
    QString Protocol;
    QString FilePath;
    qint32 Port = 0;
    bool Login = false;
    QString UserID;
    QString Password; // scrambled
    QString VersionDate;
    QString VersionNumber;
    QString UpgradeMsg;
    TpwUpgradeMethod UpgradeMethod = umSelfUpgrade;
    QString ExeFile;
    QString ExtractParams;
    qint64 ExitCode = 0;
    bool ClosePatchwell = false;
    TpwMiscFilesUpgradeBehavior MiscFilesUpgrade = mfuAlwaysDownload;
    // The signature of the description and the SHA-256 of every file
    // (UpdateSignature.h).
    QString SecurityCode;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Reads the description at `path` over `server`. Reading stops silently on
// any error: a missing or malformed file leaves what was read before.
void readDescription(TpwServer& server, const QString& path);

} // namespace qm
