#pragma once

#include "emulator/catalog/Catalog.h"
#include "emulator/execution/Cursor.h"
#include "emulator/storage/Journal.h"
#include "engine/Session.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace dbu::emulator {

class Storage;

// A session on one dump file: the whole database is held in memory; each
// statement that changes it is made durable in the redo log before it
// returns, and the dump is rewritten (a checkpoint) when the session ends.
class EmulatorSession final : public Session {
public:
    // `readOnly`: connect() opens the database as connectAsOwner(…, true)
    // does, but for its user and password and with the journal kept, as a
    // source that must not change (a rehearsal's live database).
    explicit EmulatorSession(bool readOnly = false);
    ~EmulatorSession() override;

    // Data Source of the connection string is the path of the dump.
    void connect(const QString &connectionString) override;
    // The last checkpoint, then the database let go.
    void finish() override;
    // What the open of the database had to say (a last redo log record that
    // did not check, and where the log's copy went); empty when nothing.
    QString connectionDescription() const override;

    // Opens the dump as its owner without a password, as a console does: the
    // file's permissions are the access control, as with any embedded
    // database. Read-only: no file is ever written, not even the journal or
    // the lock, and a statement that would change the database fails with
    // ORA-16000; it reads the database as last committed.
    void connectAsOwner(const QString &path, bool readOnly);

    // What a console shows beyond Session: the open result's headings, its
    // current row as Oracle converts values to text, and the rows the last
    // INSERT, UPDATE or DELETE touched.
    QStringList headings() const;
    QStringList rowText() const;
    std::int64_t rowsAffected() const { return m_rowsAffected; }

protected:
    void doOpen(const QString &text) override;
    void doClose() override { m_cursor.reset(); }
    void doExecute(const QString &text) override;
    bool doEof() override { return !m_cursor || m_cursor->atEnd(); }
    void doNext() override;
    std::int64_t doRowCount() override { return m_cursor ? m_cursor->rowCount() : 0; }
    Value doValue(int column) override;
    Value doValueByName(const QString &name) override;

private:
    void requireConnection() const;
    Value read(int column) const;
    template <class F>
    void run(const QString &text, F &&body);
    void commit(const QString &text, bool setting);

    Database m_db;
    std::unique_ptr<Storage> m_storage;  // none for a read-only session
    bool m_connected = false;
    bool m_readOnly = false;
    std::optional<Journal> m_journal;
    std::unique_ptr<Cursor> m_cursor;
    std::int64_t m_rowsAffected = 0;
    std::chrono::milliseconds m_rowDelay{0};  // a test's slowness of this result's rows
};

// A session for the tool: connect() takes the connection string.
// `readOnly`: see EmulatorSession.
std::unique_ptr<Session> createSession(bool readOnly = false);

} // namespace dbu::emulator
