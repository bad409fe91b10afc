#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace dbu::emulator {

// The session's format of dates as text when none is given: Oracle's
// default for the territory AMERICA.
inline constexpr char defaultDateFormat[] = "DD-MON-RR";

// A date format model as TO_DATE, TO_CHAR and NLS_DATE_FORMAT take it: the
// elements YYYY, RRRR, YY, RR, MM, MON, MONTH, DD, DY, DAY, HH24, HH, HH12,
// MI, SS, AM, PM, FM, punctuation and "quoted text", month and day names in
// English. Throws ORA-01821 for anything else.
class DateFormat {
public:
    explicit DateFormat(const QString &model);

    QString format(std::int64_t seconds) const;
    // Reads a date as Oracle does: a punctuation character of the model
    // matches any one in the text, a number may have fewer digits, missing
    // fields take the current year and month, day 1 and midnight. Throws
    // Oracle's errors (ORA-01861, ORA-01843, ORA-01847, ORA-01830, ...).
    std::int64_t parse(const QString &text, std::int64_t now) const;

private:
    enum class Kind {
        Literal, Year4, Year2, RoundYear2, RoundYear4, Month, MonthAbbrev, MonthName, Day, DayAbbrev, DayName,
        Hour24, Hour12, Minute, Second, Meridian, FillMode
    };
    struct Element {
        Kind kind;
        QString text;       // a literal's characters
        int letterCase = 0; // names: 0 upper, 1 capitalised, 2 lower
    };
    std::vector<Element> m_elements;
};

} // namespace dbu::emulator
