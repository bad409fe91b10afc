// The statements that recreate a schema read from a live database in the
// stand-in's dump dialect: tables with parents first, then keys, indexes,
// sequences and triggers.

#include "SchemaScript.h"

#include "emulator/catalog/Catalog.h"

#include <QRegularExpression>
#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <functional>
#include <optional>

namespace dbu::rehearsal {

using emulator::CharacterSet;

namespace {

QString nameList(const QStringList &names) { return emulator::nameList(names, quotedName); }

// The live table's storage as the dump writes it.
QString storageClause(const StorageInfo &s)
{
    emulator::StorageSpec spec;
    if (!s.tablespace.isEmpty())
        spec.tablespace = s.tablespace;
    spec.initial = s.initial;
    spec.next = s.next;
    spec.minExtents = s.minExtents;
    spec.maxExtents = s.maxExtents;
    spec.pctIncrease = s.pctIncrease;
    if (s.logging == QLatin1String("YES"))
        spec.logging = true;
    else if (s.logging == QLatin1String("NO"))
        spec.logging = false;
    return emulator::storageClause(spec, quotedName);
}

// Every NOT NULL column has a check of its own in the dictionary; where the
// dictionary gives none, a column outside the primary key that refuses NULL
// was declared NOT NULL.
bool declaredNotNull(const Schema &schema, const TableInfo &t, const ColumnInfo &c)
{
    if (c.nullable)
        return false;
    bool anyNotNullCheck = false;
    for (const ConstraintInfo &k : schema.constraints) {
        if (k.table != t.name)
            continue;
        if (const auto column = k.notNullColumn()) {
            anyNotNullCheck = true;
            if (*column == c.name)
                return true;
        }
    }
    if (anyNotNullCheck)
        return false;
    const ConstraintInfo *pk = schema.primaryKey(t.name);
    return !pk || !pk->columns.contains(c.name);
}

// Whether a primary or unique key is enforced by the index it creates by
// itself: a unique one of the key's name and exactly its columns. Any other
// (an older index of another name, one with more columns) is written first,
// so that the copy's key takes it as the live one did.
bool makesItsOwnIndex(const Schema &schema, const ConstraintInfo &key)
{
    const IndexInfo *ix = schema.enforcingIndex(key);
    if (!ix)
        return true;
    QStringList columns;
    for (const QString &c : key.columns)
        columns << quotedName(c);
    return ix->name == key.name && ix->unique && ix->keys == columns;
}

QString createTable(const Schema &schema, const TableInfo &t)
{
    QStringList items;
    for (const ColumnInfo &c : t.columns) {
        QString item = quotedName(c.name) + u' ' + c.typeText();
        if (!c.defaultText.isEmpty())
            item += QStringLiteral(" DEFAULT ") + c.defaultText;
        if (declaredNotNull(schema, t, c))
            item += QStringLiteral(" NOT NULL");
        items << item;
    }
    if (const ConstraintInfo *pk = schema.primaryKey(t.name); pk && makesItsOwnIndex(schema, *pk))
        items << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(quotedName(pk->name), nameList(pk->columns));
    return QStringLiteral("CREATE TABLE %1(%2)%3").arg(quotedName(t.name), items.join(u','), storageClause(t.storage));
}

// Parents first, so that a table's rows can be checked against rows already
// written; a cycle of foreign keys is cut where it closes.
std::vector<const TableInfo *> parentsFirst(const Schema &schema)
{
    std::vector<const TableInfo *> order;
    QSet<QString> visited;
    std::function<void(const TableInfo &)> visit = [&](const TableInfo &t) {
        if (visited.contains(t.name))
            return;
        visited.insert(t.name);
        for (const QString &p : schema.parents(t.name))
            if (const TableInfo *parent = schema.table(p))
                visit(*parent);
        order.push_back(&t);
    };
    for (const TableInfo &t : schema.tables)
        visit(t);
    return order;
}

QString foreignKey(const Schema &schema, const ConstraintInfo &c)
{
    const ConstraintInfo *key = schema.constraint(c.refConstraint);
    QString text = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (%3) REFERENCES %4(%5)")
                       .arg(quotedName(c.table), quotedName(c.name), nameList(c.columns), quotedName(key->table),
                            nameList(key->columns));
    if (c.deleteRule == QLatin1String("CASCADE"))
        text += QStringLiteral(" ON DELETE CASCADE");
    else if (c.deleteRule == QLatin1String("SET NULL"))
        text += QStringLiteral(" ON DELETE SET NULL");
    return text;
}

QString addKey(const ConstraintInfo &c)
{
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4)")
        .arg(quotedName(c.table), quotedName(c.name),
             c.type == u'P' ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"), nameList(c.columns));
}

// An index as the stand-in creates it; nullopt for a kind it does not hold.
std::optional<QString> createIndex(const IndexInfo &ix)
{
    const bool bitmap = ix.indexType.contains(QLatin1String("BITMAP"));
    if (!ix.indexType.contains(QLatin1String("NORMAL")) && !bitmap)
        return std::nullopt;
    return emulator::createIndexStatement(ix.unique ? QStringLiteral("UNIQUE ") : bitmap ? QStringLiteral("BITMAP ") : QString(),
                                          quotedName(ix.name), quotedName(ix.table), ix.keys);
}

bool enforcesKey(const Schema &schema, const IndexInfo &ix)
{
    for (const ConstraintInfo &c : schema.constraints)
        if ((c.type == u'P' || c.type == u'U') && c.indexName == ix.name && c.table == ix.table)
            return true;
    return false;
}

// Where the copy of a sequence starts. LAST_NUMBER is the number the live
// one gives once its cache is gone (after a restart, or when the cache is
// aged out), and all it gives when it has none: that is where the copy
// starts. A cached live one may still hold up to CACHE - 1 numbers below it,
// which shows only when a run reaches the end: named then as uncertain.
struct SequenceStart {
    emulator::Decimal value;
    std::int64_t liveMayGiveMore = 0;
};

SequenceStart sequenceStart(const SequenceInfo &s)
{
    emulator::Sequence q;
    q.increment = s.increment;
    q.minValue = s.minValue;
    q.maxValue = s.maxValue;
    SequenceStart start{s.lastNumber, 0};
    // Used up: a cycle starts again; else it stands one step past its last
    // number (the dump's form), or past its end when its last number is not
    // known.
    if (q.pastEnd(s.lastNumber) && s.cycle)
        start.value = q.restartValue();
    else if (q.pastEnd(s.lastNumber) && q.pastEnd(s.lastNumber - s.increment))
        start.value = q.end() + s.increment;
    // The numbers the copy has before its end, its own first included.
    if (s.cacheSize > 1 && q.numbersLeft(start.value).compare(emulator::Decimal::fromInt(s.cacheSize)) < 0)
        start.liveMayGiveMore = s.cacheSize - 1;
    return start;
}

QString createSequence(const SequenceInfo &s, const emulator::Decimal &start)
{
    QString text = QStringLiteral("CREATE SEQUENCE ") + quotedName(s.name);
    if (s.minValue)
        text += QStringLiteral(" MINVALUE %1").arg(s.minValue->toPlainText());
    if (s.maxValue)
        text += QStringLiteral(" MAXVALUE %1").arg(s.maxValue->toPlainText());
    if (s.increment != emulator::Decimal::fromInt(1))
        text += QStringLiteral(" INCREMENT BY %1").arg(s.increment.toPlainText());
    if (s.cycle)
        text += QStringLiteral(" CYCLE");
    if (s.cacheSize == 0)
        text += QStringLiteral(" NOCACHE");
    else if (s.cacheSize != emulator::defaultSequenceCache)
        text += QStringLiteral(" CACHE %1").arg(s.cacheSize);
    if (s.order)
        text += QStringLiteral(" ORDER");
    return text + QStringLiteral(" START WITH %1").arg(start.toPlainText());
}

// The tables whose inserts draw from a sequence: by a trigger, or a
// column's default.
QStringList tablesDrawingFrom(const Schema &schema, const QString &sequence)
{
    const QRegularExpression draw(QStringLiteral("(^|[^A-Za-z0-9_$#\"])\"?%1\"?\\s*\\.\\s*NEXTVAL\\b")
                                      .arg(QRegularExpression::escape(sequence)),
                                  QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    auto take = [&](const QString &table, const QString &text) {
        if (!tables.contains(table) && draw.match(text).hasMatch())
            tables << table;
    };
    for (const TriggerInfo &t : schema.triggers)
        take(t.table, t.body);
    for (const TableInfo &t : schema.tables)
        for (const ColumnInfo &c : t.columns)
            take(t.name, c.defaultText);
    tables.sort();
    return tables;
}

} // namespace

namespace {

// The script as it is built, one section after another in the order the
// copy must take them; what the stand-in does not hold is named on the way.
class ScriptBuilder {
public:
    explicit ScriptBuilder(const Schema &of) : schema(of) {}

    void tables()
    {
        for (const TableInfo *t : parentsFirst(schema))
            add("TABLE", t->name, t->name, createTable(schema, *t));
    }

    void keysOnEarlierIndexes()
    {
        // A key on an index that was there before it follows that index, before
        // the foreign keys that refer to it.
        for (const ConstraintInfo &c : schema.constraints) {
            if ((c.type == u'P' || c.type == u'U') && !makesItsOwnIndex(schema, c)) {
                addIndex(*schema.enforcingIndex(c));
                add("CONSTRAINT", c.name, c.table, addKey(c));
            }
        }
    }

    void otherConstraints()
    {
        for (const ConstraintInfo &c : schema.constraints) {
            if (c.type == u'U') {
                if (makesItsOwnIndex(schema, c))
                    add("CONSTRAINT", c.name, c.table, addKey(c));
            } else if (c.type == u'C' && !c.notNullColumn()) {
                add("CONSTRAINT", c.name, c.table,
                    QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (%3)")
                        .arg(quotedName(c.table), quotedName(c.name), c.condition));
                // The copy keeps it as text, but lets through rows the live one refuses.
                if (c.keptUnenforced)
                    script.notHeld.push_back({QStringLiteral("CONSTRAINT"), c.name,
                                              QStringLiteral("a check the stand-in cannot evaluate: kept, not enforced"), c.table});
            } else if (c.type != u'P' && c.type != u'R' && c.type != u'C')
                script.notHeld.push_back({QStringLiteral("CONSTRAINT"), c.name,
                                          QStringLiteral("a constraint of type %1").arg(c.type), c.table});
        }
    }

    void foreignKeys()
    {
        for (const ConstraintInfo &c : schema.constraints) {
            if (c.type != u'R')
                continue;
            if (!schema.constraint(c.refConstraint))
                script.notHeld.push_back({QStringLiteral("CONSTRAINT"), c.name,
                                          QStringLiteral("refers to a key outside the schema"), c.table});
            else
                add("CONSTRAINT", c.name, c.table, foreignKey(schema, c));
        }
    }

    void indexes()
    {
        for (const IndexInfo &ix : schema.indexes)
            if (!enforcesKey(schema, ix))
                addIndex(ix);
    }

    void sequences()
    {
        for (const SequenceInfo &s : schema.sequences) {
            const SequenceStart start = sequenceStart(s);
            add("SEQUENCE", s.name, s.name, createSequence(s, start.value));
            if (start.liveMayGiveMore > 0) {
                const QString reason =
                    QStringLiteral("a cached sequence near its end: the live one may give up to %1 more numbers before it")
                        .arg(start.liveMayGiveMore);
                const QStringList tables = tablesDrawingFrom(schema, s.name);
                for (const QString &t : tables)
                    script.notHeld.push_back({QStringLiteral("SEQUENCE"), s.name, reason, t});
                if (tables.isEmpty())
                    script.notHeld.push_back({QStringLiteral("SEQUENCE"), s.name, reason, s.name});
            }
        }
    }

    void triggers()
    {
        for (const TriggerInfo &t : schema.triggers) {
            const QStringList words = t.type.split(u' ', Qt::SkipEmptyParts);
            const QString timing = words.value(0);
            if (t.baseObjectType != QLatin1String("TABLE") || (timing != QLatin1String("BEFORE") && timing != QLatin1String("AFTER"))) {
                script.notHeld.push_back({QStringLiteral("TRIGGER"), t.name,
                                          QStringLiteral("a %1 trigger on a %2").arg(t.type, t.baseObjectType), t.table});
                continue;
            }
            if (t.status == QLatin1String("DISABLED")) {
                script.notHeld.push_back({QStringLiteral("TRIGGER"), t.name, QStringLiteral("a disabled trigger"), t.table});
                continue;
            }
            add("TRIGGER", t.name, t.table,
                QStringLiteral("CREATE OR REPLACE TRIGGER %1 %2 %3 ON %4%5\n%6")
                    .arg(quotedName(t.name), timing, t.event, quotedName(t.table),
                         t.type.endsWith(QLatin1String("EACH ROW")) ? QStringLiteral(" FOR EACH ROW") : QString(), t.body),
                true);
        }
    }

    void characterSets()
    {
        // A character set the stand-in does not hold: the copy counts and keeps
        // the texts of the tables as AL32UTF8 and AL16UTF16 do.
        const auto unheldSet = [&](const QString &set, const CharacterSet *(*find)(QStringView), bool national) {
            if (find(set))
                return;
            for (const TableInfo &t : schema.tables)
                if (std::any_of(t.columns.begin(), t.columns.end(), [&](const ColumnInfo &c) {
                        return c.dataType.startsWith(u'N') == national &&
                               (c.dataType.endsWith(QLatin1String("CHAR")) || c.dataType.endsWith(QLatin1String("CHAR2")) ||
                                c.dataType.endsWith(QLatin1String("CLOB")) || c.dataType == QLatin1String("LONG"));
                    }))
                    script.notHeld.push_back({QStringLiteral("CHARACTER SET"), set,
                                              QStringLiteral("not held by the stand-in: its texts counted as in %1")
                                                  .arg(national ? CharacterSet::al16utf16().name() : CharacterSet::al32utf8().name()),
                                              t.name});
        };
        unheldSet(schema.characterSet, &CharacterSet::databaseSet, false);
        unheldSet(schema.nationalCharacterSet, &CharacterSet::nationalSet, true);
    }

    void otherObjects()
    {
        for (const ObjectInfo &o : schema.otherObjects)
            script.notHeld.push_back({o.type, o.name, QStringLiteral("not modelled by the stand-in"), QString()});
    }

    const Schema &schema;
    SchemaScript script;

private:
    void add(const char *type, const QString &object, const QString &table, QString text, bool block = false)
    {
        script.statements.push_back({QString::fromLatin1(type), object, table, std::move(text), block});
    }
    void addIndex(const IndexInfo &ix)
    {
        if (const std::optional<QString> text = createIndex(ix))
            add("INDEX", ix.name, ix.table, *text);
        else
            script.notHeld.push_back(
                {QStringLiteral("INDEX"), ix.name, QStringLiteral("an index of type ") + ix.indexType, ix.table});
    }
};

} // namespace

SchemaScript schemaScript(const Schema &schema)
{
    ScriptBuilder b(schema);
    b.tables();
    b.keysOnEarlierIndexes();
    b.otherConstraints();
    b.foreignKeys();
    b.indexes();
    b.sequences();
    b.triggers();
    b.characterSets();
    b.otherObjects();
    return b.script;
}

} // namespace dbu::rehearsal
