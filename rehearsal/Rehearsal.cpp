// A rehearsal as the program drives it: the snapshot taken or reused, the
// copy the run works on, the plan recorded, and the work folders of killed
// rehearsals removed first.

#include "Rehearsal.h"

#include "SnapshotSeal.h"
#include "WorkFolder.h"
#include "engine/Counted.h"
#include "engine/DbError.h"
#include "engine/FreeName.h"
#include "engine/PrivateFile.h"
#include "engine/Progress.h"
#include "engine/Session.h"
#include "verify/Verify.h"

#include <QFile>
#include <QFileInfo>

namespace dbu::rehearsal {

Rehearsal::Rehearsal(RehearsalOptions options, SessionOpener openStandIn, Phases phases)
    : m_options(std::move(options)), m_openStandIn(std::move(openStandIn)), m_phases(std::move(phases)),
      m_abandonedRemoved(removeAbandonedWorkFolders()), m_work(std::make_unique<WorkFolder>())
{
    m_snapshot = m_options.snapshotFile.isEmpty() ? m_work->filePath(QStringLiteral("snapshot.sql"))
                                                  : m_options.snapshotFile;
}

Rehearsal::~Rehearsal() = default;

namespace {

// A refused snapshot is kept for a look under another name, so that the
// next rehearsal with the same --snapshot takes a new one: "FILE.refused",
// or with a number when that name is taken, never over another file. Says
// where.
QString setAside(const QString &path)
{
    QString reason;
    const QString aside = freename::renameToFreeName(path, path + QStringLiteral(".refused"), reason);
    if (aside.isEmpty())
        return QStringLiteral("; it could not be moved aside (%1): remove it, and the next rehearsal with --snapshot "
                              "\"%2\" takes a new one")
            .arg(reason, path);
    restrictToOwner(aside);
    return QStringLiteral("; it was moved to \"%1\", and the next rehearsal with --snapshot \"%2\" takes a new one")
        .arg(aside, path);
}

// The run and its checks work on a copy, so the snapshot itself never changes.
void copySnapshot(const QString &snapshot, const QString &copy)
{
    QFile::remove(copy);
    if (!QFile::copy(snapshot, copy))
        throw DbError(QStringLiteral("The snapshot \"%1\" could not be copied for the rehearsal").arg(snapshot));
}

} // namespace

bool Rehearsal::onExistingSnapshot() const
{
    return !m_options.snapshotFile.isEmpty() && QFileInfo::exists(m_options.snapshotFile);
}

void Rehearsal::useExistingSnapshot()
{
    // The copy is checked and rehearsed on, so the file cannot change in between.
    const QString copy = m_work->filePath(QStringLiteral("snapshot.sql"));
    copySnapshot(m_options.snapshotFile, copy);
    try {
        m_info = readSnapshotInfo(copy, m_options.snapshotFile);
    } catch (const RefusedSnapshot &e) {
        throw RefusedSnapshot(e.message() + setAside(m_options.snapshotFile));
    }
    m_snapshot = copy;
    m_recorder.setUncertainNames(m_info.uncertainNames());
}

void Rehearsal::takeSnapshot(Session &live, const QString &user, const QString &source, const ProgressSink &progress)
{
    m_info = rehearsal::takeSnapshot(
        live,
        {user, source, m_snapshot, m_options.rowLimit, std::nullopt, m_openStandIn, m_phases,
         usableMemoryBudget(m_options.memoryBudget)},
        progress);
    m_taken = true;
    m_recorder.setUncertainNames(m_info.uncertainNames());
}

std::unique_ptr<Session> Rehearsal::openRun()
{
    const QString copy = m_work->filePath(QStringLiteral("rehearsal.sql"));
    // A snapshot kept with --snapshot is copied, so that it never changes;
    // the work folder's own (a temporary one, or the copy of an existing
    // file) is needed no more and becomes the run's database.
    QFile::remove(copy);
    if (m_snapshot == m_options.snapshotFile || !QFile::rename(m_snapshot, copy))
        copySnapshot(m_snapshot, copy);
    // Loading the copy is the snapshot's check: it must load as the run will.
    const progress::StageScope stage(ProgressStage::CheckingSnapshot);
    std::unique_ptr<Session> session = m_openStandIn(standInConnection(m_info.user, copy));
    m_recorder.watch(*session);
    return session;
}

void Rehearsal::discardSnapshot()
{
    if (m_taken)
        QFile::remove(m_snapshot);
    m_taken = false;
}

QStringList Rehearsal::closingVerify(Session &copy)
{
    copy.setBeforeStatement({});
    const verify::Verdict verdict = verify::verifyDatabase(copy);
    QStringList lines = verify::reportLines(verdict);
    lines << (verdict.matches()
                  ? QStringLiteral("after the run the database would match version 7.5")
                  : QStringLiteral("after the run, differences from version 7.5 that would remain: %1, fixed by no step: %2")
                        .arg(verdict.differences.size())
                        .arg(static_cast<int>(verdict.differences.size()) - verdict.fixedByRun()));
    return lines;
}

QStringList Rehearsal::header() const
{
    QStringList lines = planHeader(m_info);
    lines.insert(2, m_options.snapshotFile.isEmpty() ? QStringLiteral("snapshot: temporary (--snapshot FILE keeps it)")
                                                     : QStringLiteral("snapshot: ") + m_options.snapshotFile);
    if (m_abandonedRemoved > 0)
        lines << QStringLiteral("removed: %1 of rehearsals that were killed")
                     .arg(counted(m_abandonedRemoved, "work folder", "work folders"));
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
