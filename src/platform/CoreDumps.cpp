#include "CoreDumps.h"

#include <sys/resource.h>

namespace qm {

// A zero hard limit cannot be raised again without privilege.
bool disableCoreDumps() {
    const rlimit none{0, 0};
    return ::setrlimit(RLIMIT_CORE, &none) == 0;
}

} // namespace qm
