#pragma once

#include <QString>

#include <exception>
#include <string>

namespace dbu {

// What a failure is known to be, where the layer that raised it knows it
// for certain (so the shell can say what to do without reading the text).
// Most failures, the database's own among them, are Unknown.
enum class DbCause {
    Unknown,
    FileMissing,   // the database file does not exist
    FileDamaged,   // the database file or its redo log cannot be read as one
    FileInUse,     // another process has the database file open
    DriverMissing, // no driver, or no ODBC data source, for the way chosen
};

// The one error type of the program: every database and access-layer
// failure arrives as a DbError carrying the message text unchanged.
class DbError : public std::exception {
public:
    explicit DbError(QString message, DbCause cause = DbCause::Unknown)
        : m_message(std::move(message)), m_utf8(m_message.toStdString()), m_cause(cause)
    {
    }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    DbCause cause() const noexcept { return m_cause; }

private:
    QString m_message;
    std::string m_utf8;
    DbCause m_cause;
};

} // namespace dbu
