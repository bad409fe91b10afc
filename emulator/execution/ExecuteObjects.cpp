#include "emulator/execution/Executor.h"

#include "emulator/OracleErrors.h"

#include <algorithm>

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

namespace {

// A sequence's number as Oracle takes it: an integer of at most 28 digits,
// 27 below zero.
Decimal sequenceInteger(const Decimal &v, const char *parameter)
{
    if (!v.isInteger())
        throw ora::sequenceParameterNotInteger(QLatin1String(parameter));
    const int allowed = v.isNegative() ? 27 : 28;
    if (v.integerDigits() > allowed)
        throw ora::sequenceParameterTooLong(QLatin1String(parameter), allowed);
    return v;
}

std::optional<Decimal> sequenceBound(const std::optional<Decimal> &v, const char *parameter)
{
    return v ? std::optional<Decimal>(sequenceInteger(*v, parameter)) : std::nullopt;
}

// The rules a sequence's settings keep among themselves, whether created or
// altered.
void checkSequenceSettings(const Sequence &q)
{
    const Decimal low = q.lowest(), high = q.highest();
    if (low.compare(high) >= 0)
        throw ora::minValueNotBelowMaxValue();
    const Decimal step = q.increment.isNegative() ? -q.increment : q.increment;
    if (step.compare(high - low) >= 0)
        throw ora::incrementNotBelowRange();
    // A cycle needs the end it wraps at to be given.
    if (q.cycle && q.ascending() && !q.maxValue)
        throw ora::ascendingCycleNeedsMaxValue();
    if (q.cycle && !q.ascending() && !q.minValue)
        throw ora::descendingCycleNeedsMinValue();
    if (q.cache.compare(Decimal::fromInt(1)) == 0 || q.cache.isNegative())
        throw ora::cacheTooSmall();
    // The documentation contradicts itself by one here: its text says the
    // cache must be less than one cycle, its formula allows up to
    // CEIL((MAXVALUE - MINVALUE) / ABS(INCREMENT)), one number less than a
    // whole cycle holds when the step divides the range. The formula is
    // kept.
    if (q.cycle && !q.cache.isZero()) {
        const Decimal range = high - low;
        Decimal steps = wholeSteps(range, q.increment);
        if ((steps * step).compare(range) != 0)
            steps = steps + Decimal::fromInt(1);
        if (q.cache.compare(steps) > 0)
            throw ora::cacheNotBelowCycle();
    }
}

// START WITH against the bounds. A dump writes a used-up sequence where it
// stands, past the end it runs to (one step past its last number, or
// further when ALTER SEQUENCE gave it a new step or direction), which only
// a dump may give.
void checkSequenceStart(const Sequence &q, bool fromDump)
{
    if (fromDump && q.pastEnd(q.next))
        return;
    if (q.next.compare(q.lowest()) < 0)
        throw ora::startBelowMinValue();
    if (q.next.compare(q.highest()) > 0)
        throw ora::startAboveMaxValue();
}

// The settings clauses give, over those a sequence has.
void applySequenceClauses(Sequence &q, const SequenceClauses &c)
{
    if (c.increment) {
        q.increment = sequenceInteger(*c.increment, "INCREMENT");
        if (q.increment.isZero())
            throw ora::zeroIncrement();
    }
    if (c.minValue)
        q.minValue = sequenceBound(*c.minValue, "MINVALUE");
    if (c.maxValue)
        q.maxValue = sequenceBound(*c.maxValue, "MAXVALUE");
    if (c.cycle)
        q.cycle = *c.cycle;
    if (c.order)
        q.order = *c.order;
    if (c.cache)
        q.cache = sequenceInteger(*c.cache, "CACHE");
}

} // namespace

void Executor::run(CreateSequenceStmt &s)
{
    if (nameUsedByTableOrSequence(s.name))
        throw ora::nameInUse();
    Sequence q;
    q.name = s.name;
    applySequenceClauses(q, s.clauses);
    checkSequenceSettings(q);
    const bool fromDump = m_mode == Mode::Load;
    // A dump's START WITH may stand one step past the end, beyond 28 digits.
    q.next = !s.clauses.start ? q.restartValue()
             : fromDump       ? *s.clauses.start
                              : sequenceInteger(*s.clauses.start, "START WITH");
    if (fromDump && !q.next.isInteger())
        throw ora::sequenceParameterNotInteger(QStringLiteral("START WITH"));
    checkSequenceStart(q, fromDump);
    q.lastNumber = q.next;
    m_db.sequences.emplace(q.name, q);
    m_db.changed = true;
}

// ALTER SEQUENCE changes what comes next: the next NEXTVAL gives the number
// last given plus the new step (RESTART: its start, or the end it starts
// from). The cache is given up.
void Executor::run(AlterSequenceStmt &s)
{
    const auto it = m_db.sequences.find(s.name);
    if (it == m_db.sequences.end())
        throw ora::sequenceNotFound();
    const Sequence &old = it->second;
    Sequence q = old;
    // Oracle keeps a sequence's bounds as numbers: a default bound stays the
    // number it stood for when the direction turns.
    if (s.clauses.increment && s.clauses.increment->isNegative() != old.increment.isNegative()) {
        q.minValue = old.lowest();
        q.maxValue = old.highest();
    }
    applySequenceClauses(q, s.clauses);
    checkSequenceSettings(q);
    if (s.clauses.restart) {
        q.next = s.clauses.start ? sequenceInteger(*s.clauses.start, "START WITH") : q.restartValue();
        checkSequenceStart(q, false);
    } else {
        // The documentation names only "the current sequence number": the
        // bound the sequence runs to is held against the number it gave
        // last, the one behind it against the number it gives next, so that
        // a sequence not used yet may still be given its own start as a
        // bound.
        const Decimal last = old.next - old.increment;
        if (q.highest().compare(old.ascending() ? last : old.next) < 0)
            throw ora::maxValueBelowCurrent();
        if (q.lowest().compare(old.ascending() ? old.next : last) > 0)
            throw ora::minValueAboveCurrent();
        q.next = last + q.increment;
        if (q.cycle && q.pastEnd(q.next))
            q.next = q.restartValue();
    }
    q.cachedLeft = Decimal();
    q.lastNumber = q.next;
    it->second = std::move(q);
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
