#pragma once

#include "Providers.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <optional>

namespace dbu {

class DbError;

// The driver's own message as it comes; Qt's summary ("QODBC: Unable to
// execute statement") only when the driver gave none.
DbError sqlError(const QSqlError &error);

// The native handle a Qt SQL driver or result gives as a QVariant (for
// ODBC its SQLHDBC or SQLHSTMT); null when it gives none.
void *nativeHandle(const QVariant &handle);

// One Qt SQL connection of its own name, opened for a connection string by
// the backend's rules and removed with the object. The password is kept no
// longer than the connect needs it.
class SqlConnection {
public:
    SqlConnection() = default;
    ~SqlConnection() { close(); }
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Throws DbError when the connection cannot be opened.
    void open(Backend backend, const QString &connectionString);
    void close();
    bool isOpen() const { return bool(m_db); }

    QSqlDatabase &database() { return *m_db; }
    const QSqlDatabase &database() const { return *m_db; }
    // Which way the connection took, for the run record; the password masked.
    const QString &description() const { return m_description; }
    bool odbc() const { return m_odbc; }

private:
    QString m_name;
    std::optional<QSqlDatabase> m_db;
    QString m_description;
    bool m_odbc = false;
};

} // namespace dbu
