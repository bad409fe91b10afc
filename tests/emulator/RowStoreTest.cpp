// A table's rows come back from their compact form exactly as stored.
#include "emulator/catalog/RowStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace dbu::emulator {
namespace {

Value number(const char *text) { return parseNumber(QString::fromLatin1(text)).value(); }

TEST(RowStore, EveryKindOfValueComesBackAsStored)
{
    // The edges of each encoding: the one-byte integers and the first past
    // them, zigzag signs, the 64-bit ends, forty-digit decimals at the ends
    // of the range, the dates' ends, and text with Cyrillic, a lone
    // surrogate and a NUL.
    const std::vector<Row> rows = {
        {Value(), Value::integer(0), Value::integer(239), Value::integer(240), Value::integer(-1)},
        {Value::integer(std::numeric_limits<std::int64_t>::min()), Value::integer(std::numeric_limits<std::int64_t>::max()),
         Value::integer(1250), Value::integer(-1250)},
        {number("0.5"), number("-1234567890123456789012345678901234567.891"), number("9.99E125"), number("1E-130"),
         number("18446744073709551616")},
        {Value::date(0), Value::date(maxDateSeconds - 1), Value::date(*parseDate(u"2024-01-31 13:45:07"))},
        {Value::text(QStringLiteral("Счётчик ЗеД 742")), Value::text(QString(QChar(0xD800))),
         Value::text(QString(QStringLiteral("a\0b")))},
        {},
    };
    RowStore store;
    for (const Row &r : rows)
        store.push_back(r);
    ASSERT_EQ(store.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(store[i], rows[i]) << "row " << i;
        for (std::size_t c = 0; c < rows[i].size(); ++c)
            EXPECT_EQ(store.value(i, c), rows[i][c]) << "row " << i << ", column " << c;
    }
    std::size_t n = 0;
    for (const Row &r : store)
        EXPECT_EQ(r, rows[n++]);
    EXPECT_EQ(n, rows.size());
}

TEST(RowStore, ChangesKeepTheOtherRowsAndTheirOrder)
{
    RowStore store;
    for (int i = 0; i < 6; ++i)
        store.push_back({Value::integer(i), Value::text(QString::number(i))});
    store.set(1, {Value::integer(10), Value()});
    store.removeMarked({true, false, false, true, false, true});
    store.changeEach([](Row &r) { r.push_back(Value::integer(7)); });
    ASSERT_EQ(store.size(), 3u);
    const std::vector<Row> expected = {
        {Value::integer(10), Value(), Value::integer(7)},
        {Value::integer(2), Value::text(QStringLiteral("2")), Value::integer(7)},
        {Value::integer(4), Value::text(QStringLiteral("4")), Value::integer(7)},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(store[i], expected[i]);
}

} // namespace
} // namespace dbu::emulator
