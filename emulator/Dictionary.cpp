#include "Dictionary.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace dbu::emulator {

namespace {

Value text(const QString &s) { return Value::text(s); }
Value number(std::int64_t v) { return Value::integer(v); }

// Builds a view from column names and a row generator; ALL_ views add the
// owner in front.
class ViewBuilder {
public:
    ViewBuilder(std::initializer_list<const char *> names, const QString &ownerColumn, const QString &owner)
        : m_owner(owner), m_withOwner(!ownerColumn.isEmpty())
    {
        if (m_withOwner)
            addColumn(ownerColumn);
        for (const char *n : names)
            addColumn(QString::fromLatin1(n));
    }
    void add(Row row)
    {
        if (m_withOwner)
            row.insert(row.begin(), text(m_owner));
        m_view.rows.push_back(std::move(row));
    }
    View take() { return std::move(m_view); }

private:
    void addColumn(const QString &name)
    {
        Column c;
        c.name = name;
        c.type.base = ColumnType::NVarchar2;
        c.type.length = 4000;
        m_view.columns.push_back(c);
    }
    View m_view;
    QString m_owner;
    bool m_withOwner;
};

Value dataLength(const ColumnType &t)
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
        return number(2 * t.length);  // two bytes a character in the national character set
    case ColumnType::Varchar2:
    case ColumnType::Char:
        return number(t.charSemantics ? 4 * t.length : t.length);  // AL32UTF8
    case ColumnType::Raw:
        return number(t.length);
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

View tables(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"TABLE_NAME", "TABLESPACE_NAME", "STATUS", "INITIAL_EXTENT", "NEXT_EXTENT", "MIN_EXTENTS",
                   "MAX_EXTENTS", "PCT_INCREASE", "LOGGING", "NUM_ROWS", "TEMPORARY"},
                  ownerColumn, db.user);
    for (const auto &[name, t] : db.tables) {
        const StorageSpec &s = t.storage;
        // What a locally managed USERS tablespace reports when nothing is given.
        b.add({text(name), text(s.tablespace.value_or(QStringLiteral("USERS"))), text(QStringLiteral("VALID")),
               number(s.initial.value_or(65536)), number(s.next.value_or(1048576)), number(s.minExtents.value_or(1)),
               number(s.maxExtents.value_or(2147483645)), s.pctIncrease ? number(*s.pctIncrease) : Value(),
               text(s.logging.value_or(true) ? QStringLiteral("YES") : QStringLiteral("NO")),
               number(static_cast<std::int64_t>(t.rows.size())), text(QStringLiteral("N"))});
    }
    return b.take();
}

View tabColumns(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                   "NULLABLE", "COLUMN_ID", "DEFAULT_LENGTH", "DATA_DEFAULT", "CHAR_LENGTH", "CHAR_USED"},
                  ownerColumn, db.user);
    for (const auto &[name, t] : db.tables) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const Column &c = t.columns[i];
            const ColumnType &ty = c.type;
            const bool number = ty.base == ColumnType::Number;
            Value precision = (number || ty.base == ColumnType::Float) && ty.precision >= 0
                                  ? Value::integer(ty.precision) : Value();
            Value scale = number && (ty.precision >= 0 || ty.scaleOnly) ? Value::integer(ty.scale)
                          : ty.base == ColumnType::Timestamp      ? Value::integer(ty.precision)
                                                                  : Value();
            b.add({text(name), text(c.name), text(ty.dataType()), dataLength(ty), precision, scale,
                   text(t.nullable(static_cast<int>(i)) ? QStringLiteral("Y") : QStringLiteral("N")),
                   Value::integer(static_cast<std::int64_t>(i + 1)),
                   c.defaultText.isEmpty() ? Value() : Value::integer(c.defaultText.size()), text(c.defaultText),
                   Value::integer(ty.isText() ? ty.length : 0),
                   !ty.isText() ? Value() : text(ty.countsCharacters() ? QStringLiteral("C") : QStringLiteral("B"))});
        }
    }
    return b.take();
}

View constraints(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"CONSTRAINT_NAME", "CONSTRAINT_TYPE", "TABLE_NAME", "SEARCH_CONDITION", "R_OWNER",
                   "R_CONSTRAINT_NAME", "DELETE_RULE", "STATUS", "INDEX_NAME"},
                  ownerColumn, db.user);
    std::vector<std::pair<QString, Row>> rows;
    for (const auto &[name, t] : db.tables) {
        for (const Constraint &c : t.constraints) {
            const bool fk = c.kind == Constraint::ForeignKey;
            const bool key = c.kind == Constraint::PrimaryKey || c.kind == Constraint::Unique;
            QString refName;
            if (fk) {
                if (const Table *parent = db.findTable(c.refTable))
                    if (const Constraint *ppk = parent->primaryKey())
                        refName = ppk->name;
            }
            const char *type = c.kind == Constraint::PrimaryKey ? "P" : c.kind == Constraint::Unique ? "U"
                               : c.kind == Constraint::Check    ? "C"
                                                                : "R";
            rows.emplace_back(c.name, Row{text(c.name), text(QString::fromLatin1(type)), text(name),
                                          c.kind == Constraint::Check ? text(c.condition) : Value(),
                                          fk ? text(db.user) : Value(), text(refName),
                                          fk ? text(c.deleteRule) : Value(), text(QStringLiteral("ENABLED")),
                                          key ? text(c.name) : Value()});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (auto &r : rows)
        b.add(std::move(r.second));
    return b.take();
}

View consColumns(const Database &db, const QString &ownerColumn)
{
    // OWNER is a column of both the USER_ and the ALL_ view.
    ViewBuilder b({"OWNER", "CONSTRAINT_NAME", "TABLE_NAME", "COLUMN_NAME", "POSITION"}, QString(), db.user);
    (void)ownerColumn;
    std::vector<std::pair<QString, Row>> rows;
    for (const auto &[name, t] : db.tables)
        for (const Constraint &c : t.constraints)
            for (qsizetype i = 0; i < c.columns.size(); ++i)
                rows.emplace_back(c.name, Row{text(db.user), text(c.name), text(name), text(c.columns[i]),
                                              Value::integer(i + 1)});
    std::stable_sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (auto &r : rows)
        b.add(std::move(r.second));
    return b.take();
}

View indexes(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"INDEX_NAME", "INDEX_TYPE", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "UNIQUENESS",
                   "TABLESPACE_NAME", "STATUS"},
                  ownerColumn, db.user);
    for (const auto &[name, ix] : db.indexes) {
        bool expression = false;
        for (const IndexKey &k : ix.keys)
            expression = expression || k.column.isEmpty();
        b.add({text(name), text(expression ? QStringLiteral("FUNCTION-BASED NORMAL") : QStringLiteral("NORMAL")),
               text(db.user), text(ix.table), text(QStringLiteral("TABLE")),
               text(ix.unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE")), text(QStringLiteral("USERS")),
               text(QStringLiteral("VALID"))});
    }
    return b.take();
}

// A key on an expression is a hidden column of the table, named by its
// column number, whose text USER_IND_EXPRESSIONS gives.
QString hiddenColumnName(const Index &ix, const Database &db, std::size_t position)
{
    const Table *t = db.findTable(ix.table);
    const std::size_t number = (t ? t->columns.size() : 0) + position + 1;
    return QStringLiteral("SYS_NC%1$").arg(number, 5, 10, QChar(u'0'));
}

View indColumns(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"INDEX_NAME", "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION", "DESCEND"},
                  ownerColumn.isEmpty() ? QString() : QStringLiteral("INDEX_OWNER"), db.user);
    for (const auto &[name, ix] : db.indexes)
        for (std::size_t i = 0; i < ix.keys.size(); ++i)
            b.add({text(name), text(ix.table),
                   text(ix.keys[i].column.isEmpty() ? hiddenColumnName(ix, db, i) : ix.keys[i].column),
                   number(static_cast<std::int64_t>(i + 1)), text(QStringLiteral("ASC"))});
    return b.take();
}

View indExpressions(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"INDEX_NAME", "TABLE_NAME", "COLUMN_EXPRESSION", "COLUMN_POSITION"},
                  ownerColumn.isEmpty() ? QString() : QStringLiteral("INDEX_OWNER"), db.user);
    for (const auto &[name, ix] : db.indexes)
        for (std::size_t i = 0; i < ix.keys.size(); ++i)
            if (ix.keys[i].column.isEmpty())
                b.add({text(name), text(ix.table), text(ix.keys[i].text), number(static_cast<std::int64_t>(i + 1))});
    return b.take();
}

View sequences(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"SEQUENCE_NAME", "MIN_VALUE", "INCREMENT_BY", "CYCLE_FLAG", "ORDER_FLAG", "CACHE_SIZE",
                   "LAST_NUMBER"},
                  ownerColumn.isEmpty() ? QString() : QStringLiteral("SEQUENCE_OWNER"), db.user);
    for (const auto &[name, s] : db.sequences)
        b.add({text(name), number(s.minValue), number(s.increment), text(QStringLiteral("N")),
               text(QStringLiteral("N")), number(0), number(s.next)});
    return b.take();
}

View triggers(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"TRIGGER_NAME", "TRIGGER_TYPE", "TRIGGERING_EVENT", "TABLE_OWNER", "BASE_OBJECT_TYPE",
                   "TABLE_NAME", "REFERENCING_NAMES", "STATUS", "TRIGGER_BODY"},
                  ownerColumn, db.user);
    for (const auto &[name, tr] : db.triggers)
        b.add({text(name), text(QStringLiteral("BEFORE EACH ROW")), text(QStringLiteral("INSERT")), text(db.user),
               text(QStringLiteral("TABLE")), text(tr.definition.table),
               text(QStringLiteral("REFERENCING NEW AS NEW OLD AS OLD")), text(QStringLiteral("ENABLED")),
               text(tr.definition.body)});
    return b.take();
}

View objects(const Database &db, const QString &ownerColumn)
{
    ViewBuilder b({"OBJECT_NAME", "OBJECT_TYPE", "STATUS"}, ownerColumn, db.user);
    std::vector<Row> rows;
    for (const auto &[name, t] : db.tables)
        rows.push_back({text(name), text(QStringLiteral("TABLE")), text(QStringLiteral("VALID"))});
    for (const auto &[name, ix] : db.indexes)
        rows.push_back({text(name), text(QStringLiteral("INDEX")), text(QStringLiteral("VALID"))});
    for (const auto &[name, s] : db.sequences)
        rows.push_back({text(name), text(QStringLiteral("SEQUENCE")), text(QStringLiteral("VALID"))});
    for (const auto &[name, tr] : db.triggers)
        rows.push_back({text(name), text(QStringLiteral("TRIGGER")),
                        text(triggerValid(db, tr) ? QStringLiteral("VALID") : QStringLiteral("INVALID"))});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &x, const Row &y) { return x[0].textRef() < y[0].textRef(); });
    for (Row &r : rows)
        b.add(std::move(r));
    return b.take();
}

} // namespace

std::optional<View> dictionaryView(const Database &db, const QString &name)
{
    if (name == QLatin1String("DUAL")) {
        ViewBuilder b({"DUMMY"}, QString(), QString());
        b.add({text(QStringLiteral("X"))});
        return b.take();
    }
    using Builder = View (*)(const Database &, const QString &);
    static const std::pair<const char *, Builder> views[] = {
        {"TABLES", &tables},         {"TAB_COLUMNS", &tabColumns}, {"CONSTRAINTS", &constraints},
        {"CONS_COLUMNS", &consColumns}, {"INDEXES", &indexes},     {"SEQUENCES", &sequences},
        {"TRIGGERS", &triggers},     {"OBJECTS", &objects},         {"IND_COLUMNS", &indColumns},
        {"IND_EXPRESSIONS", &indExpressions}};
    for (const auto &[suffix, build] : views) {
        const QString s = QString::fromLatin1(suffix);
        if (name == QLatin1String("USER_") + s)
            return build(db, QString());
        if (name == QLatin1String("ALL_") + s) {
            // Every schema's rows, the owner first, ordered by owner.
            View all = build(db, QStringLiteral("OWNER"));
            for (const Database &other : db.otherSchemas) {
                View more = build(other, QStringLiteral("OWNER"));
                std::move(more.rows.begin(), more.rows.end(), std::back_inserter(all.rows));
            }
            std::stable_sort(all.rows.begin(), all.rows.end(),
                             [](const Row &x, const Row &y) { return x[0].textRef() < y[0].textRef(); });
            return all;
        }
    }
    return std::nullopt;
}

} // namespace dbu::emulator
