// The object stream: exact bytes of every kind of value, the reader's
// tolerance and its errors, and saves that survive being cut short.

#include "store/ObjectStream.h"

#include "platform/Error.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;
using namespace qm::stream;
using qm::test::inChild;
using qm::test::TempFolder;

namespace {

// Pins the object stream byte for byte and checks how readObject copes with input from other
// writers and with damage. Probe publishes a property of every kind, and onlyClass builds a class
// that publishes just one of them, so bytesOf can cut off the fixed header and the two closing
// zero bytes and compare one property's bytes alone. Write tests compare hex text so a mismatch
// shows the differing byte. Read tests feed hand-built streams and check the restored fields or
// the exact Error message. File tests save in child processes that hit a size limit or are killed,
// and a seeded fuzz loop damages a good stream.
const QList<QByteArray> kModes = {"rrNever", "rrAuto", "rrPrompt"};
// A value's position in these lists is what the stream names: Mode 2 writes rrPrompt, and bit i of
// Style stands for kStyles[i], so 0b0101 writes fsBold and fsUnderline.
const QList<QByteArray> kStyles = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// A small streamable element for collections; its properties are written inside each item's own
// list.
struct Item : Streamable {
    qint32 Num = 0;
    QString Text;
    // The ClassInfo is a function-local static, built on the first call and shared by every Item
    // after that.
    static const ClassInfo& staticStreamClass() {
        static const ClassInfo c("TItem",
                                 {property<&Item::Num>("Num"), property<&Item::Text>("Text")});
        return c;
    }
    const ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// A sub-object with defaults cKey true and oKey 80; its properties are written under the owner's
// property name as a prefix, e.g. HotKey.oKey, and cKey is written even at its default value.
struct Hot : Streamable {
    bool cKey = true;
    qint32 oKey = 80;
    const ClassInfo& streamClass() const override {
        static const ClassInfo c("THot",
                                 {property<&Hot::cKey>("cKey"), property<&Hot::oKey>("oKey")});
        return c;
    }
};

// One object with a property of every kind. Which of them the class
// publishes is chosen per test, so that a case can look at one property's
// bytes alone.
struct Probe : Component {
    qint32 Int = 0;
    bool Flag = false;
    qint32 Mode = 0;
    quint32 Style = 0;
    qint32 Chars = 1;
    double When = 0;
    qint64 Big = 0;
    QString Text;
    QStringList Lines;
    Collection<Item> Items;
    Hot HotKey;
    QString Ref;

    // cls decides which properties a write emits. It points at the full class unless a test swaps
    // in onlyClass to isolate one property, and it must stay valid while the object is written or
    // read.
    const ClassInfo* cls = nullptr;
    const ClassInfo& streamClass() const override { return *cls; }

    // The component's own properties come first, Tag among them since onlyClass("Tag") finds it,
    // then the twelve Probe properties; Name is not among them, so bytesOf("Name") is empty.
    static std::vector<PropertyInfo> all() {
        std::vector<PropertyInfo> v = componentProperties();
        for (auto& p : std::vector<PropertyInfo>{
                 property<&Probe::Int>("Int"), property<&Probe::Flag>("Flag"),
                 enumProperty<&Probe::Mode>("Mode", kModes),
                 setProperty<&Probe::Style>("Style", kStyles),
                 charSetProperty<&Probe::Chars>("Chars"), dateTimeProperty<&Probe::When>("When"),
                 property<&Probe::Big>("Big"), property<&Probe::Text>("Text"),
                 property<&Probe::Lines>("Lines"), property<&Probe::Items>("Items"),
                 property<&Probe::HotKey>("HotKey"), referenceProperty<&Probe::Ref>("Ref")}) {
            v.push_back(std::move(p));
        }
        return v;
    }
    static const ClassInfo& fullClass() {
        static const ClassInfo c("TProbe", all(), true);
        return c;
    }
    // Name is set so that header() matches the object name every write emits.
    Probe() : cls(&fullClass()) { Name = QStringLiteral("probe"); }
};

// Builds a TProbe class that publishes only the named property, once per name, and caches it in a
// static map so the returned reference lasts for the rest of the run; a name with no match gives a
// class with no properties.
const ClassInfo& onlyClass(const char* name) {
    static std::map<QByteArray, std::unique_ptr<ClassInfo>> cache;
    auto& slot = cache[name];
    if (!slot) {
        std::vector<PropertyInfo> one;
        for (auto& p : Probe::all()) {
            if (p.name == name) {
                one.push_back(p);
            }
        }
        slot = std::make_unique<ClassInfo>("TProbe", std::move(one), true);
    }
    return *slot;
}

// The fixed start of every Probe stream: the signature, then the class name TProbe and the object
// name probe, each led by its length, 6 and 5.
QByteArray header() {
    return QByteArray("TPF0") + char(6) + "TProbe" + char(5) + "probe";
}
// A short string with a one-byte length; the size is cut to a char, so every input here stays
// under 256 bytes.
QByteArray sstr(const QByteArray& s) {
    return char(s.size()) + s;
}
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// The property bytes that `set` leaves in a stream holding `prop` alone.
QByteArray bytesOf(const char* prop, const std::function<void(Probe&)>& set) {
    Probe p;
    p.cls = &onlyClass(prop);
    set(p);
    const QByteArray all = writeObject(p);
    EXPECT_TRUE(all.startsWith(header()));
    EXPECT_TRUE(all.endsWith(QByteArray(2, '\0')));
    // An empty result means the property was left out entirely, as happens here for a 64-bit zero,
    // a zero date, empty text, an empty list or reference, and Tag 0.
    return all.mid(header().size(), all.size() - header().size() - 2);
}

// Turns the outcome of f into one string: the message of a thrown Error, or "(no error)" when f
// returns; other exception types are not caught.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

struct WriteCase {
    const char* what;
    const char* prop;
    std::function<void(Probe&)> set;
    QByteArray expected;
};

TEST(ObjectStreamWrite, EveryKindIsWrittenByteForByte) {
    // Integers take the smallest signed form: tag 02 with one byte for -128..127, 03 with two
    // bytes up to 32767, 04 with four. A 64-bit value outside 32 bits uses tag 13 and eight bytes,
    // but -2^31 still fits tag 04. All are little-endian, as 128 written as 80 00 shows, and text
    // length fields count UTF-8 bytes (7 for Straße) or UTF-16 units (3 for äöü).
    const QList<WriteCase> cases = {
        {"int 0 is written", "Int", [](Probe& p) { p.Int = 0; }, sstr("Int") + hex("0200")},
        {"int 127", "Int", [](Probe& p) { p.Int = 127; }, sstr("Int") + hex("027f")},
        {"int -128", "Int", [](Probe& p) { p.Int = -128; }, sstr("Int") + hex("0280")},
        {"int 128", "Int", [](Probe& p) { p.Int = 128; }, sstr("Int") + hex("038000")},
        {"int 32767", "Int", [](Probe& p) { p.Int = 32767; }, sstr("Int") + hex("03ff7f")},
        {"int -32769", "Int", [](Probe& p) { p.Int = -32769; }, sstr("Int") + hex("04ff7fffff")},
        {"int64 0 left out", "Big", [](Probe& p) { p.Big = 0; }, QByteArray()},
        {"int64 small", "Big", [](Probe& p) { p.Big = -5; }, sstr("Big") + hex("02fb")},
        {"int64 2^31", "Big", [](Probe& p) { p.Big = 2147483648LL; },
         sstr("Big") + hex("130000008000000000")},
        {"int64 -2^31 fits 32 bits", "Big", [](Probe& p) { p.Big = -2147483648LL; },
         sstr("Big") + hex("0400000080")},
        {"false is written", "Flag", [](Probe& p) { p.Flag = false; }, sstr("Flag") + hex("08")},
        {"true", "Flag", [](Probe& p) { p.Flag = true; }, sstr("Flag") + hex("09")},
        {"enumeration", "Mode", [](Probe& p) { p.Mode = 2; },
         sstr("Mode") + hex("07") + sstr("rrPrompt")},
        {"empty set", "Style", [](Probe& p) { p.Style = 0; }, sstr("Style") + hex("0b00")},
        {"set in ascending order", "Style", [](Probe& p) { p.Style = 0b0101; },
         sstr("Style") + hex("0b") + sstr("fsBold") + sstr("fsUnderline") + hex("00")},
        {"named char set", "Chars", [](Probe& p) { p.Chars = 1; },
         sstr("Chars") + hex("07") + sstr("DEFAULT_CHARSET")},
        {"char set 238", "Chars", [](Probe& p) { p.Chars = 238; },
         sstr("Chars") + hex("07") + sstr("EASTEUROPE_CHARSET")},
        {"unnamed char set", "Chars", [](Probe& p) { p.Chars = 3; }, sstr("Chars") + hex("0203")},
        {"date 0 left out", "When", [](Probe& p) { p.When = 0; }, QByteArray()},
        {"date 1.0", "When", [](Probe& p) { p.When = 1.0; },
         sstr("When") + hex("050000000000000080ff3f")},
        {"date -1.5", "When", [](Probe& p) { p.When = -1.5; },
         sstr("When") + hex("0500000000000000c0ffbf")},
        {"empty text left out", "Text", [](Probe& p) { p.Text.clear(); }, QByteArray()},
        {"ASCII text", "Text", [](Probe& p) { p.Text = QStringLiteral("Tahoma"); },
         sstr("Text") + hex("06") + sstr("Tahoma")},
        {"accented text in UTF-8", "Text", [](Probe& p) { p.Text = QStringLiteral("Straße"); },
         sstr("Text") + hex("1407000000") +
             QByteArray("Stra\xc3\x9f"
                        "e")},
        {"accented letters only in UTF-16", "Text",
         [](Probe& p) { p.Text = QString::fromUtf8("äöü"); },
         sstr("Text") + hex("1203000000e400f600fc00")},
        {"long ASCII text", "Text", [](Probe& p) { p.Text = QString(300, QLatin1Char('x')); },
         sstr("Text") + hex("0c2c010000") + QByteArray(300, 'x')},
        {"255 ASCII characters stay short", "Text",
         [](Probe& p) { p.Text = QString(255, QLatin1Char('y')); },
         sstr("Text") + hex("06ff") + QByteArray(255, 'y')},
        {"empty list left out", "Lines", [](Probe& p) { p.Lines.clear(); }, QByteArray()},
        {"list elements never UTF-16", "Lines",
         [](Probe& p) {
             // Elements that a text property would write as UTF-16 go out as UTF-8 here, so äöü
             // becomes tag 14 with 6 bytes. An empty element stays a zero-length short string,
             // while an empty list is left out.
             p.Lines = {QString::fromUtf8("café"), QStringLiteral("cafe"), QString(),
                        QString::fromUtf8("äöü")};
         },
         sstr("Lines.Strings") + hex("01") + hex("1405000000") + QByteArray("caf\xc3\xa9") +
             hex("06") + sstr("cafe") + hex("0600") + hex("1406000000") +
             QByteArray::fromHex("c3a4c3b6c3bc") + hex("00")},
        {"empty collection", "Items", [](Probe& p) { p.Items.clear(); },
         sstr("Items") + hex("0e00")},
        {"collection items", "Items",
         [](Probe& p) {
             // Tag 0e opens the collection, each item is 01, its properties, then 00, and a final
             // 00 closes it; the first item's empty Text is left out.
             p.Items.append().Num = 1;
             auto& b = p.Items.append();
             b.Num = 300;
             b.Text = QStringLiteral("b");
         },
         sstr("Items") + hex("0e") + hex("01") + sstr("Num") + hex("0201") + hex("00") + hex("01") +
             sstr("Num") + hex("032c01") + sstr("Text") + hex("06") + sstr("b") + hex("00") +
             hex("00")},
        {"sub-object names carry the path", "HotKey", [](Probe& p) { p.HotKey.oKey = 80; },
         sstr("HotKey.cKey") + hex("09") + sstr("HotKey.oKey") + hex("0250")},
        {"component reference", "Ref", [](Probe& p) { p.Ref = QStringLiteral("fmMain.TreeView"); },
         sstr("Ref") + hex("07") + sstr("fmMain.TreeView")},
        {"empty reference left out", "Ref", [](Probe& p) { p.Ref.clear(); }, QByteArray()},
        {"Tag at its default left out", "Tag", [](Probe& p) { p.Tag = 0; }, QByteArray()},
        {"Tag otherwise written", "Tag", [](Probe& p) { p.Tag = 7; }, sstr("Tag") + hex("0207")},
        {"Name is never a property", "Name", [](Probe& p) { p.Name = QStringLiteral("probe"); },
         QByteArray()},
    };
    // Hex text with spaces makes a mismatch readable byte by byte, and c.what names the failing
    // case.
    for (const auto& c : cases) {
        EXPECT_EQ(bytesOf(c.prop, c.set).toHex(' '), c.expected.toHex(' ')) << c.what;
    }
}

TEST(ObjectStreamWrite, PlacementPairFollowsThePropertiesWhenNotZero) {
    Probe p;
    p.cls = &onlyClass("Flag");
    // Left and Top follow the published properties and are each written only when non-zero: Left
    // 24 as 02 18 and Top 304 as 03 30 01.
    p.Left = 24;
    p.Top = 304;
    EXPECT_EQ(writeObject(p).toHex(' '), (header() + sstr("Flag") + hex("08") + sstr("Left") +
                                          hex("0218") + sstr("Top") + hex("033001") + hex("0000"))
                                             .toHex(' '));
    // With Left back at zero, only Top remains before the closing zeros.
    p.Left = 0;
    EXPECT_EQ(writeObject(p).toHex(' '),
              (header() + sstr("Flag") + hex("08") + sstr("Top") + hex("033001") + hex("0000"))
                  .toHex(' '));
}

// An empty rule store, as every fresh profile folder holds it.
struct FilterLike : Component {
    Collection<Item> Filters;
    Collection<Item> Items;
    const ClassInfo& streamClass() const override {
        static const ClassInfo c(
            "TtwFilter",
            [] {
                auto v = componentProperties();
                v.push_back(property<&FilterLike::Filters>("Filters"));
                v.push_back(property<&FilterLike::Items>("Items"));
                return v;
            }(),
            true);
        return c;
    }
};

TEST(ObjectStreamWrite, EmptyRuleStoreIsExactly) {
    FilterLike f;
    f.Name = QStringLiteral("twFilter");
    f.Left = 24;
    f.Top = 304;
    // Empty collections are written as 0e 00 instead of being left out as empty text and lists
    // are; the placement pair follows them.
    const QByteArray expected = QByteArray("TPF0") + sstr("TtwFilter") + sstr("twFilter") +
                                sstr("Filters") + hex("0e00") + sstr("Items") + hex("0e00") +
                                sstr("Left") + hex("0218") + sstr("Top") + hex("033001") +
                                hex("0000");
    EXPECT_EQ(writeObject(f).toHex(' '), expected.toHex(' '));

    FilterLike back;
    // Reading the same bytes back restores the object name from the header, and Left and Top from
    // the pair at the end.
    readObject(back, expected);
    EXPECT_EQ(back.Name, QStringLiteral("twFilter"));
    EXPECT_EQ(back.Left, 24);
    EXPECT_EQ(back.Top, 304);
}

TEST(ObjectStreamFloat, ExtendedFormIsExactBothWays) {
    // The values include subnormals down to 5e-324, the largest finite double and negative zero;
    // memcmp compares bits, so -0.0 is told apart from 0.0.
    const double values[] = {
        1.0,  -1.5,           0.1, 45000.123456789, 1e-310, 5e-324, 1.7976931348623157e308,
        -0.0, 36526.999999988};
    for (double v : values) {
        // The extended form is ten bytes, and each double must survive the trip through it bit for
        // bit.
        unsigned char ext[10];
        doubleToExtended(v, ext);
        const double back = extendedToDouble(ext);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
    }
    // A value with more precision than a double is rounded to the nearest.
    const unsigned char third[10] = {0xAB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xFD, 0x3F};
    EXPECT_EQ(extendedToDouble(third), 1.0 / 3.0);
}

TEST(ObjectStreamRoundTrip, EveryKindComesBack) {
    Probe p;
    p.Name = QStringLiteral("some");
    p.Tag = -3;
    p.Int = -70000;
    p.Flag = true;
    p.Mode = 1;
    p.Style = 0b1010;
    p.Chars = 204;
    p.When = 45123.5678;
    p.Big = -9000000000LL;
    // The text mixes accented Latin, CJK, the euro sign and an emoji that needs a surrogate pair.
    p.Text = QString::fromUtf8("Grüße, 你好 and € 😀");
    // The list holds an empty element, a character outside the BMP, and a 400-character element
    // that needs the long length form.
    p.Lines = {QStringLiteral("a"), QString(), QString::fromUtf8("ñ€𝄞"),
               QString(400, QLatin1Char('z'))};
    for (int i = 0; i < 3; ++i) {
        auto& it = p.Items.append();
        it.Num = i * 1000;
        it.Text = QString::number(i);
    }
    p.HotKey.cKey = false;
    p.HotKey.oKey = 65535;
    p.Ref = QStringLiteral("Owner");
    p.Left = 392;
    p.Top = 160;

    Probe q;
    q.Items.append().Num = 99; // replaced, since the stored collection is not empty
    readObject(q, writeObject(p));
    EXPECT_EQ(q.Name, p.Name);
    EXPECT_EQ(q.Tag, p.Tag);
    EXPECT_EQ(q.Int, p.Int);
    EXPECT_EQ(q.Flag, p.Flag);
    EXPECT_EQ(q.Mode, p.Mode);
    EXPECT_EQ(q.Style, p.Style);
    EXPECT_EQ(q.Chars, p.Chars);
    EXPECT_EQ(q.When, p.When);
    EXPECT_EQ(q.Big, p.Big);
    EXPECT_EQ(q.Text, p.Text);
    EXPECT_EQ(q.Lines, p.Lines);
    ASSERT_EQ(q.Items.size(), 3);
    EXPECT_EQ(q.Items[2].Num, 2000);
    EXPECT_EQ(q.Items[1].Text, QStringLiteral("1"));
    EXPECT_EQ(q.HotKey.cKey, false);
    EXPECT_EQ(q.HotKey.oKey, 65535);
    EXPECT_EQ(q.Ref, p.Ref);
    EXPECT_EQ(q.Left, 392);
    EXPECT_EQ(q.Top, 160);
    // Writing the restored object must give the same bytes again, so the trip loses and reorders
    // nothing.
    EXPECT_EQ(writeObject(q), writeObject(p));
}

TEST(ObjectStreamRead, AcceptsWhatOtherWritersProduce) {
    // Names in any letter case, a flag byte with a position, a date as a
    // double or an integer, a collection with order numbers, booleans and
    // enumerations as identifiers, a component with children.
    const QByteArray data =
        QByteArray("TPF0") +
        hex("f2"
            "0205") +
        sstr("TWhatever") + sstr("other") + sstr("INT") + hex("04") + hex("40420f00") +
        sstr("flag") + hex("07") + sstr("TRUE") + sstr("mode") + hex("07") + sstr("RRAUTO") +
        sstr("When") + hex("15") + QByteArray::fromHex("000000000000f83f") + sstr("big") +
        hex("130100000001000000") + sstr("items") + hex("0e") + hex("0203") + hex("01") +
        sstr("num") + hex("0209") + hex("00") + hex("00") + sstr("lines.strings") + hex("01") +
        hex("0601") + "x" + hex("0c01000000") + "y" + hex("1201000000") +
        QByteArray::fromHex("ac20") + hex("00") + sstr("hotkey.OKEY") + hex("0241") +
        sstr("Chars") + hex("0207") + sstr("text") + hex("06") + sstr("\x80\xe9") + sstr("LEFT") +
        hex("0201") + hex("00") +
        /* a child component */ sstr("TChild") + sstr("c1") + sstr("X") + hex("0201") + hex("00") +
        hex("00") + hex("00");
    Probe p;
    p.Items.append().Num = 1;
    readObject(p, data);
    EXPECT_EQ(p.Name, QStringLiteral("other"));
    // INT under tag 04 with 40 42 0f 00 is 1,000,000 read little-endian, and property names match
    // in any letter case.
    EXPECT_EQ(p.Int, 1000000);
    EXPECT_TRUE(p.Flag);
    EXPECT_EQ(p.Mode, 1);
    // Tag 15 carries an eight-byte double, here 1.5.
    EXPECT_EQ(p.When, 1.5);
    // Tag 13 followed by 01 00 00 00 01 00 00 00 is 0x100000001.
    EXPECT_EQ(p.Big, 0x100000001LL);
    // The 02 03 before the item is an order number the reader passes over; the stored item
    // replaces the one appended in memory.
    ASSERT_EQ(p.Items.size(), 1);
    EXPECT_EQ(p.Items[0].Num, 9);
    // List elements arrive as a short (06), a long (0c) and a UTF-16 (12) string; the bytes ac 20
    // are U+20AC.
    EXPECT_EQ(p.Lines,
              (QStringList{QStringLiteral("x"), QStringLiteral("y"), QString(QChar(0x20AC))}));
    EXPECT_EQ(p.HotKey.oKey, 65);
    // Chars given as the plain integer 7 is taken as that number.
    EXPECT_EQ(p.Chars, 7);
    // The short-string bytes 80 and e9 are not valid UTF-8, and they are read as € and é.
    EXPECT_EQ(p.Text, QString::fromUtf8("€é"));
    // The trailing child component does not stop the read; nothing of it is checked here.
    EXPECT_EQ(p.Left, 1);
}

TEST(ObjectStreamRead, StoredEmptyCollectionKeepsItemsInMemory) {
    Probe p;
    p.Items.append().Num = 5;
    // 0e 00 in the stream does not clear the collection: an empty stored collection leaves the
    // in-memory items, while a non-empty one replaces them, as the round trip shows.
    readObject(p, header() + sstr("Items") + hex("0e00") + hex("0000"));
    ASSERT_EQ(p.Items.size(), 1);
    EXPECT_EQ(p.Items[0].Num, 5);
}

TEST(ObjectStreamRead, DateFromIntegerTags) {
    Probe p;
    // Tag 03 with 05 01 is the integer 261, read as the date 261.0; tag 13 gives a 64-bit integer,
    // here 1.
    readObject(p, header() + sstr("When") + hex("0305 01") + hex("0000"));
    EXPECT_EQ(p.When, 261.0);
    readObject(p, header() + sstr("When") + hex("13 0100000000000000") + hex("0000"));
    EXPECT_EQ(p.When, 1.0);
}

struct ErrorCase {
    const char* what;
    QByteArray data;
    QString message;
};

TEST(ObjectStreamRead, ErrorsAreTheReadersOwnWords) {
    const QByteArray h = header();
    // Input cut short anywhere, including a length field that claims more than remains, gives
    // "Stream read error", and a wrong signature gives "Invalid stream format". A value of the
    // wrong kind gives "Invalid property value", a dotted name through a non-object "Invalid
    // property path", and an unknown name is reported by that name. Skipping 100,000 nested list
    // openers after an unknown name ends in a value error.
    const QList<ErrorCase> cases = {
        {"signature only", QByteArray("TPF0"), QStringLiteral("Stream read error")},
        {"wrong signature", hex("54504631") + h.mid(4) + hex("0000"),
         QStringLiteral("Invalid stream format")},
        {"empty file", QByteArray(), QStringLiteral("Stream read error")},
        {"cut in a property name", h + char(10) + "Fla", QStringLiteral("Stream read error")},
        {"cut in a value", h + sstr("Int") + hex("04 0100"), QStringLiteral("Stream read error")},
        {"cut before the end", h + sstr("Int") + hex("0201"), QStringLiteral("Stream read error")},
        {"long string longer than the file", h + sstr("Text") + hex("0c ffffff7f") + "abc",
         QStringLiteral("Stream read error")},
        {"wide string longer than the file", h + sstr("Text") + hex("12 ffffffff") + "abc",
         QStringLiteral("Stream read error")},
        {"unknown property", h + sstr("Nope") + hex("0201") + hex("0000"),
         QStringLiteral("Property Nope does not exist")},
        {"path through a plain value", h + sstr("Int.X") + hex("0201") + hex("0000"),
         QStringLiteral("Invalid property path")},
        {"path through an unknown part", h + sstr("Foo.X") + hex("0201") + hex("0000"),
         QStringLiteral("Invalid property path")},
        {"text where an integer belongs", h + sstr("Int") + hex("06") + sstr("1") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"64-bit tag for an integer", h + sstr("Int") + hex("13 0100000000000000") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"identifier for an integer",
         h + sstr("Int") + hex("07") + sstr("ANSI_CHARSET") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"unknown char set name",
         h + sstr("Chars") + hex("07") + sstr("KLINGON_CHARSET") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"unknown enumeration value",
         h + sstr("Mode") + hex("07") + sstr("rrSometimes") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"nil for a boolean", h + sstr("Flag") + hex("0d") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"integer for a boolean", h + sstr("Flag") + hex("0201") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"unknown set member",
         h + sstr("Style") + hex("0b") + sstr("fsBlink") + sstr("fsBold") + hex("00") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"set without tag 11", h + sstr("Style") + hex("0201") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"integer for a string", h + sstr("Text") + hex("0201") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"collection without tag 14", h + sstr("Items") + hex("01 00") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"collection item without list tag", h + sstr("Items") + hex("0e 0201 06") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"list of strings holding a number",
         h + sstr("Lines.Strings") + hex("01 0201 00") + hex("0000"),
         QStringLiteral("Invalid property value")},
        {"unknown property of an item",
         h + sstr("Items") + hex("0e 01") + sstr("Zap") + hex("0201 00 00") + hex("0000"),
         QStringLiteral("Property Zap does not exist")},
        {"deeply nested unknown value", h + sstr("Nope") + QByteArray(100000, '\x01'),
         QStringLiteral("Invalid property value")},
    };
    // A fresh Probe for each case keeps one case's partial reads out of the next.
    for (const auto& c : cases) {
        Probe p;
        EXPECT_EQ(errorOf([&] { readObject(p, c.data); }), c.message) << c.what;
    }
}

TEST(ObjectStreamRead, PropertiesBeforeAFailureKeepTheirNewValues) {
    Probe p;
    p.Int = 1;
    p.Text = QStringLiteral("old");
    const QByteArray data = header() + sstr("Int") + hex("0209") + sstr("Bogus") + hex("0201") +
                            sstr("Text") + hex("06") + sstr("new") + hex("0000");
    // Reading stops at the first error with no rollback: Int, read before it, has its new value,
    // and Text, after it, keeps its old one.
    EXPECT_EQ(errorOf([&] { readObject(p, data); }),
              QStringLiteral("Property Bogus does not exist"));
    EXPECT_EQ(p.Int, 9);
    EXPECT_EQ(p.Text, QStringLiteral("old"));

    // Read leniently, the unknown property is passed over and the rest read.
    Probe lenient;
    // ReadOptions{true} makes the reader pass over unknown properties and carry on.
    readObject(lenient, data, ReadOptions{true});
    EXPECT_EQ(lenient.Int, 9);
    EXPECT_EQ(lenient.Text, QStringLiteral("new"));
    Probe paths;
    // An unknown dotted path whose value is a whole collection is skipped in full, so Text after
    // it is still read.
    readObject(paths,
               header() + sstr("Gone.Sub") + hex("0e 01") + sstr("A") + hex("0201 00 00") +
                   sstr("Text") + hex("06") + sstr("kept") + hex("0000"),
               ReadOptions{true});
    EXPECT_EQ(paths.Text, QStringLiteral("kept"));
}

TEST(ObjectStreamFile, MissingFileChangesNothing) {
    TempFolder dir;
    Probe p;
    p.Int = 42;
    // A missing file is not an error for LoadFromFile: the object keeps the values it had.
    LoadFromFile(p, dir.file(QStringLiteral("absent.dat")));
    EXPECT_EQ(p.Int, 42);
}

TEST(ObjectStreamFile, OpenAndCreateErrorsNameTheFile) {
    TempFolder dir;
    Probe p;
    EXPECT_TRUE(errorOf([&] {
                    // Loading a folder path fails at open; the message quotes the path and then
                    // adds the system's reason.
                    LoadFromFile(p, dir.path());
                }).startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(dir.path())));
    const QString inMissingFolder = dir.file(QStringLiteral("no/such/folder/x.dat"));
    // Saving into a folder that does not exist fails at create, with the path and the reason.
    EXPECT_EQ(errorOf([&] { SaveToFile(p, inMissingFolder); }),
              QStringLiteral("Cannot create file \"%1\". No such file or directory")
                  .arg(inMissingFolder));
}

TEST(ObjectStreamFile, SaveAndLoadThroughTheFile) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("p.dat"));
    Probe p;
    p.Text = QStringLiteral("saved");
    for (int i = 0; i < 20000; ++i) { // several chunks
        p.Items.append().Text = QString::number(i);
    }
    SaveToFile(p, path);
    EXPECT_EQ(qm::test::readAll(path), writeObject(p));
    // No .part file may remain after a successful save.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    Probe q;
    LoadFromFile(q, path);
    EXPECT_EQ(q.Text, QStringLiteral("saved"));
    EXPECT_EQ(q.Items.size(), 20000);
}

namespace {

// Builds a Probe whose size grows with items; each item's text holds its number and the given
// text, so probes made with different text differ throughout.
Probe bigProbe(const QString& text, int items) {
    Probe p;
    p.Text = text;
    for (int i = 0; i < items; ++i) {
        p.Items.append().Text = QStringLiteral("item %1 of %2").arg(i).arg(text);
    }
    return p;
}

} // namespace

// A save cut short by a full disk, at any byte, leaves the previous file as
// it was and reports the failure.
TEST(ObjectStreamFile, SaveCutShortAtAnyByteLeavesThePreviousFile) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("store.dat"));
    SaveToFile(bigProbe(QStringLiteral("old"), 5), path);
    const QByteArray before = qm::test::readAll(path);
    const Probe next = bigProbe(QStringLiteral("new"), 40);
    const qsizetype full = writeObject(next).size();

    // Every limit from 0 to 63 is tried, then steps of 97; limit always stays below the full size,
    // so every save must fail.
    for (qsizetype limit = 0; limit < full; limit += (limit < 64 ? 1 : 97)) {
        // The save runs in a child process. RLIMIT_FSIZE caps any file at limit bytes, and with
        // SIGXFSZ ignored an oversized write fails instead of killing the process. Exit 3 means
        // "Cannot write file", 4 means any other Error, and 0 means no error.
        const int status = inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_FSIZE, &r);
            try {
                SaveToFile(next, path);
            } catch (const Error& e) {
                _exit(e.message().startsWith(QStringLiteral("Cannot write file")) ? 3 : 4);
            }
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 3) << "limit " << limit;
        ASSERT_EQ(qm::test::readAll(path), before) << "limit " << limit;
        ASSERT_FALSE(QFile::exists(path + QStringLiteral(".part")));
    }
}

// A process killed in the middle of saving leaves a file that loads and is
// either the old or the new one, never a mixture.
TEST(ObjectStreamFile, SaveKilledAnywhereLeavesALoadableFile) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("store.dat"));
    const Probe a = bigProbe(QStringLiteral("A"), 3000);
    const Probe b = bigProbe(QStringLiteral("B"), 3000);
    SaveToFile(a, path);
    const QByteArray bytesA = writeObject(a);
    const QByteArray bytesB = writeObject(b);
    // A fixed seed gives the same kill times on every run.
    QRandomGenerator rng(12345);
    // The child saves b and a in turn without end; the parent kills it after 1 to about 21 ms, so
    // the kill lands at varying points of a save.
    for (int round = 0; round < 25; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0;; ++i) {
                SaveToFile(i % 2 ? a : b, path);
            }
        }
        usleep(1000 + rng.bounded(20000));
        kill(pid, SIGKILL);
        // Waiting for the child makes sure it has stopped writing before the file is read.
        waitpid(pid, nullptr, 0);
        const QByteArray now = qm::test::readAll(path);
        // The file must equal one complete save byte for byte and load with all 3000 items.
        ASSERT_TRUE(now == bytesA || now == bytesB) << "round " << round;
        Probe loaded;
        LoadFromFile(loaded, path);
        EXPECT_EQ(loaded.Items.size(), 3000);
    }
}

// Arbitrary damage never crashes the reader: every failure is one of its
// messages.
TEST(ObjectStreamFuzz, DamagedStreamsFailCleanly) {
    // The source holds non-ASCII text, items, a list, a date and a set, so edits land in each kind
    // of value.
    Probe source = bigProbe(QString::fromUtf8("fuzz ü"), 4);
    source.Lines = {QStringLiteral("l1"), QString::fromUtf8("l€")};
    source.When = 44000.25;
    source.Style = 3;
    const QByteArray good = writeObject(source);
    const QStringList known = {
        QStringLiteral("Invalid stream format"), QStringLiteral("Stream read error"),
        QStringLiteral("Invalid property path"), QStringLiteral("Invalid property value")};
    QRandomGenerator rng(7);
    // Each of 20,000 rounds makes one to four edits: overwrite a byte, truncate at a point, or
    // insert a random byte. It stops early once the data is empty, so every pick of a position has
    // a byte to land on.
    for (int i = 0; i < 20000; ++i) {
        QByteArray d = good;
        const int edits = 1 + rng.bounded(4);
        for (int e = 0; e < edits; ++e) {
            const int at = rng.bounded(d.size());
            switch (rng.bounded(3)) {
            case 0:
                d[at] = static_cast<char>(rng.bounded(256));
                break;
            case 1:
                d.truncate(at);
                break;
            default:
                d.insert(at, static_cast<char>(rng.bounded(256)));
                break;
            }
            if (d.isEmpty()) {
                break;
            }
        }
        Probe p;
        try {
            // Success is allowed too, since an edit can leave a stream that still parses.
            readObject(p, d);
        } catch (const Error& e) {
            const QString m = e.message();
            // Any Error must carry one of the reader's own messages, or "Property ... does not
            // exist" with any name; another exception type ends the test as a failure.
            ASSERT_TRUE(known.contains(m) || (m.startsWith(QStringLiteral("Property ")) &&
                                              m.endsWith(QStringLiteral(" does not exist"))))
                << m.toStdString();
        }
    }
}
