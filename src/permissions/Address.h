#pragma once

#include <QString>

namespace qm {

// The address in a From text: what follows the last "<" (the whole text
// when there is none), with every ">" removed.
QString ExtractAddress(const QString& text);

// The domain in a From text: what follows the last "@" (the whole text when
// there is none), with every ">" removed.
QString ExtractDomain(const QString& text);

} // namespace qm
