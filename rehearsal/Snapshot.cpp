// The rehearsal's snapshot: the live schema read through the USER_ views and
// written with the rows the upgrade can depend on as one sealed dump, whose
// record says what was cut or not held, so the plan can name uncertain steps.

#include "Snapshot.h"

#include "RowCopy.h"
#include "NamedObjects.h"
#include "SchemaReader.h"
#include "SnapshotSeal.h"
#include "WorkFolder.h"
#include "emulator/values/CharacterSet.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/execution/Evaluator.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"
#include "engine/Progress.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/StepLog.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QFile>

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

// The snapshot's record, one line a value, in this order: the writer and
// the reader both go by this one table, so a key or a field's place in its
// line is written down once.
struct RecordField {
    const char *key;
    void (*write)(const SnapshotInfo &info, QStringList &values);
    void (*read)(SnapshotInfo &info, const QString &value);
};

const RecordField recordFields[] = {
    {"source", [](const SnapshotInfo &i, QStringList &v) { v << oneLine(i.source); },
     [](SnapshotInfo &i, const QString &v) { i.source = v; }},
    {"user", [](const SnapshotInfo &i, QStringList &v) { v << oneLine(i.user); },
     [](SnapshotInfo &i, const QString &v) { i.user = v; }},
    {"taken", [](const SnapshotInfo &i, QStringList &v) { v << i.taken.toString(Qt::ISODate); },
     [](SnapshotInfo &i, const QString &v) { i.taken = QDateTime::fromString(v, Qt::ISODate); }},
    {"row limit", [](const SnapshotInfo &i, QStringList &v) { v << QString::number(i.rowLimit); },
     [](SnapshotInfo &i, const QString &v) { i.rowLimit = v.toLongLong(); }},
    {"memory budget",
     [](const SnapshotInfo &i, QStringList &v) {
         if (i.memoryBudget > 0)
             v << QString::number(i.memoryBudget);
     },
     [](SnapshotInfo &i, const QString &v) { i.memoryBudget = v.toLongLong(); }},
    {"rows of", [](const SnapshotInfo &i, QStringList &v) { v << i.rowTables.join(u' '); },
     [](SnapshotInfo &i, const QString &v) { i.rowTables = v.split(u' ', Qt::SkipEmptyParts); }},
    // table, rows copied, rows in all, why
    {"cut",
     [](const SnapshotInfo &i, QStringList &v) {
         for (const CutTable &c : i.cut)
             v << QStringLiteral("%1 %2 %3 %4").arg(c.table).arg(c.copied).arg(c.total).arg(c.reason);
     },
     [](SnapshotInfo &i, const QString &v) {
         const QStringList p = v.split(u' ');
         i.cut.push_back({p.value(0), p.value(1).toLongLong(), p.value(2).toLongLong(), p.mid(3).join(u' ')});
     }},
    // object type, object, table, why: between tabs
    {"not held",
     [](const SnapshotInfo &i, QStringList &v) {
         for (const NotHeld &n : i.notHeld)
             v << QStringList{n.objectType, n.object, n.table, oneLine(n.reason)}.join(u'\t');
     },
     [](SnapshotInfo &i, const QString &v) {
         const QStringList p = v.split(u'\t');
         i.notHeld.push_back({p.value(0), p.value(1), p.value(3), p.value(2)});
     }},
};

void writeInfo(DumpOutput &out, const SnapshotInfo &info)
{
    QString text = QStringLiteral("\n");
    for (const RecordField &field : recordFields) {
        QStringList values;
        field.write(info, values);
        for (const QString &value : values)
            text += infoPrefix + QLatin1String(field.key) + QStringLiteral(": ") + value + u'\n';
    }
    out.add(text);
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
        for (const RecordField &field : recordFields)
            if (key == QLatin1String(field.key))
                field.read(info, value);
    }
    if (info.user.isEmpty())
        throw RefusedSnapshot(
            QStringLiteral("The snapshot \"%1\" holds no record of what it is a snapshot of")
                .arg(shownAs.isEmpty() ? path : shownAs));
    return info;
}

} // namespace dbu::rehearsal
