#include "RunningStatement.h"

namespace dbu {

void RunningStatement::runStarted()
{
    std::lock_guard lock(m_mutex);
    m_running = true;
    m_caption.clear();
    m_since.start();
}

void RunningStatement::runEnded()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
}

void RunningStatement::stepStarted(const QString &caption)
{
    std::lock_guard lock(m_mutex);
    m_caption = caption;
    m_since.start();
}

void RunningStatement::stepEnded()
{
    std::lock_guard lock(m_mutex);
    m_caption.clear();
    m_since.start();
}

void RunningStatement::statementEnded()
{
    std::lock_guard lock(m_mutex);
    m_since.start();
}

std::optional<RunningStatement::Now> RunningStatement::now() const
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return std::nullopt;
    return Now{m_caption, m_since.elapsed()};
}

QString RunningStatement::caption() const
{
    std::lock_guard lock(m_mutex);
    return m_caption;
}

QString runningStatementText(const RunningStatement::Now &now)
{
    const qint64 seconds = now.ms / 1000;
    if (now.caption.isEmpty())
        return QStringLiteral("Выполняется запрос к базе данных: %1\u00A0с").arg(seconds);
    return QStringLiteral("Выполняется «%1»: %2\u00A0с").arg(now.caption).arg(seconds);
}

QString runningStatementLine(const RunningStatement::Now &now)
{
    const qint64 seconds = now.ms / 1000;
    if (now.caption.isEmpty())
        return QStringLiteral("running a statement of the upgrade (%1 s)").arg(seconds);
    return QStringLiteral("running: %1 (%2 s)").arg(now.caption).arg(seconds);
}

} // namespace dbu
