#pragma once

#include "support/TempFolder.h"

#include <QByteArray>
#include <QFile>

namespace qm::test {

// The lock folder of the mail program's lock, private to the test.
class PrivateRuntime {
public:
    PrivateRuntime() {
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateRuntime() { qputenv("XDG_RUNTIME_DIR", m_saved); }
    QString path() const { return m_dir.path(); }

private:
    TempFolder m_dir;
    QByteArray m_saved;
};

} // namespace qm::test
