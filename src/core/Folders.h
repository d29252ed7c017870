#pragma once

#include <QString>

namespace qm {

inline constexpr char kProfilesSwitchFile[] = "profiles.dat";
inline constexpr char kDefaultProfileFolder[] = "profile/default/";
// The temp folder's sub-folders that hold the parts of one message each.
inline constexpr char kMessagePartsPrefix[] = "message-";

// Where the program finds its files. All folder texts end with "/".
struct Folders {
    // The folder of the program file: the files shipped with the program
    // ("lang/", "help/") are read from here.
    QString program;
    // The folder the data lives under: the program folder itself, or the
    // per-user data folder when the program folder cannot be written to
    // (a system-wide install).
    QString data;
    // The active profile's folder relative to `data`: "profile/default/",
    // or empty when a file "profiles.dat" exists in `data`.
    QString profile;

    QString profileDir() const { return data + profile; }
    QString profileFile(const QString& name) const { return data + profile + name; }
    QString tempDir() const { return data + QStringLiteral("temp/"); }
    // The attachments of the message in the preview, apart from the files
    // other windows keep in the temp folder.
    QString previewDir() const { return data + QStringLiteral("temp/preview/"); }
    QString attachDir() const { return data + QStringLiteral("attach/"); }
    QString langDir() const { return program + QStringLiteral("lang/"); }
    QString helpDir() const { return program + QStringLiteral("help/"); }

    // Decides `profile` from the presence of "profiles.dat" in `data`; the
    // content of that file is never read. Once empty it stays empty.
    void decideProfileFolder();
};

// Chooses the data folder for a program folder: the program folder when
// `programFolderWritable`, else `perUserFolder`. Both end with "/".
QString chooseDataFolder(const QString& programFolder, bool programFolderWritable,
                         const QString& perUserFolder);

// True when a file can be created in `folder` (tried for real, not guessed
// from permission bits).
bool isFolderWritable(const QString& folder);

// The per-user data folder: ~/.local/share/quillmar/ (XDG data home).
QString perUserDataFolder();

// Makes the folders for a program living in `programFolder`.
Folders foldersForProgram(const QString& programFolder);

} // namespace qm
