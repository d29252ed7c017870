#pragma once

#include <QString>

#include <array>

namespace qm {

// The four parts of a version text: split at "."; parts past the fourth are
// ignored and missing ones are "0" ("1.12.68" gives 1, 12, 68, 0).
std::array<QString, 4> SplitVersion(const QString& text);

// True when `announced` is a newer version than `installed`: the first part
// that differs decides; two whole numbers compare by value, anything else
// as lower-case text. Equal in all parts is not newer. Dates in the form
// "yyyy-mm-dd hh:nn:ss" have no ".", so they compare as one text part, which
// orders them correctly.
bool isNewerVersion(const QString& announced, const QString& installed);

} // namespace qm
