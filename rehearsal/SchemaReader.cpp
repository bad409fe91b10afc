// Reads the connected user's schema through plain SELECTs on the USER_ views,
// one query per view, so that any account of the application can be
// rehearsed without DBA rights.

#include "SchemaReader.h"

#include "emulator/catalog/Catalog.h"
#include "engine/DbError.h"
#include "engine/Query.h"
#include "engine/Session.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace dbu::rehearsal {

namespace {

std::optional<std::int64_t> optionalInt(Session &s, const char *column)
{
    const QString text = s.textByName(QString::fromLatin1(column)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return s.intByName(QString::fromLatin1(column));
}

std::optional<int> optionalSmall(Session &s, const char *column)
{
    const auto v = optionalInt(s, column);
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

QString text(Session &s, const char *column) { return s.textByName(QString::fromLatin1(column)); }

// Recycle-bin copies of dropped objects keep their rows in USER_ views.
bool dropped(const QString &name) { return name.startsWith(QLatin1String("BIN$")); }

void readTables(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT TABLE_NAME, TABLESPACE_NAME, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, "
                                 "MAX_EXTENTS, PCT_INCREASE, LOGGING FROM USER_TABLES"),
               [&] {
                   TableInfo t;
                   t.name = text(s, "TABLE_NAME");
                   if (dropped(t.name))
                       return;
                   t.storage = {text(s, "TABLESPACE_NAME"), optionalInt(s, "INITIAL_EXTENT"),
                                optionalInt(s, "NEXT_EXTENT"),      optionalInt(s, "MIN_EXTENTS"),
                                optionalInt(s, "MAX_EXTENTS"),      optionalInt(s, "PCT_INCREASE"),
                                text(s, "LOGGING")};
                   schema.tables.push_back(std::move(t));
               });
    std::sort(schema.tables.begin(), schema.tables.end(),
              [](const TableInfo &a, const TableInfo &b) { return a.name < b.name; });
}

void readColumns(Session &s, Schema &schema)
{
    struct Numbered {
        QString table;
        std::int64_t id;
        ColumnInfo column;
    };
    std::vector<Numbered> all;
    forEachRow(s, QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
                                 "DATA_SCALE, NULLABLE, COLUMN_ID, DATA_DEFAULT, CHAR_LENGTH, CHAR_USED "
                                 "FROM USER_TAB_COLUMNS"),
               [&] {
                   ColumnInfo c;
                   c.name = text(s, "COLUMN_NAME");
                   c.dataType = text(s, "DATA_TYPE");
                   c.dataLength = s.intByName(QStringLiteral("DATA_LENGTH"));
                   c.precision = optionalSmall(s, "DATA_PRECISION");
                   c.scale = optionalSmall(s, "DATA_SCALE");
                   c.charLength = s.intByName(QStringLiteral("CHAR_LENGTH"));
                   c.charUsed = text(s, "CHAR_USED");
                   c.nullable = text(s, "NULLABLE") != QLatin1String("N");
                   // Oracle keeps the default as written, line end included.
                   c.defaultText = text(s, "DATA_DEFAULT").trimmed();
                   all.push_back({text(s, "TABLE_NAME"), s.intByName(QStringLiteral("COLUMN_ID")), std::move(c)});
               });
    std::sort(all.begin(), all.end(), [](const Numbered &a, const Numbered &b) {
        return a.table != b.table ? a.table < b.table : a.id < b.id;
    });
    for (Numbered &n : all) {
        // USER_TAB_COLUMNS also describes views and clusters.
        for (TableInfo &t : schema.tables)
            if (t.name == n.table)
                t.columns.push_back(std::move(n.column));
    }
}

void readConstraints(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, TABLE_NAME, R_CONSTRAINT_NAME, "
                                 "DELETE_RULE, SEARCH_CONDITION, INDEX_NAME FROM USER_CONSTRAINTS"),
               [&] {
                   ConstraintInfo c;
                   c.name = text(s, "CONSTRAINT_NAME");
                   const QString type = text(s, "CONSTRAINT_TYPE");
                   c.type = type.isEmpty() ? QChar(u'?') : type[0];
                   c.table = text(s, "TABLE_NAME");
                   c.refConstraint = text(s, "R_CONSTRAINT_NAME");
                   c.deleteRule = text(s, "DELETE_RULE");
                   c.condition = text(s, "SEARCH_CONDITION");
                   c.indexName = text(s, "INDEX_NAME");
                   if (!dropped(c.table) && schema.table(c.table))
                       schema.constraints.push_back(std::move(c));
               });
    struct Position {
        QString constraint;
        std::int64_t position;
        QString column;
    };
    std::vector<Position> positions;
    forEachRow(s, QStringLiteral("SELECT CONSTRAINT_NAME, COLUMN_NAME, POSITION FROM USER_CONS_COLUMNS"), [&] {
        positions.push_back({text(s, "CONSTRAINT_NAME"), s.intByName(QStringLiteral("POSITION")),
                             text(s, "COLUMN_NAME")});
    });
    std::sort(positions.begin(), positions.end(),
              [](const Position &a, const Position &b) { return a.position < b.position; });
    for (ConstraintInfo &c : schema.constraints)
        for (const Position &p : positions)
            if (p.constraint == c.name)
                c.columns << p.column;
    std::sort(schema.constraints.begin(), schema.constraints.end(),
              [](const ConstraintInfo &a, const ConstraintInfo &b) { return a.name < b.name; });
}

void readIndexes(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT INDEX_NAME, INDEX_TYPE, TABLE_NAME, UNIQUENESS FROM USER_INDEXES"), [&] {
        IndexInfo ix;
        ix.name = text(s, "INDEX_NAME");
        ix.indexType = text(s, "INDEX_TYPE");
        ix.table = text(s, "TABLE_NAME");
        ix.unique = text(s, "UNIQUENESS") == QLatin1String("UNIQUE");
        // LOB indexes come and go with their LOB columns.
        if (!dropped(ix.name) && ix.indexType != QLatin1String("LOB") && schema.table(ix.table))
            schema.indexes.push_back(std::move(ix));
    });
    struct Key {
        QString index;
        std::int64_t position;
        QString text;
        bool descending = false;
    };
    std::vector<Key> keys, expressions;
    forEachRow(s, QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, DESCEND FROM USER_IND_COLUMNS"),
               [&] {
                   keys.push_back({text(s, "INDEX_NAME"), s.intByName(QStringLiteral("COLUMN_POSITION")),
                                   text(s, "COLUMN_NAME"), text(s, "DESCEND") == QLatin1String("DESC")});
               });
    forEachRow(s, QStringLiteral("SELECT INDEX_NAME, COLUMN_EXPRESSION, COLUMN_POSITION FROM USER_IND_EXPRESSIONS"),
               [&] {
                   expressions.push_back({text(s, "INDEX_NAME"), s.intByName(QStringLiteral("COLUMN_POSITION")),
                                          text(s, "COLUMN_EXPRESSION").trimmed()});
               });
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.position < b.position; });
    for (IndexInfo &ix : schema.indexes) {
        for (const Key &k : keys) {
            if (k.index != ix.name)
                continue;
            // A key on an expression shows a hidden column here; its text is
            // in USER_IND_EXPRESSIONS at the same position.
            QString key = u'"' + k.text + u'"';
            for (const Key &e : expressions)
                if (e.index == ix.name && e.position == k.position)
                    key = e.text;
            ix.keys << (k.descending ? key + QStringLiteral(" DESC") : key);
        }
    }
    std::sort(schema.indexes.begin(), schema.indexes.end(),
              [](const IndexInfo &a, const IndexInfo &b) { return a.name < b.name; });
}

// A sequence's number as the dictionary gives it.
emulator::Decimal sequenceNumber(Session &s, const char *column)
{
    const auto v = emulator::Decimal::parse(text(s, column));
    if (!v)
        throw DbError(QStringLiteral("USER_SEQUENCES.%1 is not a number: \"%2\"")
                          .arg(QLatin1String(column), text(s, column)));
    return *v;
}

// A bound as the dictionary gives it; none at Oracle's default for the
// direction, unless it is the end a cycle wraps at, which must be given.
std::optional<emulator::Decimal> bound(Session &s, const char *column, const emulator::Decimal &defaultValue,
                                       bool wrapsHere)
{
    const emulator::Decimal v = sequenceNumber(s, column);
    if (v == defaultValue && !wrapsHere)
        return std::nullopt;
    return v;
}

void readSequences(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, "
                                 "CACHE_SIZE, LAST_NUMBER FROM USER_SEQUENCES"),
               [&] {
                   SequenceInfo q;
                   q.name = text(s, "SEQUENCE_NAME");
                   q.increment = sequenceNumber(s, "INCREMENT_BY");
                   q.cycle = text(s, "CYCLE_FLAG") == QLatin1String("Y");
                   const bool up = !q.increment.isNegative();
                   q.minValue = bound(s, "MIN_VALUE", up ? emulator::Decimal::fromInt(1) : emulator::sequenceFloor(),
                                      q.cycle && !up);
                   q.maxValue = bound(s, "MAX_VALUE", up ? emulator::sequenceCeiling() : emulator::Decimal::fromInt(-1),
                                      q.cycle && up);
                   q.order = text(s, "ORDER_FLAG") == QLatin1String("Y");
                   q.cacheSize = s.intByName(QStringLiteral("CACHE_SIZE"));
                   q.lastNumber = sequenceNumber(s, "LAST_NUMBER");
                   schema.sequences.push_back(std::move(q));
               });
    std::sort(schema.sequences.begin(), schema.sequences.end(),
              [](const SequenceInfo &a, const SequenceInfo &b) { return a.name < b.name; });
}

void readTriggers(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_NAME, BASE_OBJECT_TYPE, "
                                 "STATUS, TRIGGER_BODY FROM USER_TRIGGERS"),
               [&] {
                   TriggerInfo t{text(s, "TRIGGER_NAME"),     text(s, "TRIGGER_TYPE"), text(s, "TRIGGERING_EVENT"),
                                 text(s, "TABLE_NAME"),       text(s, "BASE_OBJECT_TYPE"), text(s, "STATUS"),
                                 text(s, "TRIGGER_BODY").trimmed()};
                   if (!dropped(t.name))
                       schema.triggers.push_back(std::move(t));
               });
    std::sort(schema.triggers.begin(), schema.triggers.end(),
              [](const TriggerInfo &a, const TriggerInfo &b) { return a.name < b.name; });
}

void readCharacterSets(Session &s, Schema &schema)
{
    forEachRow(s, QStringLiteral("SELECT PARAMETER, VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER IN "
                                 "('NLS_CHARACTERSET','NLS_NCHAR_CHARACTERSET','NLS_LENGTH_SEMANTICS')"),
               [&] {
                   const QString parameter = text(s, "PARAMETER"), value = text(s, "VALUE").trimmed();
                   if (value.isEmpty())
                       return;
                   if (parameter == QLatin1String("NLS_CHARACTERSET"))
                       schema.characterSet = value;
                   else if (parameter == QLatin1String("NLS_NCHAR_CHARACTERSET"))
                       schema.nationalCharacterSet = value;
                   else if (parameter == QLatin1String("NLS_LENGTH_SEMANTICS"))
                       schema.lengthSemantics = value;
               });
}

// Objects of kinds a snapshot does not carry: views, PL/SQL units, types,
// synonyms, partitions and the like.
void readOtherObjects(Session &s, Schema &schema)
{
    static const QSet<QString> held{QStringLiteral("TABLE"), QStringLiteral("INDEX"), QStringLiteral("SEQUENCE"),
                                    QStringLiteral("TRIGGER"), QStringLiteral("LOB")};
    forEachRow(s, QStringLiteral("SELECT OBJECT_NAME, OBJECT_TYPE FROM USER_OBJECTS"), [&] {
        ObjectInfo o{text(s, "OBJECT_NAME"), text(s, "OBJECT_TYPE")};
        if (!held.contains(o.type) && !dropped(o.name))
            schema.otherObjects.push_back(std::move(o));
    });
    std::sort(schema.otherObjects.begin(), schema.otherObjects.end(),
              [](const ObjectInfo &a, const ObjectInfo &b) { return a.name < b.name; });
}

} // namespace

Schema readSchema(Session &session, const QString &user)
{
    Schema schema;
    schema.user = user;
    schema.timeZone = queryText(session, QStringLiteral("SELECT SESSIONTIMEZONE FROM DUAL")).trimmed();
    readCharacterSets(session, schema);
    readTables(session, schema);
    readColumns(session, schema);
    readConstraints(session, schema);
    readIndexes(session, schema);
    readSequences(session, schema);
    readTriggers(session, schema);
    readOtherObjects(session, schema);
    return schema;
}

} // namespace dbu::rehearsal
