#include "Rehearsal.h"

#include "engine/DbError.h"
#include "engine/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace dbu::rehearsal {

Rehearsal::Rehearsal(RehearsalOptions options, SessionOpener openStandIn, Phases phases)
    : m_options(std::move(options)), m_openStandIn(std::move(openStandIn)), m_phases(std::move(phases)),
      m_work(std::make_unique<QTemporaryDir>())
{
    if (!m_work->isValid())
        throw DbError(QStringLiteral("No temporary folder for the rehearsal: %1").arg(m_work->errorString()));
    m_snapshot = m_options.snapshotFile.isEmpty() ? m_work->filePath(QStringLiteral("snapshot.sql"))
                                                  : m_options.snapshotFile;
}

Rehearsal::~Rehearsal() = default;

bool Rehearsal::onExistingSnapshot() const
{
    return !m_options.snapshotFile.isEmpty() && QFileInfo::exists(m_options.snapshotFile);
}

void Rehearsal::useExistingSnapshot()
{
    m_info = readSnapshotInfo(m_snapshot);
    m_recorder.setUncertainNames(m_info.uncertainNames());
}

void Rehearsal::takeSnapshot(Session &live, const QString &user, const QString &source)
{
    m_info = rehearsal::takeSnapshot(
        live, {user, source, m_snapshot, m_options.rowLimit, std::nullopt, m_openStandIn, m_phases,
               usableMemoryBudget(m_options.memoryBudget)});
    m_recorder.setUncertainNames(m_info.uncertainNames());
}

std::unique_ptr<Session> Rehearsal::openRun()
{
    const QString copy = m_work->filePath(QStringLiteral("rehearsal.sql"));
    QFile::remove(copy);
    if (!QFile::copy(m_snapshot, copy))
        throw DbError(QStringLiteral("The snapshot \"%1\" could not be copied for the rehearsal").arg(m_snapshot));
    std::unique_ptr<Session> session = m_openStandIn(standInConnection(m_info.user, copy));
    m_recorder.watch(*session);
    return session;
}

QStringList Rehearsal::header() const
{
    QStringList lines = planHeader(m_info);
    lines.insert(2, m_options.snapshotFile.isEmpty() ? QStringLiteral("snapshot: temporary (--snapshot FILE keeps it)")
                                                     : QStringLiteral("snapshot: ") + m_snapshot);
    return lines;
}

QStringList Rehearsal::summary(std::int32_t good, std::int32_t bad, std::optional<QString> abortMessage)
{
    RunPlan &plan = m_recorder.plan();
    plan.good = good;
    plan.bad = bad;
    plan.abortMessage = std::move(abortMessage);
    return planSummary(plan);
}

} // namespace dbu::rehearsal
