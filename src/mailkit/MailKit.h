#pragma once

namespace qm {

// Sets up the mail libraries (libcurl's TLS back end, GMime) once for the
// process. The program calls it on the main thread at start-up: libcurl's
// one-time set-up is not meant to run first on a worker thread, which is
// where the clients otherwise would bring it about.
void initializeMailKit();

} // namespace qm
