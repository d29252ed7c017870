#pragma once

// The words an import puts in its list of problems, looked up by their
// language keys in the import's table of texts (section "import"). The
// import window gives those of the user's language; without it they are
// English.

#include "outside/LibraryTexts.h"

#include <QString>

#include <functional>

namespace qm {

using ProblemTexts = std::function<QString(const char* key)>;

inline QString englishProblemText(const char* key) {
    return QString::fromUtf8(englishOf(kImportTexts, key));
}

// "<where>: <what>", the parts put in at once, so that a "%2" in a file
// name stays as it is.
inline QString problemLine(const ProblemTexts& texts, const char* key, const QString& where,
                           const QString& what) {
    return texts(key).arg(where, what);
}

} // namespace qm
