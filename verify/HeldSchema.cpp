/*
 * Reads the named part of an Oracle schema from the dictionary views into one HeldSchema. All
 * queries share the session, and each callback reads the current row by column name. Tables and
 * their columns come first, then constraints and indexes, whose column lists are collected apart
 * and sorted by position before they are stored. The catalog tables come last, because the columns
 * gathered earlier decide whether they can be queried at all.
 */
#include "HeldSchema.h"

#include "engine/Query.h"
#include "engine/Session.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace dbu::verify {

namespace {

// A number of the row, -1 for NULL.
int number(Session &s, const QString &column)
{
    // Empty text counts as NULL, which keeps a missing scale (-1) apart from a scale of 0. Text
    // that is no number gives 0, as toInt() does on failure.
    const QString text = s.textByName(column);
    return text.isEmpty() ? -1 : text.toInt();
}

// Columns in their positions, from (position, column) pairs.
void placeInOrder(QHash<QString, std::vector<std::pair<int, QString>>> &positioned,
                  const std::function<QStringList &(const QString &)> &target)
{
    for (auto it = positioned.begin(); it != positioned.end(); ++it) {
        // Pairs compare by position first, then by name: (2, B), (1, A) becomes A, B.
        std::sort(it.value().begin(), it.value().end());
        // The target may insert a new entry, so the reference is used only within this turn of the
        // loop. Columns are appended, so the list has to be empty beforehand.
        QStringList &columns = target(it.key());
        for (const auto &[position, column] : it.value())
            columns << column;
    }
}

// " WHERE COLUMN IN ('A','B')"; a name never holds a quote.
QString among(const char *column, const QStringList &names)
{
    // SQL has no empty IN list. The views fill these name columns in every row, so IS NULL selects
    // nothing, as an empty list should.
    if (names.isEmpty())
        return QStringLiteral(" WHERE %1 IS NULL").arg(QLatin1String(column));
    QStringList quoted;
    // Oracle compares these literals with case, so names must be spelled as the dictionary stores
    // them, normally in capitals.
    for (const QString &n : names)
        quoted << u'\'' + n + u'\'';
    return QStringLiteral(" WHERE %1 IN (%2)").arg(QLatin1String(column), quoted.join(u','));
}

} // namespace

QString HeldSchema::primaryKeyOf(const QString &table) const
{
    // A table has at most one primary key, so the first hit is enough. The result is the
    // constraint's name, not its columns, and is empty when no key was read for the table.
    for (auto it = constraints.begin(); it != constraints.end(); ++it)
        if (it->type == QLatin1String("P") && it->table == table)
            return it.key();
    return {};
}

HeldSchema readHeldSchema(Session &s, const NamesRead &names)
{
    HeldSchema held;
    // Reads the session's current row, so it is meaningful only inside a forEachRow callback.
    const auto text = [&s](const char *column) { return s.textByName(QLatin1String(column)); };
    // The subscript alone inserts an empty entry, which is enough to record that the table exists.
    forEachRow(s, QStringLiteral("SELECT TABLE_NAME FROM user_tables") + among("TABLE_NAME", names.tables), [&] { held.tables[text("TABLE_NAME")]; });
    forEachRow(s,
            QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, CHAR_LENGTH, CHAR_USED, "
                           "DATA_PRECISION, DATA_SCALE, NULLABLE, DATA_DEFAULT FROM USER_TAB_COLUMNS") +
                among("TABLE_NAME", names.tables),
            [&] {
                HeldColumn c;
                c.dataType = text("DATA_TYPE");
                c.dataLength = number(s, QStringLiteral("DATA_LENGTH"));
                c.charLength = number(s, QStringLiteral("CHAR_LENGTH"));
                c.charUsed = text("CHAR_USED");
                c.precision = number(s, QStringLiteral("DATA_PRECISION"));
                c.scale = number(s, QStringLiteral("DATA_SCALE"));
                // Anything but "N" counts as nullable.
                c.nullable = text("NULLABLE") != QLatin1String("N");
                c.dataDefault = text("DATA_DEFAULT");
                held.tables[text("TABLE_NAME")].insert(text("COLUMN_NAME"), c);
            });
    forEachRow(s, QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, TABLE_NAME, R_CONSTRAINT_NAME FROM user_constraints") +
                   among("TABLE_NAME", names.tables),
            [&] {
                // Constraints of all types are kept, checks included. Code that wants keys has to
                // test `type`, as primaryKeyOf() does with "P".
                HeldConstraint &c = held.constraints[text("CONSTRAINT_NAME")];
                c.type = text("CONSTRAINT_TYPE");
                c.table = text("TABLE_NAME");
                c.refConstraint = text("R_CONSTRAINT_NAME");
            });
    // The queries have no ORDER BY, so rows may come in any order. Columns wait here with their
    // positions until all are read.
    QHash<QString, std::vector<std::pair<int, QString>>> positioned;
    forEachRow(s, QStringLiteral("SELECT CONSTRAINT_NAME, COLUMN_NAME, POSITION FROM user_cons_columns") +
                   among("TABLE_NAME", names.tables), [&] {
        positioned[text("CONSTRAINT_NAME")].emplace_back(number(s, QStringLiteral("POSITION")), text("COLUMN_NAME"));
    });
    placeInOrder(positioned, [&](const QString &name) -> QStringList & { return held.constraints[name].columns; });
    forEachRow(s, QStringLiteral("SELECT INDEX_NAME, TABLE_NAME, UNIQUENESS FROM user_indexes") + among("TABLE_NAME", names.tables), [&] {
        HeldIndex &ix = held.indexes[text("INDEX_NAME")];
        ix.table = text("TABLE_NAME");
        ix.unique = text("UNIQUENESS") == QLatin1String("UNIQUE");
    });
    // Must be emptied before reuse. Otherwise constraint columns would be placed under `indexes`
    // too, and a primary key's index of the same name would list its columns twice.
    positioned.clear();
    forEachRow(s, QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME, COLUMN_POSITION FROM user_ind_columns") +
                   among("TABLE_NAME", names.tables), [&] {
        positioned[text("INDEX_NAME")].emplace_back(number(s, QStringLiteral("COLUMN_POSITION")), text("COLUMN_NAME"));
    });
    placeInOrder(positioned, [&](const QString &name) -> QStringList & { return held.indexes[name].columns; });
    forEachRow(s, QStringLiteral("SELECT SEQUENCE_NAME FROM user_sequences") + among("SEQUENCE_NAME", names.sequences),
            [&] { held.sequences.insert(text("SEQUENCE_NAME")); });
    forEachRow(s,
            QStringLiteral("SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_NAME, STATUS, TRIGGER_BODY "
                           "FROM user_triggers") +
                among("TRIGGER_NAME", names.triggers),
            [&] {
                // The values fill the trigger's fields by position, so their order must follow the
                // field order of that type.
                held.triggers.insert(text("TRIGGER_NAME"), {text("TABLE_NAME"), text("TRIGGER_TYPE"),
                                                             text("TRIGGERING_EVENT"), text("STATUS"),
                                                             text("TRIGGER_BODY")});
            });

    // Not limited to the given names: this counts all objects of the schema, by type.
    forEachRow(s, QStringLiteral("SELECT OBJECT_TYPE, COUNT(*) AS N FROM user_objects GROUP BY OBJECT_TYPE"),
            [&] { held.objectCounts.insert(text("OBJECT_TYPE"), static_cast<int>(s.intByName(QStringLiteral("N")))); });

    // The catalogs and the identity record, where their columns are there to be read.
    const auto has = [&held](const char *table, std::initializer_list<const char *> columns) {
        // Relies on `tables` being filled already. A table left out of `names.tables` counts as
        // absent here, even if the database has it. One missing column also gives false, since
        // selecting it would make the query fail.
        const auto t = held.tables.constFind(QLatin1String(table));
        if (t == held.tables.constEnd())
            return false;
        return std::all_of(columns.begin(), columns.end(),
                           [&t](const char *c) { return t->contains(QLatin1String(c)); });
    };
    if (has("TYPE_UNIT", {"TYPE_ID", "NAME", "POSSIBILITY"})) {
        // Set before any row is read, so a readable but empty catalog differs from one that could
        // not be queried.
        held.deviceTypes.emplace();
        forEachRow(s, QStringLiteral("SELECT TYPE_ID, NAME, POSSIBILITY FROM TYPE_UNIT"), [&] {
            (*held.deviceTypes)[s.intByName(QStringLiteral("TYPE_ID"))] = {text("NAME"),
                                                                           s.intByName(QStringLiteral("POSSIBILITY"))};
        });
    }
    if (has("TYPE_TASK", {"TYPE_ID", "NAME"})) {
        held.taskTypes.emplace();
        // Rows are keyed by TYPE_ID; if an id repeats, the last row read stays.
        forEachRow(s, QStringLiteral("SELECT TYPE_ID, NAME FROM TYPE_TASK"),
                [&] { (*held.taskTypes)[s.intByName(QStringLiteral("TYPE_ID"))] = text("NAME"); });
    }
    if (has("DATABASE_INFO", {"VERSION"})) {
        held.versions.emplace();
        // Every row is kept, so a record with several versions, or none, stays visible to the
        // caller.
        forEachRow(s, QStringLiteral("SELECT VERSION FROM DATABASE_INFO"), [&] { *held.versions << text("VERSION"); });
    }
    return held;
}

} // namespace dbu::verify
