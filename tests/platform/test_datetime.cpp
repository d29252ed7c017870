/*
 * Tests the conversion between local QDateTime values and a day-count double, where the whole part
 * counts days from 1899-12-30 and the fraction is the time of day. They also check the limits of
 * that range and the pattern formatter built on it. A global gtest environment sets TZ to UTC
 * before any test and restores the caller's value afterwards, so results do not depend on the
 * machine. ZoneGuard switches the zone for one test and returns to UTC when it goes out of scope.
 * Each table test loops over rows under SCOPED_TRACE, so a failure names its row.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

namespace {

// A null QByteArray removes TZ altogether rather than setting it empty. tzset makes the C library
// reread the variable; without it, conversions could keep using the old zone.
void setZone(const QByteArray& zone) {
    if (zone.isNull()) {
        unsetenv("TZ");
    } else {
        setenv("TZ", zone.constData(), 1);
    }
    tzset();
}

// Values are local time; running every test in UTC keeps the results the same
// on every machine. Tests that need another zone use ZoneGuard.
class UtcEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // qgetenv returns an empty array both when TZ is unset and when it is set to nothing, so
        // hadZone_ records which case it was. TearDown then restores an unset TZ by passing a null
        // array.
        saved_ = qgetenv("TZ");
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        setZone("UTC");
    }
    void TearDown() override { setZone(hadZone_ ? saved_ : QByteArray()); }

private:
    QByteArray saved_;
    bool hadZone_ = false;
};

// Registering during static initialization hands ownership to gtest, which calls SetUp before the
// first test. The pointer is kept only so that the call has somewhere to go.
[[maybe_unused]] const auto* const kUtcEnvironment =
    ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) { setZone(zone); }
    // Returns to UTC, not to the zone that was active before, because the environment holds UTC
    // for every test.
    ~ZoneGuard() { setZone("UTC"); }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;
};

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// 2024-03-05 (a Tuesday) 14:07:09.045.
constexpr double kSample = 45356 + (((14 * 60 + 7) * 60 + 9) * 1000 + 45) / 86'400'000.0;

// Lets a test name a date and time without working out the fraction by hand. For example,
// 2024-03-05 at 00:00 gives 45356.0.
double valueOn(const QDate& date, const QTime& time) {
    return qm::toDateTimeValue(QDateTime(date, time, Qt::LocalTime));
}

TEST(DateTimeValue, ConvertsBothWays) {
    struct Row {
        double value;
        QDateTime dateTime;
    };
    // Negative values keep their time of day as the size of the fraction, counted forward from
    // midnight. For -1.25, the day is -1 (1899-12-29) and 0.25 of a day gives 06:00. For -2.75,
    // the day is -2 (12-28) and the time is 18:00. The last two rows are the ends of the range,
    // 0001-01-01 and 9999-12-31 at noon.
    const std::vector<Row> rows = {
        {0.0, local(1899, 12, 30)},
        {1.0, local(1899, 12, 31)},
        {1.5, local(1899, 12, 31, 12)},
        {2.75, local(1900, 1, 1, 18)},
        {-1.0, local(1899, 12, 29)},
        {-1.25, local(1899, 12, 29, 6)},
        {-2.75, local(1899, 12, 28, 18)},
        {-0.0, local(1899, 12, 30)},
        {kSample, local(2024, 3, 5, 14, 7, 9, 45)},
        {-693593.0, local(1, 1, 1)},
        {2958465.5, local(9999, 12, 31, 12)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(qm::fromDateTimeValue(row.value), row.dateTime);
        EXPECT_DOUBLE_EQ(qm::toDateTimeValue(row.dateTime), row.value);
        EXPECT_EQ(qm::dateFromValue(row.value), row.dateTime.date());
        // The date value truncates toward zero, so -1.25 gives -1.0, the same day that
        // fromDateTimeValue produced.
        EXPECT_DOUBLE_EQ(qm::toDateValue(row.dateTime.date()), std::trunc(row.value));
    }
}

TEST(DateTimeValue, ReadsValuesThatAreNotProducedByConversion) {
    constexpr double kMs = 1.0 / 86'400'000;
    struct Row {
        double value;
        QDateTime dateTime;
    };
    // Worked case: for -1.5 - 0.6 ms, the day is -1 (12-29), and the fraction 0.5 plus 0.6 ms
    // rounds to 12:00:00.001, again counted forward from midnight.
    const std::vector<Row> rows = {
        // A fraction between -1 and 0 still belongs to day 0.
        {-0.5, local(1899, 12, 30, 12)},
        // Milliseconds are rounded to the nearest.
        {1.5 + 0.4 * kMs, local(1899, 12, 31, 12)},
        {1.5 + 0.6 * kMs, local(1899, 12, 31, 12, 0, 0, 1)},
        {-1.5 - 0.6 * kMs, local(1899, 12, 29, 12, 0, 0, 1)},
        // Rounding up to 24:00 moves to the next calendar day, whatever the sign.
        {1.0 - 0.2 * kMs, local(1899, 12, 31)},
        {-1.0 - (1.0 - 0.2 * kMs), local(1899, 12, 30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(qm::fromDateTimeValue(row.value), row.dateTime);
    }
}

TEST(DateTimeValue, RoundTripsToTheMillisecondAcrossTheRange) {
    const std::vector<QDate> dates = {QDate(1, 1, 1),      QDate(1800, 2, 28),  QDate(1899, 12, 29),
                                      QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(2024, 3, 5),
                                      QDate(9999, 12, 31)};
    // The times test rounding at both ends of a day, from the first millisecond to the last
    // (86,399,999). Near 2,958,465, a double's spacing is 2^-31 of a day, about 0.04 ms, so
    // milliseconds should still survive in year 9999.
    const std::vector<int> times = {0, 1, 7, 999, 43'200'000, 86'399'001, 86'399'999};
    for (const QDate& date : dates) {
        for (const int ms : times) {
            const QDateTime dateTime(date, QTime::fromMSecsSinceStartOfDay(ms), Qt::LocalTime);
            SCOPED_TRACE(dateTime.toString(Qt::ISODateWithMs).toStdString());
            const double value = qm::toDateTimeValue(dateTime);
            EXPECT_EQ(qm::fromDateTimeValue(value), dateTime);
            // The formatter must read the same millisecond that conversion stored, so 86,399,001
            // has to print "001".
            EXPECT_EQ(qm::formatDateTime(QStringLiteral("zzz"), value, kEnglish),
                      QString::number(ms % 1000).rightJustified(3, u'0'));
        }
    }
}

TEST(DateTimeValue, NowRoundTripsToTheMillisecond) {
    const QDateTime now = QDateTime::currentDateTime();
    const double value = qm::toDateTimeValue(now);
    EXPECT_EQ(qm::fromDateTimeValue(value).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());

    // nowValue is bracketed between two readings of the clock. EXPECT_LE lets all three fall in
    // the same millisecond.
    const double before = qm::toDateTimeValue(QDateTime::currentDateTime());
    const double current = qm::nowValue();
    const double after = qm::toDateTimeValue(QDateTime::currentDateTime());
    EXPECT_LE(before, current);
    EXPECT_LE(current, after);
}

TEST(DateTimeValue, RejectsWhatItCannotRepresent) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2958466.0 is one day past 9999-12-31, and -693594.0 is one day before 0001-01-01. Every
    // value here yields an invalid date and an empty formatted string.
    for (const double value : {std::nan(""), inf, -inf, 2958466.0, -693594.0, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(qm::fromDateTimeValue(value).isValid());
        EXPECT_FALSE(qm::dateFromValue(value).isValid());
        EXPECT_EQ(qm::formatDateTime(QStringLiteral("yyyy"), value, kEnglish), QString());
    }
    // Invalid or out-of-range input converts to 0.0, which is the same value as 1899-12-30 at
    // midnight.
    EXPECT_EQ(qm::toDateTimeValue(QDateTime()), 0.0);
    EXPECT_EQ(qm::toDateTimeValue(local(10000, 1, 1)), 0.0);
    EXPECT_EQ(qm::toDateValue(QDate()), 0.0);
}

TEST(DateTimeValue, KeepsWallClockTimeAcrossDaylightSaving) {
    // The guard's destructor also runs when an ASSERT below returns early, so later tests still
    // start in UTC.
    ZoneGuard berlin("Europe/Berlin");
    const QDateTime summer = local(2024, 7, 15, 10, 30, 0, 123);
    const QDateTime winter = local(2024, 1, 15, 10, 30, 0, 123);
    // Without the zone data this test would prove nothing.
    ASSERT_EQ(summer.offsetFromUtc(), 7200);
    ASSERT_EQ(winter.offsetFromUtc(), 3600);

    // 10.5 h plus 123 ms is 37,800,123 ms, about 0.4375014 of a day. 45488 is 2024-07-15 and 45306
    // is 2024-01-15. Both seasons share this fraction even though their UTC offsets differ by an
    // hour, so the value holds wall-clock time.
    const double tenThirty = (10.5 * 3600 * 1000 + 123) / 86'400'000.0;
    struct Row {
        QDateTime dateTime;
        double value;
    };
    const std::vector<Row> rows = {{summer, 45488 + tenThirty}, {winter, 45306 + tenThirty}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_DOUBLE_EQ(qm::toDateTimeValue(row.dateTime), row.value);
        // The same instant given in UTC is stored as its local wall-clock time.
        EXPECT_DOUBLE_EQ(qm::toDateTimeValue(row.dateTime.toUTC()), row.value);
        const QDateTime back = qm::fromDateTimeValue(row.value);
        // Converting back must land on the same instant and show the same wall-clock time in both
        // seasons.
        EXPECT_EQ(back.toMSecsSinceEpoch(), row.dateTime.toMSecsSinceEpoch());
        EXPECT_EQ(back.time(), row.dateTime.time());
    }
}

struct FormatRow {
    const char* pattern;
    const char* expected;
};

void expectFormats(const std::vector<FormatRow>& rows, double value, const QLocale& locale) {
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(qm::formatDateTime(QString::fromUtf8(row.pattern), value, locale),
                  QString::fromUtf8(row.expected));
    }
}

// As the rows show, "m" and "mm" mean minutes only right after an hour, even across a quoted
// literal. An unquoted "x" between them, or an hour that comes after, makes them the month. With
// an AM/PM marker, "hh 'x' hh am/pm" turns only the second hour into 12-hour form. Adjacent quoted
// pieces join without an apostrophe.
TEST(FormatDateTime, FormatsEachSpecifier) {
    // "ddddd" and "dddddd" are the locale's short and long dates. "c" joins the short date to the
    // long time. Marker text such as "Am/Pm" keeps the case it was written in, while "ampm" takes
    // the locale's own text.
    expectFormats(
        {
            // Day.
            {"d", "5"},
            {"dd", "05"},
            {"ddd", "Tue"},
            {"dddd", "Tuesday"},
            {"ddddd", "3/5/24"},
            {"dddddd", "Tuesday, March 5, 2024"},
            {"aaa", "Tue"},
            {"aaaa", "Tuesday"},
            // Month, and minutes after an hour.
            {"m", "3"},
            {"mm", "03"},
            {"mmm", "Mar"},
            {"mmmm", "March"},
            {"h:m", "14:7"},
            {"hh:mm", "14:07"},
            {"hh 'o''clock' mm", "14 oclock 07"},
            {"hh:nn:ss mm", "14:07:09 03"},
            {"mm hh", "03 14"},
            {"hh x mm", "14 x 03"},
            {"n nn", "7 07"},
            // Hour, second, millisecond, year.
            {"h hh", "14 14"},
            {"s ss", "9 09"},
            {"z zzz", "45 045"},
            {"yy yyyy", "24 2024"},
            // 12-hour forms.
            {"h AM/PM", "2 PM"},
            {"hh am/pm", "02 pm"},
            {"h A/P", "2 P"},
            {"h a/p", "2 p"},
            {"h ampm", "2 PM"},
            {"AM/PM h", "PM 2"},
            {"hh 'am/pm'", "14 am/pm"},
            {"hh 'x' hh am/pm", "14 x 02 pm"},
            // Locale formats.
            {"c", "3/5/24 2:07:09 PM"},
            {"t", "2:07 PM"},
            {"tt", "2:07:09 PM"},
            // Separators, quotes and other characters.
            {"yyyy/mm/dd", "2024/03/05"},
            {"hh:nn", "14:07"},
            {"'dd' \"mm\" dd", "dd mm 05"},
            {"\"it's\" d", "it's 5"},
            {"d 'unterminated", "5 unterminated"},
            {"[#-, ;!]", "[#-, ;!]"},
            {"", ""},
            // Letter case does not matter except in the copied markers.
            {"DDDD, MMMM D YYYY HH:MM:SS Am/Pm", "Tuesday, March 5 2024 02:07:09 Pm"},
        },
        kSample, kEnglish);
}

// These rows fix the exact output of five whole patterns, so a change in token handling shows up
// as a difference in the full string.
TEST(FormatDateTime, FormatsThePatternsTheProgramUses) {
    expectFormats(
        {
            {"c", "3/5/24 2:07:09 PM"},
            {"dddddd", "Tuesday, March 5, 2024"},
            {"ddd mmm dd hh:mm:ss yyyy", "Tue Mar 05 14:07:09 2024"},
            {"dddd, mmmm d, yyyy hh:mm AM/PM", "Tuesday, March 5, 2024 02:07 PM"},
            {"dddd, mmmm dd, yyyy hh:mm:ss", "Tuesday, March 05, 2024 14:07:09"},
        },
        kSample, kEnglish);
}

// Midnight prints as 12 AM and noon as 12 PM. "c" at exactly midnight leaves the time out, but one
// millisecond later it shows 12:00:00 AM. A single "z" is not zero-padded.
TEST(FormatDateTime, DependsOnTheTimeOfDay) {
    struct Row {
        const char* pattern;
        QTime time;
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"hh:nn AM/PM", QTime(0, 0), "12:00 AM"},
        {"hh:nn AM/PM", QTime(0, 59), "12:59 AM"},
        {"hh:nn AM/PM", QTime(1, 0), "01:00 AM"},
        {"hh:nn AM/PM", QTime(11, 59), "11:59 AM"},
        {"hh:nn AM/PM", QTime(12, 0), "12:00 PM"},
        {"hh:nn AM/PM", QTime(13, 0), "01:00 PM"},
        {"hh:nn AM/PM", QTime(23, 59), "11:59 PM"},
        {"h a/p ampm", QTime(0, 0), "12 a AM"},
        {"h a/p ampm", QTime(12, 0), "12 p PM"},
        {"hh:nn", QTime(0, 0), "00:00"},
        {"c", QTime(0, 0), "3/5/24"},
        {"c", QTime(0, 0, 0, 1), "3/5/24 12:00:00 AM"},
        {"c", QTime(9, 3, 4), "3/5/24 9:03:04 AM"},
        {"z zzz", QTime(0, 0, 0, 5), "5 005"},
        {"z zzz", QTime(0, 0, 0, 0), "0 000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " at " + row.time.toString().toStdString());
        EXPECT_EQ(qm::formatDateTime(QString::fromUtf8(row.pattern),
                                     valueOn(QDate(2024, 3, 5), row.time), kEnglish),
                  QString::fromUtf8(row.expected));
    }
}

TEST(FormatDateTime, FormatsDatesFarFromTheEpoch) {
    // Year 1 prints as "0001", and "yy" gives "01". For -1.25, the formatter shows the same 06:00
    // that conversion gives.
    expectFormats({{"yyyy-mm-dd hh:nn", "0001-01-01 00:00"}, {"yy", "01"}}, -693593.0, kEnglish);
    expectFormats({{"yyyy-mm-dd hh:nn", "1899-12-29 06:00"}}, -1.25, kEnglish);
    expectFormats({{"yyyy-mm-dd hh:nn", "9999-12-31 12:00"}}, 2958465.5, kEnglish);
}

// The "/" in the pattern becomes the locale's date separator, "." for German, and "tt" follows the
// locale's 24-hour form.
TEST(FormatDateTime, TakesNamesAndSeparatorsFromTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    expectFormats(
        {
            {"dddd d mmmm", "Dienstag 5 März"},
            {"dd/mm/yyyy", "05.03.2024"},
            {"tt", "14:07:09"},
        },
        kSample, german);
}

TEST(FormatDateTime, LeavesTheTimeZoneOutOfTheLongTimeInEveryLocale) {
    const QTime time(14, 7, 9);
    const double value = valueOn(QDate(2024, 3, 5), time);
    const QString zone = QTimeZone::systemTimeZone().abbreviation(QDateTime::currentDateTime());
    // Without a zone abbreviation, the contains check below could never fail, so the test stops
    // here instead.
    ASSERT_FALSE(zone.isEmpty());
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Every locale Qt knows is checked. The long time must not contain the zone, and must not keep
    // the trailing comma, spaces or empty brackets that removing the zone could leave behind. It
    // must still contain the seconds, written as the locale writes 9.
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString text = qm::formatDateTime(QStringLiteral("tt"), value, locale);
        EXPECT_FALSE(text.contains(zone)) << text.toStdString();
        EXPECT_EQ(text, text.trimmed()) << text.toStdString();
        EXPECT_FALSE(text.endsWith(u',') || text.contains(u"()") || text.contains(u"[]"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(locale.toString(9))) << text.toStdString();
    }
}

} // namespace
