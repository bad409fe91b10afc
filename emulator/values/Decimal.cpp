// Oracle's NUMBER arithmetic: base-100 digits, rounded to Oracle's precision
// half away from zero, with its range and its errors.

#include "emulator/values/Decimal.h"

#include "emulator/OracleErrors.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <cstring>
#include <string>

namespace dbu::emulator {

using Coefficient = boost::multiprecision::cpp_int;

// A Value holds a Decimal beside a QString; a wider one would widen every value of every row.
static_assert(sizeof(Decimal) <= 24);

// The arithmetic works on an unbounded coefficient; a Decimal keeps it in
// 136 bits, which hold every 40-digit coefficient.
struct DecimalAccess {
    struct Wide {
        Coefficient coefficient;  // signed
        int exponent = 0;
    };

    static Wide wide(const Decimal &d)
    {
        Coefficient c = d.m_high;
        c <<= 64;
        c |= d.m_middle;
        c <<= 64;
        c |= d.m_low;
        return {d.m_negative ? Coefficient(-c) : c, d.m_exponent};
    }

    static unsigned digitCount(const Coefficient &magnitude)
    {
        if (magnitude == 0)
            return 1;
        return static_cast<unsigned>(magnitude.str().size());
    }

    static Coefficient power10(unsigned n)
    {
        Coefficient p = 1;
        for (unsigned i = 0; i < n; ++i)
            p *= 10;
        return p;
    }

    // Divides by 10^n, rounding half away from zero.
    static Coefficient roundOff(const Coefficient &c, unsigned n)
    {
        if (n == 0)
            return c;
        const Coefficient p = power10(n);
        const bool negative = c < 0;
        const Coefficient magnitude = negative ? Coefficient(-c) : c;
        Coefficient q = magnitude / p;
        const Coefficient r = magnitude % p;
        if (r * 2 >= p)
            ++q;
        return negative ? Coefficient(-q) : q;
    }

    // Floor of x / 2 for any sign.
    static int floorHalf(int x) { return x >= 0 ? x / 2 : -((-x + 1) / 2); }

    // Rounds to Oracle's precision, checks the range and packs.
    static Decimal make(Coefficient c, int exponent)
    {
        for (int pass = 0; pass < 2; ++pass) {
            if (c == 0)
                return Decimal();
            const Coefficient magnitude = c < 0 ? Coefficient(-c) : c;
            const int top = static_cast<int>(digitCount(magnitude)) - 1 + exponent;  // power of the first digit
            // Twenty base-100 digits counted from the pair holding the first digit.
            const int lowest = 2 * (floorHalf(top) - 19);
            if (exponent < lowest) {
                c = roundOff(c, static_cast<unsigned>(lowest - exponent));
                exponent = lowest;
                continue;  // a carry may have added a digit
            }
            break;
        }
        if (c == 0)
            return Decimal();
        while (c % 10 == 0) {
            c /= 10;
            ++exponent;
        }
        Decimal d;
        d.m_negative = c < 0;
        Coefficient magnitude = d.m_negative ? Coefficient(-c) : c;
        const int top = static_cast<int>(digitCount(magnitude)) - 1 + exponent;
        if (top >= 126)
            throw ora::numericOverflow();
        if (top < -130)
            return Decimal();
        d.m_exponent = static_cast<std::int16_t>(exponent);
        const Coefficient mask(~std::uint64_t{0});
        d.m_low = static_cast<std::uint64_t>(magnitude & mask);
        magnitude >>= 64;
        d.m_middle = static_cast<std::uint64_t>(magnitude & mask);
        magnitude >>= 64;
        d.m_high = static_cast<std::uint8_t>(magnitude);
        return d;
    }

    // Both coefficients scaled to the smaller exponent.
    static std::pair<Coefficient, Coefficient> aligned(const Wide &a, const Wide &b, int &exponent)
    {
        exponent = std::min(a.exponent, b.exponent);
        return {a.coefficient * power10(static_cast<unsigned>(a.exponent - exponent)),
                b.coefficient * power10(static_cast<unsigned>(b.exponent - exponent))};
    }

    // The digits of the magnitude and the exponent.
    static std::pair<std::string, int> digits(const Decimal &d)
    {
        Wide w = wide(d);
        if (w.coefficient < 0)
            w.coefficient = -w.coefficient;
        return {w.coefficient.str(), w.exponent};
    }
};

using A = DecimalAccess;

Decimal Decimal::fromInt(std::int64_t v) { return A::make(Coefficient(v), 0); }

std::optional<Decimal> Decimal::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    std::string digits;
    int exponent = 0;
    bool any = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (digits.empty() && c == u'0') {
                if (point)
                    --exponent;
                continue;  // leading zeros count for nothing
            }
            digits += static_cast<char>(c.unicode());
            if (point)
                --exponent;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < t.size()) {
        if (t[i] != u'e' && t[i] != u'E')
            return std::nullopt;
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            expNegative = t[i++] == u'-';
        if (i >= t.size())
            return std::nullopt;
        int e = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < u'0' || t[i] > u'9')
                return std::nullopt;
            e = std::min(e * 10 + (t[i].unicode() - u'0'), 100000);
        }
        exponent += expNegative ? -e : e;
    }
    if (digits.empty())
        return Decimal();
    // Digits far beyond the precision only round: keep enough of them.
    if (digits.size() > 60) {
        const bool sticky = digits.find_first_not_of('0', 60) != std::string::npos;
        exponent += static_cast<int>(digits.size()) - 61;
        digits.resize(60);
        digits += sticky ? '1' : '0';
    }
    Coefficient c(digits);
    return A::make(negative ? Coefficient(-c) : c, exponent);
}

std::optional<std::int64_t> Decimal::toInt64() const
{
    if (!isInteger() || m_exponent > 18)
        return std::nullopt;
    const A::Wide w = A::wide(*this);
    const Coefficient v = w.coefficient * A::power10(static_cast<unsigned>(w.exponent));
    if (v > Coefficient(std::numeric_limits<std::int64_t>::max()) ||
        v < Coefficient(std::numeric_limits<std::int64_t>::min()))
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

Decimal Decimal::operator-() const
{
    Decimal d = *this;
    if (!isZero())
        d.m_negative = !d.m_negative;
    return d;
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    int exponent = 0;
    const auto [x, y] = A::aligned(A::wide(a), A::wide(b), exponent);
    return A::make(x + y, exponent);
}

Decimal operator-(const Decimal &a, const Decimal &b) { return a + (-b); }

Decimal operator*(const Decimal &a, const Decimal &b)
{
    const A::Wide x = A::wide(a), y = A::wide(b);
    return A::make(x.coefficient * y.coefficient, x.exponent + y.exponent);
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    const A::Wide x = A::wide(a), y = A::wide(b);
    // Enough quotient digits for the precision and its rounding, and a
    // sticky last digit for what the division left over.
    const unsigned scale = 45 + A::digitCount(abs(y.coefficient));
    const Coefficient n = x.coefficient * A::power10(scale);
    Coefficient q = n / y.coefficient;
    const Coefficient r = n % y.coefficient;
    q *= 10;
    if (r != 0)
        q += (q < 0 || (q == 0 && ((x.coefficient < 0) != (y.coefficient < 0)))) ? -1 : 1;
    return A::make(q, x.exponent - y.exponent - static_cast<int>(scale) - 1);
}

int Decimal::compare(const Decimal &other) const
{
    int exponent = 0;
    const auto [x, y] = A::aligned(A::wide(*this), A::wide(other), exponent);
    return x < y ? -1 : (x > y ? 1 : 0);
}

Decimal Decimal::roundedToScale(int scale) const
{
    if (-m_exponent <= scale)
        return *this;
    const A::Wide w = A::wide(*this);
    return A::make(A::roundOff(w.coefficient, static_cast<unsigned>(-scale - w.exponent)), -scale);
}

Decimal Decimal::truncated() const
{
    if (m_exponent >= 0)
        return *this;
    const A::Wide w = A::wide(*this);
    return A::make(w.coefficient / A::power10(static_cast<unsigned>(-w.exponent)), 0);
}

Decimal Decimal::roundedToSignificant(int digits) const
{
    const A::Wide w = A::wide(*this);
    const int have = static_cast<int>(A::digitCount(abs(w.coefficient)));
    if (have <= digits)
        return *this;
    return A::make(A::roundOff(w.coefficient, static_cast<unsigned>(have - digits)), w.exponent + have - digits);
}

int Decimal::integerDigits() const
{
    if (isZero())
        return 0;
    const auto [digits, exponent] = A::digits(*this);
    return std::max(0, static_cast<int>(digits.size()) + exponent);
}

namespace {

// Plain notation of digits * 10^exponent; `leadingZero` writes "0.5".
QString plain(const std::string &digits, int exponent, bool negative, bool leadingZero)
{
    std::string out = negative ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
    } else if (-exponent < n) {
        out += digits.substr(0, static_cast<std::size_t>(n + exponent));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n + exponent));
    } else {
        if (leadingZero)
            out += '0';
        out += '.';
        out.append(static_cast<std::size_t>(-exponent - n), '0');
        out += digits;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

QString Decimal::toOracleText() const
{
    if (isZero())
        return QStringLiteral("0");
    const auto [digits, exponent] = A::digits(*this);
    QString text = plain(digits, exponent, m_negative, false);
    if (text.size() <= 64)
        return text;
    // Scientific: one digit before the point, the others after it.
    const int power = static_cast<int>(digits.size()) - 1 + exponent;
    QString mantissa = QString::fromLatin1(digits.substr(0, 1).c_str());
    if (digits.size() > 1)
        mantissa += u'.' + QString::fromLatin1(digits.substr(1).c_str());
    return QStringLiteral("%1%2E%3%4")
        .arg(m_negative ? QStringLiteral("-") : QString(), mantissa, power < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(power), 2, 10, QChar(u'0'));
}

void Decimal::pack(char *out) const
{
    std::memcpy(out, &m_low, 8);
    std::memcpy(out + 8, &m_middle, 8);
    out[16] = static_cast<char>(m_high);
    out[17] = m_negative ? 1 : 0;
    std::memcpy(out + 18, &m_exponent, 2);
}

Decimal Decimal::unpack(const char *in)
{
    Decimal d;
    std::memcpy(&d.m_low, in, 8);
    std::memcpy(&d.m_middle, in + 8, 8);
    d.m_high = static_cast<std::uint8_t>(in[16]);
    d.m_negative = in[17] != 0;
    std::memcpy(&d.m_exponent, in + 18, 2);
    return d;
}

QString Decimal::toPlainText() const
{
    if (isZero())
        return QStringLiteral("0");
    const auto [digits, exponent] = A::digits(*this);
    return plain(digits, exponent, m_negative, true);
}

QByteArray Decimal::oracleBytes() const
{
    if (isZero())
        return QByteArray(1, static_cast<char>(128));
    // The digits in pairs, the point between two pairs.
    QString t = toPlainText();
    if (t.startsWith(u'-'))
        t.remove(0, 1);
    const qsizetype point = t.indexOf(u'.');
    QString whole = point < 0 ? t : t.left(point), fraction = point < 0 ? QString() : t.mid(point + 1);
    if (whole == QLatin1String("0"))
        whole.clear();
    if (whole.size() % 2)
        whole.prepend(u'0');
    if (fraction.size() % 2)
        fraction.append(u'0');
    QString digits = whole + fraction;
    int exponent = static_cast<int>(whole.size() / 2) - 1;  // of the first pair, in hundreds
    while (digits.startsWith(QLatin1String("00"))) {
        digits.remove(0, 2);
        --exponent;
    }
    while (digits.endsWith(QLatin1String("00")))
        digits.chop(2);
    QByteArray out;
    out += static_cast<char>(m_negative ? 62 - exponent : 193 + exponent);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int pair = digits.mid(i, 2).toInt();
        out += static_cast<char>(m_negative ? 101 - pair : pair + 1);
    }
    if (m_negative && digits.size() / 2 < 20)
        out += static_cast<char>(102);
    return out;
}

} // namespace dbu::emulator
