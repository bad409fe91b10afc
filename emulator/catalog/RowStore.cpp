// Rows kept compact, one short run of bytes each, so a rehearsal can copy
// millions of rows into a 32-bit process.

#include "emulator/catalog/RowStore.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace dbu::emulator {

namespace {

// A value is one tag byte and what its kind needs. Integers from 0 to 239,
// the most common in a metering database's keys, are the tag alone.
enum Tag : unsigned char { NullTag, IntTag, DecimalTag, DateTag, TextTag, FirstSmallInt = 16 };
constexpr std::int64_t smallIntCount = 256 - FirstSmallInt;

std::uint64_t zigzag(std::int64_t v)
{
    return v < 0 ? ~(static_cast<std::uint64_t>(v) << 1) : static_cast<std::uint64_t>(v) << 1;
}

std::int64_t unzigzag(std::uint64_t u)
{
    return (u & 1) ? static_cast<std::int64_t>(~(u >> 1)) : static_cast<std::int64_t>(u >> 1);
}

// Seven bits a byte, the high bit set on all but the last.
void putVarint(std::string &out, std::uint64_t u)
{
    while (u >= 0x80) {
        out += static_cast<char>((u & 0x7F) | 0x80);
        u >>= 7;
    }
    out += static_cast<char>(u);
}

std::uint64_t getVarint(const char *&p)
{
    std::uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*p++);
        u |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return u;
    }
}

void encode(std::string &out, const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        out += static_cast<char>(NullTag);
        break;
    case Value::Kind::Int:
        if (v.asInt() >= 0 && v.asInt() < smallIntCount) {
            out += static_cast<char>(FirstSmallInt + v.asInt());
        } else {
            out += static_cast<char>(IntTag);
            putVarint(out, zigzag(v.asInt()));
        }
        break;
    case Value::Kind::Decimal: {
        out += static_cast<char>(DecimalTag);
        char packed[Decimal::packedSize];
        v.asDecimal().pack(packed);
        out.append(packed, sizeof packed);
        break;
    }
    case Value::Kind::Date:
        out += static_cast<char>(DateTag);
        putVarint(out, zigzag(v.dateSeconds()));
        break;
    case Value::Kind::Text: {
        // UTF-16 as it is held, so that any text (a lone surrogate too)
        // comes back unchanged.
        const QString &t = v.textRef();
        out += static_cast<char>(TextTag);
        putVarint(out, static_cast<std::uint64_t>(t.size()));
        out.append(reinterpret_cast<const char *>(t.utf16()), static_cast<std::size_t>(t.size()) * sizeof(char16_t));
        break;
    }
    }
}

Value decode(const char *&p)
{
    const auto tag = static_cast<unsigned char>(*p++);
    switch (tag) {
    case NullTag:
        return Value();
    case IntTag:
        return Value::integer(unzigzag(getVarint(p)));
    case DecimalTag: {
        const Decimal d = Decimal::unpack(p);
        p += Decimal::packedSize;
        return Value::number(d);
    }
    case DateTag:
        return Value::date(unzigzag(getVarint(p)));
    case TextTag: {
        const auto length = static_cast<qsizetype>(getVarint(p));
        QString t(length, Qt::Uninitialized);
        std::memcpy(t.data(), p, static_cast<std::size_t>(length) * sizeof(char16_t));
        p += length * static_cast<qsizetype>(sizeof(char16_t));
        return Value::text(std::move(t));
    }
    default:
        return Value::integer(tag - FirstSmallInt);
    }
}

// Steps over one value.
void skip(const char *&p)
{
    const auto tag = static_cast<unsigned char>(*p++);
    switch (tag) {
    case IntTag:
    case DateTag:
        getVarint(p);
        break;
    case DecimalTag:
        p += Decimal::packedSize;
        break;
    case TextTag:
        p += static_cast<std::ptrdiff_t>(getVarint(p) * sizeof(char16_t));
        break;
    default:
        break;
    }
}

std::string encoded(const Row &row)
{
    std::string bytes;
    for (const Value &v : row)
        encode(bytes, v);
    return bytes;
}

} // namespace

const Row &RowStore::Reader::operator*() const
{
    if (m_decoded != m_index) {
        m_store->read(m_index, m_row);
        m_decoded = m_index;
    }
    return m_row;
}

Row RowStore::operator[](std::size_t i) const
{
    Row row;
    read(i, row);
    return row;
}

void RowStore::read(std::size_t i, Row &out) const
{
    out.clear();
    const std::string &bytes = m_rows[i];
    const char *p = bytes.data(), *end = p + bytes.size();
    while (p < end)
        out.push_back(decode(p));
}

Value RowStore::value(std::size_t i, std::size_t column) const
{
    const std::string &bytes = m_rows[i];
    const char *p = bytes.data(), *end = p + bytes.size();
    for (std::size_t c = 0; c < column && p < end; ++c)
        skip(p);
    return p < end ? decode(p) : Value();
}

void RowStore::push_back(const Row &row) { m_rows.push_back(encoded(row)); }

void RowStore::set(std::size_t i, const Row &row) { m_rows[i] = encoded(row); }

void RowStore::removeMarked(const std::vector<bool> &drop)
{
    std::size_t out = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (drop[r])
            continue;
        if (out != r)
            m_rows[out] = std::move(m_rows[r]);
        ++out;
    }
    m_rows.resize(out);
}

} // namespace dbu::emulator
