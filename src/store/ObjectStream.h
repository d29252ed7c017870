#pragma once

// The binary object stream every store file is written in: "TPF0", the class
// name, the component name, then tagged property values. The generic reader
// and writer walk a class's property descriptors (StreamClass.h).

#include "StreamClass.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace qm::stream {

// A stored object: a store's root. It publishes `Name` (the component name,
// never written as a property) and `Tag` (declared default 0) before the
// store's own properties, and carries the placement pair `Left`/`Top`.
class Component : public Streamable {
public:
    QString Name;
    qint32 Tag = 0;
    qint32 Left = 0;
    qint32 Top = 0;

protected:
    // `Name` and `Tag`, to begin every component class's property list.
    static std::vector<PropertyInfo> componentProperties();
};

struct ReadOptions {
    // Skip properties the class does not know instead of failing. Only the
    // profile reads this way, so that a file written by a newer version
    // still loads.
    bool skipUnknownProperties = false;
};

// The error texts of the reader; every one is shown to the user as it is.
namespace messages {
inline const char* const InvalidStreamFormat = "Invalid stream format";
inline const char* const StreamReadError = "Stream read error";
inline const char* const PropertyDoesNotExist = "Property %1 does not exist";
inline const char* const InvalidPropertyPath = "Invalid property path";
inline const char* const InvalidPropertyValue = "Invalid property value";
inline const char* const PropertyIsReadOnly = "Property is read-only";
} // namespace messages

// Writes `object` as one object stream. `flush` (when given) is called with
// the bytes produced so far whenever they pass a chunk size, and takes them
// away; the rest stays in the returned array.
QByteArray writeObject(const Component& object, const std::function<void(QByteArray&)>& flush = {});

// Reads one object stream over `object`: properties found in the data
// replace the object's values, the others keep theirs. On failure an Error
// carries the reader's message; what was read before it stays set.
void readObject(Component& object, const char* data, qsizetype size, ReadOptions options = {});
inline void readObject(Component& object, const QByteArray& data, ReadOptions options = {}) {
    readObject(object, data.constData(), data.size(), options);
}

// Reads the file at `path` over `object`. A missing file changes nothing.
// Raises "Cannot open file "%s". %s" and the reader's messages.
void LoadFromFile(Component& object, const QString& path, ReadOptions options = {});

// Rewrites the file at `path` from `object`, atomically: a failure part-way
// leaves the previous file as it was. Raises "Cannot create file "%s". %s".
void SaveToFile(const Component& object, const QString& path);

// The exact 80-bit extended form of a double, and back (rounded to nearest).
void doubleToExtended(double value, unsigned char out[10]);
double extendedToDouble(const unsigned char in[10]);

} // namespace qm::stream
