#include "RunWait.h"

#include <QDate>

namespace dbu {

namespace {

constexpr qint64 lineEveryMs = 10000;

// The holder's start: its time of day when that was today, else the date too.
QString startedText(const QDateTime &since, const QString &dayFormat)
{
    if (since.date() == QDate::currentDate())
        return since.toString(QStringLiteral("HH:mm"));
    return since.toString(dayFormat + QStringLiteral(" HH:mm"));
}

bool holderKnown(const WaitReason &reason) { return reason.holder && !reason.holder->workstation.isEmpty(); }

} // namespace

void RunWait::waiting(const WaitReason &reason, std::chrono::milliseconds waited)
{
    std::optional<QString> line;
    {
        std::lock_guard lock(m_mutex);
        m_now = Now{reason, waited.count()};
        if (const qint64 due = waited.count() / lineEveryMs + 1; due > m_linesShown) {
            m_linesShown = due;
            line = waitingLine(*m_now);
        }
    }
    if (line && m_lines)
        m_lines(*line);
}

void RunWait::waitOver()
{
    std::lock_guard lock(m_mutex);
    m_now.reset();
    m_linesShown = 0;
}

std::optional<RunWait::Now> RunWait::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

QString waitingText(const RunWait::Now &now)
{
    const WaitReason &r = now.reason;
    if (r.kind == WaitReason::Kind::BusyObject)
        return QStringLiteral("Ожидание: таблица занята другим сеансом (%1); прошло %2\u00A0с")
            .arg(r.caption)
            .arg(now.ms / 1000);
    const qint64 minutes = now.ms / 60000;
    if (!holderKnown(r))
        return QStringLiteral("Ожидание: эту базу данных обновляет другой запуск; прошло %1\u00A0мин").arg(minutes);
    const LockHolder &h = *r.holder;
    const QString who = h.user.isEmpty() ? h.workstation : QStringLiteral("%1 (%2)").arg(h.workstation, h.user);
    const QString since =
        h.since.isValid() ? QStringLiteral(" с ") + startedText(h.since, QStringLiteral("dd.MM.yyyy")) : QString();
    return QStringLiteral("Ожидание: эту базу данных обновляет %1%2; прошло %3\u00A0мин").arg(who, since).arg(minutes);
}

QString waitingLine(const RunWait::Now &now)
{
    const WaitReason &r = now.reason;
    if (r.kind == WaitReason::Kind::BusyObject)
        return QStringLiteral("waiting: a table is busy in another session (%1) (%2 s)").arg(r.caption).arg(now.ms / 1000);
    const qint64 minutes = now.ms / 60000;
    if (!holderKnown(r))
        return QStringLiteral("waiting: the database is being upgraded by another run (%1 min)").arg(minutes);
    const LockHolder &h = *r.holder;
    const QString since = h.since.isValid()
                              ? QStringLiteral(" since ") + startedText(h.since, QStringLiteral("yyyy-MM-dd"))
                              : QString();
    return QStringLiteral("waiting: the database is being upgraded from %1%2 (%3 min)")
        .arg(h.workstation, since)
        .arg(minutes);
}

} // namespace dbu
