#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dbu::emulator {

// An Oracle NUMBER: a decimal of at most 20 base-100 digits (38 to 40
// decimal ones, depending on where the point falls), magnitude from 1E-130
// to below 1E126. Every result is rounded to that precision half away from
// zero, as Oracle rounds; a result beyond the range throws ORA-01426, one
// below it becomes 0. Equal numbers have one representation.
class Decimal {
public:
    Decimal() = default;  // 0
    static Decimal fromInt(std::int64_t v);
    // A literal or text form: [blanks][+|-]digits[.digits][E[+|-]digits][blanks]
    // (digits on one side of the point may be missing). nullopt: not a number.
    static std::optional<Decimal> parse(QStringView text);

    bool isZero() const { return m_low == 0 && m_middle == 0 && m_high == 0; }
    bool isNegative() const { return m_negative; }
    bool isInteger() const { return m_exponent >= 0; }
    // The value as a 64-bit integer when it is one; nullopt otherwise.
    std::optional<std::int64_t> toInt64() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    // The divisor is not zero (the caller raises ORA-01476).
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    friend bool operator==(const Decimal &, const Decimal &) = default;
    int compare(const Decimal &other) const;

    // Half away from zero to `scale` decimals (negative: tens, hundreds...).
    Decimal roundedToScale(int scale) const;
    // Toward zero to an integer.
    Decimal truncated() const;
    // Half away from zero to a number of significant digits.
    Decimal roundedToSignificant(int digits) const;
    // Decimal digits before the point (0 for |v| < 1).
    int integerDigits() const;

    // As Oracle converts a number to text (TO_CHAR without a format, ||,
    // a text column): no leading zero before the point ('.5', '-.25'), no
    // trailing zeros, scientific notation past 64 characters.
    QString toOracleText() const;
    // Plain decimal notation with a leading zero ('0.5'): the dump's literals.
    QString toPlainText() const;

    // The number in the database's own NUMBER bytes, as DUMP and VSIZE show
    // them: an exponent byte, then base-100 digits (a negative one's
    // complemented, with 102 after fewer than 20 of them).
    QByteArray oracleBytes() const;

    // The number as a fixed run of bytes and back, for compact storage.
    static constexpr std::size_t packedSize = 20;
    void pack(char *out) const;
    static Decimal unpack(const char *in);

private:
    // The coefficient in binary: 136 bits hold every 40-digit one. Kept in 24
    // bytes, so that a Value is no larger than with a text.
    std::uint64_t m_low = 0;
    std::uint64_t m_middle = 0;
    std::uint8_t m_high = 0;
    bool m_negative = false;
    std::int16_t m_exponent = 0;  // value = coefficient * 10^exponent

    friend struct DecimalAccess;
};

} // namespace dbu::emulator
