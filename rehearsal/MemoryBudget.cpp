#include "MemoryBudget.h"

#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min below, not the macro
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace dbu::rehearsal {

namespace {

std::int64_t physicalMemory()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return static_cast<std::int64_t>(status.ullTotalPhys);
    return 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<std::int64_t>(pages) * size : 0;
#endif
}

constexpr bool addressSpace32 = sizeof(void *) == 4;

// A row's string in the stand-in, and a key's place in its index.
constexpr std::int64_t rowBase = 48, keyBase = 48;

// A value's bytes in the stand-in's row, from the live database's text of
// it: a tag and a few bytes for a number or a date, two bytes a character
// for a text.
std::int64_t valueCost(const ColumnInfo &column, const QString &text)
{
    if (text.isEmpty())
        return 1;
    if (column.isDate() || column.isTimestamp())
        return 8;
    if (column.isNumber())
        return 1 + std::min<std::int64_t>(text.size() / 2 + 1, 21);
    return 3 + 2 * text.size();
}

} // namespace

std::int64_t defaultMemoryBudget()
{
    const std::int64_t physical = physicalMemory();
    // Without an answer, the most a 32-bit process may take.
    const std::int64_t quarter = physical > 0 ? physical / 4 : maxBudget32;
    return usableMemoryBudget(quarter);
}

QString megabytesText(std::int64_t bytes)
{
    if (bytes % mebibyte == 0)
        return QString::number(bytes / mebibyte);
    const double mb = double(bytes) / mebibyte;
    return mb >= 1 ? QString::number(mb, 'f', 1) : QString::number(mb, 'g', 4);
}

std::int64_t usableMemoryBudget(std::int64_t requested)
{
    return addressSpace32 ? std::min(requested, maxBudget32) : requested;
}

RowCost::RowCost(const TableInfo &table, const Schema &schema) : m_table(table)
{
    auto position = [&](const QString &column) {
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].name == column)
                return static_cast<int>(i);
        return -1;
    };
    QStringList indexes;
    for (const ConstraintInfo &c : schema.constraints) {
        if (c.table != table.name || (c.type != u'P' && c.type != u'U'))
            continue;
        std::vector<int> key;
        for (const QString &column : c.columns)
            key.push_back(position(column));
        m_keys.push_back(std::move(key));
        indexes << c.indexName;
    }
    for (const IndexInfo &ix : schema.indexes) {
        if (ix.table != table.name || !ix.unique || indexes.contains(ix.name))
            continue;
        std::vector<int> key;
        for (const QString &k : ix.keys)
            key.push_back(position(k));
        m_keys.push_back(std::move(key));
    }
}

std::int64_t RowCost::of(const QStringList &values) const
{
    std::int64_t row = rowBase;
    auto cost = [&](int p) {
        return p >= 0 && p < values.size() ? valueCost(m_table.columns[std::size_t(p)], values[p]) : 24;
    };
    for (int p = 0; p < values.size(); ++p)
        row += cost(p);
    for (const std::vector<int> &key : m_keys) {
        row += keyBase;
        for (int p : key)
            row += cost(p);
    }
    return 2 * row;
}

std::int64_t keptKeyCost(const QString &key) { return keyBase + 16 + 2 * key.size(); }

} // namespace dbu::rehearsal
