/*
 * Case-insensitive lookups for the stream classes. A ClassInfo finds a property by name, starting
 * where its previous search ended. The font character sets convert between names and numbers. Only
 * ASCII case is folded, so a file's property names match in any letter case.
 */
#include "StreamClass.h"

#include <cstring>

namespace qm::stream {

namespace {
// Lowers only A to Z; every other byte, including the UTF-8 bytes of non-ASCII letters, stays as
// it is.
inline char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

struct NamedCharSet {
    const char* name;
    int value;
};
constexpr NamedCharSet kCharSets[] = {
    {"ANSI_CHARSET", 0},     {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},     {"SHIFTJIS_CHARSET", 128},   {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},  {"GB2312_CHARSET", 134},     {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},  {"TURKISH_CHARSET", 162},    {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186},     {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},   {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};
} // namespace

// Lengths must match first, so a name never equals a prefix of another; equal bytes skip the
// folding.
bool equalsIgnoringAsciiCase(const char* a, qsizetype alen, const char* b, qsizetype blen) {
    if (alen != blen) {
        return false;
    }
    for (qsizetype i = 0; i < alen; ++i) {
        if (a[i] != b[i] && foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

ClassInfo::ClassInfo(QByteArray className, std::vector<PropertyInfo> properties, bool isComponent)
    : m_className(std::move(className)), m_properties(std::move(properties)),
      m_isComponent(isComponent) {}

// Tries each property once, starting at `hint` and wrapping around: with five properties and hint
// 3 the order is 3, 4, 0, 1, 2. A hit at 4 leaves hint 5, so the next search begins at 5 % 5 = 0.
// With no properties the loop never runs and nothing is divided by zero.
const PropertyInfo* ClassInfo::find(const char* name, qsizetype length, qsizetype& hint) const {
    const qsizetype n = static_cast<qsizetype>(m_properties.size());
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype i = (hint + k) % n;
        const PropertyInfo& p = m_properties[static_cast<size_t>(i)];
        if (equalsIgnoringAsciiCase(p.name.constData(), p.name.size(), name, length)) {
            hint = i + 1;
            return &p;
        }
    }
    return nullptr;
}

const char* charSetName(int value) {
    for (const auto& c : kCharSets) {
        if (c.value == value) {
            return c.name;
        }
    }
    return nullptr;
}

// Names compare whole and without regard to ASCII case, so "default_charset" gives 1.
int charSetValue(const char* name, qsizetype length) {
    for (const auto& c : kCharSets) {
        if (equalsIgnoringAsciiCase(c.name, static_cast<qsizetype>(std::strlen(c.name)), name,
                                    length)) {
            return c.value;
        }
    }
    return -1;
}

} // namespace qm::stream
