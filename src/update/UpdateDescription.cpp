/*
 * Tells the object stream how to read the update description's two classes. Each ClassInfo pairs
 * every stored property name with the member it fills, and readDescription loads one TpwServer
 * from a file through that table. Enumerated members go through enumProperty with the identifier
 * lists from UpdateTypes, so a stored identifier is matched by its position in that list.
 */
#include "UpdateDescription.h"

#include "platform/Error.h"

namespace qm {

using namespace stream;

const ClassInfo& TServerFile::staticStreamClass() {
    using T = TServerFile;
    // A function-local static: the table is built on the first call, and the same object is
    // returned on every later call.
    static const ClassInfo c("TServerFile",
                             {
                                 property<&T::FileName>("FileName"),
                                 property<&T::FileSize>("FileSize"),
                                 enumProperty<&T::TargetDir>("TargetDir", targetDirNames()),
                                 property<&T::SubDir>("SubDir"),
                             });
    return c;
}

TpwServer::TpwServer() {
    // The component's default Name. A description file that carries its own Name property can
    // replace it when read.
    Name = QStringLiteral("pwServer");
}

const ClassInfo& TpwServer::staticStreamClass() {
    using T = TpwServer;
    static const ClassInfo c(
        "TpwServer",
        [] {
            // The list starts from componentProperties(), and the server's own properties are
            // appended after those entries. The stream therefore knows the component's inherited
            // properties as well as the ones added here.
            std::vector<PropertyInfo> v = componentProperties();
            auto add = [&v](PropertyInfo p) { v.push_back(std::move(p)); };
            add(property<&T::ServerFiles>("ServerFiles"));
            add(property<&T::Protocol>("Protocol"));
            add(property<&T::FilePath>("FilePath"));
            add(property<&T::Port>("Port"));
            add(property<&T::Login>("Login"));
            add(property<&T::UserID>("UserID"));
            add(property<&T::Password>("Password"));
            add(property<&T::VersionDate>("VersionDate"));
            add(property<&T::VersionNumber>("VersionNumber"));
            add(property<&T::UpgradeMsg>("UpgradeMsg"));
            add(enumProperty<&T::UpgradeMethod>("UpgradeMethod", upgradeMethodNames()));
            add(property<&T::ExeFile>("ExeFile"));
            add(property<&T::ExtractParams>("ExtractParams"));
            add(property<&T::ExitCode>("ExitCode"));
            add(property<&T::ClosePatchwell>("ClosePatchwell"));
            add(enumProperty<&T::MiscFilesUpgrade>("MiscFilesUpgrade", miscFilesNames()));
            add(property<&T::SecurityCode>("SecurityCode"));
            return v;
        }(),
        true);
    return c;
}

void readDescription(TpwServer& server, const QString& path) {
    try {
        // Property names that are not in the table are skipped, so a description with extra fields
        // still fills the members it does name.
        LoadFromFile(server, path, ReadOptions{.skipUnknownProperties = true});
    } catch (const Error&) {
        // What was read before the fault stays; the rest keeps its values.
    }
}

} // namespace qm
