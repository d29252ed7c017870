#pragma once

// The updater: started by the mail program just before it ends, it waits
// for the program to be gone, copies the downloaded files over their
// destinations (or runs a setup program), notes success in the installation
// information file and starts the program again.

#include <QStringList>

namespace qm {

// How long the updater waits for the program to end before it gives up.
inline constexpr int kUpdaterWaitSeconds = 600;

// Runs the updater for its command line (the arguments after the program
// name) and returns its exit code.
int runUpdater(const QStringList& arguments);

} // namespace qm
