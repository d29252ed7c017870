#pragma once

// The sample files of other programs' mail and contacts in
// tests/fixtures/import (the test program defines QM_IMPORT_FIXTURES).

#include <QString>

namespace qm::test {

inline QString importFixture(const char* name) {
    return QStringLiteral(QM_IMPORT_FIXTURES "/") + QLatin1String(name);
}

} // namespace qm::test
