// What the catalog knows beyond holding the objects: how a value is stored in
// a column (converted, measured in the database's character sets, refused
// with Oracle's error), how keys find their rows, how sequences draw numbers.

#include "emulator/catalog/Catalog.h"

#include "emulator/OracleErrors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

Database *Database::schema(const QString &owner)
{
    return const_cast<Database *>(std::as_const(*this).schema(owner));
}

const Database *Database::schema(const QString &owner) const
{
    if (owner.isEmpty() || owner == user)
        return this;
    for (const Database &other : otherSchemas)
        if (other.user == owner)
            return &other;
    return nullptr;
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
    charSemantics = false;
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

Decimal Database::drawNumber(const Decimal &next)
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

const Decimal &sequenceCeiling()
{
    static const Decimal v = *Decimal::parse(u"9999999999999999999999999999");
    return v;
}

const Decimal &sequenceFloor()
{
    static const Decimal v = *Decimal::parse(u"-999999999999999999999999999");
    return v;
}

Decimal wholeSteps(const Decimal &span, const Decimal &step)
{
    const Decimal size = step.isNegative() ? -step : step;
    // The quotient is exact to far more digits than a span holds; only its
    // fraction goes.
    Decimal q = (span / size).truncated();
    if ((q * size).compare(span) > 0)
        q = q - Decimal::fromInt(1);
    return q;
}

Decimal Sequence::lowest() const
{
    return minValue.value_or(ascending() ? Decimal::fromInt(1) : sequenceFloor());
}

Decimal Sequence::highest() const
{
    return maxValue.value_or(ascending() ? sequenceCeiling() : Decimal::fromInt(-1));
}

bool Sequence::pastEnd(const Decimal &value) const
{
    return ascending() ? value.compare(highest()) > 0 : value.compare(lowest()) < 0;
}

Decimal Sequence::numbersLeft(const Decimal &from) const
{
    if (pastEnd(from))
        return Decimal();
    const Decimal span = ascending() ? highest() - from : from - lowest();
    return wholeSteps(span, increment) + Decimal::fromInt(1);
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

std::vector<int> uniquePositions(const Index &index, const Table &table)
{
    if (!index.constraint.isEmpty())
        if (const Constraint *c = table.constraint(index.constraint))
            return columnPositions(table, c->columns);
    return keyPositions(index, table);
}

const Index *enforcingIndex(const Database &db, const QString &constraint)
{
    // Mostly the key's own index, of its name.
    const auto own = db.indexes.find(constraint);
    if (own != db.indexes.end() && own->second.constraint == constraint)
        return &own->second;
    for (const auto &[name, ix] : db.indexes)
        if (ix.constraint == constraint)
            return &ix;
    return nullptr;
}

void rebuildEntries(Index &index, const Table &table)
{
    index.entries.clear();
    if (!index.checksUniqueness())
        return;
    const std::vector<int> positions = uniquePositions(index, table);
    for (const Row &r : table.rows)
        if (auto k = indexKey(index, positions, r))
            index.entries.insert(std::move(*k));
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

const CharacterSet &characterSetOf(const ColumnType &type, const Database &db)
{
    const bool national = type.base == ColumnType::NVarchar2 || type.base == ColumnType::NChar ||
                          type.base == ColumnType::NClob;
    return national ? *db.nationalSet : *db.characterSet;
}

qsizetype textLength(const QString &text, const ColumnType &type, const Database &db)
{
    return type.countsCharacters() ? text.size() : characterSetOf(type, db).byteLength(text);
}

int longestDeclared(const ColumnType &type, const Database &db)
{
    switch (type.base) {
    case ColumnType::Varchar2:
    case ColumnType::Char:
    case ColumnType::Raw:
        return type.maxBytes();  // bytes, or characters
    case ColumnType::NVarchar2:
    case ColumnType::NChar:
        // Characters: AL16UTF16 2000 (NCHAR 1000), UTF8 4000 (NCHAR 2000).
        return db.nationalSet->maxBytesPerCharacter() == 2 ? type.maxBytes() / 2 : type.maxBytes();
    default:
        break;
    }
    return 0;
}

int dataLength(const ColumnType &type, const Database &db)
{
    if (!type.isText())
        return type.length;
    const int cap = type.maxBytes();
    if (!type.countsCharacters())
        return type.length;
    return std::min(cap, type.length * characterSetOf(type, db).maxBytesPerCharacter());
}

Value storeAs(const Value &value, const Column &column, const Database &db, const QString &table)
{
    if (value.isNull())
        return value;
    const ColumnType &t = column.type;
    switch (t.base) {
    case ColumnType::Number: {
        Value n = toNumber(value);
        if (t.precision < 0 && !t.scaleOnly)
            return n;
        n = roundToScale(n, t.scale);
        if (t.precision >= 0 && integerDigits(n) > t.precision - t.scale)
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
    case ColumnType::Timestamp:
        return toDate(value, db);
    case ColumnType::NVarchar2:
    case ColumnType::Varchar2:
    case ColumnType::Char:
    case ColumnType::NChar: {
        // What the set cannot hold is kept as its replacement character.
        QString text = characterSetOf(t, db).kept(sqlText(value, db));
        const qsizetype length = textLength(text, t, db);
        if (length > t.length)
            throw ora::valueTooLarge(db.user, table, column.name, length, t.length);
        // Fixed-length text is kept padded with blanks.
        if (t.base == ColumnType::Char || t.base == ColumnType::NChar)
            text += QString(t.length - length, u' ');
        return Value::text(text);
    }
    case ColumnType::Clob:
    case ColumnType::NClob:
    case ColumnType::Long:
        return Value::text(characterSetOf(t, db).kept(sqlText(value, db)));
    case ColumnType::LongRaw:
    case ColumnType::Blob:
    case ColumnType::Raw: {
        if (value.kind() == Value::Kind::Date)
            throw ora::inconsistentTypes(QStringLiteral("BINARY"), QStringLiteral("DATE"));
        QString text = value.toText().toUpper();
        for (QChar c : text)
            if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
                throw ora::invalidHexNumber();
        // An odd number of digits gets a leading zero, as HEXTORAW does.
        if (text.size() % 2)
            text.prepend(u'0');
        if (t.base == ColumnType::Raw && text.size() / 2 > t.length)
            throw ora::valueTooLarge(db.user, table, column.name, text.size() / 2, t.length);
        return Value::text(text);
    }
    }
    return value;
}

QString ColumnType::sqlText() const
{
    const QString semantics = charSemantics ? QStringLiteral(" CHAR") : QString();
    switch (base) {
    case Number:
        if (scaleOnly)
            return QStringLiteral("NUMBER(*,%1)").arg(scale);
        if (precision < 0)
            return QStringLiteral("NUMBER");
        if (scale != 0)
            return QStringLiteral("NUMBER(%1,%2)").arg(precision).arg(scale);
        return QStringLiteral("NUMBER(%1)").arg(precision);
    case Float:
        return QStringLiteral("FLOAT(%1)").arg(precision);
    case Timestamp:
        return QStringLiteral("TIMESTAMP(%1)").arg(precision);
    case Varchar2:
    case Char:
        return QStringLiteral("%1(%2%3)").arg(dataType()).arg(length).arg(semantics);
    case NVarchar2:
    case NChar:
    case Raw:
        return QStringLiteral("%1(%2)").arg(dataType()).arg(length);
    case Date:
    case LongRaw:
    case Clob:
    case NClob:
    case Blob:
    case Long:
        break;
    }
    return dataType();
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
    case Char:
        return QStringLiteral("CHAR");
    case NChar:
        return QStringLiteral("NCHAR");
    case Timestamp:
        return QStringLiteral("TIMESTAMP(%1)").arg(precision);
    case Clob:
        return QStringLiteral("CLOB");
    case NClob:
        return QStringLiteral("NCLOB");
    case Blob:
        return QStringLiteral("BLOB");
    case Raw:
        return QStringLiteral("RAW");
    case Long:
        return QStringLiteral("LONG");
    }
    return QString();
}

} // namespace dbu::emulator
