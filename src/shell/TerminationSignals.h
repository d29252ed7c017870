#pragma once

#include <functional>

namespace qm {

// Turns SIGTERM, SIGINT and SIGHUP (session end, a kill from the shell) into
// a call of `onSignal` from the event loop, so the program closes its main
// window the normal way and saves what it must, instead of dying mid-write.
// Call once, after the application object exists.
void installTerminationHandler(std::function<void()> onSignal);

} // namespace qm
