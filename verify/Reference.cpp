#include "Reference.h"

#include "engine/Recipes.h"
#include "upgrade/WholeRun.h"

#include <QStringList>

#include <algorithm>

namespace dbu::verify {

namespace {

QString upperList(const QString &columns)
{
    return asciiUpper(columns);
}

ColumnDef upperColumn(ColumnDef column)
{
    column.name = asciiUpper(column.name);
    return column;
}

// Folds each step's declaration into the reference, in run order: a later
// step's word on an object (a key replaced, a column converted) is the last.
class Folding {
public:
    Reference take() { return std::move(m_reference); }

    void operator()(const steps::Table &step) { createTable(*step.def); }
    void operator()(const steps::Column &step)
    {
        ReferenceTable &t = table(step.addition.table);
        for (const ColumnDef &c : step.addition.columns)
            setColumn(t, {upperColumn(c), Owner::Addition, &step.addition});
    }
    void operator()(const steps::PowerToFloat &step)
    {
        ReferenceTable &t = table(step.table);
        setColumn(t, {convertedPower, Owner::Conversion, nullptr});
        if (!t.absentColumns.contains(conversionTemporary))
            t.absentColumns << conversionTemporary;
    }
    void operator()(const steps::Widen &step)
    {
        setColumn(table(step.table), {upperColumn(step.column), Owner::Widening, nullptr});
    }
    void operator()(const steps::NewPrimaryKey &step)
    {
        ReferenceTable &t = table(step.table);
        const QString name = asciiUpper(step.constraint);
        for (ReferenceKey &k : t.keys)
            if (k.def.kind == ConstraintDef::PrimaryKey) {
                k.def = primaryKey(name, upperList(step.columns));
                k.replacedUnlessCount = step.wantedCount;
                return;
            }
        t.keys.push_back({primaryKey(name, upperList(step.columns)), step.wantedCount});
    }
    void operator()(const steps::NewType &step)
    {
        ReferenceDeviceType &d = deviceType(step.type->id);
        d.inserted = true;
        if (!d.name)
            d.name = step.type->name;
        if (!d.mask)
            d.mask = step.type->mask;
    }
    void operator()(const steps::Possibility &step)
    {
        ReferenceDeviceType &d = deviceType(step.type->id);
        d.mask = step.type->mask;
        d.maskCorrected = true;
    }
    void operator()(const steps::RenameType &step)
    {
        ReferenceDeviceType &d = deviceType(step.type_id);
        d.name = step.newName;
        d.renamedFromUpper = step.expectedUpper;
    }
    void operator()(const steps::SilentRename &step)
    {
        ReferenceDeviceType &d = deviceType(step.type_id);
        d.name = step.name;
        d.renamedAlways = true;
    }
    void operator()(const steps::Silent &) {}
    void operator()(const steps::OneOff &step)
    {
        if (!step.keeps)
            return;
        const steps::Keeps &k = *step.keeps;
        if (k.table) {
            ReferenceTable &t = createTable(*k.table);
            t.sequence = k.sequence;
            t.trigger = k.trigger;
            if (k.index)
                t.indexes.push_back(*k.index);
            t.version = k.version;
        }
        m_reference.taskTypes.insert(m_reference.taskTypes.end(), k.taskTypes.begin(), k.taskTypes.end());
    }

private:
    ReferenceTable &table(const QString &name)
    {
        const QString upper = asciiUpper(name);
        for (ReferenceTable &t : m_reference.tables)
            if (t.name == upper)
                return t;
        m_reference.tables.push_back({});
        m_reference.tables.back().name = upper;
        return m_reference.tables.back();
    }

    ReferenceTable &createTable(const TableDef &def)
    {
        ReferenceTable &t = table(def.name);
        t.created = true;
        for (const ColumnDef &c : def.columns)
            setColumn(t, {upperColumn(c), Owner::TableCreation, nullptr});
        for (const ConstraintDef &c : def.constraints) {
            ConstraintDef upper = c;
            upper.name = asciiUpper(c.name);
            upper.columns = upperList(c.columns);
            upper.refTable = asciiUpper(c.refTable);
            upper.refColumns = upperList(c.refColumns);
            t.keys.push_back({upper, 0});
        }
        return t;
    }

    static void setColumn(ReferenceTable &t, ReferenceColumn column)
    {
        for (ReferenceColumn &c : t.columns)
            if (c.def.name == column.def.name) {
                c = std::move(column);
                return;
            }
        t.columns.push_back(std::move(column));
    }

    ReferenceDeviceType &deviceType(std::int32_t id)
    {
        for (ReferenceDeviceType &d : m_reference.deviceTypes)
            if (d.id == id)
                return d;
        m_reference.deviceTypes.push_back({});
        m_reference.deviceTypes.back().id = id;
        return m_reference.deviceTypes.back();
    }

    Reference m_reference;
};

} // namespace

const ReferenceColumn *ReferenceTable::column(const QString &columnName) const
{
    for (const ReferenceColumn &c : columns)
        if (c.def.name == columnName)
            return &c;
    return nullptr;
}

const ReferenceTable *Reference::table(const QString &name) const
{
    for (const ReferenceTable &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

const Reference &version75()
{
    static const Reference reference = [] {
        Folding folding;
        for (const std::span<const steps::Step> stepTable : wholeRun())
            for (const steps::Step &step : stepTable)
                std::visit(folding, step);
        return folding.take();
    }();
    return reference;
}

} // namespace dbu::verify
