#include "Storage.h"

#include "Checkpoint.h"
#include "DumpReader.h"
#include "Executor.h"
#include "Parser.h"
#include "engine/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

namespace dbu::emulator {

namespace {

QString logPathOf(const QString &file) { return file + QStringLiteral(".redo"); }

DbError refused(const QString &path, const QString &why)
{
    return DbError(QStringLiteral("The database file \"%1\" %2").arg(path, why));
}

// The checks that come before any file is created or locked.
void checkDumpFile(const QString &path)
{
    const native::FileFacts f = native::facts(path);
    switch (f.kind) {
    case native::FileFacts::Missing:
        throw refused(path, QStringLiteral("does not exist"));
    case native::FileFacts::Folder:
        throw refused(path, QStringLiteral("cannot be read: it is a folder"));
    case native::FileFacts::Other:
        throw refused(path, QStringLiteral("cannot be read: it is not a regular file (a device, a pipe or a socket)"));
    case native::FileFacts::Regular:
        break;
    }
    if (f.size > Storage::maxDumpBytes)
        throw refused(path, QStringLiteral("is larger than the stand-in's limit of %1 GiB")
                                .arg(Storage::maxDumpBytes >> 30));
    if (!f.writable)
        throw refused(path, QStringLiteral("is read-only: the database file is read-only, and an upgrade writes it"));
    if (f.links > 1)
        throw refused(path, QStringLiteral("has %1 hard links: a checkpoint replaces the file, which would part it "
                                           "from its other names; work on a copy with one name")
                                .arg(f.links));
}

} // namespace

void replay(Database &db, const std::vector<RedoRecord> &records, const QString &logPath)
{
    int index = 0;
    for (const RedoRecord &r : records) {
        ++index;
        for (const SequencePosition &p : r.sequences) {
            const auto it = db.sequences.find(p.name);
            if (it != db.sequences.end()) {
                it->second.next = p.next;
                it->second.current = p.current;
            }
        }
        if (r.statement.isEmpty())
            continue;
        db.draws.start(Draws::Mode::Replay);
        db.draws.date = r.date;
        db.draws.numbers = r.numbers;
        try {
            Statement st = parseStatement(r.statement);
            Executor(db, Executor::Mode::Client).execute(st);
            if (db.draws.replayed != db.draws.numbers.size())
                throw DbError(QStringLiteral("it drew fewer sequence values than recorded"));
        } catch (const DbError &e) {
            db.draws.start(Draws::Mode::Off);
            throw DbError(QStringLiteral("The redo log \"%1\" does not fit its database file: record %2 (%3) fails: %4")
                              .arg(logPath)
                              .arg(index)
                              .arg(r.statement.left(200), e.message()));
        }
    }
    db.draws.start(Draws::Mode::Off);
    db.changed = false;
}

Database readCommitted(const QString &path)
{
    const QString file = native::resolvedPath(path);
    QByteArray digest;
    Database db = loadDump(file, &digest);
    const auto log = RedoLog::read(logPathOf(file));
    if (log && log->base == digest)
        replay(db, log->records, logPathOf(file));
    db.endSession();
    return db;
}

Storage::Storage(const QString &path)
    : m_shown(path), m_file((checkDumpFile(path), native::resolvedPath(path))), m_lock(m_file, path)
{
}

Storage::~Storage()
{
    try {
        if (m_log && m_log->empty() && !m_log->broken())
            m_log->remove();
    } catch (const DbError &) {
    }
}

void Storage::close(const Database &db) noexcept
{
    if (!m_log)
        return;
    try {
        if (!m_log->empty() || m_log->broken())
            checkpoint(db);
        m_log->remove();
    } catch (const DbError &e) {
        // Nothing is lost: the log stays and is replayed at the next open.
        qWarning("%s", e.what());
    }
    m_log.reset();
}

Database Storage::open()
{
    removeStrayCheckpoints();
    Database db = loadDump(m_file, &m_digest);
    const QString logPath = logPathOf(m_file);
    const auto log = RedoLog::read(logPath);
    // A log of another digest was folded into the dump by a checkpoint that
    // stopped before it could empty the log.
    if (log && log->base == m_digest && !log->records.empty()) {
        replay(db, log->records, logPath);
        db.endSession();
        checkpoint(db);
    } else {
        startLog(db);
    }
    return db;
}

Database Storage::reload()
{
    // The log holds this session's settings too: replaying it gives them back.
    Database db = loadDump(m_file, nullptr);
    if (const auto log = RedoLog::read(logPathOf(m_file), m_log ? m_log->size() : -1); log && log->base == m_digest)
        replay(db, log->records, logPathOf(m_file));
    return db;
}

void Storage::removeStrayCheckpoints()
{
    // A checkpoint cut off by a crash leaves its file; while we hold the
    // lock no other session can be writing one.
    const QFileInfo dump(m_file);
    const QRegularExpression stray(QLatin1Char('^') + QRegularExpression::escape(dump.fileName()) +
                                   QStringLiteral("\\.\\d+-\\d+-[0-9a-f]{8}\\.tmp$"));
    const QStringList names = dump.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (stray.match(name).hasMatch())
            native::remove(dump.dir().filePath(name));
}

void Storage::startLog(const Database &db)
{
    m_log.reset();
    m_log.emplace(logPathOf(m_file), m_digest);
    m_logged = positions(db);
    // What the session holds for itself is no part of the dump: its settings
    // and what CURRVAL gives go on into the new log.
    for (const QString &setting : m_settings)
        m_log->append(RedoRecord{setting, {}, {}, {}});
    RedoRecord carried;
    for (const SequencePosition &p : m_logged)
        if (p.current)
            carried.sequences.push_back(p);
    if (!carried.sequences.empty())
        m_log->append(carried);
    m_checkpointAt = std::max<std::int64_t>(native::facts(m_file).size, std::int64_t{1} << 20);
}

void Storage::checkpoint(const Database &db)
{
    m_digest = writeCheckpoint(db, m_file);
    startLog(db);
}

std::vector<SequencePosition> Storage::positions(const Database &db) const
{
    std::vector<SequencePosition> out;
    for (const auto &[name, s] : db.sequences)
        out.push_back({name, s.next, s.current});
    return out;
}

void Storage::logSequenceMoves(const Database &db)
{
    std::vector<SequencePosition> now = positions(db);
    RedoRecord moved;
    for (const SequencePosition &p : now) {
        const auto old = std::find_if(m_logged.begin(), m_logged.end(),
                                      [&](const SequencePosition &o) { return o.name == p.name; });
        if (old == m_logged.end() || old->next != p.next || old->current != p.current)
            moved.sequences.push_back(p);
    }
    if (moved.sequences.empty())
        return;
    m_log->append(moved);
    m_logged = std::move(now);
}

void Storage::commit(const RedoRecord &record, const Database &db, bool setting)
{
    m_log->append(record);
    if (setting)
        m_settings.push_back(record.statement);
    m_logged = positions(db);
    if (m_log->size() <= m_checkpointAt)
        return;
    try {
        checkpoint(db);
    } catch (const DbError &e) {
        // The change is in the log: nothing is lost. Try again when the log
        // has grown as much once more.
        qWarning("%s", e.what());
        m_checkpointAt *= 2;
    }
}

} // namespace dbu::emulator
