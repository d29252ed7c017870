#pragma once

// Building object-stream bytes by hand in tests.

#include <QByteArray>

namespace qm::test {

// A length byte and the text.
inline QByteArray shortString(const QByteArray& s) {
    return char(s.size()) + s;
}

// A tag-6 string value.
inline QByteArray ascii(const char* s) {
    return '\x06' + shortString(s);
}

// A tag-7 identifier value.
inline QByteArray identifier(const char* s) {
    return '\x07' + shortString(s);
}

} // namespace qm::test
