// The step recipes: each probes the dictionary or the data and acts only
// where the database is not yet at the wanted level, so every step of the
// upgrade can run again on a database it has already brought there.

#include "Recipes.h"

#include "DbError.h"
#include "Query.h"
#include "Session.h"
#include "StepLog.h"
#include "StepRunner.h"

namespace dbu {

namespace {

void logged(StepRunner &run, const QString &statement, const QString &caption)
{
    run.session().setText(statement);
    run.Restructure(caption);
}

} // namespace

QString asciiUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

void RunLogged(StepRunner &run, const LoggedStatement &step) { logged(run, step.statement, step.caption); }

void CreateUnlessPresent(StepRunner &run, const LoggedStatement &step, const QString &countQuery)
{
    run.session().setText(step.statement);
    run.Restructure(step.caption, [&](const DbError &error) {
        return error.message().contains(QLatin1String("ORA-00955")) && ProbeCount(run, countQuery);
    });
}

bool ProbeCount(StepRunner &run, const QString &countQuery)
{
    return queryInt(run.session(), countQuery) > 0;
}

bool EnsureTable(StepRunner &run, const QString &table, const std::vector<LoggedStatement> &pairs)
{
    if (ProbeCount(run, QStringLiteral("SELECT COUNT(*) FROM user_tables WHERE table_name = ") + quoted(table)))
        return false;
    for (const LoggedStatement &pair : pairs)
        RunLogged(run, pair);
    return true;
}

bool EnsureTable(StepRunner &run, const TableDef &table, const std::vector<LoggedStatement> &extra)
{
    std::vector<LoggedStatement> pairs{{createTableStatement(table), creationCaption(table.displayName)}};
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    return EnsureTable(run, table.name, pairs);
}

void EnsureColumn(StepRunner &run, const QString &probe, const QString &alter, const QString &caption)
{
    try {
        queryOpens(run.session(), probe);
        return;
    } catch (...) {
        // Whatever made the probe fail, the column is taken as missing.
    }
    logged(run, alter, caption);
}

namespace {

// The data type of TABLE.COLUMN as the dictionary reports it, ASCII upper
// case; empty when the column does not exist.
QString columnDataType(Session &s, const QString &table, const QString &column)
{
    return asciiUpper(queryText(s,
                                QStringLiteral("SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = ") + quoted(table) +
                                    QStringLiteral(" AND COLUMN_NAME = ") + quoted(column),
                                QStringLiteral("data_type")));
}

} // namespace

void ConvertColumnToFloat(StepRunner &run, const QString &table, const QString &caption)
{
    Session &s = run.session();
    const QString dataType = columnDataType(s, table, convertedPower.name);
    // A POWER_ left behind means an earlier conversion was cut off: it may
    // hold the only copy of the values, so the conversion is resumed from the
    // state it reached instead of being started again or taken as done.
    const bool interrupted = !columnDataType(s, table, conversionTemporary).isEmpty();
    if (dataType == QLatin1String("FLOAT") && !interrupted)
        return;

    run.stepLog().stepUnderWay(caption);
    const QString alter = QStringLiteral("ALTER TABLE ") + table;
    const QString update = QStringLiteral("UPDATE ") + table;
    if (!interrupted) {
        ExecuteSilently(run, alter + QStringLiteral(" ADD(") + conversionTemporary + u' ' + convertedPower.type + u')');
        ExecuteSilently(run, update + QStringLiteral(" SET power_ = power"));
        ExecuteSilently(run, alter + QStringLiteral(" DROP (POWER)"));
        ExecuteSilently(run, alter + QStringLiteral(" ADD (") + columnClause(convertedPower) + u')');
        ExecuteSilently(run, update + QStringLiteral(" SET power = power_"));
    } else if (dataType == QLatin1String("FLOAT")) {
        // Cut off after POWER was added again: copy back only what it lacks,
        // so rows written since then keep their own values.
        ExecuteSilently(run, update + QStringLiteral(" SET power = power_ WHERE power IS NULL"));
    } else {
        if (!dataType.isEmpty()) {
            // The old POWER still holds every value: copy it again, then drop it.
            ExecuteSilently(run, update + QStringLiteral(" SET power_ = power"));
            ExecuteSilently(run, alter + QStringLiteral(" DROP (POWER)"));
        }
        ExecuteSilently(run, alter + QStringLiteral(" ADD (") + columnClause(convertedPower) + u')');
        ExecuteSilently(run, update + QStringLiteral(" SET power = power_"));
    }
    logged(run, alter + QStringLiteral(" DROP (POWER_)"), caption);
}

void ReplacePrimaryKey(StepRunner &run, const QString &table, const QString &constraint, int wantedCount,
                       const QString &columns, const QString &caption)
{
    const auto count = queryInt(run.session(), QStringLiteral("SELECT COUNT(*) FROM user_cons_columns WHERE constraint_name = ") +
                                                   quoted(constraint));
    if (count == wantedCount)
        return;
    if (count > 0) {
        run.stepLog().stepUnderWay(caption);
        try {
            ExecuteSilently(run, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") + constraint);
            ExecuteSilently(run, QStringLiteral("DROP INDEX ") + constraint);
        } catch (...) {
            // The old key may already be gone in part; the ADD below decides.
        }
    } else {
        // A drop cut off between the key and its index leaves the old index
        // under the key's name, which the new key's index needs.
        if (ProbeCount(run, QStringLiteral("SELECT COUNT(*) FROM user_indexes WHERE index_name = ") + quoted(constraint) +
                                QStringLiteral(" AND table_name = ") + quoted(asciiUpper(table)))) {
            try {
                ExecuteSilently(run, QStringLiteral("DROP INDEX ") + constraint);
            } catch (const DbError &) {
                // An index that serves another key stays; the ADD below reports it.
            }
        }
    }
    logged(run,
           QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + constraint +
               QStringLiteral(" PRIMARY KEY (") + columns + u')',
           caption);
}

void WidenColumn(StepRunner &run, const QString &probe, int wantedLength, const QString &modify,
                 const QString &caption)
{
    if (queryInt(run.session(), probe) == wantedLength)
        return;
    logged(run, modify, caption);
}

void WidenColumn(StepRunner &run, const QString &table, const ColumnDef &column, const QString &caption)
{
    // Only the user's own table answers: a second copy of the schema in the
    // same database (a test or training copy) must not decide for this one.
    WidenColumn(run,
                QStringLiteral("SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = ") + quoted(table) +
                    QStringLiteral(" AND column_name = ") + quoted(column.name) + QStringLiteral(" AND owner = USER"),
                declaredType(column.type).length,
                QStringLiteral("ALTER TABLE ") + table.toLower() + QStringLiteral(" MODIFY ") + column.name.toLower() +
                    u' ' + column.type,
                caption);
}

QString renameTypeStatement(int type_id, const QString &name)
{
    return QStringLiteral("UPDATE type_unit SET name = ") + quoted(name) + QStringLiteral(" WHERE type_id = ") +
           QString::number(type_id);
}

void RenameTypeIf(StepRunner &run, int type_id, const QString &expectedUpper, const QString &newName,
                  const QString &caption)
{
    const QString stored = queryText(run.session(),
                                     QStringLiteral("SELECT name FROM type_unit WHERE type_id = ") + QString::number(type_id),
                                     QStringLiteral("NAME"));
    if (stored.toUpper() != expectedUpper)
        return;
    logged(run, renameTypeStatement(type_id, newName), caption);
}

void ExecuteSilently(StepRunner &run, const QString &statement)
{
    run.session().setText(statement);
    run.session().execute();
}

} // namespace dbu
