// The data dictionary views (USER_, ALL_ and the NLS views), built from the
// catalog each time a query names one, with the columns and the values
// Oracle reports: the upgrade's probes read nothing else.

#include "emulator/catalog/Dictionary.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace dbu::emulator {

namespace {

Value text(const QString &s) { return Value::text(s); }
Value number(std::int64_t v) { return Value::integer(v); }
Value number(const Decimal &v) { return Value::number(v); }

using Names = std::initializer_list<const char *>;

// A view's columns as Oracle's Database Reference gives them, in its order;
// made once, since every query of the view has the same.
struct Layout {
    explicit Layout(Names columnNames, Names longNames = {})
    {
        for (const char *n : columnNames) {
            [[maybe_unused]] const bool distinct = positions.emplace(std::string_view(n), columns.size()).second;
            Q_ASSERT(distinct);  // a value names one column
            Column c;
            c.name = QString::fromLatin1(n);
            c.type.base = ColumnType::NVarchar2;
            c.type.length = 4000;
            for (const char *l : longNames)
                if (qstrcmp(n, l) == 0)
                    c.type = ColumnType{ColumnType::Long};
            columns.push_back(std::move(c));
            names.emplace_back(n);
        }
    }
    std::vector<Column> columns;
    std::vector<std::string_view> names;  // of the columns, as the builders name them
    std::unordered_map<std::string_view, std::size_t> positions;
};

// The USER_ and the ALL_ form of a view.
struct Layouts {
    Layouts(Names userNames, Names allNames, Names longNames = {})
        : user(userNames, longNames), every(allNames, longNames)
    {
    }
    const Layout &operator()(bool all) const { return all ? every : user; }
    Layout user, every;
};

// A view's columns in its USER_ form and in its ALL_ form, the owner first.
#define DBU_USER_AND_ALL(owner, ...) Names{__VA_ARGS__}, Names{owner, __VA_ARGS__}

// Builds a view's rows. A row names the values it has; every other column is
// NULL, as for a feature the stand-in does not have. Values for a column the
// view does not show (OWNER in a USER_ view) are left out.
class ViewBuilder {
public:
    ViewBuilder(const NameFilter &filter, const Layout &layout) : m_layout(layout)
    {
        m_view.columns = &layout.columns;
        for (const auto &[column, name] : filter)
            for (std::size_t i = 0; i < layout.columns.size(); ++i)
                if (layout.columns[i].name == column)
                    m_required.emplace_back(layout.names[i], name);
    }
    // Entries of a catalog map in name order. (Our own range: the ranges of
    // the clang that builds the fuzz targets do not take this GCC's library.)
    template <class Iterator>
    struct Entries {
        std::vector<Iterator> chosen;
        struct Position {
            typename std::vector<Iterator>::const_iterator at;
            const auto &operator*() const { return **at; }
            Position &operator++()
            {
                ++at;
                return *this;
            }
            bool operator!=(const Position &other) const { return at != other.at; }
        };
        Position begin() const { return {chosen.begin()}; }
        Position end() const { return {chosen.end()}; }
    };
    // The entries of a catalog map, keyed by name, whose name can meet the
    // filter on `column`: the ones it names, else all.
    template <class Map>
    Entries<typename Map::const_iterator> candidates(const Map &map, std::string_view column) const
    {
        Entries<typename Map::const_iterator> entries;
        for (const auto &[c, required] : m_required)
            if (c == column) {
                QStringList names = required;
                names.sort();
                names.removeDuplicates();
                for (const QString &name : names)
                    for (auto [it, last] = map.equal_range(name); it != last; ++it)
                        entries.chosen.push_back(it);
                return entries;
            }
        entries.chosen.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.chosen.push_back(it);
        return entries;
    }
    // Whether a row with these names can meet the filter, asked before its
    // values are made. A NULL (empty) name is left to the query's own test,
    // which is then as it would be on the whole view.
    bool admits(std::initializer_list<std::pair<std::string_view, QStringView>> names) const
    {
        for (const auto &[column, required] : m_required)
            for (const auto &[n, value] : names)
                if (column == n && !value.isEmpty() && !required.contains(value))
                    return false;
        return true;
    }
    void add(std::initializer_list<std::pair<std::string_view, Value>> values)
    {
        Row row(m_layout.columns.size());
        for (const auto &[name, v] : values)
            if (const auto it = m_layout.positions.find(name); it != m_layout.positions.end())
                row[it->second] = v;
        m_view.rows.push_back(std::move(row));
    }
    View take() { return std::move(m_view); }

private:
    const Layout &m_layout;
    View m_view;
    std::vector<std::pair<std::string_view, QStringList>> m_required;  // the filter on columns of this view
};

const Value yes = Value::text(QStringLiteral("YES")), no = Value::text(QStringLiteral("NO"));
const Value y = Value::text(QStringLiteral("Y")), n = Value::text(QStringLiteral("N"));

Value columnLength(const ColumnType &t, const Database &db)
{
    switch (t.base) {
    case ColumnType::Number:
    case ColumnType::Float:
        return number(22);
    case ColumnType::Date:
        return number(7);
    case ColumnType::Timestamp:
        return number(11);
    case ColumnType::NVarchar2:
    case ColumnType::NChar:
    case ColumnType::Varchar2:
    case ColumnType::Char:
    case ColumnType::Raw:
        return number(dataLength(t, db));  // in bytes of the column's character set
    case ColumnType::Clob:
    case ColumnType::NClob:
    case ColumnType::Blob:
        return number(4000);
    case ColumnType::LongRaw:
    case ColumnType::Long:
        return number(0);
    }
    return Value();
}

// A key on an expression is a hidden column of the table, named by its
// column number, whose text USER_IND_EXPRESSIONS gives.
QString hiddenColumnName(const Index &ix, const Database &db, std::size_t position)
{
    const Table *t = db.findTable(ix.table);
    const std::size_t number = (t ? t->columns.size() : 0) + position + 1;
    return QStringLiteral("SYS_NC%1$").arg(number, 5, 10, QChar(u'0'));
}

View tables(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "OWNER", "TABLE_NAME", "TABLESPACE_NAME", "CLUSTER_NAME", "IOT_NAME", "STATUS", "PCT_FREE", "PCT_USED",
        "INI_TRANS", "MAX_TRANS", "INITIAL_EXTENT", "NEXT_EXTENT", "MIN_EXTENTS", "MAX_EXTENTS", "PCT_INCREASE",
        "FREELISTS", "FREELIST_GROUPS", "LOGGING", "BACKED_UP", "NUM_ROWS", "BLOCKS", "EMPTY_BLOCKS", "AVG_SPACE",
        "CHAIN_CNT", "AVG_ROW_LEN", "AVG_SPACE_FREELIST_BLOCKS", "NUM_FREELIST_BLOCKS", "DEGREE", "INSTANCES", "CACHE",
        "TABLE_LOCK", "SAMPLE_SIZE", "LAST_ANALYZED", "PARTITIONED", "IOT_TYPE", "TEMPORARY", "SECONDARY", "NESTED",
        "BUFFER_POOL", "FLASH_CACHE", "CELL_FLASH_CACHE", "ROW_MOVEMENT", "GLOBAL_STATS", "USER_STATS", "DURATION",
        "SKIP_CORRUPT", "MONITORING", "CLUSTER_OWNER", "DEPENDENCIES", "COMPRESSION", "COMPRESS_FOR", "DROPPED",
        "READ_ONLY", "SEGMENT_CREATED", "RESULT_CACHE", "CLUSTERING", "ACTIVITY_TRACKING", "DML_TIMESTAMP",
        "HAS_IDENTITY", "CONTAINER_DATA", "INMEMORY", "INMEMORY_PRIORITY", "INMEMORY_DISTRIBUTE",
        "INMEMORY_COMPRESSION", "INMEMORY_DUPLICATE", "DEFAULT_COLLATION", "DUPLICATED", "SHARDED", "EXTERNAL",
        "HYBRID", "CELLMEMORY", "CONTAINERS_DEFAULT", "CONTAINER_MAP", "EXTENDED_DATA_LINK", "EXTENDED_DATA_LINK_MAP",
        "INMEMORY_SERVICE", "INMEMORY_SERVICE_NAME", "CONTAINER_MAP_OBJECT", "MEMOPTIMIZE_READ", "MEMOPTIMIZE_WRITE",
        "HAS_SENSITIVE_COLUMN", "ADMIT_NULL", "DATA_LINK_DML_ENABLED", "LOGICAL_REPLICATION"));
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, t] : b.candidates(db.tables, "TABLE_NAME")) {
        if (!b.admits({{"OWNER", db.user}, {"TABLE_NAME", name}}))
            continue;
        const StorageSpec &s = t.storage;
        // What a locally managed USERS tablespace reports when nothing is
        // given. NUM_ROWS counts the rows, as statistics just gathered would.
        b.add({{"OWNER", text(db.user)}, {"TABLE_NAME", text(name)},
               {"TABLESPACE_NAME", text(s.tablespace.value_or(QStringLiteral("USERS")))},
               {"STATUS", text(QStringLiteral("VALID"))}, {"PCT_FREE", number(10)}, {"INI_TRANS", number(1)},
               {"MAX_TRANS", number(255)}, {"INITIAL_EXTENT", number(s.initial.value_or(65536))},
               {"NEXT_EXTENT", number(s.next.value_or(1048576))}, {"MIN_EXTENTS", number(s.minExtents.value_or(1))},
               {"MAX_EXTENTS", number(s.maxExtents.value_or(unlimitedExtents))},
               {"PCT_INCREASE", s.pctIncrease ? number(*s.pctIncrease) : Value()},
               {"LOGGING", s.logging.value_or(true) ? yes : no}, {"BACKED_UP", n},
               {"NUM_ROWS", number(static_cast<std::int64_t>(t.rows.size()))},
               {"DEGREE", text(QStringLiteral("         1"))}, {"INSTANCES", text(QStringLiteral("         1"))},
               {"CACHE", text(QStringLiteral("    N"))}, {"TABLE_LOCK", text(QStringLiteral("ENABLED"))},
               {"PARTITIONED", no}, {"TEMPORARY", n}, {"SECONDARY", n}, {"NESTED", no},
               {"BUFFER_POOL", text(QStringLiteral("DEFAULT"))}, {"FLASH_CACHE", text(QStringLiteral("DEFAULT"))},
               {"CELL_FLASH_CACHE", text(QStringLiteral("DEFAULT"))}, {"ROW_MOVEMENT", text(QStringLiteral("DISABLED"))},
               {"GLOBAL_STATS", no}, {"USER_STATS", no}, {"SKIP_CORRUPT", text(QStringLiteral("DISABLED"))},
               {"MONITORING", yes}, {"DEPENDENCIES", text(QStringLiteral("DISABLED"))},
               {"COMPRESSION", text(QStringLiteral("DISABLED"))}, {"DROPPED", no}, {"READ_ONLY", no},
               {"SEGMENT_CREATED", yes}, {"RESULT_CACHE", text(QStringLiteral("DEFAULT"))}, {"CLUSTERING", no},
               {"HAS_IDENTITY", no}, {"CONTAINER_DATA", no}, {"INMEMORY", text(QStringLiteral("DISABLED"))},
               {"DEFAULT_COLLATION", text(QStringLiteral("USING_NLS_COMP"))}, {"DUPLICATED", n}, {"SHARDED", n},
               {"EXTERNAL", no}, {"HYBRID", no}, {"CONTAINERS_DEFAULT", no}, {"CONTAINER_MAP", no},
               {"EXTENDED_DATA_LINK", no}, {"EXTENDED_DATA_LINK_MAP", no}, {"CONTAINER_MAP_OBJECT", no},
               {"MEMOPTIMIZE_READ", text(QStringLiteral("DISABLED"))},
               {"MEMOPTIMIZE_WRITE", text(QStringLiteral("DISABLED"))}, {"HAS_SENSITIVE_COLUMN", no},
               {"ADMIT_NULL", no}, {"DATA_LINK_DML_ENABLED", no}, {"LOGICAL_REPLICATION", text(QStringLiteral("ENABLED"))}});
    }
    return b.take();
}

View tabColumns(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_TYPE_MOD", "DATA_TYPE_OWNER", "DATA_LENGTH",
        "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "COLUMN_ID", "DEFAULT_LENGTH", "DATA_DEFAULT", "NUM_DISTINCT",
        "LOW_VALUE", "HIGH_VALUE", "DENSITY", "NUM_NULLS", "NUM_BUCKETS", "LAST_ANALYZED", "SAMPLE_SIZE",
        "CHARACTER_SET_NAME", "CHAR_COL_DECL_LENGTH", "GLOBAL_STATS", "USER_STATS", "AVG_COL_LEN", "CHAR_LENGTH",
        "CHAR_USED", "V80_FMT_IMAGE", "DATA_UPGRADED", "HISTOGRAM", "DEFAULT_ON_NULL", "IDENTITY_COLUMN",
        "EVALUATION_EDITION", "UNUSABLE_BEFORE", "UNUSABLE_BEGINNING", "COLLATION"), {"DATA_DEFAULT"});
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, t] : b.candidates(db.tables, "TABLE_NAME")) {
        if (!b.admits({{"OWNER", db.user}, {"TABLE_NAME", name}}))
            continue;
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const Column &c = t.columns[i];
            if (!b.admits({{"COLUMN_NAME", c.name}}))
                continue;
            const ColumnType &ty = c.type;
            const bool isNumber = ty.base == ColumnType::Number;
            const Value precision = (isNumber || ty.base == ColumnType::Float) && ty.precision >= 0
                                        ? number(ty.precision) : Value();
            const Value scale = isNumber && (ty.precision >= 0 || ty.scaleOnly) ? number(ty.scale)
                                : ty.base == ColumnType::Timestamp            ? number(ty.precision)
                                                                              : Value();
            const bool national = ty.base == ColumnType::NVarchar2 || ty.base == ColumnType::NChar ||
                                  ty.base == ColumnType::NClob;
            const bool character = ty.isText() || ty.base == ColumnType::Clob || ty.base == ColumnType::NClob ||
                                   ty.base == ColumnType::Long;
            b.add({{"OWNER", text(db.user)}, {"TABLE_NAME", text(name)}, {"COLUMN_NAME", text(c.name)},
                   {"DATA_TYPE", text(ty.dataType())}, {"DATA_LENGTH", columnLength(ty, db)}, {"DATA_PRECISION", precision},
                   {"DATA_SCALE", scale}, {"NULLABLE", t.nullable(static_cast<int>(i)) ? y : n},
                   {"COLUMN_ID", number(static_cast<std::int64_t>(i + 1))},
                   {"DEFAULT_LENGTH", c.defaultText.isEmpty() ? Value() : number(c.defaultText.size())},
                   {"DATA_DEFAULT", text(c.defaultText)},
                   {"CHARACTER_SET_NAME",
                    character ? text(national ? QStringLiteral("NCHAR_CS") : QStringLiteral("CHAR_CS")) : Value()},
                   {"CHAR_COL_DECL_LENGTH", ty.isText() ? columnLength(ty, db) : Value()}, {"GLOBAL_STATS", no},
                   {"USER_STATS", no}, {"CHAR_LENGTH", number(ty.isText() ? ty.length : 0)},
                   {"CHAR_USED", !ty.isText() ? Value() : text(ty.countsCharacters() ? QStringLiteral("C")
                                                                                     : QStringLiteral("B"))},
                   {"V80_FMT_IMAGE", no}, {"DATA_UPGRADED", yes}, {"HISTOGRAM", text(QStringLiteral("NONE"))},
                   {"DEFAULT_ON_NULL", no}, {"IDENTITY_COLUMN", no},
                   {"COLLATION", ty.isText() ? text(QStringLiteral("USING_NLS_COMP")) : Value()}});
        }
    }
    return b.take();
}

// The constraints of a table as the dictionary lists them: its keys, and a
// check constraint for each column declared NOT NULL (a key column without
// it has none). Oracle gives those a system name when it creates them; the
// stand-in does not store them, so they are numbered here, stable while the
// schema does not change.
struct ConstraintRow {
    QString name;
    const Table *table;
    const Constraint *key;     // null: NOT NULL of `column`
    QString column;
};

// Only those the builder admits; the numbers count every table's.
std::vector<ConstraintRow> constraintRows(const Database &db, const ViewBuilder &b)
{
    std::vector<ConstraintRow> rows;
    int notNullNumber = 0;
    for (const auto &[name, t] : db.tables) {
        const bool tableAdmitted = b.admits({{"OWNER", db.user}, {"TABLE_NAME", name}});
        for (const Constraint &c : t.constraints)
            if (tableAdmitted && b.admits({{"CONSTRAINT_NAME", c.name}}))
                rows.push_back({c.name, &t, &c, QString()});
        for (const Column &c : t.columns) {
            if (!c.declaredNotNull)
                continue;
            ++notNullNumber;
            if (!tableAdmitted)
                continue;
            QString systemName = QStringLiteral("SYS_C%1").arg(9000000 + notNullNumber, 7, 10, QChar(u'0'));
            if (b.admits({{"CONSTRAINT_NAME", systemName}}))
                rows.push_back({std::move(systemName), &t, nullptr, c.name});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &yy) { return x.name < yy.name; });
    return rows;
}

View constraints(const Database &db, bool, const NameFilter &filter)
{
    // OWNER is a column of both the USER_ and the ALL_ view.
    static const Layout layout({"OWNER", "CONSTRAINT_NAME", "CONSTRAINT_TYPE", "TABLE_NAME", "SEARCH_CONDITION",
                                "SEARCH_CONDITION_VC", "R_OWNER", "R_CONSTRAINT_NAME", "DELETE_RULE", "STATUS",
                                "DEFERRABLE", "DEFERRED", "VALIDATED", "GENERATED", "BAD", "RELY", "LAST_CHANGE",
                                "INDEX_OWNER", "INDEX_NAME", "INVALID", "VIEW_RELATED", "ORIGIN_CON_ID"},
                               {"SEARCH_CONDITION"});
    ViewBuilder b(filter, layout);
    for (const ConstraintRow &r : constraintRows(db, b)) {
        const Constraint *c = r.key;
        const bool fk = c && c->kind == Constraint::ForeignKey;
        const bool key = c && (c->kind == Constraint::PrimaryKey || c->kind == Constraint::Unique);
        const Index *enforcing = key ? enforcingIndex(db, c->name) : nullptr;
        const Value indexName = enforcing ? text(enforcing->name) : Value();
        QString refName;
        if (fk)
            if (const Table *parent = db.findTable(c->refTable))
                if (const Constraint *ppk = parent->primaryKey())
                    refName = ppk->name;
        const QString condition = !c                               ? QStringLiteral("\"%1\" IS NOT NULL").arg(r.column)
                                  : c->kind == Constraint::Check ? c->condition
                                                                 : QString();
        const char *type = !c ? "C"
                           : c->kind == Constraint::PrimaryKey ? "P"
                           : c->kind == Constraint::Unique     ? "U"
                           : c->kind == Constraint::Check      ? "C"
                                                               : "R";
        b.add({{"OWNER", text(db.user)}, {"CONSTRAINT_NAME", text(r.name)},
               {"CONSTRAINT_TYPE", text(QString::fromLatin1(type))},
               {"TABLE_NAME", text(r.table->name)}, {"SEARCH_CONDITION", text(condition)},
               {"SEARCH_CONDITION_VC", text(condition)}, {"R_OWNER", fk ? text(db.user) : Value()},
               {"R_CONSTRAINT_NAME", text(refName)}, {"DELETE_RULE", fk ? text(c->deleteRule) : Value()},
               {"STATUS", text(QStringLiteral("ENABLED"))}, {"DEFERRABLE", text(QStringLiteral("NOT DEFERRABLE"))},
               {"DEFERRED", text(QStringLiteral("IMMEDIATE"))}, {"VALIDATED", text(QStringLiteral("VALIDATED"))},
               {"GENERATED", text(r.name.startsWith(QLatin1String("SYS_C")) ? QStringLiteral("GENERATED NAME")
                                                                             : QStringLiteral("USER NAME"))},
               {"INDEX_OWNER", enforcing ? text(db.user) : Value()}, {"INDEX_NAME", indexName},
               {"ORIGIN_CON_ID", number(0)}});
    }
    return b.take();
}

View consColumns(const Database &db, bool, const NameFilter &filter)
{
    // OWNER is a column of both the USER_ and the ALL_ view; a check
    // constraint's columns have no position.
    static const Layout layout({"OWNER", "CONSTRAINT_NAME", "TABLE_NAME", "COLUMN_NAME", "POSITION"});
    ViewBuilder b(filter, layout);
    for (const ConstraintRow &r : constraintRows(db, b)) {
        const bool positioned = r.key && r.key->kind != Constraint::Check;
        const QStringList columns = r.key ? r.key->columns : QStringList{r.column};
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (b.admits({{"COLUMN_NAME", columns[i]}}))
                b.add({{"OWNER", text(db.user)}, {"CONSTRAINT_NAME", text(r.name)},
                       {"TABLE_NAME", text(r.table->name)}, {"COLUMN_NAME", text(columns[i])},
                       {"POSITION", positioned ? number(i + 1) : Value()}});
    }
    return b.take();
}

View indexes(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "OWNER", "INDEX_NAME", "INDEX_TYPE", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "UNIQUENESS", "COMPRESSION",
        "PREFIX_LENGTH", "TABLESPACE_NAME", "INI_TRANS", "MAX_TRANS", "INITIAL_EXTENT", "NEXT_EXTENT", "MIN_EXTENTS",
        "MAX_EXTENTS", "PCT_INCREASE", "PCT_THRESHOLD", "INCLUDE_COLUMN", "FREELISTS", "FREELIST_GROUPS", "PCT_FREE",
        "LOGGING", "BLEVEL", "LEAF_BLOCKS", "DISTINCT_KEYS", "AVG_LEAF_BLOCKS_PER_KEY", "AVG_DATA_BLOCKS_PER_KEY",
        "CLUSTERING_FACTOR", "STATUS", "NUM_ROWS", "SAMPLE_SIZE", "LAST_ANALYZED", "DEGREE", "INSTANCES", "PARTITIONED",
        "TEMPORARY", "GENERATED", "SECONDARY", "BUFFER_POOL", "FLASH_CACHE", "CELL_FLASH_CACHE", "USER_STATS",
        "DURATION", "PCT_DIRECT_ACCESS", "ITYP_OWNER", "ITYP_NAME", "PARAMETERS", "GLOBAL_STATS", "DOMIDX_STATUS",
        "DOMIDX_OPSTATUS", "FUNCIDX_STATUS", "JOIN_INDEX", "IOT_REDUNDANT_PKEY_ELIM", "DROPPED", "VISIBILITY",
        "DOMIDX_MANAGEMENT", "SEGMENT_CREATED", "ORPHANED_ENTRIES", "INDEXING", "AUTO"));
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, ix] : b.candidates(db.indexes, "INDEX_NAME")) {
        if (!b.admits({{"OWNER", db.user}, {"INDEX_NAME", name}, {"TABLE_NAME", ix.table}}))
            continue;
        bool expression = false;
        for (const IndexKey &k : ix.keys)
            expression = expression || k.column.isEmpty();
        b.add({{"OWNER", text(db.user)}, {"INDEX_NAME", text(name)},
               {"INDEX_TYPE", text(expression ? QStringLiteral("FUNCTION-BASED NORMAL") : QStringLiteral("NORMAL"))},
               {"TABLE_OWNER", text(db.user)}, {"TABLE_NAME", text(ix.table)}, {"TABLE_TYPE", text(QStringLiteral("TABLE"))},
               {"UNIQUENESS", text(ix.unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE"))},
               {"COMPRESSION", text(QStringLiteral("DISABLED"))}, {"TABLESPACE_NAME", text(QStringLiteral("USERS"))},
               {"INI_TRANS", number(2)}, {"MAX_TRANS", number(255)}, {"PCT_FREE", number(10)}, {"LOGGING", yes},
               {"STATUS", text(QStringLiteral("VALID"))}, {"DEGREE", text(QStringLiteral("1"))},
               {"INSTANCES", text(QStringLiteral("1"))}, {"PARTITIONED", no}, {"TEMPORARY", n},
               {"GENERATED", n}, {"SECONDARY", n}, {"BUFFER_POOL", text(QStringLiteral("DEFAULT"))},
               {"FLASH_CACHE", text(QStringLiteral("DEFAULT"))}, {"CELL_FLASH_CACHE", text(QStringLiteral("DEFAULT"))},
               {"USER_STATS", no}, {"GLOBAL_STATS", no},
               {"FUNCIDX_STATUS", expression ? text(QStringLiteral("ENABLED")) : Value()}, {"JOIN_INDEX", no},
               {"IOT_REDUNDANT_PKEY_ELIM", no}, {"DROPPED", no}, {"VISIBILITY", text(QStringLiteral("VISIBLE"))},
               {"SEGMENT_CREATED", yes}, {"ORPHANED_ENTRIES", no}, {"INDEXING", text(QStringLiteral("FULL"))},
               {"AUTO", no}});
    }
    return b.take();
}

View indColumns(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(Names{"INDEX_NAME", "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION", "COLUMN_LENGTH",
                                       "CHAR_LENGTH", "DESCEND", "COLLATED_COLUMN_ID"},
                                 Names{"INDEX_OWNER", "INDEX_NAME", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME",
                                       "COLUMN_POSITION", "COLUMN_LENGTH", "CHAR_LENGTH", "DESCEND",
                                       "COLLATED_COLUMN_ID"});
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, ix] : b.candidates(db.indexes, "INDEX_NAME")) {
        if (!b.admits({{"INDEX_OWNER", db.user}, {"INDEX_NAME", name}, {"TABLE_NAME", ix.table}}))
            continue;
        const Table *t = db.findTable(ix.table);
        for (std::size_t i = 0; i < ix.keys.size(); ++i) {
            const QString column = ix.keys[i].column.isEmpty() ? hiddenColumnName(ix, db, i) : ix.keys[i].column;
            if (!b.admits({{"COLUMN_NAME", column}}))
                continue;
            const int position = t && !ix.keys[i].column.isEmpty() ? t->columnIndex(ix.keys[i].column) : -1;
            const ColumnType *type = position >= 0 ? &t->columns[static_cast<std::size_t>(position)].type : nullptr;
            b.add({{"INDEX_OWNER", text(db.user)}, {"INDEX_NAME", text(name)}, {"TABLE_OWNER", text(db.user)},
                   {"TABLE_NAME", text(ix.table)}, {"COLUMN_NAME", text(column)},
                   {"COLUMN_POSITION", number(static_cast<std::int64_t>(i + 1))},
                   {"COLUMN_LENGTH", type ? columnLength(*type, db) : Value()},
                   {"CHAR_LENGTH", number(type && type->isText() ? type->length : 0)},
                   {"DESCEND", text(QStringLiteral("ASC"))}});
        }
    }
    return b.take();
}

View indExpressions(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(Names{"INDEX_NAME", "TABLE_NAME", "COLUMN_EXPRESSION", "COLUMN_POSITION"},
                                 Names{"INDEX_OWNER", "INDEX_NAME", "TABLE_OWNER", "TABLE_NAME", "COLUMN_EXPRESSION",
                                       "COLUMN_POSITION"},
                                 {"COLUMN_EXPRESSION"});
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, ix] : b.candidates(db.indexes, "INDEX_NAME")) {
        if (!b.admits({{"INDEX_OWNER", db.user}, {"INDEX_NAME", name}, {"TABLE_NAME", ix.table}}))
            continue;
        for (std::size_t i = 0; i < ix.keys.size(); ++i)
            if (ix.keys[i].column.isEmpty())
                b.add({{"INDEX_OWNER", text(db.user)}, {"INDEX_NAME", text(name)}, {"TABLE_OWNER", text(db.user)},
                       {"TABLE_NAME", text(ix.table)}, {"COLUMN_EXPRESSION", text(ix.keys[i].text)},
                       {"COLUMN_POSITION", number(static_cast<std::int64_t>(i + 1))}});
    }
    return b.take();
}

View sequences(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "SEQUENCE_OWNER", "SEQUENCE_NAME", "MIN_VALUE", "MAX_VALUE", "INCREMENT_BY", "CYCLE_FLAG", "ORDER_FLAG",
        "CACHE_SIZE", "LAST_NUMBER", "SCALE_FLAG", "EXTEND_FLAG", "SHARDED_FLAG", "SESSION_FLAG", "KEEP_VALUE"));
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, s] : b.candidates(db.sequences, "SEQUENCE_NAME"))
        if (b.admits({{"SEQUENCE_OWNER", db.user}, {"SEQUENCE_NAME", name}}))
            b.add({{"SEQUENCE_OWNER", text(db.user)}, {"SEQUENCE_NAME", text(name)},
               {"MIN_VALUE", number(s.lowest())}, {"MAX_VALUE", number(s.highest())},
               {"INCREMENT_BY", number(s.increment)}, {"CYCLE_FLAG", s.cycle ? y : n}, {"ORDER_FLAG", s.order ? y : n},
               {"CACHE_SIZE", number(s.cache)},
               // With no number cached the disk holds the next one.
               {"LAST_NUMBER", number(s.cachedLeft.isZero() ? s.next : s.lastNumber)}, {"SCALE_FLAG", n},
               {"EXTEND_FLAG", n}, {"SHARDED_FLAG", n}, {"SESSION_FLAG", n}, {"KEEP_VALUE", n}});
    return b.take();
}

View triggers(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "OWNER", "TRIGGER_NAME", "TRIGGER_TYPE", "TRIGGERING_EVENT", "TABLE_OWNER", "BASE_OBJECT_TYPE", "TABLE_NAME",
        "COLUMN_NAME", "REFERENCING_NAMES", "WHEN_CLAUSE", "STATUS", "DESCRIPTION", "ACTION_TYPE", "TRIGGER_BODY",
        "CROSSEDITION", "BEFORE_STATEMENT", "BEFORE_ROW", "AFTER_ROW", "AFTER_STATEMENT", "INSTEAD_OF_ROW", "FIRE_ONCE",
        "APPLY_SERVER_ONLY"), {"TRIGGER_BODY"});
    ViewBuilder b(filter, layouts(all));
    for (const auto &[name, tr] : b.candidates(db.triggers, "TRIGGER_NAME"))
        if (b.admits({{"OWNER", db.user}, {"TRIGGER_NAME", name}, {"TABLE_NAME", tr.definition.table}}))
            b.add({{"OWNER", text(db.user)}, {"TRIGGER_NAME", text(name)},
               {"TRIGGER_TYPE", text(QStringLiteral("BEFORE EACH ROW"))}, {"TRIGGERING_EVENT", text(QStringLiteral("INSERT"))},
               {"TABLE_OWNER", text(db.user)}, {"BASE_OBJECT_TYPE", text(QStringLiteral("TABLE"))},
               {"TABLE_NAME", text(tr.definition.table)},
               {"REFERENCING_NAMES", text(QStringLiteral("REFERENCING NEW AS NEW OLD AS OLD"))},
               {"STATUS", text(QStringLiteral("ENABLED"))},
               {"DESCRIPTION", text(QStringLiteral("%1 BEFORE INSERT ON %2 FOR EACH ROW\n").arg(name, tr.definition.table))},
               {"ACTION_TYPE", text(QStringLiteral("PL/SQL     "))}, {"TRIGGER_BODY", text(tr.definition.body)},
               {"CROSSEDITION", text(QStringLiteral("NO"))}, {"BEFORE_STATEMENT", no}, {"BEFORE_ROW", yes},
               {"AFTER_ROW", no}, {"AFTER_STATEMENT", no}, {"INSTEAD_OF_ROW", no}, {"FIRE_ONCE", yes},
               {"APPLY_SERVER_ONLY", no}});
    return b.take();
}

View objects(const Database &db, bool all, const NameFilter &filter)
{
    static const Layouts layouts(DBU_USER_AND_ALL(
        "OWNER", "OBJECT_NAME", "SUBOBJECT_NAME", "OBJECT_ID", "DATA_OBJECT_ID", "OBJECT_TYPE", "CREATED",
        "LAST_DDL_TIME", "TIMESTAMP", "STATUS", "TEMPORARY", "GENERATED", "SECONDARY", "NAMESPACE", "EDITION_NAME",
        "SHARING", "EDITIONABLE", "ORACLE_MAINTAINED", "APPLICATION", "DEFAULT_COLLATION", "DUPLICATED", "SHARDED",
        "CREATED_APPID", "CREATED_VSNID", "MODIFIED_APPID", "MODIFIED_VSNID"));
    ViewBuilder b(filter, layouts(all));
    struct Object {
        QString name;
        QStringView type;
        bool valid;
    };
    std::vector<Object> objects;
    const auto collect = [&](const QString &name, QStringView type, bool valid) {
        if (b.admits({{"OWNER", db.user}, {"OBJECT_NAME", name}, {"OBJECT_TYPE", type}}))
            objects.push_back({name, type, valid});
    };
    for (const auto &[name, t] : b.candidates(db.tables, "OBJECT_NAME"))
        collect(name, u"TABLE", true);
    for (const auto &[name, ix] : b.candidates(db.indexes, "OBJECT_NAME"))
        collect(name, u"INDEX", true);
    for (const auto &[name, s] : b.candidates(db.sequences, "OBJECT_NAME"))
        collect(name, u"SEQUENCE", true);
    for (const auto &[name, tr] : b.candidates(db.triggers, "OBJECT_NAME"))
        collect(name, u"TRIGGER", triggerValid(db, tr));
    std::stable_sort(objects.begin(), objects.end(), [](const Object &a, const Object &b2) { return a.name < b2.name; });
    for (const Object &o : objects)
        b.add({{"OWNER", text(db.user)}, {"OBJECT_NAME", text(o.name)}, {"OBJECT_TYPE", text(o.type.toString())},
               {"STATUS", text(o.valid ? QStringLiteral("VALID") : QStringLiteral("INVALID"))}, {"TEMPORARY", n},
               {"GENERATED", n}, {"SECONDARY", n}, {"SHARING", text(QStringLiteral("NONE"))}, {"ORACLE_MAINTAINED", n},
               {"APPLICATION", n}, {"DUPLICATED", n}, {"SHARDED", n}});
    return b.take();
}

// The NLS parameters as Oracle's defaults set them, a database's and a
// session's alike; the session's own values (NLS_DATE_FORMAT,
// NLS_LENGTH_SEMANTICS) and the character sets are put in by each view.
const std::pair<const char *, const char *> defaultNlsParameters[] = {
    {"NLS_RDBMS_VERSION", "19.0.0.0.0"},
    {"NLS_NCHAR_CONV_EXCP", "FALSE"},
    {"NLS_LENGTH_SEMANTICS", "BYTE"},
    {"NLS_COMP", "BINARY"},
    {"NLS_DUAL_CURRENCY", "$"},
    {"NLS_TIMESTAMP_TZ_FORMAT", "DD-MON-RR HH.MI.SSXFF AM TZR"},
    {"NLS_TIME_TZ_FORMAT", "HH.MI.SSXFF AM TZR"},
    {"NLS_TIMESTAMP_FORMAT", "DD-MON-RR HH.MI.SSXFF AM"},
    {"NLS_TIME_FORMAT", "HH.MI.SSXFF AM"},
    {"NLS_SORT", "BINARY"},
    {"NLS_DATE_LANGUAGE", "AMERICAN"},
    {"NLS_DATE_FORMAT", defaultDateFormat},
    {"NLS_CALENDAR", "GREGORIAN"},
    {"NLS_NUMERIC_CHARACTERS", ".,"},
    {"NLS_NCHAR_CHARACTERSET", nullptr},
    {"NLS_CHARACTERSET", nullptr},
    {"NLS_ISO_CURRENCY", "AMERICA"},
    {"NLS_CURRENCY", "$"},
    {"NLS_TERRITORY", "AMERICA"},
    {"NLS_LANGUAGE", "AMERICAN"},
};

// What every user may read of how the database was created: its character
// sets from its CREATE DATABASE, the rest Oracle's defaults.
View databaseParameters(const Database &db)
{
    static const Layout layout({"PARAMETER", "VALUE"});
    ViewBuilder b({}, layout);
    for (const auto &[parameter, value] : defaultNlsParameters) {
        const QString name = QString::fromLatin1(parameter);
        const QString v = name == QLatin1String("NLS_CHARACTERSET")         ? db.characterSet->name()
                          : name == QLatin1String("NLS_NCHAR_CHARACTERSET") ? db.nationalSet->name()
                                                                            : QString::fromLatin1(value);
        b.add({{"PARAMETER", text(name)}, {"VALUE", text(v)}});
    }
    return b.take();
}

// The session's parameters: those of the database that a session may set
// (not the character sets nor the version), with this session's values.
View sessionParameters(const Database &db)
{
    static const Layout layout({"PARAMETER", "VALUE"});
    ViewBuilder b({}, layout);
    for (const auto &[parameter, value] : defaultNlsParameters) {
        if (!value || parameter == std::string_view("NLS_RDBMS_VERSION"))
            continue;
        const QString name = QString::fromLatin1(parameter);
        const QString v = name == QLatin1String("NLS_DATE_FORMAT")        ? db.dateFormat
                          : name == QLatin1String("NLS_LENGTH_SEMANTICS") ? QString::fromLatin1(db.charSemantics ? "CHAR" : "BYTE")
                                                                          : QString::fromLatin1(value);
        b.add({{"PARAMETER", text(name)}, {"VALUE", text(v)}});
    }
    return b.take();
}

#undef DBU_USER_AND_ALL

using Builder = View (*)(const Database &, bool, const NameFilter &);

struct Named {
    Builder build;
    bool all;  // ALL_: every schema's rows
};

std::optional<Named> namedView(const QString &name)
{
    static const std::pair<const char *, Builder> views[] = {
        {"TABLES", &tables},         {"TAB_COLUMNS", &tabColumns}, {"CONSTRAINTS", &constraints},
        {"CONS_COLUMNS", &consColumns}, {"INDEXES", &indexes},     {"SEQUENCES", &sequences},
        {"TRIGGERS", &triggers},     {"OBJECTS", &objects},         {"IND_COLUMNS", &indColumns},
        {"IND_EXPRESSIONS", &indExpressions}};
    for (const auto &[suffix, build] : views) {
        const QLatin1StringView s(suffix);
        if (name.size() == 5 + s.size() && name.startsWith(QLatin1String("USER_")) && name.endsWith(s))
            return Named{build, false};
        if (name.size() == 4 + s.size() && name.startsWith(QLatin1String("ALL_")) && name.endsWith(s))
            return Named{build, true};
    }
    return std::nullopt;
}

} // namespace

bool isDictionaryView(const QString &name)
{
    return name == QLatin1String("DUAL") || name == QLatin1String("NLS_DATABASE_PARAMETERS") ||
           name == QLatin1String("NLS_SESSION_PARAMETERS") || namedView(name);
}

std::optional<View> dictionaryView(const Database &db, const QString &name, const NameFilter &filter)
{
    if (name == QLatin1String("DUAL")) {
        static const Layout layout({"DUMMY"});
        ViewBuilder b({}, layout);
        b.add({{"DUMMY", text(QStringLiteral("X"))}});
        return b.take();
    }
    if (name == QLatin1String("NLS_DATABASE_PARAMETERS"))
        return databaseParameters(db);
    if (name == QLatin1String("NLS_SESSION_PARAMETERS"))
        return sessionParameters(db);
    const std::optional<Named> view = namedView(name);
    if (!view)
        return std::nullopt;
    if (!view->all)
        return view->build(db, false, filter);
    // Every schema's rows, ordered by owner (the first column).
    View all = view->build(db, true, filter);
    for (const Database &other : db.otherSchemas) {
        View more = view->build(other, true, filter);
        std::move(more.rows.begin(), more.rows.end(), std::back_inserter(all.rows));
    }
    std::stable_sort(all.rows.begin(), all.rows.end(),
                     [](const Row &a, const Row &b) { return a[0].textRef() < b[0].textRef(); });
    return all;
}

} // namespace dbu::emulator
