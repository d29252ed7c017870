#pragma once

// Recognises the separator lines that begin the entries of a mail file when
// nothing but the file itself says where the entries are.

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm::boxmend {

class SeparatorStamp {
public:
    // Month and day names are taken from `locale` once, here.
    explicit SeparatorStamp(const QLocale& locale = QLocale());

    // True when `line` (without its line end) begins with "From " and ends in
    // a stamp "ddd mmm dd hh:mm:ss yyyy" of a date and time that exist. The
    // month is recognised in two spellings:
    //  - its first three letters, in any letter case, of the full month name
    //    of the locale or of English, after any three characters for the
    //    day: the last 24 characters are the stamp;
    //  - the locale's abbreviated month name after its abbreviated day name,
    //    which is what the mail file writer puts there in locales whose
    //    abbreviations are not three letters long ("lun. janv.").
    bool isSeparatorLine(QByteArrayView line) const;

private:
    struct Month {
        QString name;
        int number = 0;
    };
    bool endsInMonthAndDay(const QString& head, int year, int day) const;

    std::vector<Month> m_threeLetterMonths;
    std::vector<Month> m_shortMonths;
    QStringList m_shortDays;
};

} // namespace qm::boxmend
