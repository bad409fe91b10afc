// The rehearsal's snapshot: the live schema read through the USER_ views and
// written with the rows the upgrade can depend on as one sealed dump, whose
// record says what was cut or not held, so the plan can name uncertain steps.

#include "Snapshot.h"

#include "MemoryBudget.h"
#include "NamedObjects.h"
#include "SchemaReader.h"
#include "SnapshotSeal.h"
#include "WorkFolder.h"
#include "emulator/values/CharacterSet.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/execution/Evaluator.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"
#include "engine/PrivateFile.h"
#include "engine/Progress.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/StepLog.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace dbu::rehearsal {

namespace {

// A snapshot is a local file whose permissions are its access control; its
// user's password in the stand-in is this fixed word, never the live one.
const QString standInPassword = QStringLiteral("rehearsal");

const QString infoPrefix = QString::fromLatin1(snapshotRecordPrefix);

QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The live database's character sets, where the stand-in holds them and
// they are not its defaults; a set it does not hold is named as not held.
QString createDatabase(const Schema &schema)
{
    const emulator::CharacterSet *set = emulator::CharacterSet::databaseSet(schema.characterSet);
    const emulator::CharacterSet *national = emulator::CharacterSet::nationalSet(schema.nationalCharacterSet);
    if (!set)
        set = &emulator::CharacterSet::al32utf8();
    if (!national)
        national = &emulator::CharacterSet::al16utf16();
    return emulator::createDatabaseLine(*set, *national);
}

QString prologue(const Schema &schema)
{
    return QString::fromLatin1(snapshotHeader) +
           QStringLiteral("-- Snapshot of the schema %1 for a rehearsal of the upgrade; the record of what it\n"
                          "-- holds is at the end of the file, before the digest of all that precedes it.\n"
                          "-- The live database: %2 / %3, length semantics %4.\n")
               .arg(oneLine(schema.user), oneLine(schema.characterSet), oneLine(schema.nationalCharacterSet),
                    oneLine(schema.lengthSemantics)) +
           createDatabase(schema) + emulator::createUserLine(quotedName(schema.user), standInPassword) +
           QStringLiteral("ALTER SESSION SET TIME_ZONE = %1;\n")
               .arg(stringLiteral(schema.timeZone.isEmpty() ? QStringLiteral("+00:00") : schema.timeZone));
}

QString ending(const ScriptStatement &s) { return s.block ? QStringLiteral("\n/\n") : QStringLiteral(";\n"); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw DbError(QStringLiteral("The file \"%1\" could not be written: %2").arg(path, file.errorString()));
}

class NullLog final : public StepLog {
public:
    int appendRow(const QString &) override { return m_rows++; }
    void setResult(int, const QString &) override {}

private:
    int m_rows = 0;
};

// Creates every statement of the script in an empty stand-in database, one
// at a time: what it refuses is not held. Returns the statements it took.
std::vector<ScriptStatement> tryInStandIn(const Schema &schema, const SchemaScript &script, const QString &path,
                                          const SessionOpener &open, std::vector<NotHeld> &notHeld)
{
    // Sequences stand on nothing else; they go into the dump itself, whose
    // form of a used-up one no client may send.
    QString bare = prologue(schema);
    QSet<const ScriptStatement *> sequences;
    for (const ScriptStatement &st : script.statements) {
        if (st.objectType != QLatin1String("SEQUENCE"))
            continue;
        try {
            (void)emulator::loadScript(prologue(schema) + st.text + ending(st), path);
            bare += st.text + ending(st);
            sequences.insert(&st);
        } catch (const DbError &e) {
            const QString message = e.message();
            notHeld.push_back({st.objectType, st.object, message.mid(message.indexOf(QStringLiteral("ORA-"))), st.table});
        }
    }
    writeFile(path, bare.toUtf8());
    std::unique_ptr<Session> s = open(standInConnection(schema.user, path));
    std::vector<ScriptStatement> taken;
    QSet<QString> missingTables;
    for (const ScriptStatement &st : script.statements) {
        if (st.objectType == QLatin1String("SEQUENCE")) {
            if (sequences.contains(&st))
                taken.push_back(st);
            continue;
        }
        if (missingTables.contains(st.table)) {
            notHeld.push_back({st.objectType, st.object, QStringLiteral("its table is not held"), st.table});
            continue;
        }
        s->setParamCheck(!st.block);
        s->setText(st.text);
        try {
            s->execute();
            taken.push_back(st);
        } catch (const DbError &e) {
            notHeld.push_back({st.objectType, st.object, e.message(), st.table});
            if (st.objectType == QLatin1String("TABLE"))
                missingTables.insert(st.table);
        }
    }
    s->setParamCheck(true);
    forEachRow(*s,
               QStringLiteral("SELECT OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_TYPE = 'TRIGGER' AND STATUS = 'INVALID'"),
               [&] {
                   const QString name = s->firstText();
                   QString table;
                   for (const ScriptStatement &st : taken)
                       if (st.objectType == QLatin1String("TRIGGER") && st.object == name)
                           table = st.table;
                   notHeld.push_back({QStringLiteral("TRIGGER"), name,
                                      QStringLiteral("stored, but the stand-in cannot run it"), table});
               });
    return taken;
}

// The tables whose rows the run's statements can depend on: those its
// statements name, run on the bare schema.
QSet<QString> tablesTheRunNames(const QString &bareDump, const QString &user, const SessionOpener &open,
                                const Phases &phases, const QSet<QString> &tables)
{
    std::unique_ptr<Session> s = open(standInConnection(user, bareDump));
    return namesIn(recordRun(*s, phases), tables);
}

QSet<QString> withParents(QSet<QString> tables, const Schema &schema)
{
    QStringList pending(tables.begin(), tables.end());
    while (!pending.isEmpty()) {
        const QString t = pending.takeLast();
        for (const QString &p : schema.parents(t))
            if (!tables.contains(p)) {
                tables.insert(p);
                pending << p;
            }
    }
    return tables;
}

bool looksNumeric(const QString &text)
{
    static const QRegularExpression number(QString::fromLatin1(R"(^-?(\d+\.?\d*|\.\d+)([Ee][+-]?\d+)?$)"));
    return number.match(text).hasMatch();
}

QString selectItem(const ColumnInfo &c)
{
    const QString name = quotedName(c.name);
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
    if (c.isNumber() && looksNumeric(text))
        return text;
    return stringLiteral(text);
}

// Writes a snapshot's text in pieces, so that millions of rows never sit in
// memory at once.
class DumpOutput {
public:
    // Copies of live rows (the operators' passwords among them): the owner's alone.
    explicit DumpOutput(const QString &path) : m_file(path)
    {
        if (const QString problem = openPrivate(m_file, QIODevice::WriteOnly); !problem.isEmpty())
            fail(problem);
    }
    void add(const QString &text)
    {
        m_buffer += text.toUtf8();
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    // Closes the file with the digest of all that was added.
    void commit()
    {
        flush();
        const QByteArray digest = m_digest.line();
        if (m_file.write(digest) != digest.size())
            fail();
        if (const QString problem = commitPrivate(m_file); !problem.isEmpty())
            fail(problem);
    }

private:
    void flush()
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            fail();
        m_digest.add(m_buffer);
        m_buffer.clear();
    }
    [[noreturn]] void fail() { fail(m_file.errorString()); }
    [[noreturn]] void fail(const QString &problem)
    {
        throw DbError(QStringLiteral("The snapshot \"%1\" could not be written: %2").arg(m_file.fileName(), problem));
    }
    QSaveFile m_file;
    QByteArray m_buffer;
    SnapshotDigest m_digest;
};

// Copies the rows of one table from the live database. A table cut at the
// row limit or at the memory budget keeps the keys of the rows it holds, so
// that rows of tables referring to it whose parent was left out are left
// out too (the snapshot must load with its foreign keys).
class RowCopier {
public:
    RowCopier(Session &live, const Schema &schema, std::int64_t limit, std::int64_t budget)
        : m_live(live), m_schema(schema), m_limit(limit), m_budget(budget)
    {
    }

    // Reports to `sink`, with the row counts the statistics expect; the
    // whole copy of `tables` weighs each by its expected rows, up to the limit.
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
        QStringList items, columns;
        for (qsizetype i = 0; i < qsizetype(t.columns.size()); ++i) {
            const ColumnInfo &c = t.columns[i];
            columns << quotedName(c.name);
            items << (c.isBinaryLob() ? QStringLiteral("NULL") : selectItem(c)) + QStringLiteral(" AS C%1").arg(i);
            if (c.isBinaryLob())
                info.notHeld.push_back({QStringLiteral("COLUMN"), t.name + u'.' + c.name,
                                        QStringLiteral("contents left out"), t.name});
            else if (c.isTimestamp())
                info.notHeld.push_back({QStringLiteral("COLUMN"), t.name + u'.' + c.name,
                                        QStringLiteral("fractions of a second left out"), t.name});
        }
        const QString insert = QStringLiteral("INSERT INTO %1(%2) VALUES(").arg(quotedName(t.name), columns.join(u','));
        const auto progress = [&](std::int64_t copied, bool done) {
            if (!m_progress)
                return;
            ProgressState s;
            s.stage = ProgressStage::CopyingRows;
            s.table = t.name;
            s.tableRows = copied;
            s.tableExpected = m_expected.value(t.name, -1);  // -1: the statistics have no NUM_ROWS
            s.tableEnded = done;
            s.done = m_done + (done ? weight(t.name) : std::min(copied, weight(t.name)));
            s.total = m_total;
            m_progress(s);
        };
        progress(0, false);
        const std::vector<ParentCheck> checks = parentChecks(t);
        registerKeysToKeep(t);
        const RowCost rowCost(t, m_schema);
        std::int64_t copied = 0, leftOut = 0;
        bool more = false, overBudget = false;
        QStringList values(t.columns.size());
        forEachRow(m_live, QStringLiteral("SELECT %1 FROM %2").arg(items.join(u','), quotedName(t.name)), [&] {
            if (more)
                return;
            progress::checkCancel();
            if (copied >= m_limit) {
                more = true;
                return;
            }
            for (qsizetype i = 0; i < values.size(); ++i)
                values[i] = m_live.textByName(QStringLiteral("C%1").arg(i));
            for (const ParentCheck &check : checks) {
                const std::optional<QString> key = keyOf(check.columns, values);
                if (key && !check.kept->contains(*key)) {
                    ++leftOut;
                    return;
                }
            }
            const std::int64_t cost = rowCost.of(values);
            if (cost > m_budget - m_used) {
                more = overBudget = true;
                return;
            }
            m_used += cost;
            QString line = insert;
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i)
                    line += u',';
                line += literal(t.columns[i], values[i]);
            }
            out.add(line + QStringLiteral(");\n"));
            if (++copied % 256 == 0)
                progress(copied, false);
            for (const QStringList &key : m_keysToKeep.value(t.name)) {
                if (const auto k = keyOf(positions(t, key), values)) {
                    m_kept[t.name + u'\x1f' + key.join(u',')].insert(*k);
                    m_used += keptKeyCost(*k);
                }
            }
        });
        progress(copied, true);
        m_done += weight(t.name);
        if (more) {
            info.cut.push_back({t.name, copied, count(t),
                                overBudget ? QStringLiteral("memory budget") : QStringLiteral("row limit")});
            m_cut.insert(t.name);
        } else if (leftOut > 0) {
            info.cut.push_back({t.name, copied, copied + leftOut, QStringLiteral("rows whose parent row was left out")});
            m_cut.insert(t.name);
        }
    }

private:
    struct ParentCheck {
        std::vector<int> columns;
        const QSet<QString> *kept;
    };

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
    std::int64_t m_used = 0;
    QSet<QString> m_cut;
    QHash<QString, QList<QStringList>> m_keysToKeep;
    QHash<QString, QSet<QString>> m_kept;
    // A table without statistics weighs nothing: its count is shown alone.
    std::int64_t weight(const QString &table) const { return std::min(m_expected.value(table, 0), m_limit); }

    ProgressSink m_progress;
    QHash<QString, std::int64_t> m_expected;
    std::int64_t m_done = 0;   // the weight of the tables copied
    std::int64_t m_total = 0;
};

void writeInfo(DumpOutput &out, const SnapshotInfo &info)
{
    out.add(u'\n' + infoPrefix + QStringLiteral("source: ") + oneLine(info.source) + u'\n');
    out.add(infoPrefix + QStringLiteral("user: ") + oneLine(info.user) + u'\n');
    out.add(infoPrefix + QStringLiteral("taken: ") + info.taken.toString(Qt::ISODate) + u'\n');
    out.add(infoPrefix + QStringLiteral("row limit: %1\n").arg(info.rowLimit));
    if (info.memoryBudget > 0)
        out.add(infoPrefix + QStringLiteral("memory budget: %1\n").arg(info.memoryBudget));
    out.add(infoPrefix + QStringLiteral("rows of: ") + info.rowTables.join(u' ') + u'\n');
    for (const CutTable &c : info.cut)
        out.add(infoPrefix + QStringLiteral("cut: %1 %2 %3 %4\n").arg(c.table).arg(c.copied).arg(c.total).arg(c.reason));
    for (const NotHeld &n : info.notHeld)
        out.add(infoPrefix + QStringLiteral("not held: %1\t%2\t%3\t%4\n")
                                 .arg(n.objectType, n.object, n.table, oneLine(n.reason)));
}

} // namespace

QSet<QString> SnapshotInfo::uncertainNames() const
{
    QSet<QString> names;
    for (const CutTable &c : cut)
        names.insert(c.table);
    for (const NotHeld &n : notHeld) {
        names.insert(n.table.isEmpty() ? n.object : n.table);
    }
    return names;
}

QString standInConnection(const QString &user, const QString &dumpPath)
{
    return buildConnectionString(QStringLiteral("Emulator"), standInPassword, user, dumpPath);
}

QStringList recordRun(Session &session, const Phases &phases)
{
    QStringList statements;
    session.setBeforeStatement([&] { statements << session.text(); });
    NullLog log;
    Upgrade upgrade(session, log);
    try {
        if (phases)
            phases(upgrade);
        else
            upgrade.run();
    } catch (const DbError &) {
        // The run ends here, as a real one would.
    }
    session.setBeforeStatement({});
    return statements;
}

namespace {

// The checks whose condition the stand-in cannot evaluate: the copy keeps
// them as text and lets through rows the live one refuses.
void markChecksKeptUnenforced(Schema &schema)
{
    for (ConstraintInfo &c : schema.constraints)
        if (c.type == u'C')
            c.keptUnenforced = emulator::checkKeptUnenforced(c.condition);
}

} // namespace

SnapshotInfo takeSnapshot(Session &live, const SnapshotRequest &request, const ProgressSink &progress)
{
    SnapshotInfo info;
    info.source = request.source;
    info.user = request.user;
    info.taken = QDateTime::currentDateTimeUtc();
    info.rowLimit = request.rowLimit;
    info.memoryBudget = request.memoryBudget;

    std::optional<progress::StageScope> stage(std::in_place, ProgressStage::ReadingSchema);
    Schema schema = readSchema(live, request.user);
    markChecksKeptUnenforced(schema);
    const SchemaScript script = schemaScript(schema);
    info.notHeld = script.notHeld;

    const WorkFolder work;
    const QString bare = work.filePath(QStringLiteral("bare.sql"));
    const std::vector<ScriptStatement> taken = tryInStandIn(schema, script, bare, request.openStandIn, info.notHeld);

    QSet<QString> held;
    for (const ScriptStatement &st : taken)
        if (st.objectType == QLatin1String("TABLE"))
            held.insert(st.table);
    QSet<QString> rows = request.rowTables ? *request.rowTables & held
                                           : tablesTheRunNames(bare, schema.user, request.openStandIn,
                                                               request.phases, held);
    rows = withParents(rows, schema) & held;
    info.rowTables = QStringList(rows.begin(), rows.end());
    info.rowTables.sort();

    DumpOutput out(request.path);
    out.add(prologue(schema));
    RowCopier copier(live, schema, request.rowLimit,
                     request.memoryBudget > 0 ? request.memoryBudget : std::numeric_limits<std::int64_t>::max());
    stage.reset();
    copier.reportTo(progress, info.rowTables);
    for (const ScriptStatement &st : taken) {
        out.add(u'\n' + st.text + ending(st));
        if (st.objectType == QLatin1String("TABLE") && rows.contains(st.table))
            copier.copy(*schema.table(st.table), out, info);
    }
    writeInfo(out, info);
    out.commit();
    return info;
}

SnapshotInfo readSnapshotInfo(const QString &path, const QString &shownAs)
{
    SnapshotInfo info;
    for (const QString &line : checkedRecord(path, shownAs)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString key = line.left(colon), value = line.mid(colon + 2);
        if (key == QLatin1String("source"))
            info.source = value;
        else if (key == QLatin1String("user"))
            info.user = value;
        else if (key == QLatin1String("taken"))
            info.taken = QDateTime::fromString(value, Qt::ISODate);
        else if (key == QLatin1String("row limit"))
            info.rowLimit = value.toLongLong();
        else if (key == QLatin1String("memory budget"))
            info.memoryBudget = value.toLongLong();
        else if (key == QLatin1String("rows of"))
            info.rowTables = value.split(u' ', Qt::SkipEmptyParts);
        else if (key == QLatin1String("cut")) {
            const QStringList p = value.split(u' ');
            info.cut.push_back({p.value(0), p.value(1).toLongLong(), p.value(2).toLongLong(), p.mid(3).join(u' ')});
        } else if (key == QLatin1String("not held")) {
            const QStringList p = value.split(u'\t');
            info.notHeld.push_back({p.value(0), p.value(1), p.value(3), p.value(2)});
        }
    }
    if (info.user.isEmpty())
        throw RefusedSnapshot(
            QStringLiteral("The snapshot \"%1\" holds no record of what it is a snapshot of")
                .arg(shownAs.isEmpty() ? path : shownAs));
    return info;
}

} // namespace dbu::rehearsal
