// The session the tool talks to: the whole database in memory, each change
// made durable in the redo log before it returns, the statement journal kept.

#include "emulator/session/EmulatorSession.h"

#include "emulator/execution/Executor.h"
#include "emulator/Faults.h"
#include "emulator/OracleErrors.h"
#include "emulator/sql/Parser.h"
#include "emulator/storage/Storage.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"

#include <optional>
#include <thread>

namespace dbu::emulator {

EmulatorSession::EmulatorSession(bool readOnly) : m_readOnly(readOnly) {}

EmulatorSession::~EmulatorSession()
{
    m_cursor.reset();
    if (m_storage)
        m_storage->close(m_db);
}

void EmulatorSession::connect(const QString &connectionString)
{
    if (m_connected)
        throw DbError(QStringLiteral("The session is already connected"));
    const ConnectionAttributes a = connectionAttributes(connectionString);
    // A file that cannot be a database, or one in use, is refused before
    // anything is written beside it; a read-only session reads the
    // committed state at once and holds no storage.
    std::unique_ptr<Storage> storage;
    std::optional<Database> committed;
    if (m_readOnly)
        committed = readCommitted(a.dataSource);
    else
        storage = std::make_unique<Storage>(a.dataSource, a.user);
    Journal journal(a.dataSource);
    journal.connect(a.user);
    try {
        Database db = storage ? storage->open() : std::move(*committed);
        if (a.user.compare(db.user, Qt::CaseInsensitive) != 0 || a.password != db.password)
            throw ora::invalidCredentials();
        m_db = std::move(db);
        m_storage = std::move(storage);
        m_journal.emplace(journal);
        m_connected = true;
    } catch (const DbError &e) {
        journal.error(e.message());
        throw;
    }
}

QString EmulatorSession::connectionDescription() const
{
    return m_storage ? m_storage->note() : QString();
}

void EmulatorSession::connectAsOwner(const QString &path, bool readOnly)
{
    if (m_connected)
        throw DbError(QStringLiteral("The session is already connected"));
    if (readOnly) {
        m_db = readCommitted(path);
    } else {
        auto storage = std::make_unique<Storage>(path);
        m_db = storage->open();
        m_storage = std::move(storage);
        m_journal.emplace(path);
        m_journal->connect(m_db.user);
    }
    m_readOnly = readOnly;
    m_connected = true;
}

void EmulatorSession::finish()
{
    m_cursor.reset();
    m_connected = false;
    if (const std::unique_ptr<Storage> storage = std::move(m_storage))
        storage->finish(m_db);
}

QStringList EmulatorSession::headings() const { return m_cursor ? m_cursor->columnNames() : QStringList(); }

QStringList EmulatorSession::rowText() const
{
    QStringList out;
    if (m_cursor && !m_cursor->atEnd())
        for (const emulator::Value &v : m_cursor->row())
            out << sqlText(v, m_db);
    return out;
}

void EmulatorSession::doOpen(const QString &text)
{
    requireConnection();
    if (m_journal)
        m_journal->open(text);
    run(text, [&](Statement &st) { m_cursor = Executor(m_db, Executor::Mode::Client).open(st); });
    m_rowDelay = faults::rowDelay(text);
}

void EmulatorSession::doExecute(const QString &text)
{
    requireConnection();
    if (m_journal)
        m_journal->exec(text);
    run(text, [&](Statement &st) { m_rowsAffected = Executor(m_db, Executor::Mode::Client).execute(st); });
}

Session::Value EmulatorSession::doValue(int column)
{
    if (!m_cursor || column < 0 || column >= m_cursor->columnNames().size())
        throw DbError(QStringLiteral("The result has no column %1").arg(column + 1));
    return read(column);
}

Session::Value EmulatorSession::doValueByName(const QString &name)
{
    const int column = m_cursor ? m_cursor->columnIndex(name) : -1;
    if (column < 0)
        throw DbError(QStringLiteral("The result has no column \"%1\"").arg(name));
    return read(column);
}

void EmulatorSession::requireConnection() const
{
    if (!m_connected)
        throw DbError(QStringLiteral("The session is not connected"));
}

void EmulatorSession::doNext()
{
    if (m_rowDelay.count() > 0)
        std::this_thread::sleep_for(m_rowDelay);
    m_cursor->next();
}

Session::Value EmulatorSession::read(int column) const
{
    const emulator::Value &v = m_cursor->value(column);
    return {v.isNull(), v.toText()};
}

// Runs one statement: counted for the faults, journaled on failure, and
// logged when it changed the database. A failure changes nothing, in memory
// or on disk.
template <class F>
void EmulatorSession::run(const QString &text, F &&body)
{
    m_cursor.reset();
    m_rowsAffected = 0;
    // A read-only session runs only queries; the one change a query can make,
    // drawing sequence numbers, is taken back and refused.
    std::optional<std::map<QString, Sequence>> sequencesBefore;
    try {
        // A cursor may have drawn sequence numbers since the last statement.
        if (m_storage)
            m_storage->logSequenceMoves(m_db);
        faults::countStatement();
        faults::delayStatement(text);
        m_db.changed = false;
        m_db.draws.start(m_storage ? Draws::Mode::Record : Draws::Mode::Off);
        // A statement reaches the database in its character set: what the set
        // cannot hold, in a literal too, arrives as its replacement character.
        const QString received = m_db.characterSet->kept(text);
        Statement st = parseStatement(received);
        if (m_readOnly && !std::holds_alternative<SelectStmt>(st) &&
            !std::holds_alternative<AlterSessionStmt>(st) && !std::holds_alternative<NoOpStmt>(st))
            throw ora::readOnlyDatabase();
        if (m_readOnly)
            sequencesBefore = m_db.sequences;
        try {
            body(st);
        } catch (const DbError &) {
            if (m_storage)
                m_storage->logSequenceMoves(m_db);
            throw;
        }
        if (m_readOnly && m_db.changed) {
            m_cursor.reset();
            m_db.sequences = std::move(*sequencesBefore);
            m_db.changed = false;
            throw ora::readOnlyDatabase();
        }
        const bool setting = std::holds_alternative<AlterSessionStmt>(st);
        if (m_storage && (m_db.changed || setting))
            commit(received, setting);
    } catch (const DbError &e) {
        m_cursor.reset();
        if (m_journal)
            m_journal->error(e.message());
        throw;
    }
}

void EmulatorSession::commit(const QString &text, bool setting)
{
    m_db.changed = false;
    const RedoRecord record{text, m_db.draws.date, m_db.draws.numbers, {}, {}};
    try {
        m_storage->commit(record, m_db, setting);
    } catch (const DbError &) {
        // The change is not stored: take it back, so that what later
        // statements see is what the files hold.
        m_cursor.reset();
        m_rowsAffected = 0;
        m_db = m_storage->reload();
        throw;
    }
}

std::unique_ptr<Session> createSession(bool readOnly)
{
    faults::readEnvironmentOnce();
    return std::make_unique<EmulatorSession>(readOnly);
}

} // namespace dbu::emulator
