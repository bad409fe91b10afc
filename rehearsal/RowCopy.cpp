/*
 * Copies table rows out of a live database into a text file of INSERT statements that closes with
 * a digest of what was written. RowCopier passes its calls on to Copy, which reads a table with
 * one select, turns a row into a statement and adds it to a DumpOutput, which buffers, writes and
 * digests the text. The budget used, the tables cut and the keys of the rows written carry over
 * from one table to the next. A parent table therefore has to be copied before the tables that
 * refer to it, and commit() comes last.
 */
#include "RowCopy.h"

#include "MemoryBudget.h"
#include "engine/DbError.h"
#include "engine/PrivateFile.h"
#include "engine/Progress.h"
#include "engine/Query.h"
#include "engine/Session.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace dbu::rehearsal {

DumpOutput::DumpOutput(const QString &path) : m_file(path)
{
    if (const QString problem = openPrivate(m_file, QIODevice::WriteOnly); !problem.isEmpty())
        fail(problem);
}

void DumpOutput::add(const QString &text)
{
    m_buffer += text.toUtf8();
    // The buffer may pass 1 MiB by the last text added, since a text is never split between two
    // flushes.
    if (m_buffer.size() > (1 << 20))
        flush();
}

void DumpOutput::commit()
{
    // The rest of the buffer must go out first, as only flush() feeds the digest. The digest line
    // itself is written directly and so is not part of what it covers.
    flush();
    const QByteArray digest = m_digest.line();
    if (m_file.write(digest) != digest.size())
        fail();
    if (const QString problem = commitPrivate(m_file); !problem.isEmpty())
        fail(problem);
}

void DumpOutput::flush()
{
    // The bytes enter the digest only after the whole buffer was written, so the digest matches
    // the file's contents. An empty buffer writes 0 bytes of 0 and passes.
    if (m_file.write(m_buffer) != m_buffer.size())
        fail();
    m_digest.add(m_buffer);
    m_buffer.clear();
}

void DumpOutput::fail() { fail(m_file.errorString()); }

void DumpOutput::fail(const QString &problem)
{
    throw DbError(QStringLiteral("The snapshot \"%1\" could not be written: %2").arg(m_file.fileName(), problem));
}

namespace {

// Accepts "-12", ".5", "7." and "1E+10", but not "1,5": a comma written without quotes would split
// the number into two values of the INSERT.
bool looksNumeric(const QString &text)
{
    static const QRegularExpression number(QString::fromLatin1(R"(^-?(\d+\.?\d*|\.\d+)([Ee][+-]?\d+)?$)"));
    return number.match(text).hasMatch();
}

QString selectItem(const ColumnInfo &c)
{
    const QString name = quotedName(c.name);
    // The fixed mask makes the text independent of the session's date format, and literal() reads
    // it back with the same mask.
    if (c.isDate() || c.isTimestamp())
        return QStringLiteral("TO_CHAR(%1,'YYYY-MM-DD HH24:MI:SS')").arg(name);
    // The database's own text of a number is exact; a driver's may not be.
    if (c.isNumber())
        return QStringLiteral("TO_CHAR(%1)").arg(name);
    return name;
}

QString literal(const ColumnInfo &c, const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("NULL");  // Oracle's empty text is NULL
    if (c.isDate() || c.isTimestamp())
        return QStringLiteral("TO_DATE(%1,'YYYY-MM-DD HH24:MI:SS')").arg(stringLiteral(text));
    // A number whose text is not a plain one falls through to the quoted form below, so it still
    // stands as a single value.
    if (c.isNumber() && looksNumeric(text))
        return text;
    return stringLiteral(text);
}

} // namespace

class RowCopier::Copy {
public:
    Copy(Session &live, const Schema &schema, std::int64_t limit, std::int64_t budget)
        : m_live(live), m_schema(schema), m_limit(limit), m_budget(budget)
    {
    }

    // Sets up the progress figures, so it belongs before the first copy(). The total is added to
    // and not reset, which makes it one call per copier. Without a sink the statistics are not
    // queried and report() does nothing.
    void reportTo(ProgressSink sink, const QStringList &tables)
    {
        m_progress = std::move(sink);
        if (!m_progress)
            return;
        forEachRow(m_live, QStringLiteral("SELECT TABLE_NAME, NUM_ROWS FROM USER_TABLES WHERE NUM_ROWS IS NOT NULL"),
                   [&] { m_expected.insert(m_live.textByName(QStringLiteral("TABLE_NAME")),
                                           m_live.intByName(QStringLiteral("NUM_ROWS"))); });
        for (const QString &t : tables)
            m_total += weight(t);
    }

    void copy(const TableInfo &t, DumpOutput &out, SnapshotInfo &info)
    {
        // The insert prefix, the row cost and the result names are worked out once here, because
        // copyRow() uses them again for each row.
        TableCopy c{t, out, insertFor(t), {}, RowCost(t, m_schema), QStringList(qsizetype(t.columns.size()))};
        for (qsizetype i = 0; i < c.values.size(); ++i)
            c.resultColumns << resultColumn(i);
        const QString select = selectFor(t, info);
        report(t, 0, false);
        // The checks look only at tables already in m_cut, so a parent copied after this table
        // would have no effect on its rows.
        c.checks = parentChecks(t);
        registerKeysToKeep(t);
        forEachRow(m_live, select, [&] {
            if (!c.more)
                copyRow(c);
        });
        // Has to come before m_done grows: report() adds this table's weight itself when done, and
        // the other order would count it twice.
        report(t, c.copied, true);
        m_done += weight(t.name);
        if (c.more) {
            // The copy stopped early, so the table's full row count takes a query of its own.
            info.cut.push_back({t.name, c.copied, count(t),
                                c.overBudget ? QStringLiteral("memory budget") : QStringLiteral("row limit")});
            m_cut.insert(t.name);
        } else if (c.leftOut > 0) {
            // Here the whole table was gone through, so the two counters give its size: 40 rows
            // copied and 3 left out make 43.
            info.cut.push_back({t.name, c.copied, c.copied + c.leftOut, QStringLiteral("rows whose parent row was left out")});
            m_cut.insert(t.name);
        }
    }

private:
    // One foreign key to test a row against: the positions of its columns in the child table, and
    // the parent's key values that were written.
    struct ParentCheck {
        std::vector<int> columns;
        const QSet<QString> *kept;
    };

    // One table's copy as it goes.
    struct TableCopy {
        const TableInfo &table;
        DumpOutput &out;
        QString insert;
        std::vector<ParentCheck> checks;
        RowCost rowCost;
        QStringList values;
        QStringList resultColumns{};  // the select's names of the columns, named once per table
        std::int64_t copied = 0, leftOut = 0;
        bool more = false, overBudget = false;  // more: rows were left at the limit or the budget
    };

    // The select of a table's rows, each column as the copy reads it; columns
    // whose contents are not copied (whole or in part) are named as not held.
    QString selectFor(const TableInfo &t, SnapshotInfo &info) const
    {
        QStringList items;
        for (qsizetype i = 0; i < qsizetype(t.columns.size()); ++i) {
            const ColumnInfo &c = t.columns[i];
            // The alias lets copyRow() fetch a column by name although the select holds an
            // expression such as TO_CHAR. A binary LOB is selected as NULL, so its place in the
            // row stays filled and the values still line up with the INSERT's column list.
            items << (c.isBinaryLob() ? QStringLiteral("NULL") : selectItem(c)) + QStringLiteral(" AS ") + resultColumn(i);
            if (c.isBinaryLob())
                info.notHeld.push_back({QStringLiteral("COLUMN"), t.name + u'.' + c.name,
                                        QStringLiteral("contents left out"), t.name});
            else if (c.isTimestamp())
                info.notHeld.push_back({QStringLiteral("COLUMN"), t.name + u'.' + c.name,
                                        QStringLiteral("fractions of a second left out"), t.name});
        }
        return QStringLiteral("SELECT %1 FROM %2").arg(items.join(u','), quotedName(t.name));
    }

    // The name the select gives the table's column at `position`.
    static QString resultColumn(qsizetype position) { return QStringLiteral("C%1").arg(position); }

    // Builds the statement up to the open bracket of VALUES; copyRow() appends the literals in the
    // same column order and closes it.
    static QString insertFor(const TableInfo &t)
    {
        QStringList columns;
        for (const ColumnInfo &c : t.columns)
            columns << quotedName(c.name);
        return QStringLiteral("INSERT INTO %1(%2) VALUES(").arg(quotedName(t.name), columns.join(u','));
    }

    // The row the live result stands on: written, left out (its parent was
    // left out), or the end of the copy (the limit or the budget reached).
    void copyRow(TableCopy &c)
    {
        progress::checkCancel();
        // Tested when a further row arrives, not when the limit is met: with a limit of 100, a
        // table of exactly 100 rows is not cut, while the 101st row sets `more`.
        if (c.copied >= m_limit) {
            c.more = true;
            return;
        }
        for (qsizetype i = 0; i < c.values.size(); ++i)
            c.values[i] = m_live.textByName(c.resultColumns[i]);
        for (const ParentCheck &check : c.checks) {
            const std::optional<QString> key = keyOf(check.columns, c.values);
            // A missing key means a NULL in the foreign key, which needs no parent, so the row
            // passes. Rows left out here cost no budget and do not count towards the limit.
            if (key && !check.kept->contains(*key)) {
                ++c.leftOut;
                return;
            }
        }
        const std::int64_t cost = c.rowCost.of(c.values);
        // Compared with what remains: with a budget of 1000 and 900 used, a row costing 150 is
        // over the 100 left and ends this table's copy. Kept keys can push m_used past the budget;
        // the remainder is then negative.
        if (cost > m_budget - m_used) {
            c.more = c.overBudget = true;
            return;
        }
        m_used += cost;
        QString line = c.insert;
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            if (i)
                line += u',';
            line += literal(c.table.columns[i], c.values[i]);
        }
        c.out.add(line + QStringLiteral(");\n"));
        if (++c.copied % 256 == 0)
            report(c.table, c.copied, false);
        // Keys are recorded only for rows that were written, so a child row finds its parent
        // exactly when the parent is in the snapshot. Their memory is charged to the same budget.
        for (const QStringList &key : m_keysToKeep.value(c.table.name)) {
            if (const auto k = keyOf(positions(c.table, key), c.values)) {
                m_kept[c.table.name + u'\x1f' + key.join(u',')].insert(*k);
                m_used += keptKeyCost(*k);
            }
        }
    }

    // Tells the progress sink how the copy of `t` stands.
    void report(const TableInfo &t, std::int64_t copied, bool done) const
    {
        if (!m_progress)
            return;
        ProgressState s;
        s.stage = ProgressStage::CopyingRows;
        s.table = t.name;
        s.tableRows = copied;
        s.tableExpected = m_expected.value(t.name, -1);  // -1: the statistics have no NUM_ROWS
        s.tableEnded = done;
        // Capped at the table's weight, since statistics may be out of date: with 100 rows
        // expected and 256 copied, the table still adds 100. When done, it adds its full weight
        // even if fewer rows came.
        s.done = m_done + (done ? weight(t.name) : std::min(copied, weight(t.name)));
        s.total = m_total;
        m_progress(s);
    }

    // The result follows the order of `names`, not of the table, so a foreign key's columns pair
    // up with those of the key it refers to.
    static std::vector<int> positions(const TableInfo &t, const QStringList &names)
    {
        std::vector<int> out;
        for (const QString &n : names)
            for (int i = 0; i < int(t.columns.size()); ++i)
                if (t.columns[std::size_t(i)].name == n)
                    out.push_back(i);
        return out;
    }

    static std::optional<QString> keyOf(const std::vector<int> &columns, const QStringList &values)
    {
        QString key;
        for (int i : columns) {
            if (values[i].isEmpty())
                return std::nullopt;  // a NULL refers to nothing
            // The separator keeps composite keys apart: "1","23" and "12","3" would otherwise both
            // read "123".
            key += values[i] + u'\x1f';
        }
        return key;
    }

    // Foreign keys of `t` whose parent was cut: rows must find their parent
    // among the rows kept.
    std::vector<ParentCheck> parentChecks(const TableInfo &t)
    {
        std::vector<ParentCheck> checks;
        for (const ConstraintInfo &c : m_schema.constraints) {
            if (c.type != u'R' || c.table != t.name)
                continue;
            const ConstraintInfo *key = m_schema.constraint(c.refConstraint);
            // A parent held in full needs no check. A key not found in the schema gives none
            // either.
            if (!key || !m_cut.contains(key->table) || key->table == t.name)
                continue;
            checks.push_back({positions(t, c.columns), &m_kept[key->table + u'\x1f' + key->columns.join(u',')]});
        }
        return checks;
    }

    // Keys of `t` that foreign keys of other tables refer to: kept in case
    // `t` is cut.
    void registerKeysToKeep(const TableInfo &t)
    {
        QList<QStringList> &keys = m_keysToKeep[t.name];
        for (const ConstraintInfo &c : m_schema.constraints) {
            if (c.type != u'R')
                continue;
            const ConstraintInfo *key = m_schema.constraint(c.refConstraint);
            // Two tables that refer to the same key register it once, so its values are stored and
            // charged once per row.
            if (key && key->table == t.name && key->table != c.table && !keys.contains(key->columns))
                keys << key->columns;
        }
    }

    std::int64_t count(const TableInfo &t)
    {
        return queryInt(m_live, QStringLiteral("SELECT COUNT(*) FROM ") + quotedName(t.name));
    }

    Session &m_live;
    const Schema &m_schema;
    std::int64_t m_limit;
    std::int64_t m_budget;
    // Cost of the rows written and the keys kept, summed over all tables: the budget is for the
    // whole copy, not per table.
    std::int64_t m_used = 0;
    QSet<QString> m_cut;
    // By table name, the column lists of the keys that other tables refer to.
    QHash<QString, QList<QStringList>> m_keysToKeep;
    // By table name and key columns, the key values written, in the form keyOf() gives them.
    QHash<QString, QSet<QString>> m_kept;
    // A table without statistics weighs nothing: its count is shown alone.
    std::int64_t weight(const QString &table) const { return std::min(m_expected.value(table, 0), m_limit); }

    ProgressSink m_progress;
    QHash<QString, std::int64_t> m_expected;
    std::int64_t m_done = 0;   // the weight of the tables copied
    std::int64_t m_total = 0;
};

RowCopier::RowCopier(Session &live, const Schema &schema, std::int64_t limit, std::int64_t budget)
    : m_copy(std::make_unique<Copy>(live, schema, limit, budget))
{
}

RowCopier::~RowCopier() = default;

void RowCopier::reportTo(ProgressSink sink, const QStringList &tables) { m_copy->reportTo(std::move(sink), tables); }

void RowCopier::copy(const TableInfo &t, DumpOutput &out, SnapshotInfo &info) { m_copy->copy(t, out, info); }

} // namespace dbu::rehearsal
