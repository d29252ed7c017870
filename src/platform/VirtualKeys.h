#pragma once

// The key of the private-messages hot key is kept in the profile as a
// Windows virtual-key code (the file format); the windows speak Qt::Key.

#include <QList>
#include <QString>

namespace qm {

// The Qt::Key of a virtual-key code, 0 when it has none.
int qtKeyFromVirtualKey(int virtualKey);
// The virtual-key code of a Qt::Key, 0 when it has none.
int virtualKeyFromQtKey(int qtKey);

// The name a keyboard shows for a virtual-key code ("A", "F5", "Num 3",
// "Page Up", "Browser Back"); empty for a code that has none.
QString virtualKeyName(int virtualKey);

// The codes the private-messages hot key may use, in the order of its key
// list: 8 to 9, 13, 20 to 145, the browser and media keys 166 to 183 and
// 186 to 255, each that has a name and a key this program can see.
QList<int> hotKeyCodes();

} // namespace qm
