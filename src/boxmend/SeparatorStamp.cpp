#include "SeparatorStamp.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace qm::boxmend {

namespace {

// " dd hh:mm:ss yyyy": everything of the stamp after the month name.
constexpr qsizetype kTimeTail = 17;
constexpr char kFrom[] = "From ";
constexpr qsizetype kFromSize = 5;
constexpr qsizetype kHeadKept = 96;

bool digitsAt(QByteArrayView s, qsizetype from, qsizetype count, int& value) {
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

SeparatorStamp::SeparatorStamp(const QLocale& locale) {
    for (const QLocale& names : {locale, QLocale::c()}) {
        for (int m = 1; m <= 12; ++m) {
            // Some languages inflect month names; both forms are accepted.
            for (const QString& full : {names.monthName(m, QLocale::LongFormat),
                                        names.standaloneMonthName(m, QLocale::LongFormat)}) {
                if (full.size() >= 3) {
                    m_threeLetterMonths.push_back({full.left(3), m});
                }
            }
        }
    }
    for (int m = 1; m <= 12; ++m) {
        const QString name = locale.monthName(m, QLocale::ShortFormat);
        if (!name.isEmpty()) {
            m_shortMonths.push_back({name, m});
        }
    }
    for (int d = 1; d <= 7; ++d) {
        const QString name = locale.dayName(d, QLocale::ShortFormat);
        if (!name.isEmpty()) {
            m_shortDays << name;
        }
    }
}

bool SeparatorStamp::isSeparatorLine(QByteArrayView line) const {
    if (!line.startsWith(kFrom) || line.size() < kFromSize + kTimeTail + 2) {
        return false;
    }
    const QByteArrayView tail = line.last(kTimeTail);
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (tail[0] != ' ' || !digitsAt(tail, 1, 2, day) || tail[3] != ' ' ||
        !digitsAt(tail, 4, 2, hour) || tail[6] != ':' || !digitsAt(tail, 7, 2, minute) ||
        tail[9] != ':' || !digitsAt(tail, 10, 2, second) || tail[12] != ' ' ||
        !digitsAt(tail, 13, 4, year)) {
        return false;
    }
    if (!QTime(hour, minute, second).isValid()) {
        return false;
    }
    // Day and month names are short: the end of a long line is enough, and
    // a cut through a character at its front does not matter. A line that
    // long cannot have its stamp reach into "From ".
    const QByteArrayView head = line.first(line.size() - kTimeTail);
    return endsInMonthAndDay(
        QString::fromUtf8(head.last(std::min<qsizetype>(head.size(), kHeadKept))), year, day);
}

bool SeparatorStamp::endsInMonthAndDay(const QString& head, int year, int day) const {
    // `head` is "From <sender> <day name> <month name>".
    for (const Month& m : m_threeLetterMonths) {
        if (head.endsWith(m.name, Qt::CaseInsensitive) && QDate(year, m.number, day).isValid()) {
            const QString beforeMonth = head.chopped(m.name.size());
            // Any three characters for the day name, and the stamp must not
            // reach back into "From ".
            if (beforeMonth.endsWith(QLatin1Char(' ')) && beforeMonth.size() >= kFromSize + 4) {
                return true;
            }
        }
    }
    for (const Month& m : m_shortMonths) {
        if (!head.endsWith(m.name, Qt::CaseInsensitive) || !QDate(year, m.number, day).isValid()) {
            continue;
        }
        const QString beforeMonth = head.chopped(m.name.size());
        if (!beforeMonth.endsWith(QLatin1Char(' '))) {
            continue;
        }
        const QString dayPart = beforeMonth.chopped(1);
        for (const QString& d : m_shortDays) {
            if (dayPart.endsWith(d, Qt::CaseInsensitive) &&
                dayPart.size() >= kFromSize + d.size()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace qm::boxmend
