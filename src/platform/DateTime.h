#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qm {

// Date-times are stored as a day count since 1899-12-30 in local time, the
// fraction being the time of day. For values below zero the integer part is
// still the day and the absolute value of the fraction the time of day, so
// -1.25 is 1899-12-29 06:00 (not 1899-12-28 18:00). Values are usable for the
// years 1 to 9999 and are resolved to the millisecond.

// The value of a date-time, taken in local time. An invalid date-time, or one
// outside the years 1..9999, gives 0.
double toDateTimeValue(const QDateTime& dateTime);

// The local date-time of a value, with the time of day rounded to the nearest
// millisecond (a value that rounds up to midnight becomes the next day's
// midnight). Gives an invalid QDateTime for NaN, infinities and values outside
// the years 1..9999. A wall-clock time that does not exist locally (the hour
// skipped when clocks go forward) is resolved the way QDateTime resolves it.
QDateTime fromDateTimeValue(double value);

// The value of the current local date-time.
double nowValue();

// The whole-day value of a date (midnight); an invalid date, or one outside
// the years 1..9999, gives 0.
double toDateValue(const QDate& date);

// The date part of a value (with the same millisecond rounding as
// fromDateTimeValue); invalid for values it rejects.
QDate dateFromValue(double value);

// Formats a value with a FormatDateTime-style pattern. Specifiers are
// case-insensitive:
//   c       short date, then a space and the long time unless the time of day
//           is exactly midnight
//   d dd    day of month, dd zero-padded
//   ddd     short day name      dddd   long day name
//   ddddd   short date          dddddd long date
//   m mm    month number; minutes when the last specifier before it was h/hh
//   mmm     short month name    mmmm   long month name
//   n nn    minutes             s ss   seconds
//   h hh    hour; 12-hour when a 12-hour marker has already appeared or comes
//           after it before the next h (quoted text does not count)
//   z zzz   milliseconds, zzz zero-padded to three digits
//   yy yyyy two-digit and four-digit year
//   t tt    short and long time
//   AM/PM am/pm A/P a/p   the marker, in the letter case of the pattern
//   ampm    the locale's AM or PM text
//   /       the locale's date separator       :  a colon
//   "..." '...'  copied without the quotes; other characters are copied.
// Day and month names and the date and time formats come from `locale`; the
// long time leaves out any time-zone name. Gives an empty string for a value
// fromDateTimeValue would reject.
QString formatDateTime(const QString& pattern, double value, const QLocale& locale = QLocale());

} // namespace qm
