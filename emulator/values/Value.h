#pragma once

#include "emulator/values/Decimal.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace dbu::emulator {

// A DATE: seconds since 0001-01-01 00:00:00 of the proleptic calendar, no zone.
struct DateValue {
    std::int64_t seconds = 0;
    friend bool operator==(DateValue, DateValue) = default;
};

// One stored or computed value. A number that is a 64-bit integer is kept as
// one (the common case, and cheap); any other is a Decimal. So equal numbers
// have one representation (keys, dumps). The empty text is NULL, as in Oracle.
class Value {
public:
    enum class Kind { Null, Int, Decimal, Date, Text };

    Value() = default;
    static Value integer(std::int64_t v) { return Value(v); }
    static Value number(const Decimal &v);
    static Value date(std::int64_t seconds) { return Value(DateValue{seconds}); }
    static Value text(QString v);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Int || kind() == Kind::Decimal; }
    std::int64_t asInt() const { return std::get<std::int64_t>(m_data); }
    Decimal asDecimal() const;  // Int or Decimal
    std::int64_t dateSeconds() const { return std::get<DateValue>(m_data).seconds; }
    const QString &textRef() const { return std::get<QString>(m_data); }

    // The text a client's driver reads: plain decimal numbers with a leading
    // zero, dates as 'YYYY-MM-DD HH24:MI:SS', NULL as the empty text.
    QString toText() const;

    friend bool operator==(const Value &, const Value &) = default;

private:
    explicit Value(std::int64_t v) : m_data(v) {}
    explicit Value(const Decimal &v) : m_data(v) {}
    explicit Value(DateValue v) : m_data(v) {}
    explicit Value(QString v) : m_data(std::move(v)) {}

    std::variant<std::monostate, std::int64_t, Decimal, DateValue, QString> m_data;
};

using Row = std::vector<Value>;

// Numbers: literal or text form to value; nullopt when not a number.
std::optional<Value> parseNumber(QStringView text);
// The driver's text ('0.5') and Oracle's own ('.5', see Decimal).
QString formatNumber(const Value &number);
QString oracleNumberText(const Value &number);
// Rounds half away from zero to `scale` decimals (negative: tens, hundreds).
Value roundToScale(const Value &number, int scale);
// -number.
Value negated(const Value &number);
// Rounds to a number of significant decimal digits.
Value roundToSignificant(const Value &number, int digits);
// Decimal digits before the point (0 for |v| < 1).
int integerDigits(const Value &number);

// Dates run from 0001-01-01 to 9999-12-31 23:59:59.
inline constexpr std::int64_t maxDateSeconds = 315537897600;  // 10000-01-01 00:00:00
// Dates: 'YYYY-MM-DD HH24:MI:SS' or 'YYYY-MM-DD'.
std::optional<std::int64_t> parseDate(QStringView text);
QString formatDate(std::int64_t seconds);
std::int64_t currentLocalDate();

// Three-way comparison of two non-null values of comparable kinds; numbers
// with numbers, texts with texts, dates with dates.
int compareValues(const Value &a, const Value &b);

// A byte string identifying the value in key sets.
void appendKey(std::string &key, const Value &v);

} // namespace dbu::emulator
