// One database's files while a session holds it: the dump loaded, the redo
// log replayed, each change made durable in the log before it counts, and the
// log folded into a new dump at the end or when it has grown large.

#include "emulator/storage/Storage.h"

#include "emulator/storage/Checkpoint.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/execution/Executor.h"
#include "emulator/sql/Parser.h"
#include "engine/Counted.h"
#include "engine/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace dbu::emulator {

namespace {

QString logPathOf(const QString &file) { return file + QStringLiteral(".redo"); }

DbError refused(const QString &path, const QString &why)
{
    return DbError(QStringLiteral("The database file \"%1\" %2").arg(path, why));
}

enum class Use { Read, Write };

// The checks that come before any file is created or locked.
void checkDumpFile(const QString &path, Use use)
{
    const native::FileFacts f = native::facts(path);
    switch (f.kind) {
    case native::FileFacts::Missing:
        throw DbError(QStringLiteral("The database file \"%1\" does not exist").arg(path), DbCause::FileMissing);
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
    if (!f.readable)
        throw refused(path, QStringLiteral("is unreadable: its permissions allow no reading"));
    if (use == Use::Read)
        return;
    if (!f.writable)
        throw refused(path, QStringLiteral("is read-only: the database file is read-only, and an upgrade writes it"));
    if (f.links > 1)
        throw refused(path, QStringLiteral("has %1 hard links: a checkpoint replaces the file, which would part it "
                                           "from its other names; work on a copy with one name")
                                .arg(f.links));
}

RedoRecord checkpointMark(const QByteArray &digest)
{
    RedoRecord mark;
    mark.checkpoint = digest;
    return mark;
}

} // namespace

std::vector<RedoRecord> pendingRecords(const RedoLog::Contents &log, const QByteArray &digest,
                                       const QString &dumpPath, const QString &logPath)
{
    if (log.base == digest)
        return log.records;
    for (auto it = log.records.rbegin(); it != log.records.rend(); ++it)
        if (it->checkpoint == digest)
            return std::vector<RedoRecord>(it.base(), log.records.end());
    if (log.records.empty())
        return {};
    throw DbError(QStringLiteral("The redo log \"%2\" does not belong to the database file \"%1\": the log extends "
                                 "the dump of digest %3, the file's digest is %4, so the file was replaced or "
                                 "changed after the log was written. Neither file was changed: keep both. "
                                 "dbupdate-sql --redo-log \"%2\" lists the log's %5; once the records are saved "
                                 "elsewhere or not wanted, move the log away to open the file as it is.")
                      .arg(dumpPath, logPath, QString::fromLatin1(log.base.left(16)),
                           QString::fromLatin1(digest.left(16)))
                      .arg(counted(qsizetype(log.records.size()), "record", "records")), DbCause::FileDamaged);
}

void replay(Database &db, const std::vector<RedoRecord> &records, const QString &logPath)
{
    int index = 0;
    for (const RedoRecord &r : records) {
        ++index;
        if (!r.checkpoint.isEmpty())
            continue;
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
                              .arg(r.statement.left(200), e.message()), DbCause::FileDamaged);
        }
    }
    db.draws.start(Draws::Mode::Off);
    db.changed = false;
}

Database readCommitted(const QString &path)
{
    checkDumpFile(path, Use::Read);
    const QString file = native::resolvedPath(path);
    const QString logPath = logPathOf(file);
    // A writer's checkpoint gives the dump and then the log new files: a
    // dump that changed while it and its log were read is read again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const native::FileFacts before = native::facts(file);
        QByteArray digest;
        Database db = loadDump(file, &digest);
        std::optional<RedoLog::Contents> log;
        try {
            log = RedoLog::read(logPath, path);
        } catch (const DbError &) {
            if (!native::facts(file).sameFileAs(before))
                continue;
            throw;
        }
        if (!native::facts(file).sameFileAs(before))
            continue;
        if (log)
            replay(db, pendingRecords(*log, digest, path, logPath), logPath);
        if (log && log->unchecked)
            qWarning("%s; the log is not changed.", qPrintable(RedoLog::uncheckedText(logPath, *log->unchecked)));
        db.endSession();
        return db;
    }
    throw refused(path, QStringLiteral("kept changing while it was read; try again"));
}

Storage::Storage(const QString &path, const QString &user)
    : m_shown(path), m_file((checkDumpFile(path, Use::Write), native::resolvedPath(path))), m_lock(m_file, path, user)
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

void Storage::finish(const Database &db)
{
    if (!m_log)
        return;
    try {
        if (!m_log->empty() || m_log->broken())
            checkpoint(db);
    } catch (const DbError &e) {
        const QString log = m_log->path();
        m_log.reset();
        if (!m_beside.isEmpty())
            throw DbError(QStringLiteral("The database file \"%1\" was replaced or removed while the session had it "
                                         "open, and the session's database could not be written beside it to \"%2\": "
                                         "%3; its changes are only in the redo log \"%4\", which extends the file as "
                                         "the session found it")
                              .arg(m_shown, m_beside, e.message(), log));
        throw DbError(QStringLiteral("the database file was not updated: %1; its changes are safe in %2")
                          .arg(e.message(), log));
    }
    if (!m_beside.isEmpty()) {
        const QString log = m_log->path();
        m_log.reset();
        throw DbError(QStringLiteral("The database file \"%1\" was replaced or removed while the session had it open: "
                                     "the session's database was written to \"%2\" instead, and its redo log \"%3\" "
                                     "was kept. Neither was put in the place of the other: keep the one you want as "
                                     "\"%1\".")
                          .arg(m_shown, m_beside, log));
    }
    try {
        m_log->remove();
    } catch (const DbError &e) {
        // The dump holds every change; the log's last record names it.
        qWarning("%s", e.what());
    }
    m_log.reset();
}

void Storage::close(const Database &db) noexcept
{
    try {
        finish(db);
    } catch (const DbError &e) {
        qWarning("%s", e.what());
    }
}

Database Storage::open()
{
    removeStrayCheckpoints();
    m_identity = native::facts(m_file);
    Database db = loadDump(m_file, &m_digest);
    const QString logPath = logPathOf(m_file);
    const auto log = RedoLog::read(logPath, m_shown);
    if (log && log->unchecked)
        keepUncheckedLog(logPath, *log->unchecked);
    const std::vector<RedoRecord> pending =
        log ? pendingRecords(*log, m_digest, m_shown, logPath) : std::vector<RedoRecord>();
    if (std::none_of(pending.begin(), pending.end(), [](const RedoRecord &r) { return r.checkpoint.isEmpty(); })) {
        startLog(db);
        return db;
    }
    replay(db, pending, logPath);
    db.endSession();
    // The checkpoint's mark goes into the log it folds.
    m_log.emplace(logPath, *log);
    checkpoint(db);
    return db;
}

Database Storage::reload()
{
    // The log holds this session's settings too: replaying it gives them back.
    const QString logPath = logPathOf(m_file);
    Database db = loadDump(m_besideWritten ? m_beside : m_file, nullptr);
    if (const auto log = RedoLog::read(logPath, m_shown, m_log ? m_log->size() : -1))
        replay(db, pendingRecords(*log, m_digest, m_shown, logPath), logPath);
    return db;
}

void Storage::keepUncheckedLog(const QString &logPath, const RedoLog::Damage &unchecked)
{
    // Before anything cuts the record off: its bytes are the only trace of
    // a change that may have been durable.
    QString copy;
    try {
        copy = RedoLog::keepCopy(logPath);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("%1, but the log could not be copied first: %2. Neither file was changed; make "
                                     "room for a copy beside the log and open the database again.")
                          .arg(RedoLog::uncheckedText(logPath, unchecked), e.message()));
    }
    m_note = QStringLiteral("%1. The log was first copied, byte for byte, to \"%2\": keep it if that record was a "
                            "change you need (dbupdate-sql --redo-log \"%2\" lists it).")
                 .arg(RedoLog::uncheckedText(logPath, unchecked), copy);
    qWarning("%s", qPrintable(m_note));
}

void Storage::removeStrayCheckpoints()
{
    // A checkpoint cut off by a crash leaves its file; while we hold the
    // lock no other session can be writing one.
    const QFileInfo dump(m_file);
    const QRegularExpression stray(QLatin1Char('^') + QRegularExpression::escape(dump.fileName()) +
                                   QStringLiteral("(\\.redo|\\.redo\\.unchecked-[0-9-]+|\\.session-[0-9-]+)?"
                                                  "\\.\\d+-\\d+-[0-9a-f]{8}\\.tmp$"));
    const QStringList names = dump.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names)
        if (stray.match(name).hasMatch())
            native::remove(dump.dir().filePath(name));
}

void Storage::startLog(const Database &db)
{
    m_log.reset();
    m_log.emplace(logPathOf(m_file), m_digest);
    carryOn(db, 0, m_file);
}

void Storage::startNextLog(const Database &db)
{
    if (m_log->isAtPath()) {
        startLog(db);
        return;
    }
    // The log's name no longer stands for the file this session writes: a
    // new log takes it only when no file has it, and one that does (planted
    // there, or copied over) is never removed or replaced.
    if (std::optional<RedoLog> fresh = RedoLog::startWhereFree(logPathOf(m_file), m_digest)) {
        m_log.reset();
        m_log.emplace(std::move(*fresh));
        carryOn(db, 0, m_file);
        return;
    }
    if (!m_logReplaced)
        qWarning("The redo log \"%s\" was replaced while the session had it open: the file now at that name was not "
                 "written by this session and is left as it is. Every change so far is in the database file \"%s\"; "
                 "the session's log goes on in the file it had open. The next open of the database refuses a log of "
                 "another dump at that name: move it away if it is not wanted.",
                 qPrintable(m_log->path()), qPrintable(m_shown));
    m_logReplaced = true;
    // The mark in the session's own log names the new dump, and what follows
    // it extends that dump.
    carryOn(db, m_log->size(), m_file);
}

void Storage::carryOn(const Database &db, std::int64_t logSize, const QString &dump)
{
    m_logged = positions(db);
    appendSessionState();
    m_checkpointAt = logSize + std::max<std::int64_t>(native::facts(dump).size, std::int64_t{1} << 20);
}

void Storage::appendSessionState()
{
    // What the session holds for itself is no part of the dump: its settings
    // and what CURRVAL gives go on into the log after a checkpoint.
    for (const QString &setting : m_settings)
        m_log->append(RedoRecord{setting, {}, {}, {}, {}});
    RedoRecord carried;
    for (const SequencePosition &p : m_logged)
        if (p.current)
            carried.sequences.push_back(p);
    if (!carried.sequences.empty())
        m_log->append(carried);
}

void Storage::checkpoint(const Database &db)
{
    // Until the first checkpoint beside is written, m_beside is the name it
    // asks for; the file takes another when a file has that one.
    if (m_beside.isEmpty() && !native::facts(m_file).sameFileAs(m_identity))
        m_beside = native::timedSibling(m_file, QStringLiteral("session"));
    const auto mark = [&](const QByteArray &digest) { m_log->append(checkpointMark(digest)); };
    if (m_beside.isEmpty()) {
        m_digest = writeCheckpoint(db, m_file, mark, true);
        m_identity = native::facts(m_file);
        startNextLog(db);
        return;
    }
    if (m_besideWritten) {
        m_digest = writeCheckpoint(db, m_beside, mark, false);
    } else {
        m_digest = writeNewCheckpoint(db, m_beside, mark, m_beside);
        m_besideWritten = true;
        qWarning("The database file \"%s\" was replaced or removed while the session had it open: the session's "
                 "database goes to \"%s\" instead, and its redo log \"%s\" is kept",
                 qPrintable(m_shown), qPrintable(m_beside), qPrintable(m_log->path()));
    }
    // The log stays, named after the dump it no longer matches; the mark
    // names the file beside, and what follows the mark extends it.
    carryOn(db, m_log->size(), m_beside);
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
