#include "ProgressRelay.h"

#include <QMetaType>

namespace dbu {

namespace {

// The window needs no more than this; a report per row would flood its queue.
constexpr qint64 shownEveryMs = 100;

bool sameItem(const ProgressState &a, const ProgressState &b)
{
    return a.stage == b.stage && a.table == b.table;
}

} // namespace

ProgressRelay::ProgressRelay(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<dbu::ProgressState>();
}

void ProgressRelay::begin()
{
    std::lock_guard lock(m_mutex);
    m_clock.start();
    m_throttle = ProgressLines();
    m_shownAt = -1;
    m_cancel = false;
    emit begun();
}

void ProgressRelay::end()
{
    emit ended();
}

void ProgressRelay::update(const ProgressState &state)
{
    std::lock_guard lock(m_mutex);
    const qint64 ms = m_clock.elapsed();
    if (m_shownAt < 0 || ms - m_shownAt >= shownEveryMs || !sameItem(state, m_shown)) {
        m_shownAt = ms;
        m_shown = state;
        emit changed(state);
    }
    if (m_lines)
        if (const std::optional<QString> line = m_throttle.next(state, double(ms) / 1000))
            m_lines(*line);
}

} // namespace dbu
