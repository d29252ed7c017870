// The filter store: the exact empty file, a full round trip with every
// enumeration value written by name, what LoadFilters replaces and keeps,
// and the making of new filter UIDs through the helper library.

#include "store/FilterSet.h"

#include "platform/HelperLibrary.h"
#include "support/StreamBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <deque>

using namespace qm;
using namespace qm::stream;
using qm::test::identifier;
using qm::test::shortString;
using qm::test::TempFolder;

namespace {

// The three builders fill only the fields they name; every other field keeps its default.
TtwFilterName header(const char* name, const char* uid, bool enabled, bool hide, bool andOr) {
    TtwFilterName f;
    f.Name = QString::fromUtf8(name);
    f.UID = QString::fromLatin1(uid);
    f.Enabled = enabled;
    f.Hide = hide;
    f.AndOr = andOr;
    return f;
}

// Condition rows use Part fpMatch and leave Action and Result at their defaults.
TtwFilterItem condition(const char* uid, TtwFilterField field, TtwFilterOperation op,
                        const char* criteria) {
    TtwFilterItem i;
    i.UID = QString::fromLatin1(uid);
    i.Part = fpMatch;
    i.Field = field;
    i.Operation = op;
    i.Criteria = QString::fromUtf8(criteria);
    return i;
}

// Action rows use Part fpPerform and leave Field, Operation and Criteria at their defaults.
TtwFilterItem action(const char* uid, TtwFilterAction a, const char* result) {
    TtwFilterItem i;
    i.UID = QString::fromLatin1(uid);
    i.Part = fpPerform;
    i.Action = a;
    i.Result = QString::fromUtf8(result);
    return i;
}

// Answers GetMD5 from a script, then as unavailable; records what it was
// asked.
class ScriptedHelper : public HelperLibrary {
public:
    explicit ScriptedHelper(std::deque<QString> answers) : m_answers(std::move(answers)) {}
    // Records every text, including texts asked after the answers run out, so tests can count the
    // calls. An exhausted script answers nullopt.
    std::optional<QString> GetMD5(const QString& text) override {
        asked.push_back(text);
        if (m_answers.empty()) {
            return std::nullopt;
        }
        QString a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    std::vector<QString> asked;

private:
    std::deque<QString> m_answers;
};

} // namespace

// An empty store has both collections empty, the default Left and Top, and the "TPF0" and name
// header, and must match this image exactly.
TEST(FilterSet, EmptyStoreIsWrittenByteForByte) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kFiltersFileName));
    SaveFilters(TtwFilter(), path);
    const QByteArray expected = QByteArray("TPF0") + shortString("TtwFilter") +
                                shortString("twFilter") + shortString("Filters") + "\x0E" +
                                QByteArray(1, '\0') + shortString("Items") + "\x0E" +
                                QByteArray(1, '\0') + shortString("Left") + "\x02\x18" +
                                shortString("Top") + "\x03\x30\x01" + QByteArray(2, '\0');
    EXPECT_EQ(test::readAll(path).toHex(' '), expected.toHex(' '));
}

TEST(FilterSet, EveryEnumerationValueIsWrittenByNameAndComesBack) {
    // Each value of each enumeration, with the identifier the file must carry.
    const std::vector<std::pair<TtwFilterItem, const char*>> table = {
        {condition("U1", ffSubject, foContains, "invoice"), "ffSubject"},
        {condition("U1", ffFrom, foNotContains, "boss"), "ffFrom"},
        {condition("U1", ffTo, foEqual, "me@example.org"), "ffTo"},
        {condition("U1", ffCc, foNotEqual, "list@example.org"), "ffCc"},
        {condition("U1", ffToCc, foBegins, "team"), "ffToCc"},
        {condition("U1", ffBody, foEnds, "Grüße"), "ffBody"},
        {condition("U1", ffDate, foGreater, "45000"), "ffDate"},
        {condition("U1", ffPriority, foLess, "2"), "ffPriority"},
        {condition("U1", ffSize, foMatch, "1024"), "ffSize"},
        {condition("U1", ffRegEx, foMatch, "^\\[spam\\]"), "ffRegEx"},
        {action("U2", faMove, "_msSaved"), "faMove"},
        {action("U2", faCopy, "_msJunk"), "faCopy"},
        {action("U2", faLabel, "6"), "faLabel"},
        {action("U2", faPriority, "0"), "faPriority"},
        {action("U2", faJunk, "1"), "faJunk"},
        {action("U2", faForward, "fwd@example.org"), "faForward"},
        {action("U2", faFlag, ""), "faFlag"},
        {action("U2", faMark, ""), "faMark"},
        {action("U2", faPrivate, ""), "faPrivate"},
        {action("U2", faDelete, ""), "faDelete"},
        {action("U2", faStop, ""), "faStop"},
    };
    // The Part values and the Operation values, which the table's second column does not list,
    // must appear as identifiers too.
    const char* otherNames[] = {"fpMatch",   "fpPerform",  "foContains", "foNotContains",
                                "foEqual",   "foNotEqual", "foBegins",   "foEnds",
                                "foGreater", "foLess",     "foMatch"};

    TempFolder dir;
    const QString path = dir.file(QLatin1String(kFiltersFileName));
    TtwFilter store;
    store.Filters.append(header("Bills", "U1", true, false, true));
    store.Filters.append(header("Privat – Ärger", "U2", false, true, false));
    // An empty UID must be written and read back as empty.
    store.Filters.append(header("Untitled Filter", "", true, true, true));
    for (const auto& row : table) {
        store.Items.append(row.first);
    }
    store.Password = QStringLiteral("0123456789ABCDEF");
    SaveFilters(store, path);

    const QByteArray bytes = test::readAll(path);
    // Finding each name as an identifier shows the enumerations are stored by name, not by number.
    for (const auto& row : table) {
        EXPECT_TRUE(bytes.contains(identifier(row.second))) << row.second;
    }
    for (const char* name : otherNames) {
        EXPECT_TRUE(bytes.contains(identifier(name))) << name;
    }

    TtwFilter loaded;
    LoadFilters(loaded, path);
    // The whole round trip must return every header, every item, the password and the default
    // name.
    EXPECT_EQ(loaded.Filters.items(), store.Filters.items());
    EXPECT_EQ(loaded.Items.items(), store.Items.items());
    EXPECT_EQ(loaded.Password, store.Password);
    EXPECT_EQ(loaded.Name, QStringLiteral("twFilter"));
}

// An action item writes all six fields in order: UID, Part, Field, Operation, Action, Result.
// Field and Operation are written even at their defaults, ffSubject and foContains, unlike the
// address book, which skips empty fields.
TEST(FilterSet, ItemFieldsAreWrittenInTheirOrder) {
    TempFolder dir;
    const QString path = dir.file(QLatin1String(kFiltersFileName));
    TtwFilter store;
    store.Items.append(action("K", faForward, "x@y.z"));
    SaveFilters(store, path);
    const QByteArray item =
        '\x01' + shortString("UID") + "\x06\x01K" + shortString("Part") + identifier("fpPerform") +
        shortString("Field") + identifier("ffSubject") + shortString("Operation") +
        identifier("foContains") + shortString("Action") + identifier("faForward") +
        shortString("Result") + "\x06\x05x@y.z" + QByteArray(1, '\0');
    // The item must follow the Items name and its collection opening byte, and the collection's
    // closing zero must follow the item.
    EXPECT_TRUE(test::readAll(path).contains(shortString("Items") + '\x0E' + item + '\0'));
}

// LoadFilters always starts from no items; for the headers the reader's rule
// holds: a list stored non-empty replaces them, one stored empty (or no file
// at all) leaves them.
TEST(FilterSet, LoadReplacesItemsAndStoredHeaders) {
    // Three files: one with headers and items, one with items only, and one that does not exist.
    TempFolder dir;
    const QString withFilters = dir.file(QStringLiteral("with.dat"));
    const QString withoutFilters = dir.file(QStringLiteral("without.dat"));
    TtwFilter saved;
    saved.Filters.append(header("From file", "F", true, false, false));
    saved.Items.append(condition("F", ffFrom, foContains, "news"));
    SaveFilters(saved, withFilters);
    TtwFilter noHeaders;
    noHeaders.Items.append(condition("F", ffTo, foEqual, "me"));
    SaveFilters(noHeaders, withoutFilters);

    const struct {
        const char* what;
        QString path;
        QString header;  // expected name of the only header afterwards
        qsizetype items; // expected item count afterwards
    } cases[] = {
        {"stored headers", withFilters, QStringLiteral("From file"), 1},
        {"no stored headers", withoutFilters, QStringLiteral("In memory"), 1},
        {"missing file", dir.file(QStringLiteral("absent.dat")), QStringLiteral("In memory"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TtwFilter store;
        // Memory starts with header "M" and one item. Items never survive a load; the header
        // survives only when the file stores no headers or does not exist.
        store.Filters.append(header("In memory", "M", true, false, false));
        store.Items.append(action("M", faDelete, ""));
        LoadFilters(store, c.path);
        ASSERT_EQ(store.Filters.size(), 1);
        EXPECT_EQ(store.Filters[0].Name, c.header);
        ASSERT_EQ(store.Items.size(), c.items);
        for (const TtwFilterItem& i : store.Items) {
            EXPECT_NE(i.UID, QStringLiteral("M")) << "an item from memory survived";
        }
    }
}

// Each text maps to an expected digest in upper-case hexadecimal, including the empty string and a
// non-ASCII text.
TEST(HelperLibrary, BuiltInDigestIsUpperCaseMd5OfUtf8) {
    const std::pair<QString, const char*> table[] = {
        {QStringLiteral("abc"), "900150983CD24FB0D6963F7D28E17F72"},
        {QString(), "D41D8CD98F00B204E9800998ECF8427E"},
        {QString::fromUtf8("Straße €"), "4A048E1CE0FAFCC8DB639AE4B4947AA5"},
    };
    BuiltInHelperLibrary library;
    for (const auto& [text, digest] : table) {
        EXPECT_EQ(library.GetMD5(text), QString::fromLatin1(digest)) << text.toStdString();
    }
}

TEST(FilterUID, IsAFreshThirtyTwoDigitDigest) {
    BuiltInHelperLibrary library;
    TtwFilter store;
    // The first UID is 32 upper-case hex digits.
    const std::optional<QString> first = NewFilterUID(library, store);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(*first).hasMatch())
        << first->toStdString();
    // append returns the new header, so the UID is set in place and the second call must avoid it.
    store.Filters.append(header("One", "", true, false, false)).UID = *first;
    // Made at once after the first, so in the same second as a rule.
    const std::optional<QString> second = NewFilterUID(library, store);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
}

TEST(FilterUID, DigestsTheClockAndRandomDigitsUntilUnused) {
    TtwFilter store;
    store.Filters.append(header("Taken", "AAAA", true, false, false));
    store.Filters.append(header("Also taken", "BBBB", true, false, false));
    // The first two answers are UIDs already taken, so NewFilterUID must ask three times and
    // return the third.
    ScriptedHelper library(
        {QStringLiteral("AAAA"), QStringLiteral("BBBB"), QStringLiteral("CCCC")});
    EXPECT_EQ(NewFilterUID(library, store), QStringLiteral("CCCC"));
    ASSERT_EQ(library.asked.size(), 3u);
    // Each text sent to the helper starts with a non-space character and ends with a space and 16
    // hex digits. The first two differ, so each attempt draws new digits.
    const QRegularExpression seed(QStringLiteral("^\\S.* [0-9a-fA-F]{16}$"));
    for (const QString& text : library.asked) {
        EXPECT_TRUE(seed.match(text).hasMatch()) << text.toStdString();
    }
    EXPECT_NE(library.asked[0], library.asked[1]);
}

TEST(FilterUID, UnavailableLibraryGivesNothing) {
    // With no answers the first call gets nullopt. NewFilterUID gives up after that single call
    // and returns nothing.
    ScriptedHelper library({});
    EXPECT_EQ(NewFilterUID(library, TtwFilter()), std::nullopt);
    EXPECT_EQ(library.asked.size(), 1u);
}
