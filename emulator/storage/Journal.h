#pragma once

#include <QString>

namespace dbu::emulator {

// The statement journal next to a dump, "<dump>.journal": one line per
// statement received ("open <text>", "exec <text>"), "error <message>" after
// a failed one, "connect <user>" per connection. A password never reaches it.
class Journal {
public:
    explicit Journal(QString dumpPath) : m_path(std::move(dumpPath) + QStringLiteral(".journal")) {}

    void connect(const QString &user) { append(QStringLiteral("connect ") + user); }
    void open(const QString &text) { append(QStringLiteral("open ") + text); }
    void exec(const QString &text) { append(QStringLiteral("exec ") + text); }
    void error(const QString &message) { append(QStringLiteral("error ") + message); }

    const QString &path() const { return m_path; }

private:
    void append(const QString &line);
    QString m_path;
    bool m_madePrivate = false; // made owner-only by this session's first line
};

// A statement as journaled: on one line, with the secret of IDENTIFIED BY
// replaced.
QString journalText(const QString &text);

} // namespace dbu::emulator
