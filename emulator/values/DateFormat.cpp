// Date format models (TO_CHAR and TO_DATE): a format is read once into
// elements, which then print a date or read one from text with Oracle's errors.

#include "emulator/values/DateFormat.h"

#include "emulator/OracleErrors.h"

#include <QDate>

namespace dbu::emulator {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

const char *const monthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                  "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
const char *const dayNames[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

bool isPunctuation(QChar c) { return !c.isLetterOrNumber() && c != u'"'; }

QString withCase(const QString &upper, int letterCase)
{
    if (letterCase == 2)
        return upper.toLower();
    if (letterCase == 1)
        return upper.left(1) + upper.mid(1).toLower();
    return upper;
}

QDate dateOf(std::int64_t seconds) { return QDate::fromJulianDay(QDate(1, 1, 1).toJulianDay() + seconds / secondsPerDay); }

} // namespace

DateFormat::DateFormat(const QString &model)
{
    struct Name {
        const char *name;
        Kind kind;
    };
    // Longest first, so that MONTH is not read as MON and HH24 not as HH.
    static const Name names[] = {
        {"MONTH", Kind::MonthName}, {"YYYY", Kind::Year4},  {"RRRR", Kind::RoundYear4}, {"HH24", Kind::Hour24},
        {"HH12", Kind::Hour12},     {"MON", Kind::MonthAbbrev}, {"DAY", Kind::DayName}, {"YY", Kind::Year2},
        {"RR", Kind::RoundYear2},   {"MM", Kind::Month},    {"DD", Kind::Day},         {"DY", Kind::DayAbbrev},
        {"HH", Kind::Hour12},       {"MI", Kind::Minute},   {"SS", Kind::Second},      {"AM", Kind::Meridian},
        {"PM", Kind::Meridian},     {"FM", Kind::FillMode}};
    qsizetype i = 0;
    while (i < model.size()) {
        const QChar c = model[i];
        if (c == u'"') {
            const qsizetype end = model.indexOf(u'"', i + 1);
            if (end < 0)
                throw ora::dateFormatNotRecognized();
            m_elements.push_back({Kind::Literal, model.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (isPunctuation(c)) {
            m_elements.push_back({Kind::Literal, QString(c)});
            ++i;
            continue;
        }
        bool found = false;
        for (const Name &n : names) {
            const QLatin1String name(n.name);
            if (model.mid(i, name.size()).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const bool lower0 = model[i].isLower();
            const bool lower1 = name.size() > 1 && model[i + 1].isLower();
            m_elements.push_back({n.kind, QString(), lower0 ? 2 : (lower1 ? 1 : 0)});
            i += name.size();
            found = true;
            break;
        }
        if (!found)
            throw ora::dateFormatNotRecognized();
    }
}

QString DateFormat::format(std::int64_t seconds) const
{
    const QDate d = dateOf(seconds);
    const std::int64_t rest = seconds % secondsPerDay;
    const int hour = static_cast<int>(rest / 3600), minute = static_cast<int>(rest / 60 % 60),
              second = static_cast<int>(rest % 60);
    bool fill = true;  // FM switches off the padding of numbers and names
    QString out;
    auto number = [&](int v, int width) { out += fill ? QStringLiteral("%1").arg(v, width, 10, QChar(u'0')) : QString::number(v); };
    auto name = [&](const char *upper, int letterCase, int width) {
        QString n = withCase(QString::fromLatin1(upper), letterCase);
        if (fill && n.size() < width)
            n += QString(width - n.size(), u' ');
        out += n;
    };
    for (const Element &e : m_elements) {
        switch (e.kind) {
        case Kind::Literal: out += e.text; break;
        case Kind::Year4:
        case Kind::RoundYear4: number(d.year(), 4); break;
        case Kind::Year2:
        case Kind::RoundYear2: number(d.year() % 100, 2); break;
        case Kind::Month: number(d.month(), 2); break;
        case Kind::MonthAbbrev: out += withCase(QString::fromLatin1(monthNames[d.month() - 1]).left(3), e.letterCase); break;
        case Kind::MonthName: name(monthNames[d.month() - 1], e.letterCase, 9); break;
        case Kind::Day: number(d.day(), 2); break;
        case Kind::DayAbbrev: out += withCase(QString::fromLatin1(dayNames[d.dayOfWeek() - 1]).left(3), e.letterCase); break;
        case Kind::DayName: name(dayNames[d.dayOfWeek() - 1], e.letterCase, 9); break;
        case Kind::Hour24: number(hour, 2); break;
        case Kind::Hour12: number(hour % 12 == 0 ? 12 : hour % 12, 2); break;
        case Kind::Minute: number(minute, 2); break;
        case Kind::Second: number(second, 2); break;
        case Kind::Meridian: out += withCase(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"), e.letterCase); break;
        case Kind::FillMode: fill = !fill; break;
        }
    }
    return out;
}

namespace {

// The text TO_DATE reads, one piece at a time as the format's elements ask:
// blanks between pieces are passed over, numbers may be shorter than their
// element, and each misfit fails with Oracle's own error.
class DateInput {
public:
    explicit DateInput(const QString &text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }
    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text[m_at] == u' ')
            ++m_at;
    }
    // At most `most` digits, a sign allowed: the value and how many digits.
    std::pair<int, int> digits(int most)
    {
        skipBlanks();
        if (atEnd())
            throw ora::inputTooShortForFormat();
        bool negative = false;
        if (m_text[m_at] == u'-' || m_text[m_at] == u'+') {
            negative = m_text[m_at] == u'-';
            ++m_at;
        }
        const qsizetype start = m_at;
        int v = 0;
        while (m_at < m_text.size() && m_at - start < most && m_text[m_at] >= u'0' && m_text[m_at] <= u'9')
            v = v * 10 + (m_text[m_at++].unicode() - u'0');
        if (m_at == start)
            throw ora::nonNumericCharacter();
        return {negative ? -v : v, static_cast<int>(m_at - start)};
    }
    // A number of at most two digits within [lo, hi], else `outOfRange`.
    int field(int lo, int hi, DbError (*outOfRange)())
    {
        const int v = digits(2).first;
        if (v < lo || v > hi)
            throw outOfRange();
        return v;
    }
    // The index of the name (whole or its first three letters) that comes
    // next, in any letter case; -1 when none does.
    int nameIndex(const char *const *names, int count)
    {
        skipBlanks();
        for (int k = 0; k < count; ++k) {
            const QString full = QString::fromLatin1(names[k]);
            for (const QString &candidate : {full, full.left(3)}) {
                if (m_text.mid(m_at, candidate.size()).compare(candidate, Qt::CaseInsensitive) == 0) {
                    m_at += candidate.size();
                    return k;
                }
            }
        }
        return -1;
    }
    // A literal of the format: punctuation matches any punctuation, a blank
    // may be missing at the end.
    void literal(const QString &expected)
    {
        for (QChar c : expected) {
            if (!atEnd() && (m_text[m_at] == c || (isPunctuation(c) && isPunctuation(m_text[m_at]))))
                ++m_at;
            else if (!(c == u' ' && atEnd()))
                throw ora::literalDoesNotMatchFormat();
        }
    }
    // AM or PM in any letter case: whether it is PM.
    bool afternoon()
    {
        skipBlanks();
        const QString m = m_text.mid(m_at, 2).toUpper();
        if (m != QLatin1String("AM") && m != QLatin1String("PM"))
            throw ora::meridianRequired();
        m_at += 2;
        return m == QLatin1String("PM");
    }

private:
    const QString &m_text;
    qsizetype m_at = 0;
};

// The fields a date's text gave, the current year and month, day 1 and
// midnight where it gave none; and the moment they make.
struct DateParts {
    int year, month, day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, meridian = false, twelveHour = false;

    std::int64_t seconds() const
    {
        const int h = twelveHour || meridian ? hour % 12 + (pm ? 12 : 0) : hour;
        if (year < 1 || year > 9999)
            throw ora::dateOutOfRange();
        if (day > QDate(year, month, 1).daysInMonth())
            throw ora::dateNotValidForMonth();
        const QDate date(year, month, day);
        return (date.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * secondsPerDay + h * 3600 + minute * 60 + second;
    }
};

// A year of two digits read as RR: the one of that ending nearest the current year.
int nearestYear(int twoDigits, const QDate &today)
{
    const int century = today.year() / 100 * 100, current = today.year() % 100;
    return century + twoDigits + (current < 50 && twoDigits >= 50 ? -100 : (current >= 50 && twoDigits < 50 ? 100 : 0));
}

} // namespace

std::int64_t DateFormat::parse(const QString &text, std::int64_t now) const
{
    const QDate today = dateOf(now);
    DateParts d{today.year(), today.month()};
    DateInput in(text);
    for (const Element &e : m_elements) {
        if (e.kind != Kind::Literal && e.kind != Kind::FillMode && in.atEnd())
            throw ora::inputTooShortForFormat();
        switch (e.kind) {
        case Kind::Literal: in.literal(e.text); break;
        case Kind::Year4:
        case Kind::RoundYear4: d.year = in.digits(4).first; break;
        case Kind::Year2: d.year = today.year() / 100 * 100 + in.digits(2).first; break;
        case Kind::RoundYear2: {
            const auto [v, width] = in.digits(4);
            d.year = width > 2 ? v : nearestYear(v, today);
            break;
        }
        case Kind::Month: d.month = in.field(1, 12, ora::notValidMonth); break;
        case Kind::MonthAbbrev:
        case Kind::MonthName: {
            const int k = in.nameIndex(monthNames, 12);
            if (k < 0)
                throw ora::notValidMonth();
            d.month = k + 1;
            break;
        }
        case Kind::Day: d.day = in.field(1, 31, ora::dayOfMonthRange); break;
        case Kind::DayAbbrev:
        case Kind::DayName:
            if (in.nameIndex(dayNames, 7) < 0)
                throw ora::notValidDayOfWeek();
            break;
        case Kind::Hour24: d.hour = in.field(0, 23, ora::hour24Range); break;
        case Kind::Hour12:
            d.hour = in.field(1, 12, ora::hour12Range);
            d.twelveHour = true;
            break;
        case Kind::Minute: d.minute = in.field(0, 59, ora::minutesRange); break;
        case Kind::Second: d.second = in.field(0, 59, ora::secondsRange); break;
        case Kind::Meridian:
            d.pm = in.afternoon();
            d.meridian = true;
            break;
        case Kind::FillMode: break;
        }
    }
    in.skipBlanks();
    if (!in.atEnd())
        throw ora::formatEndsBeforeInput();
    return d.seconds();
}

} // namespace dbu::emulator
