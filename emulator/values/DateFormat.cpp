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

std::int64_t DateFormat::parse(const QString &text, std::int64_t now) const
{
    const QDate today = dateOf(now);
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    bool pm = false, meridian = false, twelveHour = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i] == u' ')
            ++i;
    };
    auto digits = [&](int most) {
        skipBlanks();
        if (i >= n)
            throw ora::inputTooShortForFormat();
        bool negative = false;
        if (text[i] == u'-' || text[i] == u'+') {
            negative = text[i] == u'-';
            ++i;
        }
        const qsizetype start = i;
        int v = 0;
        while (i < n && i - start < most && text[i] >= u'0' && text[i] <= u'9')
            v = v * 10 + (text[i++].unicode() - u'0');
        if (i == start)
            throw ora::nonNumericCharacter();
        return std::pair<int, int>(negative ? -v : v, static_cast<int>(i - start));
    };
    auto nameIndex = [&](const char *const *names, int count) {
        skipBlanks();
        for (int k = 0; k < count; ++k) {
            const QString full = QString::fromLatin1(names[k]);
            for (const QString &candidate : {full, full.left(3)}) {
                if (text.mid(i, candidate.size()).compare(candidate, Qt::CaseInsensitive) == 0) {
                    i += candidate.size();
                    return k;
                }
            }
        }
        return -1;
    };
    // A number of at most two digits within [lo, hi], else Oracle's error.
    auto field = [&](int lo, int hi, DbError (*outOfRange)()) {
        const int v = digits(2).first;
        if (v < lo || v > hi)
            throw outOfRange();
        return v;
    };
    for (const Element &e : m_elements) {
        if (e.kind != Kind::Literal && e.kind != Kind::FillMode && i >= n)
            throw ora::inputTooShortForFormat();
        switch (e.kind) {
        case Kind::Literal:
            for (QChar c : e.text) {
                if (i < n && (text[i] == c || (isPunctuation(c) && isPunctuation(text[i]))))
                    ++i;
                else if (!(c == u' ' && i >= n))
                    throw ora::literalDoesNotMatchFormat();
            }
            break;
        case Kind::Year4:
        case Kind::RoundYear4: year = digits(4).first; break;
        case Kind::Year2: year = today.year() / 100 * 100 + digits(2).first; break;
        case Kind::RoundYear2: {
            const auto [v, width] = digits(4);
            if (width > 2) {
                year = v;
                break;
            }
            // Two digits name the year nearest the current one.
            const int century = today.year() / 100 * 100, current = today.year() % 100;
            year = century + v + (current < 50 && v >= 50 ? -100 : (current >= 50 && v < 50 ? 100 : 0));
            break;
        }
        case Kind::Month: month = field(1, 12, ora::notValidMonth); break;
        case Kind::MonthAbbrev:
        case Kind::MonthName: {
            const int k = nameIndex(monthNames, 12);
            if (k < 0)
                throw ora::notValidMonth();
            month = k + 1;
            break;
        }
        case Kind::Day: day = field(1, 31, ora::dayOfMonthRange); break;
        case Kind::DayAbbrev:
        case Kind::DayName:
            if (nameIndex(dayNames, 7) < 0)
                throw ora::notValidDayOfWeek();
            break;
        case Kind::Hour24: hour = field(0, 23, ora::hour24Range); break;
        case Kind::Hour12:
            hour = field(1, 12, ora::hour12Range);
            twelveHour = true;
            break;
        case Kind::Minute: minute = field(0, 59, ora::minutesRange); break;
        case Kind::Second: second = field(0, 59, ora::secondsRange); break;
        case Kind::Meridian: {
            skipBlanks();
            const QString m = text.mid(i, 2).toUpper();
            if (m != QLatin1String("AM") && m != QLatin1String("PM"))
                throw ora::meridianRequired();
            pm = m == QLatin1String("PM");
            meridian = true;
            i += 2;
            break;
        }
        case Kind::FillMode: break;
        }
    }
    skipBlanks();
    if (i < n)
        throw ora::formatEndsBeforeInput();
    if (twelveHour || meridian)
        hour = hour % 12 + (pm ? 12 : 0);
    if (year < 1 || year > 9999)
        throw ora::dateOutOfRange();
    if (day > QDate(year, month, 1).daysInMonth())
        throw ora::dateNotValidForMonth();
    const QDate date(year, month, day);
    return (date.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * secondsPerDay + hour * 3600 + minute * 60 + second;
}

} // namespace dbu::emulator
