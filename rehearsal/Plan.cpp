// The plan a rehearsal records: every statement and step the run sent to the
// snapshot, with the steps whose outcome the snapshot cannot vouch for.

#include "Plan.h"

#include "MemoryBudget.h"
#include "NamedObjects.h"
#include "emulator/values/CharacterSet.h"
#include "engine/Counted.h"
#include "engine/DbError.h"
#include "engine/Query.h"
#include "engine/Session.h"

#include <algorithm>

namespace dbu::rehearsal {

int RunPlan::exitCode() const
{
    if (abortMessage)
        return 2;
    if (bad > 0)
        return 1;
    // An installer that reads only the code must not take an uncertain plan
    // for a clean one.
    return uncertainSteps() > 0 ? uncertainExitCode : 0;
}

int RunPlan::uncertainSteps() const
{
    return static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                          [](const PlannedStep &s) { return !s.uncertainBecause.isEmpty(); }));
}

void PlanRecorder::watch(Session &session)
{
    m_session = &session;
    // Asked before the hook is set, so the plan's statements are the run's.
    m_characterSet = nullptr;
    try {
        m_characterSet = emulator::CharacterSet::databaseSet(
            queryText(session, QStringLiteral("SELECT VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER = 'NLS_CHARACTERSET'")));
    } catch (const DbError &) {
        // A database that cannot say keeps the texts as they are.
    }
    session.setBeforeStatement([this] {
        const QString text = m_session->text();
        m_plan.statements << text;
        const QString kept = m_characterSet ? m_characterSet->kept(text) : text;
        m_plan.keptAs << (kept == text ? QString() : kept);
    });
}

QString PlanRecorder::keptNote() const
{
    const QString kept = m_plan.keptAs.isEmpty() ? QString() : m_plan.keptAs.last();
    return kept.isEmpty() ? QString() : QStringLiteral("the database keeps it as: ") + kept;
}

int PlanRecorder::appendRow(const QString &caption)
{
    // The step's own statement is held by the session and not sent yet; the
    // probes that decided on it were sent since the step before.
    const QString statement = m_session ? m_session->text() : QString();
    QStringList texts = m_plan.statements.mid(m_sinceLastStep);
    texts << statement;
    m_sinceLastStep = m_plan.statements.size() + 1;
    QStringList because = QStringList(namesIn(texts, m_uncertain).values());
    because.sort();
    m_plan.steps.push_back({caption, QString(), statement, m_plan.statements.size(), because});
    if (m_shown)
        m_shown->appendRow(caption);
    return static_cast<int>(m_plan.steps.size()) - 1;
}

void PlanRecorder::setResult(int row, const QString &result)
{
    PlannedStep &step = m_plan.steps.at(static_cast<std::size_t>(row));
    step.result = result;
    if (m_note && !step.uncertainBecause.isEmpty())
        m_note(QStringLiteral("step %1 is uncertain: it depends on %2, which the snapshot does not hold in full")
                   .arg(row + 1)
                   .arg(step.uncertainBecause.join(QStringLiteral(", "))));
    if (m_shown)
        m_shown->setResult(row, result);
}

QStringList planHeader(const SnapshotInfo &info)
{
    QStringList lines;
    lines << QStringLiteral("rehearsal: the upgrade run on a snapshot; nothing was written to the live database");
    lines << QStringLiteral("live database: %1, user %2").arg(info.source, info.user);
    lines << QStringLiteral("snapshot taken: %1").arg(info.taken.toString(Qt::ISODate));
    lines << QStringLiteral("row limit: %1 a table").arg(counted(info.rowLimit, "row", "rows"));
    if (info.memoryBudget > 0)
        lines << QStringLiteral("memory budget: %1 MB for the rows copied").arg(megabytesText(info.memoryBudget));
    lines << QStringLiteral("rows copied of: %1")
                 .arg(info.rowTables.isEmpty() ? QStringLiteral("none") : info.rowTables.join(QStringLiteral(", ")));
    if (info.cut.empty() && info.notHeld.empty())
        lines << QStringLiteral("could not hold: nothing");
    for (const CutTable &c : info.cut)
        lines << QStringLiteral("could not hold: table %1: %2 of %3 rows (%4)").arg(c.table).arg(c.copied).arg(c.total).arg(c.reason);
    for (const NotHeld &n : info.notHeld)
        lines << QStringLiteral("could not hold: %1 %2%3: %4")
                     .arg(n.objectType.toLower(), n.object,
                          n.table.isEmpty() || n.table == n.object ? QString() : QStringLiteral(" (of %1)").arg(n.table),
                          n.reason);
    return lines;
}

QStringList planSummary(const RunPlan &plan)
{
    const int uncertain = plan.uncertainSteps();
    QStringList lines{QStringLiteral("uncertain steps: %1").arg(uncertain)};
    if (plan.exitCode() != uncertainExitCode) {
        lines << QStringLiteral("a run would exit with code %1").arg(plan.exitCode());
        return lines;
    }
    lines << (uncertain == 1 ? QStringLiteral("a run would exit with code 0 if the uncertain step succeeds")
                             : QStringLiteral("a run would exit with code 0 if the %1 uncertain steps succeed").arg(uncertain));
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const PlannedStep &s = plan.steps[i];
        if (!s.uncertainBecause.isEmpty())
            lines << QStringLiteral("  step %1: %2 (depends on %3)")
                         .arg(i + 1)
                         .arg(s.caption, s.uncertainBecause.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace dbu::rehearsal
