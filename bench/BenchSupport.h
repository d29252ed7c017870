#pragma once

// Small helpers the benchmarks share: peak memory, a stopwatch, the folder
// a bench writes in, and a profile that lets a bench run unattended.

#include "store/Profile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace qm::bench {

// A field of /proc/self/status in KB ("VmRSS:", "VmHWM:").
inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

// Starts a new peak-memory measurement from the current resident size.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident memory since the last resetPeak(), above `baseKb`, in MB.
inline double peakAboveMb(long baseKb) {
    return (statusKb("VmHWM:") - baseKb) / 1024.0;
}

inline double seconds(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// A fresh folder for the files of the bench `name`, below `base` (a folder
// named on the command line) or, when that is empty, below the system's
// temporary folder; removed when it goes. A folder that does not exist or
// cannot be written ends the bench with a message saying so, rather than
// letting it write its files somewhere else.
inline std::unique_ptr<QTemporaryDir> scratchFolder(const char* name, const QString& base = {}) {
    const QString parent = base.isEmpty() ? QDir::tempPath() : base;
    if (!QFileInfo(parent).isDir()) {
        std::fprintf(stderr, "%s: the folder \"%s\" does not exist.\n", name, qPrintable(parent));
        std::exit(2);
    }
    auto dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + QLatin1String(name) +
                                               QStringLiteral("-XXXXXX"));
    if (!dir->isValid()) {
        std::fprintf(stderr, "%s: cannot make a folder in \"%s\": %s\n", name, qPrintable(parent),
                     qPrintable(dir->errorString()));
        std::exit(2);
    }
    return dir;
}

// The folder argument `index` of the command line, or empty.
inline QString folderArgument(int argc, char** argv, int index) {
    return argc > index ? QString::fromLocal8Bit(argv[index]) : QString();
}

// A bench runs with nobody at the screen: it stays off the session bus, so
// off the user's keyring (call first in main, before the application
// object), and the program it starts asks nothing at start (whether it is
// the desktop's mail program), checks no mail and looks for no update on
// its own.
inline void keepOffTheSessionBus() {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
}
inline void makeUnattended(TtwProfile& profile) {
    profile.CheckDefault = false;
    profile.CheckStartup = false;
    profile.AutoUpdate = false;
}

} // namespace qm::bench
