#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// Fills the "%s" and "%d" placeholders of a language text with `args`, in
// order; "%%" is a percent sign. A translation with fewer placeholders than
// arguments drops the rest; one with more leaves them empty, so a faulty
// translation never crashes or shows garbage.
QString formatText(const QString& pattern, const QStringList& args);

} // namespace qm
