#pragma once

// The key of the private-messages hot key is kept in the profile as a
// Windows virtual-key code (the file format); the windows speak Qt::Key.

namespace qm {

// The Qt::Key of a virtual-key code, 0 when it has none.
int qtKeyFromVirtualKey(int virtualKey);
// The virtual-key code of a Qt::Key, 0 when it has none.
int virtualKeyFromQtKey(int qtKey);

} // namespace qm
