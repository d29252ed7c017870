#pragma once

// Small helpers the benchmarks share: peak memory and a stopwatch.

#include <QElapsedTimer>

#include <cstring>
#include <fstream>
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

} // namespace qm::bench
