#include "Comparison.h"

#include "engine/Recipes.h"
#include "engine/TableDef.h"

#include <QRegularExpression>

#include <algorithm>

namespace dbu::verify {

namespace {

using Object = Difference::Object;
using Aspect = Difference::Aspect;

// A column's type as a declaration writes it, from its dictionary row.
QString heldType(const HeldColumn &c)
{
    const QString &t = c.dataType;
    if (t == QLatin1String("NUMBER")) {
        if (c.precision < 0)
            return c.scale > 0 ? QStringLiteral("NUMBER(*,%1)").arg(c.scale) : t;
        return c.scale > 0 ? QStringLiteral("NUMBER(%1,%2)").arg(c.precision).arg(c.scale)
                           : QStringLiteral("NUMBER(%1)").arg(c.precision);
    }
    if (t == QLatin1String("FLOAT"))
        return QStringLiteral("FLOAT(%1)").arg(c.precision);
    if (t == QLatin1String("NVARCHAR2") || t == QLatin1String("NCHAR"))
        return QStringLiteral("%1(%2)").arg(t).arg(c.charLength);
    if (t == QLatin1String("VARCHAR2") || t == QLatin1String("CHAR"))
        return c.charUsed == QLatin1String("C") ? QStringLiteral("%1(%2 CHAR)").arg(t).arg(c.charLength)
                                                : QStringLiteral("%1(%2 BYTE)").arg(t).arg(c.dataLength);
    return t;
}

bool sameType(const DeclaredType &declared, const HeldColumn &c)
{
    if (asciiUpper(c.dataType) != declared.dataType)
        return false;
    if (declared.dataType == QLatin1String("NUMBER"))
        return c.precision == declared.precision && std::max(c.scale, 0) == std::max(declared.scale, 0);
    if (declared.dataType == QLatin1String("FLOAT"))
        return c.precision == declared.precision;
    if (declared.length > 0)
        return c.charLength == declared.length && c.charUsed != QLatin1String("B");
    return true;
}

// A default as Oracle keeps its text: trailing blanks dropped, upper case
// outside quoted literals.
QString normalizedDefault(const QString &text)
{
    QString out;
    bool inLiteral = false;
    for (const QChar c : text) {
        if (c == u'\'')
            inLiteral = !inLiteral;
        out += inLiteral ? c : QChar(asciiUpper(QString(c)).front());
    }
    return out.trimmed();
}

QString columnList(const QStringList &columns) { return u'(' + columns.join(u',') + u')'; }
QString columnList(const QString &columns) { return u'(' + columns + u')'; }

QString declaredColumn(const ColumnDef &c)
{
    return columnClause(c).mid(c.name.size() + 1);
}

class Comparing {
public:
    Comparing(const Reference &reference, const HeldSchema &held) : m_reference(reference), m_held(held) {}

    Verdict run()
    {
        for (const ReferenceTable &t : m_reference.tables)
            table(t);
        deviceTypes();
        taskTypes();
        countUnnamed();
        return std::move(m_verdict);
    }

private:
    void add(const QString &group, Object object, const QString &name, Aspect aspect, const QString &defined,
             const QString &held, bool fixed, const QString &detail = {})
    {
        m_verdict.differences.push_back({group, object, name, aspect, detail, defined, held, fixed});
    }

    void table(const ReferenceTable &t)
    {
        const auto heldTable = m_held.tables.constFind(t.name);
        if (heldTable == m_held.tables.constEnd()) {
            if (t.created) {
                add(t.name, Object::Table, t.name, Aspect::Presence, {}, {}, true);
            } else {
                // No step creates a base table: each column it should get is missing.
                for (const ReferenceColumn &c : t.columns)
                    add(t.name, Object::Column, c.def.name, Aspect::Presence, declaredColumn(c.def), {}, false);
            }
            if (t.sequence && !m_held.sequences.contains(t.sequence->name))
                add(t.name, Object::Sequence, t.sequence->name, Aspect::Presence, {}, {}, true);
            return;
        }
        const QHash<QString, HeldColumn> &columns = *heldTable;
        // A table of an older layout is dropped and built anew: that fixes all of it.
        const bool rebuilt = t.trigger && !columns.contains(t.trigger->column);
        for (const ReferenceColumn &c : t.columns)
            column(t, columns, c, rebuilt);
        for (const QString &absent : t.absentColumns)
            if (const auto it = columns.constFind(absent); it != columns.constEnd())
                add(t.name, Object::Column, absent, Aspect::Absence, {}, heldType(*it), true);
        for (const ReferenceKey &k : t.keys) {
            if (k.def.kind == ConstraintDef::PrimaryKey)
                primaryKey(t, k, rebuilt);
            else
                foreignKey(t, k, rebuilt);
        }
        for (const IndexDef &ix : t.indexes)
            ownIndex(t, ix);
        if (t.sequence && !m_held.sequences.contains(t.sequence->name))
            add(t.name, Object::Sequence, t.sequence->name, Aspect::Presence, {}, {}, true);
        if (t.trigger)
            trigger(t, *t.trigger, rebuilt);
        if (t.version)
            version(t, *t.version);
    }

    void column(const ReferenceTable &t, const QHash<QString, HeldColumn> &columns, const ReferenceColumn &c,
                bool rebuilt)
    {
        const auto it = columns.constFind(c.def.name);
        if (it == columns.constEnd()) {
            // An ADD succeeds only when its probe fails and none of its columns is there.
            bool fixed = rebuilt;
            if (c.owner == Owner::Addition)
                fixed = std::none_of(c.addition->columns.begin(), c.addition->columns.end(),
                                     [&](const ColumnDef &a) { return columns.contains(asciiUpper(a.name)); });
            add(t.name, Object::Column, c.def.name, Aspect::Presence, declaredColumn(c.def), {}, fixed);
            return;
        }
        const HeldColumn &h = *it;
        const DeclaredType declared = declaredType(c.def.type);
        bool acts = rebuilt;
        if (c.owner == Owner::Conversion)
            acts = asciiUpper(h.dataType) != declared.dataType || columns.contains(conversionTemporary);
        else if (c.owner == Owner::Widening)
            acts = h.charLength != declared.length;
        if (!sameType(declared, h))
            add(t.name, Object::Column, c.def.name, Aspect::Type, c.def.type, heldType(h), acts);
        if (c.owner == Owner::Widening)
            return;  // the MODIFY declares the type alone
        // A primary key's columns are NOT NULL whatever their declaration says.
        const bool notNull = c.def.notNull || keyColumns(t).contains(c.def.name);
        if (notNull == h.nullable)
            add(t.name, Object::Column, c.def.name, Aspect::Nullable,
                notNull ? QStringLiteral("NOT NULL") : QStringLiteral("NULL"),
                h.nullable ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"), acts);
        const QString heldDefault = normalizedDefault(h.dataDefault);
        if (normalizedDefault(c.def.defaultValue) != heldDefault)
            add(t.name, Object::Column, c.def.name, Aspect::Default, c.def.defaultValue, heldDefault, acts);
    }

    static QStringList keyColumns(const ReferenceTable &t)
    {
        for (const ReferenceKey &k : t.keys)
            if (k.def.kind == ConstraintDef::PrimaryKey)
                return k.def.columns.split(u',');
        return {};
    }

    void primaryKey(const ReferenceTable &t, const ReferenceKey &k, bool rebuilt)
    {
        const QStringList wanted = k.def.columns.split(u',');
        const QString heldName = m_held.primaryKeyOf(t.name);
        if (heldName.isEmpty()) {
            add(t.name, Object::PrimaryKey, k.def.name, Aspect::Presence, columnList(wanted), {},
                rebuilt || k.replacedUnlessCount > 0);
            return;
        }
        const QStringList heldColumns = m_held.constraints.value(heldName).columns;
        if (heldName != k.def.name) {
            // A step that adds the key under its name meets this one: a table has one primary key.
            add(t.name, Object::PrimaryKey, k.def.name, Aspect::Definition, k.def.name + u' ' + columnList(wanted),
                heldName + u' ' + columnList(heldColumns), rebuilt);
            return;
        }
        if (heldColumns != wanted) {
            add(t.name, Object::PrimaryKey, k.def.name, Aspect::Definition, columnList(wanted), columnList(heldColumns),
                rebuilt || (k.replacedUnlessCount > 0 && heldColumns.size() != k.replacedUnlessCount));
            return;
        }
        // The key's own index, as its creation makes it.
        const QString defined = QStringLiteral("UNIQUE ") + columnList(wanted);
        const auto ix = m_held.indexes.constFind(k.def.name);
        if (ix == m_held.indexes.constEnd())
            add(t.name, Object::Index, k.def.name, Aspect::Presence, defined, {}, rebuilt);
        else if (ix->table != t.name || !ix->unique || ix->columns != wanted)
            add(t.name, Object::Index, k.def.name, Aspect::Definition, defined, indexText(*ix), rebuilt);
    }

    QString indexText(const HeldIndex &ix) const
    {
        return (ix.unique ? QStringLiteral("UNIQUE ") : QStringLiteral("NONUNIQUE ")) + columnList(ix.columns) +
               QStringLiteral(" ON ") + ix.table;
    }

    QString referenceText(const HeldConstraint &c) const
    {
        const HeldConstraint parent = m_held.constraints.value(c.refConstraint);
        QStringList parentColumns = parent.columns;
        return columnList(c.columns) + QStringLiteral(" REFERENCES ") + parent.table + columnList(parentColumns);
    }

    void foreignKey(const ReferenceTable &t, const ReferenceKey &k, bool rebuilt)
    {
        const QString defined = columnList(k.def.columns) + QStringLiteral(" REFERENCES ") + k.def.refTable +
                                columnList(k.def.refColumns);
        const auto it = m_held.constraints.constFind(k.def.name);
        if (it == m_held.constraints.constEnd() || it->type != QLatin1String("R") || it->table != t.name) {
            add(t.name, Object::ForeignKey, k.def.name, Aspect::Presence, defined, {}, rebuilt);
            return;
        }
        // The referenced key is named by its table; its columns count as a set, as Oracle matches them.
        const HeldConstraint parent = m_held.constraints.value(it->refConstraint);
        QStringList wantedParent = k.def.refColumns.split(u','), heldParent = parent.columns;
        wantedParent.sort();
        heldParent.sort();
        if (it->columns != k.def.columns.split(u',') || parent.table != k.def.refTable || heldParent != wantedParent)
            add(t.name, Object::ForeignKey, k.def.name, Aspect::Definition, defined, referenceText(*it), rebuilt);
    }

    void ownIndex(const ReferenceTable &t, const IndexDef &ix)
    {
        const QString defined =
            (ix.unique ? QStringLiteral("UNIQUE ON ") : QStringLiteral("ON ")) + ix.table + u'(' + ix.key + u')';
        const auto it = m_held.indexes.constFind(ix.name);
        if (it == m_held.indexes.constEnd())
            add(t.name, Object::Index, ix.name, Aspect::Presence, defined, {}, true);
        else if (it->table != ix.table || it->unique != ix.unique)
            add(t.name, Object::Index, ix.name, Aspect::Definition, defined, indexText(*it), false);
    }

    void trigger(const ReferenceTable &t, const TriggerDef &tr, bool rebuilt)
    {
        const auto it = m_held.triggers.constFind(tr.name);
        if (it == m_held.triggers.constEnd()) {
            add(t.name, Object::Trigger, tr.name, Aspect::Presence, {}, {}, true);
            return;
        }
        const QString timing = QStringLiteral("BEFORE EACH ROW INSERT ON ") + tr.table + QStringLiteral(" ENABLED");
        const QString heldTiming = it->type + u' ' + it->event + QStringLiteral(" ON ") + it->table + u' ' + it->status;
        if (heldTiming != timing)
            add(t.name, Object::Trigger, tr.name, Aspect::Definition, timing, heldTiming, rebuilt);
        const QString draws = tr.sequence + QStringLiteral(".NEXTVAL INTO :NEW.") + tr.column;
        const QString heldDraws = drawsOf(it->body);
        if (heldDraws != draws)
            add(t.name, Object::Trigger, tr.name, Aspect::Draws, draws, heldDraws, rebuilt);
    }

    // "SEQ.NEXTVAL INTO :NEW.COLUMN" of a trigger's body, in upper case;
    // the whole body, its blanks folded, when it numbers rows otherwise.
    static QString drawsOf(const QString &body)
    {
        static const QRegularExpression numbering(
            QStringLiteral(R"(^\s*BEGIN\s+SELECT\s+(\w+)\s*\.\s*NEXTVAL\s+INTO\s*:\s*NEW\s*\.\s*(\w+)\s+FROM\s+DUAL\s*;\s*END\s*;?\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = numbering.match(body);
        if (m.hasMatch())
            return asciiUpper(m.captured(1)) + QStringLiteral(".NEXTVAL INTO :NEW.") + asciiUpper(m.captured(2));
        return body.simplified();
    }

    void version(const ReferenceTable &t, const QString &wanted)
    {
        if (!m_held.versions)
            return;  // no VERSION column: reported with the columns
        const QStringList &versions = *m_held.versions;
        if (versions.size() != 1)
            add(t.name, Object::Table, t.name, Aspect::Rows, QStringLiteral("1"), QString::number(versions.size()),
                versions.isEmpty());
        // The step sets every row's version when the first row's differs.
        const bool firstDiffers = !versions.isEmpty() && versions.front() != wanted;
        QStringList reported;
        for (const QString &v : versions)
            if (v != wanted && !reported.contains(v)) {
                reported << v;
                add(t.name, Object::Row, {}, Aspect::Value, quoted(wanted), quoted(v), firstDiffers,
                    QStringLiteral("VERSION"));
            }
    }

    void deviceTypes()
    {
        const QString group = QStringLiteral("TYPE_UNIT");
        if (!m_held.deviceTypes) {
            add(group, Object::Table, group, Aspect::Presence, {}, {}, false);
            return;
        }
        for (const ReferenceDeviceType &r : m_reference.deviceTypes) {
            const QString key = QStringLiteral("TYPE_ID ") + QString::number(r.id);
            const auto it = m_held.deviceTypes->find(r.id);
            if (it == m_held.deviceTypes->end()) {
                QStringList defined;
                if (r.name)
                    defined << QStringLiteral("NAME ") + quoted(*r.name);
                if (r.mask)
                    defined << QStringLiteral("POSSIBILITY ") + QString::number(*r.mask);
                add(group, Object::Row, key, Aspect::Presence, defined.join(QStringLiteral(", ")), {}, r.inserted);
                continue;
            }
            const HeldDeviceType &h = it->second;
            if (r.name && h.name != *r.name)
                add(group, Object::Row, key, Aspect::Value, quoted(*r.name), quoted(h.name),
                    r.renamedAlways || (r.renamedFromUpper && h.name.toUpper() == *r.renamedFromUpper),
                    QStringLiteral("NAME"));
            if (r.mask && h.possibility != *r.mask)
                add(group, Object::Row, key, Aspect::Value, QString::number(*r.mask), QString::number(h.possibility),
                    r.maskCorrected, QStringLiteral("POSSIBILITY"));
        }
    }

    void taskTypes()
    {
        const QString group = QStringLiteral("TYPE_TASK");
        if (!m_held.taskTypes) {
            add(group, Object::Table, group, Aspect::Presence, {}, {}, false);
            return;
        }
        for (const TaskType &r : m_reference.taskTypes) {
            const QString key = QStringLiteral("TYPE_ID ") + QString::number(r.id);
            const QString name = QString::fromUtf16(r.name);
            const auto it = m_held.taskTypes->find(r.id);
            if (it == m_held.taskTypes->end())
                add(group, Object::Row, key, Aspect::Presence, QStringLiteral("NAME ") + quoted(name), {}, true);
            else if (it->second != name)
                add(group, Object::Row, key, Aspect::Value, quoted(name), quoted(it->second), true, QStringLiteral("NAME"));
        }
    }

    void countUnnamed()
    {
        Unnamed &u = m_verdict.unnamed;
        QSet<QString> keys, indexes, sequences, triggers;
        for (const ReferenceTable &t : m_reference.tables) {
            for (const ReferenceKey &k : t.keys) {
                keys.insert(k.def.name);
                if (k.def.kind == ConstraintDef::PrimaryKey)
                    indexes.insert(k.def.name);
            }
            for (const IndexDef &ix : t.indexes)
                indexes.insert(ix.name);
            if (t.sequence)
                sequences.insert(t.sequence->name);
            if (t.trigger)
                triggers.insert(t.trigger->name);
        }
        // Only the tables 7.5 names (with the catalogs and the tables their keys
        // refer to) were read; of everything else the database said how many.
        const auto others = [this](const char *type, qsizetype read) {
            return std::max(0, m_held.objectCounts.value(QLatin1String(type)) - static_cast<int>(read));
        };
        u.tables = others("TABLE", m_held.tables.size());
        for (auto it = m_held.tables.begin(); it != m_held.tables.end(); ++it) {
            const ReferenceTable *t = m_reference.table(it.key());
            if (!t || !t->created)
                continue;
            for (auto c = it->begin(); c != it->end(); ++c)
                u.columns += !t->column(c.key()) && !t->absentColumns.contains(c.key()) ? 1 : 0;
        }
        for (auto it = m_held.constraints.begin(); it != m_held.constraints.end(); ++it)
            u.keys += it->type != QLatin1String("C") && !keys.contains(it.key()) ? 1 : 0;
        const auto present = [](const auto &held, const QSet<QString> &named) {
            return std::count_if(named.begin(), named.end(), [&held](const QString &n) { return held.contains(n); });
        };
        u.indexes = others("INDEX", present(m_held.indexes, indexes));
        u.sequences = others("SEQUENCE", present(m_held.sequences, sequences));
        u.triggers = others("TRIGGER", present(m_held.triggers, triggers));
        if (m_held.deviceTypes)
            for (const auto &[id, row] : *m_held.deviceTypes)
                u.deviceTypes += std::any_of(m_reference.deviceTypes.begin(), m_reference.deviceTypes.end(),
                                             [id = id](const ReferenceDeviceType &r) { return r.id == id; })
                                     ? 0 : 1;
        if (m_held.taskTypes)
            for (const auto &[id, name] : *m_held.taskTypes)
                u.taskTypes += std::any_of(m_reference.taskTypes.begin(), m_reference.taskTypes.end(),
                                           [id = id](const TaskType &r) { return r.id == id; })
                                   ? 0 : 1;
    }

    const Reference &m_reference;
    const HeldSchema &m_held;
    Verdict m_verdict;
};

} // namespace

Verdict compare(const Reference &reference, const HeldSchema &held)
{
    return Comparing(reference, held).run();
}

} // namespace dbu::verify
