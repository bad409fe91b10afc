// The one textual form in which every table of the upgrade is created:
// columns, then constraints, in the definition's order, and the fixed storage clause.

#include "TableDef.h"

#include <QStringList>

namespace dbu {

QString columnClause(const ColumnDef &c)
{
    QString item = c.name + u' ' + c.type;
    if (!c.defaultValue.isEmpty())
        item += QStringLiteral(" DEFAULT ") + c.defaultValue;
    if (c.notNull)
        item += QStringLiteral(" NOT NULL");
    return item;
}

QString quoted(const QString &text) { return u'\'' + text + u'\''; }

namespace {

QString constraintItem(const ConstraintDef &c)
{
    if (c.kind == ConstraintDef::PrimaryKey)
        return QStringLiteral("CONSTRAINT ") + c.name + QStringLiteral(" PRIMARY KEY (") + c.columns + u')';
    return QStringLiteral("CONSTRAINT ") + c.name + QStringLiteral(" FOREIGN KEY (") + c.columns +
           QStringLiteral(") REFERENCES ") + c.refTable + u'(' + c.refColumns + u')';
}

} // namespace

QString createTableStatement(const TableDef &table)
{
    QStringList items;
    for (const ColumnDef &c : table.columns)
        items << columnClause(c);
    for (const ConstraintDef &c : table.constraints)
        items << constraintItem(c);
    return QStringLiteral("CREATE TABLE ") + table.name + u'(' + items.join(u',') +
           QStringLiteral(") TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING");
}

DeclaredType declaredType(const QString &type)
{
    DeclaredType declared;
    const qsizetype open = type.indexOf(u'(');
    declared.dataType = open < 0 ? type : type.left(open);
    const int size = open < 0 ? -1 : type.mid(open + 1, type.indexOf(u')') - open - 1).toInt();
    if (declared.dataType == QLatin1String("NUMBER")) {
        declared.precision = size;
        declared.scale = size < 0 ? -1 : 0;
    } else if (declared.dataType == QLatin1String("FLOAT")) {
        declared.precision = size < 0 ? 126 : size;
    } else if (size >= 0) {
        declared.length = size;
    }
    return declared;
}

QString additionStatement(const ColumnAddition &addition)
{
    QStringList items;
    for (const ColumnDef &c : addition.columns)
        items << columnClause(c);
    const QString list = items.join(u',');
    const QString added = addition.form == ColumnAddition::Form::Bare ? list
                          : addition.form == ColumnAddition::Form::List
                              ? u'(' + list + u')'
                              : u'(' + list + QStringLiteral(" )");
    return QStringLiteral("ALTER TABLE ") + addition.table + QStringLiteral(" ADD ") + added;
}

QString additionProbe(const ColumnAddition &addition)
{
    const QString column = addition.columns.front().name.toLower();
    return QStringLiteral("SELECT ") + (addition.probeByMaximum ? QStringLiteral("MAX(") + column + u')' : column) +
           QStringLiteral(" FROM ") + addition.table.toLower();
}

QString createSequenceStatement(const SequenceDef &sequence)
{
    return QStringLiteral("CREATE SEQUENCE ") + sequence.name;
}

QString sequenceProbe(const SequenceDef &sequence)
{
    return QStringLiteral("SELECT COUNT(*) FROM user_sequences WHERE sequence_name = ") + quoted(sequence.name);
}

QString triggerBody(const TriggerDef &trigger)
{
    return QStringLiteral("BEGIN SELECT ") + trigger.sequence + QStringLiteral(".NEXTVAL INTO :NEW.") + trigger.column +
           QStringLiteral(" FROM DUAL; END;");
}

QString createTriggerStatement(const TriggerDef &trigger)
{
    return QStringLiteral("CREATE OR REPLACE TRIGGER ") + trigger.name + QStringLiteral(" BEFORE INSERT ON ") +
           trigger.table + QStringLiteral(" FOR EACH ROW ") + triggerBody(trigger);
}

QString triggerProbe(const TriggerDef &trigger)
{
    return QStringLiteral("SELECT COUNT(*) FROM user_triggers WHERE trigger_name = ") + quoted(trigger.name);
}

QString createIndexStatement(const IndexDef &index)
{
    return QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) +
           QStringLiteral("INDEX ") + index.name + QStringLiteral(" ON ") + index.table + u'(' + index.key + u')';
}

QString creationCaption(const QString &displayName)
{
    return QStringLiteral("Создание таблицы \"") + displayName + u'"';
}

} // namespace dbu
