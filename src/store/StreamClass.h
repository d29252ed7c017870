#pragma once

// The property descriptors that drive the object stream reader and writer.
// Every store class declares its published properties once, in stream order,
// with the kind of each and how to reach it; the generic reader and writer
// (ObjectStream.h) need nothing else.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace qm::stream {

enum class Kind : quint8 {
    Integer,      // signed 32-bit
    Boolean,      // False / True
    Enumeration,  // one identifier of a list
    Set,          // subset of up to 32 identifiers, held as a bit mask
    CharSet,      // 0..255, some values named
    DateTime,     // double, days since 1899-12-30
    Int64,        // signed 64-bit
    String,       // text
    StringList,   // ordered list of texts, written as "<name>.Strings"
    Collection,   // ordered list of items of one class
    SubObject,    // owned object, its properties written as "<name>.<sub>"
    ComponentRef, // reference text to another component
};

class ClassInfo;

// Anything with published properties: components, collection items and
// sub-objects.
class Streamable {
public:
    virtual ~Streamable() = default;
    virtual const ClassInfo& streamClass() const = 0;
    // Lets items and sub-objects default their comparison to their members.
    bool operator==(const Streamable&) const = default;
};

class CollectionBase {
public:
    virtual ~CollectionBase() = default;
    virtual qsizetype count() const = 0;
    virtual const Streamable& itemAt(qsizetype i) const = 0;
    virtual void clear() = 0;
    // Appends an item with its class's built-in values and returns it.
    virtual Streamable& appendNew() = 0;
};

// A collection property: items of class T (a Streamable with a static
// `staticStreamClass()`), kept in one contiguous block for speed.
template <class T> class Collection final : public CollectionBase {
public:
    qsizetype count() const override { return static_cast<qsizetype>(m_items.size()); }
    const Streamable& itemAt(qsizetype i) const override { return m_items[static_cast<size_t>(i)]; }
    void clear() override { m_items.clear(); }
    Streamable& appendNew() override { return m_items.emplace_back(); }

    qsizetype size() const { return count(); }
    bool isEmpty() const { return m_items.empty(); }
    T& operator[](qsizetype i) { return m_items[static_cast<size_t>(i)]; }
    const T& operator[](qsizetype i) const { return m_items[static_cast<size_t>(i)]; }
    T& append(T item = T()) { return m_items.emplace_back(std::move(item)); }
    void removeAt(qsizetype i) { m_items.erase(m_items.begin() + i); }
    void reserve(qsizetype n) { m_items.reserve(static_cast<size_t>(n)); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    std::vector<T>& items() { return m_items; }
    const std::vector<T>& items() const { return m_items; }

private:
    std::vector<T> m_items;
};

struct PropertyInfo {
    QByteArray name;
    Kind kind = Kind::Integer;
    bool stored = true;      // false: read when present, never written
    bool hasDefault = false; // declared default (only `Tag` has one)
    qint64 defaultValue = 0;
    // Integer and Int64: the values the program can work with; a file
    // holding another fails to load ("Invalid property value").
    qint64 minValue = std::numeric_limits<qint64>::min();
    qint64 maxValue = std::numeric_limits<qint64>::max();
    const QList<QByteArray>* identifiers = nullptr; // enumeration and set names

    qint64 (*getInt)(const Streamable&) =
        nullptr; // Integer, Boolean, Enumeration, Set, CharSet, Int64
    void (*setInt)(Streamable&, qint64) = nullptr;
    double (*getDouble)(const Streamable&) = nullptr; // DateTime
    void (*setDouble)(Streamable&, double) = nullptr;
    const QString& (*getString)(const Streamable&) = nullptr; // String, ComponentRef
    void (*setString)(Streamable&, QString&&) = nullptr;
    QStringList& (*stringList)(Streamable&) = nullptr;
    CollectionBase& (*collection)(Streamable&) = nullptr;
    Streamable& (*subObject)(Streamable&) = nullptr;
};

class ClassInfo {
public:
    ClassInfo(QByteArray className, std::vector<PropertyInfo> properties, bool isComponent = false);

    const QByteArray& className() const { return m_className; }
    const std::vector<PropertyInfo>& properties() const { return m_properties; }
    // A component carries the placement pair `Left`/`Top`.
    bool isComponent() const { return m_isComponent; }

    // Finds a property by name without regard to the case of ASCII letters.
    // `hint` is the index after the last property found; files list the
    // properties in class order, so the first comparison nearly always hits.
    const PropertyInfo* find(const char* name, qsizetype length, qsizetype& hint) const;

private:
    QByteArray m_className;
    std::vector<PropertyInfo> m_properties;
    bool m_isComponent;
};

bool equalsIgnoringAsciiCase(const char* a, qsizetype alen, const char* b, qsizetype blen);

// ---- Declaring properties -------------------------------------------------

namespace detail {
template <class> struct MemberTraits;
template <class C, class V> struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};
template <class T> struct IsCollection : std::false_type {};
template <class T> struct IsCollection<Collection<T>> : std::true_type {};
} // namespace detail

template <auto M> using ClassOf = typename detail::MemberTraits<decltype(M)>::Class;
template <auto M> using ValueOf = typename detail::MemberTraits<decltype(M)>::Value;

template <auto M> PropertyInfo integerLike(const char* name, Kind kind) {
    using C = ClassOf<M>;
    using V = ValueOf<M>;
    PropertyInfo p;
    p.name = name;
    p.kind = kind;
    p.getInt = [](const Streamable& o) -> qint64 {
        return static_cast<qint64>(static_cast<const C&>(o).*M);
    };
    p.setInt = [](Streamable& o, qint64 v) { static_cast<C&>(o).*M = static_cast<V>(v); };
    return p;
}

// A published property whose kind follows from the member's type: qint32
// (integer), bool, qint64, QString, QStringList, Collection<T>, or a
// Streamable held by value (sub-object).
template <auto M> PropertyInfo property(const char* name) {
    using C = ClassOf<M>;
    using V = ValueOf<M>;
    if constexpr (std::is_same_v<V, bool>) {
        return integerLike<M>(name, Kind::Boolean);
    } else if constexpr (std::is_same_v<V, qint32>) {
        return integerLike<M>(name, Kind::Integer);
    } else if constexpr (std::is_same_v<V, qint64>) {
        return integerLike<M>(name, Kind::Int64);
    } else if constexpr (std::is_same_v<V, QString>) {
        PropertyInfo p;
        p.name = name;
        p.kind = Kind::String;
        p.getString = [](const Streamable& o) -> const QString& {
            return static_cast<const C&>(o).*M;
        };
        p.setString = [](Streamable& o, QString&& v) { static_cast<C&>(o).*M = std::move(v); };
        return p;
    } else if constexpr (std::is_same_v<V, QStringList>) {
        PropertyInfo p;
        p.name = name;
        p.kind = Kind::StringList;
        p.stringList = [](Streamable& o) -> QStringList& { return static_cast<C&>(o).*M; };
        return p;
    } else if constexpr (detail::IsCollection<V>::value) {
        PropertyInfo p;
        p.name = name;
        p.kind = Kind::Collection;
        p.collection = [](Streamable& o) -> CollectionBase& { return static_cast<C&>(o).*M; };
        return p;
    } else {
        static_assert(std::is_base_of_v<Streamable, V>, "unsupported property type");
        PropertyInfo p;
        p.name = name;
        p.kind = Kind::SubObject;
        p.subObject = [](Streamable& o) -> Streamable& { return static_cast<C&>(o).*M; };
        return p;
    }
}

// An integer or 64-bit integer property whose stored value must lie in
// `min`..`max`: a value the program would overflow or misread (a folder
// depth it adds one to, a length it adds up) fails the load instead.
template <auto M> PropertyInfo rangedProperty(const char* name, qint64 min, qint64 max) {
    static_assert(std::is_same_v<ValueOf<M>, qint32> || std::is_same_v<ValueOf<M>, qint64>);
    PropertyInfo p = property<M>(name);
    p.minValue = min;
    p.maxValue = max;
    return p;
}

// A date-time property held as a double.
template <auto M> PropertyInfo dateTimeProperty(const char* name) {
    using C = ClassOf<M>;
    static_assert(std::is_same_v<ValueOf<M>, double>);
    PropertyInfo p;
    p.name = name;
    p.kind = Kind::DateTime;
    p.getDouble = [](const Streamable& o) -> double { return static_cast<const C&>(o).*M; };
    p.setDouble = [](Streamable& o, double v) { static_cast<C&>(o).*M = v; };
    return p;
}

// An enumeration held as an enum (or integer) whose values are the
// positions in `identifiers`.
template <auto M>
PropertyInfo enumProperty(const char* name, const QList<QByteArray>& identifiers) {
    PropertyInfo p = integerLike<M>(name, Kind::Enumeration);
    p.identifiers = &identifiers;
    return p;
}

// A set held as a bit mask: bit i stands for `identifiers[i]`.
template <auto M> PropertyInfo setProperty(const char* name, const QList<QByteArray>& identifiers) {
    static_assert(std::is_same_v<ValueOf<M>, quint32>);
    PropertyInfo p = integerLike<M>(name, Kind::Set);
    p.identifiers = &identifiers;
    return p;
}

// A font character-set integer (0..255), written by name where it has one.
template <auto M> PropertyInfo charSetProperty(const char* name) {
    return integerLike<M>(name, Kind::CharSet);
}

// A reference to another component, held as its reference text
// ("fmMain.TreeView"); empty when it references nothing.
template <auto M> PropertyInfo referenceProperty(const char* name) {
    PropertyInfo p = property<M>(name);
    p.kind = Kind::ComponentRef;
    return p;
}

// The names of the font character sets, and the lookups both ways.
const char* charSetName(int value);                   // nullptr when the value has no name
int charSetValue(const char* name, qsizetype length); // -1 when the name is unknown

} // namespace qm::stream
