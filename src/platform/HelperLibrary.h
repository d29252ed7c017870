#pragma once

// The functions of the helper library that the program calls for some menu
// commands and for making filter identifiers. Callers hold the interface, so
// the library can be loaded from beside the program or provided in-process.

#include <QString>

#include <optional>

class QLibrary;

namespace qm {

class HelperLibrary {
public:
    virtual ~HelperLibrary();

    // The MD5 digest of the UTF-8 bytes of `text` as 32 upper-case
    // hexadecimal digits. nullopt when the library is unavailable; the
    // caller then reports "Unable to Load DLL.".
    virtual std::optional<QString> GetMD5(const QString& text) = 0;

    // Why the last call gave nothing, when the library can tell better than
    // "Unable to Load DLL." (a function missing from it); empty otherwise.
    virtual QString lastError() const { return {}; }
};

// The helper functions computed in this process; always available.
class BuiltInHelperLibrary : public HelperLibrary {
public:
    std::optional<QString> GetMD5(const QString& text) override;
};

// The libraries beside the program, each loaded for one call.
inline constexpr char kHelperLibraryFile[] = "libquillmar.so";
inline constexpr char kImportLibraryFile[] = "libimport.so";
inline constexpr char kExportLibraryFile[] = "libexport.so";

// One call into a library beside the program: the library is loaded, the
// function looked up by name, called by the holder, and released when the
// holder goes.
class LibraryCall {
public:
    LibraryCall(const QString& programFolder, const char* fileName);
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    // True when the library file is there at all.
    bool present() const;
    // The function `name`, or null with error() telling why: "Unable to
    // Load DLL." (`cannotLoad`) when the library cannot be loaded, the
    // system's text when the function is not in it.
    template <class Fn> Fn function(const char* name, const QString& cannotLoad) {
        return reinterpret_cast<Fn>(resolve(name, cannotLoad));
    }
    const QString& error() const { return m_error; }

private:
    QFunctionPointer resolve(const char* name, const QString& cannotLoad);

    QString m_path;
    QString m_error;
    QLibrary* m_library = nullptr;
};

// The digest text from "libquillmar.so" beside the program.
class ProgramHelperLibrary : public HelperLibrary {
public:
    explicit ProgramHelperLibrary(QString programFolder) : m_folder(std::move(programFolder)) {}
    std::optional<QString> GetMD5(const QString& text) override;
    QString lastError() const override { return m_error; }

private:
    QString m_folder;
    QString m_error;
};

} // namespace qm
