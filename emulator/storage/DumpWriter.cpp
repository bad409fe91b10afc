#include "emulator/storage/DumpWriter.h"

#include "emulator/storage/DumpDialect.h"

#include <QStringList>

#include <functional>

namespace dbu::emulator {

QString sqlLiteral(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return QStringLiteral("NULL");
    case Value::Kind::Int:
    case Value::Kind::Decimal:
        return formatNumber(v);
    case Value::Kind::Date:
        return QStringLiteral("TO_DATE('%1','YYYY-MM-DD HH24:MI:SS')").arg(formatDate(v.dateSeconds()));
    case Value::Kind::Text:
        return stringLiteral(v.textRef());
    }
    return QString();
}

namespace {

// Whether a primary or unique key enforces itself with the index it came with.
bool ownsIndex(const Database &db, const Constraint &key)
{
    const Index *ix = enforcingIndex(db, key.name);
    return !ix || ix->madeForKey;
}

QString createIndex(const Index &ix, const QString &prefix)
{
    QStringList keys;
    for (const IndexKey &k : ix.keys)
        keys << (k.column.isEmpty() ? sqlLiteral(k.constant) : sqlName(k.column));
    return createIndexStatement(ix.unique ? QStringLiteral("UNIQUE ") : QString(), prefix + sqlName(ix.name),
                                prefix + sqlName(ix.table), keys) +
           QStringLiteral(";\n");
}

// Each table with its rows; a primary key that owns its index inside its table.
void appendTables(QString &out, const Database &db, const QString &prefix, const std::function<void(bool)> &flush)
{
    for (const auto &[name, t] : db.tables) {
        QStringList items;
        QStringList columns;
        for (const Column &c : t.columns) {
            QString item = sqlName(c.name) + u' ' + c.type.sqlText();
            if (!c.defaultText.isEmpty())
                item += QStringLiteral(" DEFAULT ") + c.defaultText;
            // A default's text keeps the blank that ended it.
            if (c.declaredNotNull)
                item += c.defaultText.endsWith(u' ') ? QStringLiteral("NOT NULL") : QStringLiteral(" NOT NULL");
            items << item;
            columns << sqlName(c.name);
        }
        if (const Constraint *pk = t.primaryKey(); pk && ownsIndex(db, *pk))
            items << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(sqlName(pk->name), nameList(pk->columns, sqlName));
        out += u'\n';
        out += QStringLiteral("CREATE TABLE %1(%2)%3;\n").arg(prefix + sqlName(name), items.join(u','), storageClause(t.storage, sqlName));
        const QString insert = QStringLiteral("INSERT INTO %1(%2) VALUES(").arg(prefix + sqlName(name), columns.join(u','));
        for (const Row &r : t.rows) {
            out += insert;
            for (std::size_t i = 0; i < r.size(); ++i) {
                if (i)
                    out += u',';
                out += sqlLiteral(r[i]);
            }
            out += QStringLiteral(");\n");
            flush(false);
        }
    }
}

void appendKeysOnEarlierIndexes(QString &out, const Database &db, const QString &prefix)
{
    // A key on an index that was there before it follows that index, and
    // both come before the other constraints, which may refer to the key.
    bool first = true;
    for (const auto &[name, t] : db.tables) {
        for (const Constraint &c : t.constraints) {
            if ((c.kind != Constraint::PrimaryKey && c.kind != Constraint::Unique) || ownsIndex(db, c))
                continue;
            if (first)
                out += u'\n';
            first = false;
            out += createIndex(*enforcingIndex(db, c.name), prefix);
            out += QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3 (%4);\n")
                       .arg(prefix + sqlName(name), sqlName(c.name),
                            c.kind == Constraint::PrimaryKey ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"),
                            nameList(c.columns, sqlName));
        }
    }
}

void appendOtherConstraints(QString &out, const Database &db, const QString &prefix)
{
    // Unique keys, checks and foreign keys follow every table and row, so
    // that the order of the tables never matters.
    bool first = true;
    for (const auto &[name, t] : db.tables) {
        for (const Constraint &c : t.constraints) {
            if (c.kind == Constraint::PrimaryKey || (c.kind == Constraint::Unique && !ownsIndex(db, c)))
                continue;
            if (first)
                out += u'\n';
            first = false;
            const QString add = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 ").arg(prefix + sqlName(name), sqlName(c.name));
            if (c.kind == Constraint::Unique)
                out += add + QStringLiteral("UNIQUE (%1);\n").arg(nameList(c.columns, sqlName));
            else if (c.kind == Constraint::Check)
                out += add + QStringLiteral("CHECK (%1);\n").arg(c.condition);
            else
                out += add + QStringLiteral("FOREIGN KEY (%1) REFERENCES %2(%3)%4;\n")
                                 .arg(nameList(c.columns, sqlName), prefix + sqlName(c.refTable), nameList(c.refColumns, sqlName),
                                      c.deleteRule == QLatin1String("NO ACTION") ? QString()
                                                                                 : QStringLiteral(" ON DELETE ") + c.deleteRule);
        }
    }
}

// Indexes of their own; an index that came with its key comes with the key.
void appendIndexes(QString &out, const Database &db, const QString &prefix)
{
    bool first = true;
    for (const auto &[name, ix] : db.indexes) {
        if (!ix.constraint.isEmpty())
            continue;  // comes with its key
        if (first)
            out += u'\n';
        first = false;
        out += createIndex(ix, prefix);
    }
}

void appendSequences(QString &out, const Database &db, const QString &prefix)
{
    if (!db.sequences.empty())
        out += u'\n';
    for (const auto &[name, s] : db.sequences) {
        out += QStringLiteral("CREATE SEQUENCE %1").arg(prefix + sqlName(name));
        // Only what differs from the defaults; a used-up sequence stands one
        // step past its end, a form only a dump may give.
        if (s.minValue && (s.minValue->compare(Decimal::fromInt(1)) != 0 || !s.ascending()))
            out += QStringLiteral(" MINVALUE %1").arg(s.minValue->toPlainText());
        if (s.maxValue)
            out += QStringLiteral(" MAXVALUE %1").arg(s.maxValue->toPlainText());
        if (s.increment.compare(Decimal::fromInt(1)) != 0)
            out += QStringLiteral(" INCREMENT BY %1").arg(s.increment.toPlainText());
        if (s.cycle)
            out += QStringLiteral(" CYCLE");
        if (s.cache.isZero())
            out += QStringLiteral(" NOCACHE");
        else if (s.cache.compare(Decimal::fromInt(defaultSequenceCache)) != 0)
            out += QStringLiteral(" CACHE %1").arg(s.cache.toPlainText());
        if (s.order)
            out += QStringLiteral(" ORDER");
        out += QStringLiteral(" START WITH %1;\n").arg(s.next.toPlainText());
    }
}

void appendTriggers(QString &out, const Database &db, const QString &prefix)
{
    for (const auto &[name, tr] : db.triggers) {
        out += QStringLiteral("\nCREATE OR REPLACE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW\n%3\n/\n")
                   .arg(prefix + sqlName(name), prefix + sqlName(tr.definition.table), tr.definition.body);
    }
}

// The objects of one schema; `prefix` qualifies their names ("OWNER.") for a
// schema other than the owner's. `flush` hands on what is written so far.
void appendObjects(QString &out, const Database &db, const QString &prefix, const std::function<void(bool)> &flush)
{
    appendTables(out, db, prefix, flush);
    appendKeysOnEarlierIndexes(out, db, prefix);
    appendOtherConstraints(out, db, prefix);
    appendIndexes(out, db, prefix);
    appendSequences(out, db, prefix);
    appendTriggers(out, db, prefix);
}

} // namespace

void writeDump(const Database &db, const std::function<void(const QString &)> &write)
{
    // Written in pieces of about a megabyte: a large dump is never held twice.
    QString out;
    const std::function<void(bool)> flush = [&](bool always) {
        if (always || out.size() > (1 << 19)) {
            write(out);
            out.clear();
        }
    };
    out += QLatin1String(dumpHeader) + u'\n';
    // Only a database of other character sets than the defaults says so.
    out += createDatabaseLine(*db.characterSet, *db.nationalSet);
    out += createUserLine(sqlName(db.user), db.password);
    out += QStringLiteral("ALTER SESSION SET TIME_ZONE = %1;\n").arg(sqlLiteral(Value::text(db.timeZone)));
    appendObjects(out, db, QString(), flush);
    for (const Database &other : db.otherSchemas) {
        out += u'\n' + createUserLine(sqlName(other.user), other.password);
        appendObjects(out, other, sqlName(other.user) + u'.', flush);
    }
    out += QLatin1String(dumpTrailer) + u'\n';
    flush(true);
}

QString dumpText(const Database &db)
{
    QString text;
    writeDump(db, [&](const QString &piece) { text += piece; });
    return text;
}

} // namespace dbu::emulator
