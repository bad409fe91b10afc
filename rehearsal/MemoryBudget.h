#pragma once

#include "Schema.h"

#include <QStringList>

#include <cstdint>
#include <vector>

namespace dbu::rehearsal {

inline constexpr std::int64_t mebibyte = 1024 * 1024;
// What a 32-bit process may take without running out of its address space.
inline constexpr std::int64_t maxBudget32 = 1536 * mebibyte;

// The default: a quarter of the physical memory, at most maxBudget32 in a
// 32-bit process.
std::int64_t defaultMemoryBudget();
// A budget asked for, within what this process can address.
std::int64_t usableMemoryBudget(std::int64_t requested);

// A budget in megabytes for messages: a whole number where it is one
// ("2147483648", never "2.147e+09"), else with a decimal ("0.25").
QString megabytesText(std::int64_t bytes);

// What a rehearsal takes for one copied row, estimated from the texts the
// live database gave for its values: the stand-in's cost of the row (its
// string and its values past the string's own buffer) and of a key in each
// unique index of the table, doubled, because a statement that changes a
// table may hold a second copy of its rows while it runs. It errs high: a
// row of two numbers and a date under a two-column key, which the stand-in
// holds in about 104 bytes, is reckoned at 240.
class RowCost {
public:
    RowCost(const TableInfo &table, const Schema &schema);
    std::int64_t of(const QStringList &values) const;

private:
    const TableInfo &m_table;
    std::vector<std::vector<int>> m_keys;  // columns of each unique key; -1: an expression
};

// A key the copy keeps of a cut parent's rows, in the rehearsal's own memory.
std::int64_t keptKeyCost(const QString &key);

} // namespace dbu::rehearsal
