#include "emulator/execution/Executor.h"

#include "emulator/OracleErrors.h"

#include <QtNumeric>

#include <algorithm>
#include <cstdlib>
#include <limits>

// CREATE and DROP of indexes, sequences and triggers.
namespace dbu::emulator {

void Executor::run(CreateIndexStmt &s)
{
    if (m_db.indexes.count(s.name))
        throw ora::nameInUse();
    if (s.tablespace && *s.tablespace != QLatin1String("USERS"))
        throw ora::tablespaceNotFound(*s.tablespace);
    Table &t = tableForChange(s.table);
    Index ix;
    ix.name = s.name;
    ix.table = t.name;
    ix.unique = s.unique;
    QStringList seen;
    for (const IndexKeySpec &k : s.keys) {
        if (!k.column.isEmpty()) {
            if (t.columnIndex(k.column) < 0)
                throw ora::invalidIdentifier(k.column);
            if (seen.contains(k.column))
                throw ora::duplicateColumn();
            seen << k.column;
        }
        ix.keys.push_back({k.column, k.constant, k.text});
    }
    // One index a column list, whether a key's or one's own.
    auto keyText = [](const IndexKey &k) { return k.column.isEmpty() ? k.text : k.column; };
    for (const auto &[name, other] : m_db.indexes)
        if (other.table == ix.table &&
            std::equal(other.keys.begin(), other.keys.end(), ix.keys.begin(), ix.keys.end(),
                       [&](const IndexKey &a, const IndexKey &b) { return keyText(a) == keyText(b); }))
            throw ora::columnListIndexed();
    if (ix.unique) {
        const std::vector<int> positions = keyPositions(ix, t);
        for (const Row &r : t.rows)
            if (auto k = indexKey(ix, positions, r))
                if (!ix.entries.insert(std::move(*k)))
                    throw ora::duplicateKeysForUniqueIndex();
    }
    m_db.indexes.emplace(ix.name, std::move(ix));
    m_db.changed = true;
}

void Executor::run(DropIndexStmt &s)
{
    const auto it = m_db.indexes.find(s.name);
    if (it == m_db.indexes.end())
        throw ora::indexNotFound();
    if (!it->second.constraint.isEmpty())
        throw ora::indexEnforcesKey();
    m_db.indexes.erase(it);
    m_db.changed = true;
}

void Executor::run(CreateSequenceStmt &s)
{
    if (nameUsedByTableOrSequence(s.name))
        throw ora::nameInUse();
    Sequence q;
    q.name = s.name;
    q.increment = s.increment;
    q.minValue = s.minValue;
    q.maxValue = s.maxValue;
    q.cycle = s.cycle;
    q.order = s.order;
    q.cache = s.cache;
    const std::int64_t low = q.lowest(), high = q.highest();
    if (low >= high)
        throw ora::minValueNotBelowMaxValue();
    // Within 64 bits: an unbounded end is far enough anyway.
    if (std::int64_t range = 0; !qSubOverflow(high, low, &range) &&
                                (s.increment == std::numeric_limits<std::int64_t>::min() || std::abs(s.increment) >= range))
        throw ora::incrementNotBelowRange();
    q.next = s.start.value_or(s.increment > 0 ? low : high);
    // A dump writes a used-up sequence one step past its end, which no
    // client may ask for.
    const bool usedUp = m_mode == Mode::Load && !q.cycle && q.pastEnd(q.next) &&
                        q.next - q.increment == (s.increment > 0 ? high : low);
    if (q.next < low && !usedUp)
        throw ora::startBelowMinValue();
    if (q.next > high && !usedUp)
        throw ora::startAboveMaxValue();
    if (q.cache == 1 || q.cache < 0)
        throw ora::cacheTooSmall();
    if (q.cycle && q.cache > 0) {
        // At most CEIL((MAXVALUE - MINVALUE) / ABS(INCREMENT)); beyond 64
        // bits that is more than any cache.
        std::int64_t range = 0;
        const std::int64_t step = std::abs(q.increment);
        if (!qSubOverflow(high, low, &range) && q.cache > range / step + (range % step ? 1 : 0))
            throw ora::cacheNotBelowCycle();
    }
    q.lastNumber = q.next;
    m_db.sequences.emplace(q.name, q);
    m_db.changed = true;
}

void Executor::run(DropSequenceStmt &s)
{
    if (!m_db.sequences.erase(s.name))
        throw ora::sequenceNotFound();
    m_db.changed = true;
}

void Executor::run(CreateTriggerStmt &s)
{
    if (!m_db.findTable(s.table))
        throw ora::tableNotFound();
    if (m_db.triggers.count(s.name) && !s.orReplace)
        throw ora::triggerExists(s.name);
    m_db.triggers[s.name] = Trigger{s};
    m_db.changed = true;
}

void Executor::run(DropTriggerStmt &s)
{
    if (!m_db.triggers.erase(s.name))
        throw ora::triggerNotFound(s.name);
    m_db.changed = true;
}

} // namespace dbu::emulator
