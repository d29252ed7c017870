#pragma once

// The programs hold passwords in memory (typed into a prompt, read from the
// keyring): a crash must not leave them on disk in a core file.

namespace qm {

// Sets this process's core-file limit, soft and hard, to zero, which the
// helper processes it starts inherit; the kernel then writes no core file,
// and the desktop's crash collectors (systemd-coredump, apport) store none.
// True when the limit is in place.
bool disableCoreDumps();

} // namespace qm
