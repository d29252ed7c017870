#pragma once

// The installation information file the wizard hands to the updater: plain
// text, CR LF line ends. Line 1 the announced version, line 2 its date; then
// either source/destination pairs (self upgrade) or the setup program's path
// (external setup). The updater appends "Completed" when it finished.
//
// Shared by the mail program and the updater, so it needs Qt Core only.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

inline constexpr char kCompletedLine[] = "Completed";

struct InstallInfo {
    QString version;
    QString date;
    QStringList rest; // the lines after the first two, "Completed" excluded
    bool completed = false;

    // The source/destination pairs of a self upgrade (an even number of lines).
    QList<QPair<QString, QString>> pairs() const;
};

// Writes the file atomically. Throws Error when it cannot.
void writeInstallInfo(const QString& path, const QString& version, const QString& date,
                      const QStringList& lines);

// Reads the file; nothing when it does not exist or cannot be read.
std::optional<InstallInfo> readInstallInfo(const QString& path);

// Appends the line "Completed" and flushes it to disk. False on failure.
bool appendCompleted(const QString& path);

// ---- replacing files ----

// Where the file a replacement took the place of is kept until the
// restarted program has started.
QString keptOriginalPath(const QString& destination);

// Puts a copy of `source` in place of `destination` so that at every moment
// `destination` is either the old file or the complete new one: the copy is
// written beside it, flushed to disk and renamed over it. The old file is
// kept under keptOriginalPath() first. The new file takes the permissions
// of the one it replaces (a new file those of `source`). Folders of the
// destination are made. Returns an empty text on success, else what failed.
QString replaceFile(const QString& source, const QString& destination);

// Puts every kept original back over its destination (an update that did
// not complete), or removes the kept originals (one that did).
void restoreKeptOriginals(const QList<QPair<QString, QString>>& pairs);
void removeKeptOriginals(const QList<QPair<QString, QString>>& pairs);

} // namespace qm
