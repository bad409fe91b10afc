#include "ScriptedSession.h"

#include "engine/DbError.h"

#include <stdexcept>

namespace dbu::test {

void ScriptedSession::connect(const QString &cs)
{
    connectionString = cs;
}

QStringList ScriptedSession::statements() const
{
    QStringList out;
    for (const QString &c : m_calls) {
        if (c != QLatin1String("close"))
            out << c;
    }
    return out;
}

void ScriptedSession::maybeFail(const QString &text)
{
    if (m_foreign.contains(text))
        throw std::runtime_error("foreign failure");
    const auto it = m_failures.constFind(text);
    if (it == m_failures.constEnd())
        return;
    const DbError error(*it);
    if (const auto left = m_failuresLeft.find(text); left != m_failuresLeft.end() && --*left <= 0) {
        m_failuresLeft.erase(left);
        m_failures.remove(text);
    }
    throw error;
}

void ScriptedSession::doOpen(const QString &text)
{
    m_calls << QStringLiteral("open ") + text;
    maybeFail(text);
    m_current = m_results.value(text);
    m_row = 0;
}

void ScriptedSession::doClose()
{
    m_calls << QStringLiteral("close");
    m_current = {};
}

void ScriptedSession::doExecute(const QString &text)
{
    m_calls << (paramCheck() ? QStringLiteral("exec ") : QStringLiteral("exec(nocheck) ")) + text;
    maybeFail(text);
}

bool ScriptedSession::doEof() { return m_row >= m_current.rows.size(); }

void ScriptedSession::doNext() { ++m_row; }

std::int64_t ScriptedSession::doRowCount() { return static_cast<std::int64_t>(m_current.rows.size()); }

Session::Value ScriptedSession::doValue(int column)
{
    const QVariantList &row = m_current.rows.at(m_row);
    if (column < 0 || column >= row.size())
        throw DbError(QStringLiteral("no column %1").arg(column));
    const QVariant &v = row.at(column);
    return v.isNull() ? Value{} : Value{false, v.toString()};
}

Session::Value ScriptedSession::doValueByName(const QString &column)
{
    for (int i = 0; i < m_current.columns.size(); ++i) {
        if (m_current.columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return doValue(i);
    }
    throw DbError(QStringLiteral("Field '%1' not found").arg(column));
}

} // namespace dbu::test
