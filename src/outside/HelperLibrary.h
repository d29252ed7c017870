#pragma once

// The functions of the helper library that the program calls for some menu
// commands and for making filter identifiers. Callers hold the interface, so
// the library can be loaded from beside the program or provided in-process.

#include <QString>

#include <optional>

namespace qm {

class HelperLibrary {
public:
    virtual ~HelperLibrary();

    // The MD5 digest of the UTF-8 bytes of `text` as 32 upper-case
    // hexadecimal digits. nullopt when the library is unavailable; the
    // caller then reports "Unable to Load DLL.".
    virtual std::optional<QString> GetMD5(const QString& text) = 0;
};

// The helper functions computed in this process; always available.
class BuiltInHelperLibrary : public HelperLibrary {
public:
    std::optional<QString> GetMD5(const QString& text) override;
};

} // namespace qm
