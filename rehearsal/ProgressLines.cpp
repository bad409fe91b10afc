#include "ProgressLines.h"

namespace dbu::rehearsal {

ProgressLines::ProgressLines(Line line, Clock clock) : m_line(std::move(line)), m_clock(std::move(clock))
{
    m_started.start();
}

void ProgressLines::operator()(const CopyProgress &p)
{
    const std::int64_t now = m_clock ? m_clock() : m_started.elapsed();
    if (now < quietMs)
        return;
    if (!p.tableDone && (p.copied == 0 || (m_lastLineMs >= 0 && now - m_lastLineMs < quietMs)))
        return;
    m_lastLineMs = now;
    const QString seconds = QStringLiteral(" (%1 s)").arg(now / 1000);
    if (p.tableDone)
        m_line(QStringLiteral("snapshot: %1 %2 rows, done").arg(p.table).arg(p.copied) + seconds);
    else if (p.expected)
        m_line(QStringLiteral("snapshot: %1 %2 of about %3 rows").arg(p.table).arg(p.copied).arg(*p.expected) + seconds);
    else
        m_line(QStringLiteral("snapshot: %1 %2 rows so far").arg(p.table).arg(p.copied) + seconds);
}

} // namespace dbu::rehearsal
