/*
 * Serialises a Component into the tagged object stream that the reader decodes. writeRoot emits
 * the signature, class name and component name, then walks the class's stored property descriptors
 * in declared order, choosing the smallest fitting tag for each value; it ends with the root's
 * Left/Top and two zero bytes. Output collects in one buffer, and with a flush callback it is
 * handed off in chunks after each collection item, which SaveToFile writes into an AtomicFile
 * before committing. Also holds the 80-bit extended conversions used by both directions, and the
 * Name/Tag descriptors shared by every component.
 */
#include "ObjectStream.h"

#include "platform/AtomicFile.h"

#include <cmath>
#include <cstring>

namespace qm::stream {

namespace {

// A flush happens only once the buffer has passed this size, so the buffer is reserved with 4096
// extra bytes beyond it.
constexpr qsizetype kChunk = 256 * 1024;

// Every tag written here is one the reader decodes; the reader also accepts others, such as 13, 21
// and 10.
enum Tag : unsigned char {
    tNull = 0,
    tList = 1,
    tInt8 = 2,
    tInt16 = 3,
    tInt32 = 4,
    tExtended = 5,
    tString = 6,
    tIdent = 7,
    tFalse = 8,
    tTrue = 9,
    tSet = 11,
    tLString = 12,
    tCollection = 14,
    tWString = 18,
    tInt64 = 19,
    tUtf8String = 20,
};

class Writer {
public:
    // Only a reference to the callback is kept, so it must outlive the Writer; writeObject keeps
    // both within one call.
    explicit Writer(const std::function<void(QByteArray&)>& flush) : m_flush(flush) {
        m_out.reserve(flush ? kChunk + 4096 : 4096);
    }

    QByteArray take() { return std::move(m_out); }

    void writeRoot(const Component& root) {
        // Name is not a stored property, so it appears only here in the header. The two zero bytes
        // at the end match what readRoot expects: the end of the properties and an empty child
        // list.
        m_out.append("TPF0", 4);
        shortString(root.streamClass().className());
        shortString(root.Name.toLatin1());
        properties(root, QByteArray());
        if (root.Left != 0) {
            shortString("Left");
            integer(root.Left);
        }
        if (root.Top != 0) {
            shortString("Top");
            integer(root.Top);
        }
        byte(tNull); // end of properties
        byte(tNull); // no child components
        maybeFlush();
    }

private:
    void byte(unsigned char b) { m_out.append(static_cast<char>(b)); }

    template <class T> void little(T v) {
        // Low byte first, so a qint16 of -2 is written as FE FF.
        unsigned char b[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) {
            b[i] = static_cast<unsigned char>((static_cast<std::make_unsigned_t<T>>(v) >> (8 * i)) &
                                              0xFF);
        }
        m_out.append(reinterpret_cast<const char*>(b), sizeof(T));
    }

    void shortString(const QByteArray& s) {
        // Anything past 255 bytes is cut off, so a 300-byte name keeps only its first 255 bytes.
        const qsizetype n = std::min<qsizetype>(s.size(), 255);
        byte(static_cast<unsigned char>(n));
        m_out.append(s.constData(), n);
    }

    // Sub-object properties are named with their path, such as "Font." + "Name".
    void name(const QByteArray& prefix, const QByteArray& n) {
        if (prefix.isEmpty()) {
            shortString(n);
        } else {
            shortString(prefix + n);
        }
    }

    void integer(qint64 v) {
        // Picks the smallest tag that holds v: 100 takes tag 2 and one byte, 200 takes tag 3,
        // 70000 takes tag 4, and 2^40 takes tag 19 with eight bytes.
        if (v >= -128 && v <= 127) {
            byte(tInt8);
            byte(static_cast<unsigned char>(static_cast<qint8>(v)));
        } else if (v >= -32768 && v <= 32767) {
            byte(tInt16);
            little<qint16>(static_cast<qint16>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            byte(tInt32);
            little<qint32>(static_cast<qint32>(v));
        } else {
            byte(tInt64);
            little<qint64>(v);
        }
    }

    // Pure 7-bit ASCII texts are written byte for byte; the check and the
    // narrowing are one pass.
    bool appendIfAscii(const QString& s, unsigned char shortTag) {
        // Nothing is written when a unit of 0x80 or above is found, which leaves the caller free
        // to choose another form. Texts longer than 255 characters use tag 12 with a 32-bit
        // length.
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] >= 0x80) {
                return false;
            }
        }
        if (n <= 255) {
            byte(shortTag);
            byte(static_cast<unsigned char>(n));
        } else {
            byte(tLString);
            little<qint32>(static_cast<qint32>(n));
        }
        // The buffer is grown once and filled in place, which avoids a temporary QByteArray.
        const qsizetype at = m_out.size();
        m_out.resize(at + n);
        char* d = m_out.data() + at;
        for (qsizetype i = 0; i < n; ++i) {
            d[i] = static_cast<char>(p[i]);
        }
        return true;
    }

    void utf8(const QByteArray& u) {
        byte(tUtf8String);
        // The length is a byte count, while utf16 writes a count of code units.
        little<qint32>(static_cast<qint32>(u.size()));
        m_out.append(u);
    }

    void utf16(const QString& s) {
        byte(tWString);
        little<qint32>(static_cast<qint32>(s.size()));
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        for (qsizetype i = 0; i < s.size(); ++i) {
            little<quint16>(p[i]);
        }
    }

    // A string property: UTF-16 when its UTF-8 form takes at least two bytes
    // per code unit, else UTF-8 when it has any non-ASCII character, else
    // 8-bit. Text holding a lone surrogate (a UTF-16 string of a file can
    // bring one) has no UTF-8 form: it goes as UTF-16, so that it reads
    // back as it was instead of as "?".
    void stringValue(const QString& s) {
        if (appendIfAscii(s, tString)) {
            return;
        }
        if (hasLoneSurrogate(s)) {
            utf16(s);
            return;
        }
        const QByteArray u = s.toUtf8();
        // "é" is 1 unit and 2 bytes, so 2 >= 2 sends it as UTF-16; "aé" is 2 units and 3 bytes, so
        // it goes as UTF-8; CJK text takes 3 bytes per unit and goes as UTF-16.
        if (u.size() >= 2 * s.size()) {
            utf16(s);
        } else {
            utf8(u);
        }
    }

    // An element of a string list takes the UTF-16 form only for a lone
    // surrogate, which UTF-8 cannot carry.
    void listElement(const QString& s) {
        if (appendIfAscii(s, tString)) {
            return;
        }
        if (hasLoneSurrogate(s)) {
            utf16(s);
        } else {
            utf8(s.toUtf8());
        }
    }

    static bool hasLoneSurrogate(const QString& s) {
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = s.at(i);
            // A high surrogate followed by a low one is a pair and is stepped over. Any other
            // surrogate unit is lone.
            if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                return true;
            }
        }
        return false;
    }

    void properties(const Streamable& object, const QByteArray& prefix) {
        for (const PropertyInfo& p : object.streamClass().properties()) {
            // Descriptors marked not stored, such as Name, are left out.
            if (p.stored) {
                property(object, p, prefix);
            }
        }
    }

    void property(const Streamable& o, const PropertyInfo& p, const QByteArray& prefix) {
        // The stringList, collection and subObject accessors take a non-const object; this writer
        // only reads through them.
        Streamable& mo = const_cast<Streamable&>(o);
        switch (p.kind) {
        case Kind::Integer: {
            const qint64 v = p.getInt(o);
            // A value is omitted only when the descriptor declares a default equal to it, so Tag 0
            // is never written. Integers without a default are written even when they are 0.
            if (p.hasDefault && v == p.defaultValue) {
                return;
            }
            name(prefix, p.name);
            integer(v);
            return;
        }
        case Kind::CharSet: {
            const qint64 v = p.getInt(o);
            name(prefix, p.name);
            // Always written: a named value as an identifier, otherwise the number.
            if (const char* n = charSetName(static_cast<int>(v))) {
                byte(tIdent);
                shortString(QByteArray(n));
            } else {
                integer(v);
            }
            return;
        }
        case Kind::Boolean:
            name(prefix, p.name);
            // Written even when false.
            byte(p.getInt(o) ? tTrue : tFalse);
            return;
        case Kind::Enumeration: {
            const qint64 v = p.getInt(o);
            name(prefix, p.name);
            byte(tIdent);
            // A value outside the identifier list is written as the first identifier, so it reads
            // back as 0.
            const qsizetype i = (v >= 0 && v < p.identifiers->size()) ? v : 0;
            shortString(p.identifiers->at(i));
            return;
        }
        case Kind::Set: {
            const quint64 v = static_cast<quint64>(p.getInt(o));
            name(prefix, p.name);
            byte(tSet);
            // Only bits below 32 that have an identifier are written; any other bits are dropped.
            for (qsizetype i = 0; i < p.identifiers->size() && i < 32; ++i) {
                if (v & (quint64(1) << i)) {
                    shortString(p.identifiers->at(i));
                }
            }
            byte(0);
            return;
        }
        case Kind::DateTime: {
            const double v = p.getDouble(o);
            // Zero dates, zero Int64 values and empty strings are left out. Because reading keeps
            // the values of properties that are absent, such a field reads back as whatever the
            // target object already held.
            if (v == 0.0) {
                return;
            }
            name(prefix, p.name);
            byte(tExtended);
            unsigned char ext[10];
            doubleToExtended(v, ext);
            m_out.append(reinterpret_cast<const char*>(ext), 10);
            return;
        }
        case Kind::Int64: {
            const qint64 v = p.getInt(o);
            if (v == 0) {
                return;
            }
            name(prefix, p.name);
            integer(v);
            return;
        }
        case Kind::String: {
            const QString& v = p.getString(o);
            if (v.isEmpty()) {
                return;
            }
            name(prefix, p.name);
            stringValue(v);
            return;
        }
        case Kind::ComponentRef: {
            const QString& v = p.getString(o);
            if (v.isEmpty()) {
                return;
            }
            name(prefix, p.name);
            byte(tIdent);
            shortString(v.toLatin1());
            return;
        }
        case Kind::StringList: {
            const QStringList& list = p.stringList(mo);
            if (list.isEmpty()) {
                return;
            }
            // The ".Strings" suffix is the path that the reader's list handling expects. An empty
            // list is not written.
            name(prefix, p.name + ".Strings");
            byte(tList);
            for (const QString& s : list) {
                listElement(s);
            }
            byte(tNull);
            return;
        }
        case Kind::Collection: {
            const CollectionBase& c = p.collection(mo);
            // Written even when empty, as tag 14 followed by a zero byte. Items carry no index,
            // and flushing after each one keeps the buffer near kChunk for large collections.
            name(prefix, p.name);
            byte(tCollection);
            for (qsizetype i = 0; i < c.count(); ++i) {
                byte(tList);
                properties(c.itemAt(i), QByteArray());
                byte(tNull);
                maybeFlush();
            }
            byte(tNull);
            return;
        }
        case Kind::SubObject:
            // A sub-object has no value of its own; its properties follow under the dotted prefix,
            // such as "Font.Name".
            properties(p.subObject(mo), prefix + p.name + '.');
            return;
        }
    }

    void maybeFlush() {
        if (m_flush && m_out.size() >= kChunk) {
            m_flush(m_out);
            m_out.clear();
        }
    }

    const std::function<void(QByteArray&)>& m_flush;
    QByteArray m_out;
};

} // namespace

// The extended form is a 64-bit significand with an explicit leading bit, then sign and a 15-bit
// exponent biased by 16383, all little-endian. For 1.0, exp11 is 1023, giving exponent 0x3FFF and
// significand 1<<63, so the bytes are seven 00, then 80, FF, 3F.
void doubleToExtended(double value, unsigned char out[10]) {
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    const quint16 sign = (bits >> 63) ? 0x8000 : 0;
    const int exp11 = static_cast<int>((bits >> 52) & 0x7FF);
    const quint64 frac = bits & ((quint64(1) << 52) - 1);
    quint64 significand = 0;
    int exponent = 0; // biased, 15 bits
    if (exp11 == 0 && frac == 0) {
        significand = 0;
        exponent = 0;
    } else if (exp11 == 0x7FF) {
        significand = (quint64(1) << 63) | (frac << 11);
        exponent = 0x7FFF;
    } else if (exp11 == 0) {
        // Subnormal double: normal in the wider exponent range.
        int top = 51;
        // The value is frac·2^-1074, normalised so its top bit sits at bit 63. For the smallest
        // subnormal, frac is 1 and top is 0, giving exponent 16383 - 1074 = 15309 and significand
        // 1<<63.
        while (!(frac & (quint64(1) << top))) {
            --top;
        }
        significand = frac << (63 - top);
        exponent = (top - 1074) + 16383;
    } else {
        // The implicit leading 1 is made explicit at bit 63, with the 52 fraction bits directly
        // below it.
        significand = (quint64(1) << 63) | (frac << 11);
        exponent = (exp11 - 1023) + 16383;
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(significand >> (8 * i));
    }
    const quint16 se = sign | static_cast<quint16>(exponent);
    out[8] = static_cast<unsigned char>(se & 0xFF);
    out[9] = static_cast<unsigned char>(se >> 8);
}

double extendedToDouble(const unsigned char in[10]) {
    quint64 significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | in[i];
    }
    const quint16 se = static_cast<quint16>(in[8] | (in[9] << 8));
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    double v;
    if (exponent == 0x7FFF) {
        // Shifting left drops the explicit leading bit, so any other set bit gives NaN and none
        // gives infinity. A zero significand gives 0, and the sign is applied afterwards.
        v = (significand << 1) ? std::numeric_limits<double>::quiet_NaN()
                               : std::numeric_limits<double>::infinity();
    } else if (significand == 0) {
        v = 0.0;
    } else {
        // One rounding: the 64-bit significand to 53 bits; scaling is exact
        // for every value a double can hold as a normal number.
        v = std::ldexp(static_cast<double>(significand), exponent - 16383 - 63);
    }
    return negative ? -v : v;
}

QByteArray writeObject(const Component& object, const std::function<void(QByteArray&)>& flush) {
    Writer w(flush);
    w.writeRoot(object);
    // Without a callback the returned array holds the whole stream; with one, it holds only the
    // bytes not yet flushed.
    return w.take();
}

void SaveToFile(const Component& object, const QString& path) {
    AtomicFile file(path);
    file.open();
    // Chunks go to the file as they are produced and the remainder follows. commit comes only
    // after every write.
    const QByteArray rest = writeObject(object, [&](QByteArray& chunk) { file.write(chunk); });
    file.write(rest);
    file.commit();
}

std::vector<PropertyInfo> Component::componentProperties() {
    PropertyInfo name = property<&Component::Name>("Name");
    // Name is not stored, because the writer puts it in the header. Tag declares a default of 0,
    // so it is written only when nonzero.
    name.stored = false;
    PropertyInfo tag = property<&Component::Tag>("Tag");
    tag.hasDefault = true;
    tag.defaultValue = 0;
    return {std::move(name), std::move(tag)};
}

} // namespace qm::stream
