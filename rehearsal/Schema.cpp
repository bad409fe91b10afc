// The schema as the USER_ views describe it, with the lookups the script and
// the copy need: a table's key, its parents, the index that enforces a key.

#include "Schema.h"

#include <QRegularExpression>

namespace dbu::rehearsal {

QString ColumnInfo::typeText() const
{
    if (dataType == QLatin1String("NUMBER")) {
        if (!precision && !scale)
            return dataType;
        if (!precision)
            return QStringLiteral("NUMBER(*,%1)").arg(*scale);
        if (!scale || *scale == 0)
            return QStringLiteral("NUMBER(%1)").arg(*precision);
        return QStringLiteral("NUMBER(%1,%2)").arg(*precision).arg(*scale);
    }
    if (dataType == QLatin1String("FLOAT"))
        return precision ? QStringLiteral("FLOAT(%1)").arg(*precision) : dataType;
    const std::int64_t characters = charLength > 0 ? charLength : dataLength;
    if (dataType == QLatin1String("VARCHAR2") || dataType == QLatin1String("CHAR"))
        return QStringLiteral("%1(%2%3)").arg(dataType).arg(characters).arg(
            charUsed == QLatin1String("C") ? QStringLiteral(" CHAR") : QString());
    if (dataType == QLatin1String("NVARCHAR2") || dataType == QLatin1String("NCHAR"))
        return QStringLiteral("%1(%2)").arg(dataType).arg(characters);
    if (dataType == QLatin1String("RAW"))
        return QStringLiteral("RAW(%1)").arg(dataLength);
    return dataType;
}

const ColumnInfo *TableInfo::column(const QString &columnName) const
{
    for (const ColumnInfo &c : columns)
        if (c.name == columnName)
            return &c;
    return nullptr;
}

std::optional<QString> ConstraintInfo::notNullColumn() const
{
    if (type != u'C')
        return std::nullopt;
    static const QRegularExpression form(QString::fromLatin1(R"re(^\s*"([^"]+)"\s+IS\s+NOT\s+NULL\s*$)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(condition);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

const TableInfo *Schema::table(const QString &name) const
{
    for (const TableInfo &t : tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

const ConstraintInfo *Schema::constraint(const QString &name) const
{
    for (const ConstraintInfo &c : constraints)
        if (c.name == name)
            return &c;
    return nullptr;
}

const ConstraintInfo *Schema::primaryKey(const QString &tableName) const
{
    for (const ConstraintInfo &c : constraints)
        if (c.type == u'P' && c.table == tableName)
            return &c;
    return nullptr;
}

const IndexInfo *Schema::enforcingIndex(const ConstraintInfo &key) const
{
    for (const IndexInfo &ix : indexes)
        if (ix.name == key.indexName && ix.table == key.table)
            return &ix;
    return nullptr;
}

QStringList Schema::parents(const QString &tableName) const
{
    QStringList out;
    for (const ConstraintInfo &c : constraints) {
        if (c.type != u'R' || c.table != tableName)
            continue;
        if (const ConstraintInfo *key = constraint(c.refConstraint); key && !out.contains(key->table))
            out << key->table;
    }
    return out;
}

} // namespace dbu::rehearsal
