#include "HelperLibrary.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace qm {

// Defined here so the vtable lives in one object file.
HelperLibrary::~HelperLibrary() = default;

std::optional<QString> BuiltInHelperLibrary::GetMD5(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

LibraryCall::LibraryCall(const QString& programFolder, const char* fileName)
    : m_path(programFolder + QLatin1String(fileName)) {}

LibraryCall::~LibraryCall() {
    if (m_library) {
        // Released at once; the library stays mapped, because the windows
        // it showed may have registered types with Qt that must not vanish
        // under the running program.
        m_library->unload();
        delete m_library;
    }
}

bool LibraryCall::present() const {
    return QFileInfo(m_path).isFile();
}

QFunctionPointer LibraryCall::resolve(const char* name, const QString& cannotLoad) {
    if (!m_library) {
        m_library = new QLibrary(m_path);
        m_library->setLoadHints(QLibrary::PreventUnloadHint);
        if (!m_library->load()) {
            m_error = cannotLoad;
            return nullptr;
        }
    }
    QFunctionPointer f = m_library->resolve(name);
    if (!f) {
        // The loader's own words for the failed look-up, when Qt kept them.
        const char* why = ::dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : m_library->errorString();
    }
    return f;
}

std::optional<QString> ProgramHelperLibrary::GetMD5(const QString& text) {
    m_error.clear();
    LibraryCall call(m_folder, kHelperLibraryFile);
    using Fn = void (*)(const char*, char*);
    const auto getMD5 = call.function<Fn>("GetMD5", QString());
    if (!getMD5) {
        m_error = call.error();
        return std::nullopt;
    }
    char out[33] = {};
    getMD5(text.toUtf8().constData(), out);
    return QString::fromLatin1(out, 32);
}

} // namespace qm
