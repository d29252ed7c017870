#include "DateTime.h"

#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {
namespace {

constexpr qint64 kMsPerDay = 86'400'000;

QDate epoch() {
    return QDate(1899, 12, 30);
}

bool inRange(const QDate& date) {
    return date.isValid() && date >= QDate(1, 1, 1) && date <= QDate(9999, 12, 31);
}

// Splits a value into its date and time of day in milliseconds. A time that
// rounds up to 24:00 becomes midnight of the following calendar day.
bool decode(double value, QDate& date, int& msOfDay) {
    // A coarse bound first, so that the day count fits; the exact year range
    // is checked on the resulting date.
    if (!std::isfinite(value) || value <= -693'595.0 || value >= 2'958'467.0) {
        return false;
    }
    const double whole = std::trunc(value);
    qint64 day = static_cast<qint64>(whole);
    // Exact: taking the integer part off a double loses no bits.
    const double fraction = std::fabs(value - whole);
    qint64 ms = std::llround(fraction * static_cast<double>(kMsPerDay));
    if (ms == kMsPerDay) {
        ms = 0;
        ++day;
    }
    const QDate d = epoch().addDays(day);
    if (!inRange(d)) {
        return false;
    }
    date = d;
    msOfDay = static_cast<int>(ms);
    return true;
}

double encode(const QDate& date, int msOfDay) {
    const qint64 day = epoch().daysTo(date);
    // Built from whole milliseconds so that decode() rounds back to the same
    // count exactly.
    const qint64 magnitude = std::llabs(day) * kMsPerDay + msOfDay;
    return static_cast<double>(day < 0 ? -magnitude : magnitude) / static_cast<double>(kMsPerDay);
}

bool isQuote(QChar c) {
    return c == u'\'' || c == u'"';
}

// The locale's long time format without its time-zone field ('t'), together
// with what only served to attach it: enclosing brackets and the spaces or
// comma that separate it from the time.
QString longTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
            out += c;
            continue;
        }
        if (c == u'\'') {
            quote = c;
            out += c;
            continue;
        }
        if (c != u't') {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format[i + 1] == u't') {
            ++i;
        }
        if (!out.isEmpty() && (out.back() == u'(' || out.back() == u'[') && i + 1 < format.size() &&
            (format[i + 1] == u')' || format[i + 1] == u']')) {
            out.chop(1);
            ++i;
        }
        while (!out.isEmpty() && (out.back().isSpace() || out.back() == u',')) {
            out.chop(1);
        }
        if (out.isEmpty()) {
            while (i + 1 < format.size() && format[i + 1].isSpace()) {
                ++i;
            }
        }
    }
    return out;
}

// QLocale has no date separator of its own; the first punctuation mark of the
// short date format is the one the locale puts between day, month and year.
QString dateSeparator(const QLocale& locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && (c.isPunct() || c.isSymbol())) {
            return QString(c);
        }
    }
    return QStringLiteral("/");
}

bool startsWithMarker(QStringView rest) {
    return rest.startsWith(u"am/pm", Qt::CaseInsensitive) ||
           rest.startsWith(u"a/p", Qt::CaseInsensitive) ||
           rest.startsWith(u"ampm", Qt::CaseInsensitive);
}

// Whether an hour specifier ending at `from` is in 12-hour form: a marker must
// come before the next hour specifier. Only the first unquoted 'a' is
// considered, so a day-name "aaa" ends the search too.
bool markerFollows(const QString& pattern, qsizetype from) {
    QChar quote;
    for (qsizetype j = from; j < pattern.size(); ++j) {
        const QChar c = pattern[j];
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == u'a' || c == u'A') {
            return startsWithMarker(QStringView(pattern).mid(j));
        } else if (c == u'h' || c == u'H') {
            return false;
        }
    }
    return false;
}

QString number(int value, qsizetype width) {
    return QString::number(value).rightJustified(width, u'0');
}

class Formatter {
public:
    Formatter(const QString& pattern, const QDate& date, int msOfDay, const QLocale& locale)
        : pattern_(pattern), date_(date), time_(QTime::fromMSecsSinceStartOfDay(msOfDay)),
          locale_(locale) {}

    QString run() {
        const qsizetype n = pattern_.size();
        char16_t last = u' ';
        while (pos_ < n) {
            const QChar starter = pattern_[pos_++];
            char16_t token = starter.unicode();
            if (token >= u'a' && token <= u'z') {
                token = static_cast<char16_t>(token - (u'a' - u'A'));
            }
            if (token >= u'A' && token <= u'Z') {
                // Only letters count as the previous specifier, so "hh:mm" and
                // "hh 'h' mm" both read minutes.
                if (token == u'M' && last == u'H') {
                    token = u'N';
                }
                last = token;
            }
            field(starter, token);
        }
        return out_;
    }

private:
    // Consumes the rest of a run of the same character (same case) and gives
    // the run's full length.
    qsizetype runLength(QChar starter) {
        qsizetype count = 1;
        while (pos_ < pattern_.size() && pattern_[pos_] == starter) {
            ++pos_;
            ++count;
        }
        return count;
    }

    bool patternAt(qsizetype at, QStringView text) const {
        return QStringView(pattern_).mid(at).startsWith(text, Qt::CaseInsensitive);
    }

    void field(QChar starter, char16_t token) {
        switch (token) {
        case u'Y': {
            const qsizetype count = runLength(starter);
            out_ += count <= 2 ? number(date_.year() % 100, 2) : number(date_.year(), 4);
            break;
        }
        case u'M': {
            const qsizetype count = runLength(starter);
            if (count <= 2) {
                out_ += number(date_.month(), count);
            } else {
                out_ += locale_.monthName(date_.month(),
                                          count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            break;
        }
        case u'D': {
            const qsizetype count = runLength(starter);
            if (count <= 2) {
                out_ += number(date_.day(), count);
            } else if (count <= 4) {
                out_ += locale_.dayName(date_.dayOfWeek(),
                                        count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            } else {
                out_ += locale_.toString(date_,
                                         count == 5 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            break;
        }
        case u'H': {
            const qsizetype count = runLength(starter);
            if (!twelveHour_) {
                twelveHour_ = markerFollows(pattern_, pos_);
            }
            int hour = time_.hour();
            if (twelveHour_) {
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            out_ += number(hour, std::min<qsizetype>(count, 2));
            break;
        }
        case u'N':
            out_ += number(time_.minute(), std::min<qsizetype>(runLength(starter), 2));
            break;
        case u'S':
            out_ += number(time_.second(), std::min<qsizetype>(runLength(starter), 2));
            break;
        case u'Z':
            out_ += number(time_.msec(), runLength(starter) < 3 ? 1 : 3);
            break;
        case u'T':
            out_ += runLength(starter) == 1 ? locale_.toString(time_, QLocale::ShortFormat)
                                            : longTime();
            break;
        case u'A':
            marker(starter);
            break;
        case u'C':
            runLength(starter);
            out_ += locale_.toString(date_, QLocale::ShortFormat);
            if (time_.msecsSinceStartOfDay() != 0) {
                out_ += u' ';
                out_ += longTime();
            }
            break;
        case u'/':
            out_ += dateSeparator(locale_);
            break;
        case u':':
            out_ += u':';
            break;
        case u'\'':
        case u'"': {
            // An unterminated quote runs to the end of the pattern.
            const qsizetype close = pattern_.indexOf(starter, pos_);
            const qsizetype end = close < 0 ? pattern_.size() : close;
            out_ += QStringView(pattern_).mid(pos_, end - pos_);
            pos_ = close < 0 ? end : end + 1;
            break;
        }
        default:
            out_ += starter;
            break;
        }
    }

    // The 'a' forms; `pos_` is just past the 'a'. The AM/PM and A/P markers
    // copy their letters from the pattern, so their case follows it.
    void marker(QChar starter) {
        const qsizetype at = pos_ - 1;
        const bool pm = time_.hour() >= 12;
        if (patternAt(at, u"am/pm")) {
            out_ += QStringView(pattern_).mid(pm ? at + 3 : at, 2);
            pos_ = at + 5;
            twelveHour_ = true;
        } else if (patternAt(at, u"a/p")) {
            out_ += pattern_[pm ? at + 2 : at];
            pos_ = at + 3;
            twelveHour_ = true;
        } else if (patternAt(at, u"ampm")) {
            out_ += pm ? locale_.pmText() : locale_.amText();
            pos_ = at + 4;
            twelveHour_ = true;
        } else if (patternAt(at, u"aaaa")) {
            out_ += locale_.dayName(date_.dayOfWeek(), QLocale::LongFormat);
            pos_ = at + 4;
        } else if (patternAt(at, u"aaa")) {
            out_ += locale_.dayName(date_.dayOfWeek(), QLocale::ShortFormat);
            pos_ = at + 3;
        } else {
            out_ += starter;
        }
    }

    QString longTime() {
        if (longTimeFormat_.isNull()) {
            longTimeFormat_ = longTimeFormatWithoutZone(locale_);
        }
        return locale_.toString(time_, longTimeFormat_);
    }

    const QString& pattern_;
    const QDate date_;
    const QTime time_;
    const QLocale& locale_;
    QString longTimeFormat_;
    QString out_;
    qsizetype pos_ = 0;
    bool twelveHour_ = false;
};

} // namespace

double toDateTimeValue(const QDateTime& dateTime) {
    if (!dateTime.isValid()) {
        return 0;
    }
    const QDateTime local = dateTime.toLocalTime();
    if (!inRange(local.date())) {
        return 0;
    }
    return encode(local.date(), local.time().msecsSinceStartOfDay());
}

QDateTime fromDateTimeValue(double value) {
    QDate date;
    int msOfDay = 0;
    if (!decode(value, date, msOfDay)) {
        return {};
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msOfDay), Qt::LocalTime);
}

double nowValue() {
    return toDateTimeValue(QDateTime::currentDateTime());
}

double toDateValue(const QDate& date) {
    return inRange(date) ? encode(date, 0) : 0;
}

QDate dateFromValue(double value) {
    QDate date;
    int msOfDay = 0;
    return decode(value, date, msOfDay) ? date : QDate();
}

QString formatDateTime(const QString& pattern, double value, const QLocale& locale) {
    QDate date;
    int msOfDay = 0;
    if (!decode(value, date, msOfDay)) {
        return {};
    }
    return Formatter(pattern, date, msOfDay, locale).run();
}

} // namespace qm
