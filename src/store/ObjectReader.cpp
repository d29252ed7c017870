/*
 * Parses the binary object stream over an existing Component, taking its bytes from a memory range
 * or a file. readRoot checks the "TPF0" signature, skips the header flag byte and the class name,
 * takes the component name, reads properties up to a zero byte, and then skips any child
 * components. Each property name is a dotted path resolved through the class's PropertyInfo
 * descriptors, and each value is decoded by its tag and stored through the descriptor's setters.
 * Every byte goes through need(), so truncated data throws "Stream read error" rather than reading
 * past the end.
 */
#include "ObjectStream.h"

#include "platform/Error.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace qm::stream {

namespace {

// Limits the recursion of skipValue and skipChildren, so deeply nested data fails with an Error
// instead of exhausting the stack.
constexpr int kMaxNesting = 64;

// Nothing inside the reader catches this, so the first failure ends the whole read and leaves
// earlier properties already set on the object.
[[noreturn]] void fail(const char* message) {
    throw Error(QString::fromLatin1(message));
}

// A cursor over [data, data+size) that never owns the bytes, so they must outlive readRoot.
class Reader {
public:
    Reader(const char* data, qsizetype size, ReadOptions options)
        : m_p(reinterpret_cast<const unsigned char*>(data)), m_end(m_p + size), m_options(options) {
    }

    void readRoot(Component& root) {
        need(4);
        if (std::memcmp(m_p, "TPF0", 4) != 0) {
            fail(messages::InvalidStreamFormat);
        }
        m_p += 4;
        readPrefix();
        skipShortString();                              // class name: not checked
        root.Name = QString::fromLatin1(shortString()); // component name
        // The root's own properties are read with `root` passed in, which is the only case where
        // Left and Top are accepted.
        while (peek() != 0) {
            property(root, &root);
        }
        // Consumes the zero that ends the list; peek() has just shown that it is present.
        ++m_p;
        // Child components are parsed only to move past them; nothing in them reaches the object.
        skipChildren(0);
    }

private:
    // ---- raw input ----
    void need(qsizetype n) {
        // Comparing the distance that is left, rather than forming m_p + n, keeps the check valid
        // for any n.
        if (m_end - m_p < n) {
            fail(messages::StreamReadError);
        }
    }
    unsigned char peek() {
        need(1);
        return *m_p;
    }
    unsigned char byte() {
        need(1);
        return *m_p++;
    }
    // Builds the value from the highest byte down, so bytes 01 02 read as qint16 give 0x0201 =
    // 513. Working in the unsigned type avoids shifting a negative value, and the final cast
    // restores the sign, so FF FF read as qint16 is -1.
    template <class T> T little() {
        need(sizeof(T));
        std::make_unsigned_t<T> v = 0;
        for (size_t i = sizeof(T); i-- > 0;) {
            v = static_cast<std::make_unsigned_t<T>>((v << 8) | m_p[i]);
        }
        m_p += sizeof(T);
        return static_cast<T>(v);
    }
    // Checks that the whole payload is present, so callers can advance by the result without a
    // further check.
    qsizetype length32() {
        const quint32 n = little<quint32>();
        need(static_cast<qsizetype>(n));
        return static_cast<qsizetype>(n);
    }
    // A short string as a view into the data.
    std::pair<const char*, qsizetype> shortStringView() {
        // The length is one byte, 0 to 255, and the returned view points into the input.
        const unsigned char n = byte();
        need(n);
        const char* s = reinterpret_cast<const char*>(m_p);
        m_p += n;
        return {s, n};
    }
    QByteArray shortString() {
        auto [s, n] = shortStringView();
        return QByteArray(s, n);
    }
    void skipShortString() { shortStringView(); }

    // The flag byte of a component header, and the position that may follow.
    void readPrefix() {
        // A first byte of 0xF0 or above is a flag byte. With flag value 2, a position integer
        // follows and is skipped by the size its tag gives (1, 2 or 4 bytes). A lower byte belongs
        // to the class name and is left in place.
        if (peek() >= 0xF0) {
            const unsigned char flags = byte();
            if (flags & 2) {
                const unsigned char t = byte();
                if (t == 2) {
                    need(1), m_p += 1;
                } else if (t == 3) {
                    need(2), m_p += 2;
                } else if (t == 4) {
                    need(4), m_p += 4;
                } else {
                    fail(messages::InvalidPropertyValue);
                }
            }
        }
    }

    // ---- values ----
    qint64 integerOfTag(unsigned char t) {
        // Tags 2, 3 and 4 are signed 8, 16 and 32-bit values, so tag 2 followed by 0xFF gives -1.
        // Any other tag fails.
        switch (t) {
        case 2:
            return static_cast<qint8>(byte());
        case 3:
            return little<qint16>();
        case 4:
            return little<qint32>();
        default:
            fail(messages::InvalidPropertyValue);
        }
    }

    // An identifier value: tag 7, or the tags that stand for one.
    QByteArray identifier() {
        // Maps the tags that stand for a word to that word, so Boolean and enumeration values are
        // matched by name whichever form was written.
        switch (byte()) {
        case 7:
            return shortString();
        case 8:
            return QByteArrayLiteral("False");
        case 9:
            return QByteArrayLiteral("True");
        case 13:
            return QByteArrayLiteral("nil");
        case 0:
            return QByteArrayLiteral("Null");
        default:
            fail(messages::InvalidPropertyValue);
        }
    }

    // A linear search that ignores ASCII case. The first match wins.
    static qsizetype indexOf(const QList<QByteArray>& ids, const QByteArray& name) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (equalsIgnoringAsciiCase(ids[i].constData(), ids[i].size(), name.constData(),
                                        name.size())) {
                return i;
            }
        }
        return -1;
    }

    QString string() {
        // Tag 6 is a short Windows-1252 string and 12 a Windows-1252 string with a 32-bit length.
        // Tag 18 is UTF-16 code units, little-endian. Tag 20 is UTF-8 with a 32-bit byte count.
        switch (byte()) {
        case 6: {
            const unsigned char n = byte();
            need(n);
            QString s = fromWin1252(reinterpret_cast<const char*>(m_p), n);
            m_p += n;
            return s;
        }
        case 12: {
            const qsizetype n = length32();
            QString s = fromWin1252(reinterpret_cast<const char*>(m_p), n);
            m_p += n;
            return s;
        }
        case 18: {
            const quint32 count = little<quint32>();
            // The count is in code units, so 2*count bytes are needed. Comparing it with half of
            // what remains avoids overflowing 2*count: with 9 bytes left, at most 4 units pass.
            if (count > static_cast<quint32>((m_end - m_p) / 2)) {
                fail(messages::StreamReadError);
            }
            QString s(static_cast<qsizetype>(count), Qt::Uninitialized);
            char16_t* d = reinterpret_cast<char16_t*>(s.data());
            for (quint32 i = 0; i < count; ++i) {
                // Low byte first, so bytes 41 00 give 'A'. Units are copied as they are, so
                // unpaired surrogates survive.
                d[i] = static_cast<char16_t>(m_p[2 * i] | (m_p[2 * i + 1] << 8));
            }
            m_p += 2 * static_cast<qsizetype>(count);
            return s;
        }
        case 20: {
            const qsizetype n = length32();
            QString s = QString::fromUtf8(reinterpret_cast<const char*>(m_p), n);
            m_p += n;
            return s;
        }
        default:
            fail(messages::InvalidPropertyValue);
        }
    }

    double dateTime() {
        const unsigned char t = byte();
        // Tag 5 is a 10-byte extended value and 21 the raw bits of a double. Tag 19 is a 64-bit
        // integer taken as a number. Any other tag goes to integerOfTag, which fails on
        // non-integer tags.
        switch (t) {
        case 5: {
            need(10);
            const double v = extendedToDouble(m_p);
            m_p += 10;
            return v;
        }
        case 21: {
            const quint64 bits = little<quint64>();
            double v;
            std::memcpy(&v, &bits, 8);
            return v;
        }
        case 19:
            return static_cast<double>(little<qint64>());
        default:
            return static_cast<double>(integerOfTag(t));
        }
    }

    // Skips one value of any kind.
    void skipValue(int depth) {
        // Each nested list, collection item or child level adds one to depth.
        if (depth > kMaxNesting) {
            fail(messages::InvalidPropertyValue);
        }
        const unsigned char t = byte();
        switch (t) {
        case 0:
        case 8:
        case 9:
        case 13:
            return;
        // A list of values, ended by a zero byte.
        case 1:
            while (peek() != 0) {
                skipValue(depth + 1);
            }
            ++m_p;
            return;
        case 2:
            need(1), m_p += 1;
            return;
        case 3:
            need(2), m_p += 2;
            return;
        case 4:
        case 15:
            need(4), m_p += 4;
            return;
        case 5:
            need(10), m_p += 10;
            return;
        case 6:
        case 7:
            skipShortString();
            return;
        case 10:
        case 12:
        case 20:
            // length32 has already checked that the payload is present, so this advance stays
            // inside the data.
            m_p += length32();
            return;
        // A set is a run of short strings ended by a zero byte.
        case 11:
            while (peek() != 0) {
                skipShortString();
            }
            ++m_p;
            return;
        // A collection item may begin with an integer-tagged index, then must have tag 1 and a
        // property list.
        case 14:
            while (peek() != 0) {
                if (peek() >= 2 && peek() <= 4) {
                    skipValue(depth + 1);
                }
                if (byte() != 1) {
                    fail(messages::InvalidPropertyValue);
                }
                skipPropertyList(depth + 1);
            }
            ++m_p;
            return;
        case 16:
        // These tags all carry an 8-byte payload.
        case 17:
        case 19:
        case 21:
            need(8), m_p += 8;
            return;
        case 18: {
            const quint32 count = little<quint32>();
            if (count > static_cast<quint32>((m_end - m_p) / 2)) {
                fail(messages::StreamReadError);
            }
            m_p += 2 * static_cast<qsizetype>(count);
            return;
        }
        default:
            fail(messages::InvalidPropertyValue);
        }
    }

    void skipPropertyList(int depth) {
        // Name/value pairs until a zero byte. Each value keeps the same depth, because skipValue
        // only adds depth for what nests inside it.
        while (peek() != 0) {
            skipShortString();
            skipValue(depth);
        }
        ++m_p;
    }

    // Child components: none in the stores, but a file may hold some.
    void skipChildren(int depth) {
        if (depth > kMaxNesting) {
            fail(messages::InvalidStreamFormat);
        }
        // Each child is an optional flag prefix, a class name, a component name, a property list
        // and its own children.
        while (peek() != 0) {
            readPrefix();
            skipShortString();
            skipShortString();
            skipPropertyList(depth + 1);
            skipChildren(depth + 1);
        }
        ++m_p;
    }

    // ---- properties ----

    // Where a property path leads: an object, or the string list whose
    // `Strings` follows, or a collection (which publishes nothing).
    struct Target {
        // After each path step exactly one member describes the target. A collection leaves
        // nothing to look the next name up in, so a name under it always falls through to the
        // unknown case.
        Streamable* object = nullptr;
        QStringList* list = nullptr;
        bool collection = false;
    };

    [[noreturn]] void unknownProperty(const char* name, qsizetype length) {
        skipValue(0);
        throw Error(QString::fromLatin1(messages::PropertyDoesNotExist)
                        .arg(QString::fromLatin1(name, length)));
    }

    void property(Streamable& object, Component* root) {
        // Example: for "Font.Name", "Font" must resolve to a SubObject, StringList or Collection
        // property, and "Name" is then looked up in the class that step leads to. Any other kind
        // of middle step fails with "Invalid property path".
        auto [pathData, pathLength] = shortStringView();
        Target target{&object, nullptr, false};
        const char* part = pathData;
        const char* const pathEnd = pathData + pathLength;
        for (;;) {
            const char* dot = static_cast<const char*>(std::memchr(part, '.', pathEnd - part));
            if (!dot) {
                break;
            }
            const qsizetype partLength = dot - part;
            const PropertyInfo* p = nullptr;
            if (target.object) {
                // Middle steps use a local hint, which leaves the kept hints for the leaf lookups
                // untouched.
                qsizetype hint = 0;
                p = target.object->streamClass().find(part, partLength, hint);
            }
            // When skipping, an unknown middle step drops the whole property together with its
            // value.
            if (!p && m_options.skipUnknownProperties) {
                skipValue(0);
                return;
            }
            if (!p) {
                fail(messages::InvalidPropertyPath);
            }
            switch (p->kind) {
            case Kind::SubObject:
                target = Target{&p->subObject(*target.object), nullptr, false};
                break;
            case Kind::StringList:
                target = Target{nullptr, &p->stringList(*target.object), false};
                break;
            case Kind::Collection:
                target = Target{nullptr, nullptr, true};
                break;
            default:
                fail(messages::InvalidPropertyPath);
            }
            // Once past a dot, Left and Top no longer refer to the root.
            root = nullptr;
            part = dot + 1;
        }
        const qsizetype lastLength = pathEnd - part;

        if (target.list) {
            if (equalsIgnoringAsciiCase(part, lastLength, "Strings", 7)) {
                stringList(*target.list);
                return;
            }
        } else if (target.object) {
            // Slot 0 serves properties of the object itself and slot 1 those reached through a
            // path, so the two lookup sequences do not overwrite each other's hint.
            qsizetype& hint = m_hint[target.object == &object ? 0 : 1];
            if (const PropertyInfo* p = target.object->streamClass().find(part, lastLength, hint)) {
                value(*target.object, *p);
                return;
            }
            // Left and Top are not published properties. They are accepted only at the root's own
            // level and go into the Component fields.
            if (root && equalsIgnoringAsciiCase(part, lastLength, "Left", 4)) {
                root->Left = static_cast<qint32>(integerOfTag(byte()));
                return;
            }
            if (root && equalsIgnoringAsciiCase(part, lastLength, "Top", 3)) {
                root->Top = static_cast<qint32>(integerOfTag(byte()));
                return;
            }
        }
        // Reached for an unknown last name, a list member other than "Strings", or any name under
        // a collection.
        if (m_options.skipUnknownProperties) {
            skipValue(0);
            return;
        }
        unknownProperty(part, lastLength);
    }

    void stringList(QStringList& list) {
        // Expects tag 1, then string values until a zero byte. The list is cleared first, so the
        // data replaces it entirely.
        if (byte() != 1) {
            fail(messages::InvalidPropertyValue);
        }
        list.clear();
        while (peek() != 0) {
            list.append(string());
        }
        ++m_p;
    }

    static qint64 inRange(const PropertyInfo& p, qint64 v) {
        // Bounds come from the descriptor. A value outside them fails the whole read.
        if (v < p.minValue || v > p.maxValue) {
            fail(messages::InvalidPropertyValue);
        }
        return v;
    }

    void value(Streamable& o, const PropertyInfo& p) {
        switch (p.kind) {
        case Kind::Integer:
            p.setInt(o, inRange(p, integerOfTag(byte())));
            return;
        case Kind::CharSet: {
            // Either an identifier resolved by charSetValue, where a negative result means
            // unknown, or a plain integer stored without a range check.
            const unsigned char t = byte();
            if (t == 7) {
                auto [s, n] = shortStringView();
                const int v = charSetValue(s, n);
                if (v < 0) {
                    fail(messages::InvalidPropertyValue);
                }
                p.setInt(o, v);
            } else {
                p.setInt(o, integerOfTag(t));
            }
            return;
        }
        case Kind::Boolean: {
            // Matches "False" and "True" in any case, which also accepts tags 8 and 9. The stored
            // value is the index, 0 or 1. "nil" and "Null" fail.
            static const QList<QByteArray> kBool = {"False", "True"};
            const qsizetype i = indexOf(kBool, identifier());
            if (i < 0) {
                fail(messages::InvalidPropertyValue);
            }
            p.setInt(o, i);
            return;
        }
        case Kind::Enumeration: {
            const qsizetype i = indexOf(*p.identifiers, identifier());
            if (i < 0) {
                fail(messages::InvalidPropertyValue);
            }
            p.setInt(o, i);
            return;
        }
        case Kind::Set: {
            // Bit i is set for the i-th identifier: with identifiers {a, b, c}, data [c, a] gives
            // 0b101 = 5. Every name is read up to the terminator before a bad name or a position
            // of 32 or more fails.
            if (byte() != 11) {
                fail(messages::InvalidPropertyValue);
            }
            quint32 mask = 0;
            bool bad = false;
            while (peek() != 0) {
                const QByteArray n = shortString();
                const qsizetype i = bad ? -1 : indexOf(*p.identifiers, n);
                if (i < 0 || i >= 32) {
                    bad = true;
                } else {
                    mask |= quint32(1) << i;
                }
            }
            ++m_p;
            if (bad) {
                fail(messages::InvalidPropertyValue);
            }
            p.setInt(o, mask);
            return;
        }
        case Kind::DateTime:
            p.setDouble(o, dateTime());
            return;
        case Kind::Int64: {
            // Tag 19 or any smaller integer tag is accepted; both then go through the range check.
            const unsigned char t = byte();
            p.setInt(o, inRange(p, t == 19 ? little<qint64>() : integerOfTag(t)));
            return;
        }
        case Kind::String:
            p.setString(o, string());
            return;
        case Kind::ComponentRef: {
            // A tag of 13 (nil) stores an empty string, and an identifier stores its Latin-1 text.
            const unsigned char t = byte();
            if (t == 13) {
                p.setString(o, QString());
            } else if (t == 7) {
                p.setString(o, QString::fromLatin1(shortString()));
            } else {
                fail(messages::InvalidPropertyValue);
            }
            return;
        }
        case Kind::Collection:
            collection(p.collection(o));
            return;
        case Kind::StringList:
        case Kind::SubObject: {
            // An object property named without a path: nil or a reference,
            // neither of which replaces an owned object.
            const unsigned char t = byte();
            if (t == 7) {
                skipShortString();
            } else if (t != 13) {
                fail(messages::InvalidPropertyValue);
            }
            return;
        }
        }
    }

    void collection(CollectionBase& c) {
        // Existing items are cleared only when at least one item follows, so an empty collection
        // in the data leaves the object's items as they were. Each item's optional index is read
        // and dropped.
        if (byte() != 14) {
            fail(messages::InvalidPropertyValue);
        }
        if (peek() != 0) {
            c.clear();
        }
        // Every item starts its lookups from hint 0. The outer hint is restored afterwards so the
        // enclosing object's sequence carries on.
        qsizetype savedHint = m_hint[0];
        while (peek() != 0) {
            const unsigned char t = peek();
            if (t >= 2 && t <= 4) {
                ++m_p;
                integerOfTag(t);
            }
            if (byte() != 1) {
                fail(messages::InvalidPropertyValue);
            }
            Streamable& item = c.appendNew();
            m_hint[0] = 0;
            while (peek() != 0) {
                // `root` is null here, so Left or Top inside an item counts as unknown.
                property(item, nullptr);
            }
            ++m_p;
        }
        ++m_p;
        m_hint[0] = savedHint;
    }

    const unsigned char* m_p;
    const unsigned char* const m_end;
    ReadOptions m_options;
    qsizetype m_hint[2] = {0, 0}; // next expected property: current object, sub-object
};

} // namespace

void readObject(Component& object, const char* data, qsizetype size, ReadOptions options) {
    // Each call uses a fresh Reader, so no hint or position carries over between reads.
    Reader(data, size, options).readRoot(object);
}

void LoadFromFile(Component& object, const QString& path, ReadOptions options) {
    QFile file(path);
    // A missing file returns without touching the object, which keeps every value it already had.
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const qint64 size = file.size();
    // An empty file goes straight to the reader, which fails with "Stream read error" because the
    // four signature bytes are absent.
    if (size == 0) {
        readObject(object, nullptr, 0, options);
        return;
    }
    // Reading through the mapping avoids a copy. The mapping lasts until `file` is destroyed,
    // which happens after readObject returns. If mapping fails, readAll copies the whole file
    // instead.
    if (uchar* mapped = file.map(0, size)) {
        readObject(object, reinterpret_cast<const char*>(mapped), size, options);
        return;
    }
    const QByteArray bytes = file.readAll();
    readObject(object, bytes, options);
}

} // namespace qm::stream
