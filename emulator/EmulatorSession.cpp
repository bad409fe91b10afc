#include "EmulatorSession.h"

#include "DumpReader.h"
#include "DumpWriter.h"
#include "Executor.h"
#include "Faults.h"
#include "OracleErrors.h"
#include "Parser.h"
#include "access/ConnectionString.h"
#include "engine/DbError.h"

namespace dbu::emulator {

void EmulatorSession::connect(const QString &connectionString)
{
    const ConnectionAttributes a = connectionAttributes(connectionString);
    Journal journal(a.dataSource);
    journal.connect(a.user);
    try {
        Database db = loadDump(a.dataSource);
        if (a.user.compare(db.user, Qt::CaseInsensitive) != 0 || a.password != db.password)
            throw ora::invalidCredentials();
        m_db = std::move(db);
        m_path = a.dataSource;
        m_journal.emplace(journal);
        m_connected = true;
    } catch (const DbError &e) {
        journal.error(e.message());
        throw;
    }
}

void EmulatorSession::connectAsOwner(const QString &path, bool readOnly)
{
    m_db = loadDump(path);
    m_path = path;
    m_readOnly = readOnly;
    if (!readOnly) {
        m_journal.emplace(path);
        m_journal->connect(m_db.user);
    }
    m_connected = true;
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

Session::Value EmulatorSession::read(int column) const
{
    const emulator::Value &v = m_cursor->value(column);
    return {v.isNull(), v.toText()};
}

// Runs one statement: counted for the faults, journaled on failure, and
// the dump rewritten when it changed anything.
template <class F>
void EmulatorSession::run(const QString &text, F &&body)
{
    m_cursor.reset();
    m_rowsAffected = 0;
    m_db.changed = false;
    // A read-only session runs only queries; the one change a query can make,
    // drawing sequence numbers, is taken back and refused.
    std::optional<std::map<QString, Sequence>> sequencesBefore;
    try {
        faults::countStatement();
        Statement st = parseStatement(text);
        if (m_readOnly && !std::holds_alternative<SelectStmt>(st) &&
            !std::holds_alternative<AlterSessionStmt>(st) && !std::holds_alternative<NoOpStmt>(st))
            throw ora::readOnlyDatabase();
        if (m_readOnly)
            sequencesBefore = m_db.sequences;
        body(st);
        if (m_readOnly && m_db.changed) {
            m_cursor.reset();
            m_db.sequences = std::move(*sequencesBefore);
            m_db.changed = false;
            throw ora::readOnlyDatabase();
        }
    } catch (const DbError &e) {
        m_cursor.reset();
        persist();
        if (m_journal)
            m_journal->error(e.message());
        throw;
    }
    try {
        persist();
    } catch (const DbError &e) {
        m_cursor.reset();
        if (m_journal)
            m_journal->error(e.message());
        throw;
    }
}

void EmulatorSession::persist()
{
    if (!m_db.changed || m_readOnly)
        return;
    m_db.changed = false;
    try {
        saveDump(m_db, m_path);
    } catch (const DbError &) {
        // The file still holds the state before the statement: take it back.
        std::optional<QString> zone = m_db.sessionTimeZone;
        QString dateFormat = m_db.dateFormat;
        m_db = loadDump(m_path);
        m_db.sessionTimeZone = zone;
        m_db.dateFormat = dateFormat;
        throw;
    }
}

std::unique_ptr<Session> createSession()
{
    faults::readEnvironmentOnce();
    return std::make_unique<EmulatorSession>();
}

} // namespace dbu::emulator
