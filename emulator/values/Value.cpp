// The stand-in's values (NULL, numbers, dates, texts): their texts as Oracle
// reads and prints them, rounding to a column, comparison and index keys.

#include "emulator/values/Value.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <charconv>
#include <limits>

namespace dbu::emulator {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

} // namespace

Value Value::number(const Decimal &v)
{
    if (const auto i = v.toInt64())
        return Value(*i);
    return Value(v);
}

Value Value::text(QString v)
{
    if (v.isEmpty())
        return Value();
    return Value(std::move(v));
}

Decimal Value::asDecimal() const
{
    if (kind() == Kind::Int)
        return Decimal::fromInt(asInt());
    return std::get<Decimal>(m_data);
}

QString Value::toText() const
{
    switch (kind()) {
    case Kind::Null:
        return QString();
    case Kind::Int:
    case Kind::Decimal:
        return formatNumber(*this);
    case Kind::Date:
        return formatDate(dateSeconds());
    case Kind::Text:
        return textRef();
    }
    return QString();
}

std::optional<Value> parseNumber(QStringView text)
{
    const QStringView t = text.trimmed();
    // The common case, a plain integer, without the decimal machinery.
    if (!t.isEmpty() && t.size() <= 18) {
        bool plainInteger = true;
        for (qsizetype i = (t[0] == u'-' || t[0] == u'+') ? 1 : 0; i < t.size() && plainInteger; ++i)
            plainInteger = t[i] >= u'0' && t[i] <= u'9';
        bool ok = false;
        const qlonglong v = plainInteger ? t.toLongLong(&ok) : 0;
        if (ok)
            return Value::integer(v);
    }
    const auto d = Decimal::parse(t);
    if (!d)
        return std::nullopt;
    return Value::number(*d);
}

QString formatNumber(const Value &number)
{
    if (number.kind() == Value::Kind::Int)
        return QString::number(number.asInt());
    return number.asDecimal().toPlainText();
}

QString oracleNumberText(const Value &number)
{
    if (number.kind() == Value::Kind::Int)
        return QString::number(number.asInt());
    return number.asDecimal().toOracleText();
}

Value roundToScale(const Value &number, int scale)
{
    if (number.kind() == Value::Kind::Int && scale >= 0)
        return number;
    return Value::number(number.asDecimal().roundedToScale(scale));
}

Value roundToSignificant(const Value &number, int digits)
{
    return Value::number(number.asDecimal().roundedToSignificant(digits));
}

Value negated(const Value &number)
{
    if (number.kind() == Value::Kind::Int && number.asInt() != std::numeric_limits<std::int64_t>::min())
        return Value::integer(-number.asInt());
    return Value::number(-number.asDecimal());
}

int integerDigits(const Value &number) { return number.asDecimal().integerDigits(); }

std::optional<std::int64_t> parseDate(QStringView text)
{
    const QStringView t = text.trimmed();
    auto num = [&](qsizetype pos, qsizetype len, int &out) {
        if (pos + len > t.size())
            return false;
        out = 0;
        for (qsizetype i = pos; i < pos + len; ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return false;
            out = out * 10 + (t[i].unicode() - u'0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!num(0, 4, y) || t.size() < 10 || t[4] != u'-' || !num(5, 2, mo) || t[7] != u'-' || !num(8, 2, d))
        return std::nullopt;
    if (t.size() != 10) {
        if (t.size() != 19 || t[10] != u' ' || !num(11, 2, h) || t[13] != u':' || !num(14, 2, mi) ||
            t[16] != u':' || !num(17, 2, s))
            return std::nullopt;
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || y < 1 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return (date.toJulianDay() - QDate(1, 1, 1).toJulianDay()) * secondsPerDay + h * 3600 + mi * 60 + s;
}

QString formatDate(std::int64_t seconds)
{
    const std::int64_t days = seconds / secondsPerDay;
    const std::int64_t rest = seconds % secondsPerDay;
    const QDate date = QDate::fromJulianDay(QDate(1, 1, 1).toJulianDay() + days);
    const int h = static_cast<int>(rest / 3600), mi = static_cast<int>(rest / 60 % 60), s = static_cast<int>(rest % 60);
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(h, 2, 10, QChar(u'0'))
        .arg(mi, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'));
}

std::int64_t currentLocalDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    return (now.date().toJulianDay() - QDate(1, 1, 1).toJulianDay()) * secondsPerDay + t.hour() * 3600 +
           t.minute() * 60 + t.second();
}

int compareValues(const Value &a, const Value &b)
{
    if (a.kind() == Value::Kind::Int && b.kind() == Value::Kind::Int)
        return a.asInt() < b.asInt() ? -1 : (a.asInt() > b.asInt() ? 1 : 0);
    if (a.isNumber() && b.isNumber())
        return a.asDecimal().compare(b.asDecimal());
    if (a.kind() == Value::Kind::Date && b.kind() == Value::Kind::Date)
        return a.dateSeconds() < b.dateSeconds() ? -1 : (a.dateSeconds() > b.dateSeconds() ? 1 : 0);
    const int c = QString::compare(a.toText(), b.toText(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void appendKey(std::string &key, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        key += 'N';
        break;
    case Value::Kind::Int: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.asInt());
        key += 'n';
        key.append(buf, r.ptr);
        break;
    }
    case Value::Kind::Decimal:
        key += 'n';
        key += formatNumber(v).toStdString();
        break;
    case Value::Kind::Date: {
        // Eight bytes rather than digits: a key of a number and a date stays
        // short enough to need no memory of its own.
        key += 'd';
        const auto seconds = static_cast<std::uint64_t>(v.dateSeconds());
        for (int shift = 56; shift >= 0; shift -= 8)
            key += static_cast<char>((seconds >> shift) & 0xFF);
        break;
    }
    case Value::Kind::Text:
        key += 't';
        key += v.textRef().toStdString();
        break;
    }
    key += '\x1f';
}

} // namespace dbu::emulator
