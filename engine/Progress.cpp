#include "Progress.h"

#include "Counted.h"

namespace dbu {

namespace progress {

namespace {

thread_local ProgressWatcher *watcher = nullptr;
thread_local ProgressStage stage = ProgressStage::OpeningDatabase;

} // namespace

Watch::Watch(ProgressWatcher *sink) : m_previous(watcher)
{
    watcher = sink;
}

Watch::~Watch()
{
    watcher = m_previous;
}

void report(const ProgressState &state)
{
    if (!watcher)
        return;
    watcher->update(state);
    if (watcher->cancelRequested())
        throw WorkCancelled();
}

void checkCancel()
{
    if (watcher && watcher->cancelRequested())
        throw WorkCancelled();
}

StageScope::StageScope(ProgressStage s) : m_previous(stage)
{
    // Cancelled here, the stage stays as it was.
    ProgressState entered;
    entered.stage = s;
    report(entered);
    stage = s;
}

StageScope::~StageScope()
{
    stage = m_previous;
}

void bytesRead(std::int64_t done, std::int64_t total)
{
    if (!watcher)
        return;
    ProgressState state;
    state.stage = stage;
    state.done = done;
    state.total = total;
    report(state);
}

} // namespace progress

std::optional<QString> ProgressLines::next(const ProgressState &state, double seconds)
{
    if (seconds < m_quiet)
        return std::nullopt;
    if (!state.tableEnded && m_last >= 0 && seconds - m_last < m_every)
        return std::nullopt;
    if (state.stage == ProgressStage::CopyingRows && !state.tableEnded && !state.table.isEmpty() &&
        state.tableRows == 0)
        return std::nullopt;
    m_last = seconds;
    return progressLine(state, seconds);
}

namespace {

QString megabytes(std::int64_t bytes)
{
    return QString::number((bytes + (1 << 19)) >> 20);
}

QString bytesPart(const ProgressState &s)
{
    if (s.total <= 0)
        return QStringLiteral("%1 MB read").arg(megabytes(s.done));
    return QStringLiteral("%1 of %2 MB read").arg(megabytes(s.done), megabytes(s.total));
}

} // namespace

QString progressLine(const ProgressState &s, double seconds)
{
    const QString time = QStringLiteral(" (%1 s)").arg(static_cast<std::int64_t>(seconds));
    switch (s.stage) {
    case ProgressStage::OpeningDatabase:
        return QStringLiteral("opening the database: ") + bytesPart(s) + time;
    case ProgressStage::ReadingSchema:
        return QStringLiteral("snapshot: reading the schema") + time;
    case ProgressStage::CheckingSnapshot:
        return QStringLiteral("snapshot: checking the snapshot, ") + bytesPart(s) + time;
    case ProgressStage::CopyingRows:
        break;
    }
    if (s.table.isEmpty())
        return QStringLiteral("snapshot: copying rows") + time;
    if (s.tableEnded)
        return QStringLiteral("snapshot: %1 %2, done").arg(s.table, counted(s.tableRows, "row", "rows")) + time;
    if (s.tableExpected >= 0)
        return QStringLiteral("snapshot: %1 %2 of about %3")
                   .arg(s.table)
                   .arg(s.tableRows)
                   .arg(counted(s.tableExpected, "row", "rows")) +
               time;
    return QStringLiteral("snapshot: %1 %2 so far").arg(s.table, counted(s.tableRows, "row", "rows")) + time;
}

} // namespace dbu
