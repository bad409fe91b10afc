#include "Catalog.h"

#include "OracleErrors.h"

#include <cmath>

namespace dbu::emulator {

int Table::columnIndex(const QString &column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return static_cast<int>(i);
    return -1;
}

const Constraint *Table::primaryKey() const
{
    for (const Constraint &c : constraints)
        if (c.kind == Constraint::PrimaryKey)
            return &c;
    return nullptr;
}

const Constraint *Table::constraint(const QString &constraintName) const
{
    for (const Constraint &c : constraints)
        if (c.name == constraintName)
            return &c;
    return nullptr;
}

bool Table::nullable(int column) const
{
    const Column &c = columns[static_cast<std::size_t>(column)];
    if (c.declaredNotNull)
        return false;
    const Constraint *pk = primaryKey();
    return !(pk && pk->columns.contains(c.name));
}

Table *Database::findTable(const QString &name)
{
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
}

const Table *Database::findTable(const QString &name) const
{
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
}

QString Database::newSystemName()
{
    return QStringLiteral("SYS_C%1").arg(++systemNames, 7, 10, QChar(u'0'));
}

namespace {

DbError logMismatch()
{
    return DbError(QStringLiteral("The redo log does not match its dump: a statement drew other values than recorded"));
}

} // namespace

void Database::endSession()
{
    sessionTimeZone.reset();
    dateFormat = QLatin1String(defaultDateFormat);
    for (auto &[name, s] : sequences)
        s.current.reset();
}

std::int64_t Database::statementDate()
{
    if (draws.mode == Draws::Mode::Off)
        return currentLocalDate();
    if (!draws.date) {
        if (draws.mode == Draws::Mode::Replay)
            throw logMismatch();
        draws.date = currentLocalDate();
    }
    return *draws.date;
}

std::int64_t Database::drawNumber(std::int64_t next)
{
    switch (draws.mode) {
    case Draws::Mode::Off:
        return next;
    case Draws::Mode::Record:
        draws.numbers.push_back(next);
        return next;
    case Draws::Mode::Replay:
        break;
    }
    if (draws.replayed >= draws.numbers.size())
        throw logMismatch();
    return draws.numbers[draws.replayed++];
}

bool triggerValid(const Database &db, const Trigger &tr)
{
    const CreateTriggerStmt &d = tr.definition;
    const Table *t = db.findTable(d.table);
    return d.bodyValid && t && t->columnIndex(d.column) >= 0 && db.sequences.count(d.sequence) > 0;
}

std::vector<int> keyPositions(const Index &index, const Table &table)
{
    std::vector<int> positions;
    positions.reserve(index.keys.size());
    for (const IndexKey &k : index.keys)
        positions.push_back(k.column.isEmpty() ? -1 : table.columnIndex(k.column));
    return positions;
}

std::optional<std::string> indexKey(const Index &index, const std::vector<int> &positions, const Row &row)
{
    std::string key;
    bool allNull = true;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Value &v = positions[i] < 0 ? index.keys[i].constant : row[static_cast<std::size_t>(positions[i])];
        allNull = allNull && v.isNull();
        appendKey(key, v);
    }
    if (allNull)
        return std::nullopt;
    return key;
}

std::optional<std::string> columnsKey(const std::vector<int> &positions, const Row &row)
{
    std::string key;
    for (int p : positions) {
        const Value &v = row[static_cast<std::size_t>(p)];
        if (v.isNull())
            return std::nullopt;
        appendKey(key, v);
    }
    return key;
}

std::vector<int> columnPositions(const Table &table, const QStringList &columns)
{
    std::vector<int> positions;
    positions.reserve(static_cast<std::size_t>(columns.size()));
    for (const QString &c : columns)
        positions.push_back(table.columnIndex(c));
    return positions;
}

Value toNumber(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Int:
    case Value::Kind::Decimal:
        return value;
    case Value::Kind::Text: {
        const auto n = parseNumber(value.textRef());
        if (!n)
            throw ora::invalidNumber();
        return *n;
    }
    case Value::Kind::Date:
        break;
    }
    throw ora::inconsistentTypes(QStringLiteral("NUMBER"), QStringLiteral("DATE"));
}

Value toDate(const Value &value, const Database &db)
{
    switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Date:
        return value;
    case Value::Kind::Text:
        return Value::date(DateFormat(db.dateFormat).parse(value.textRef(), currentLocalDate()));
    case Value::Kind::Int:
    case Value::Kind::Decimal:
        break;
    }
    throw ora::inconsistentTypes(QStringLiteral("DATE"), QStringLiteral("NUMBER"));
}

QString sqlText(const Value &value, const Database &db)
{
    switch (value.kind()) {
    case Value::Kind::Int:
    case Value::Kind::Decimal:
        return oracleNumberText(value);
    case Value::Kind::Date:
        return DateFormat(db.dateFormat).format(value.dateSeconds());
    case Value::Kind::Null:
    case Value::Kind::Text:
        break;
    }
    return value.toText();
}

Value storeAs(const Value &value, const Column &column, const Database &db, const QString &table)
{
    if (value.isNull())
        return value;
    const ColumnType &t = column.type;
    switch (t.base) {
    case ColumnType::Number: {
        Value n = toNumber(value);
        if (t.precision < 0)
            return n;
        n = roundToScale(n, t.scale);
        if (integerDigits(n) > t.precision - t.scale)
            throw ora::precisionExceeded();
        return n;
    }
    case ColumnType::Float: {
        const Value n = toNumber(value);
        // FLOAT(p) keeps p binary digits: about p * log10(2) decimal ones.
        const int digits = static_cast<int>(std::ceil(t.precision * 0.30103));
        return roundToSignificant(n, digits);
    }
    case ColumnType::Date:
        return toDate(value, db);
    case ColumnType::NVarchar2:
    case ColumnType::Varchar2: {
        const QString text = sqlText(value, db);
        const qsizetype length = t.base == ColumnType::NVarchar2 ? text.size() : text.toUtf8().size();
        if (length > t.length)
            throw ora::valueTooLarge(db.user, table, column.name, length, t.length);
        return Value::text(text);
    }
    case ColumnType::LongRaw: {
        if (value.kind() == Value::Kind::Date)
            throw ora::inconsistentTypes(QStringLiteral("BINARY"), QStringLiteral("DATE"));
        const QString text = value.toText().toUpper();
        for (QChar c : text)
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
                throw ora::invalidHexNumber();
        // An odd number of digits gets a leading zero, as HEXTORAW does.
        return Value::text(text.size() % 2 ? u'0' + text : text);
    }
    }
    return value;
}

QString ColumnType::sqlText() const
{
    switch (base) {
    case Number:
        if (precision < 0)
            return QStringLiteral("NUMBER");
        if (scale != 0)
            return QStringLiteral("NUMBER(%1,%2)").arg(precision).arg(scale);
        return QStringLiteral("NUMBER(%1)").arg(precision);
    case Float:
        return QStringLiteral("FLOAT(%1)").arg(precision);
    case Date:
        return QStringLiteral("DATE");
    case NVarchar2:
        return QStringLiteral("NVARCHAR2(%1)").arg(length);
    case Varchar2:
        return QStringLiteral("VARCHAR2(%1)").arg(length);
    case LongRaw:
        return QStringLiteral("LONG RAW");
    }
    return QString();
}

QString ColumnType::dataType() const
{
    switch (base) {
    case Number:
        return QStringLiteral("NUMBER");
    case Float:
        return QStringLiteral("FLOAT");
    case Date:
        return QStringLiteral("DATE");
    case NVarchar2:
        return QStringLiteral("NVARCHAR2");
    case Varchar2:
        return QStringLiteral("VARCHAR2");
    case LongRaw:
        return QStringLiteral("LONG RAW");
    }
    return QString();
}

} // namespace dbu::emulator
