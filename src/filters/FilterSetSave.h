#pragma once

#include "core/Engine.h"

namespace qm {

// Writes the engine's filter set to "filters.dat" after a change. When the
// file cannot be written the user is told why and the set goes back to
// `before`, so what the program works with stays what the file holds.
// False then.
bool saveFilterSet(Engine& engine, const TtwFilter& before);

} // namespace qm
