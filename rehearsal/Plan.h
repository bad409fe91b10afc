#pragma once

#include "Snapshot.h"
#include "engine/StepLog.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu {
class Session;
}

namespace dbu::rehearsal {

// A step as the rehearsal saw it, with the statement it ran. Uncertain when
// its statement or the probes that led to it name something the snapshot
// does not hold in full.
struct PlannedStep {
    QString caption;
    QString result;
    QString statement;
    qsizetype statementIndex = 0;  // where it stands among the statements sent
    QStringList uncertainBecause;
};

struct RunPlan {
    QStringList statements;  // every statement sent, in order
    std::vector<PlannedStep> steps;
    std::int32_t good = 0;
    std::int32_t bad = 0;
    std::optional<QString> abortMessage;  // the error that ended the run early

    // As a run would exit: 0 nothing failed, 1 a step failed, 2 ended early.
    int exitCode() const;
    int uncertainSteps() const;
};

// A step log that records the run for its plan and passes every row on to
// the log that shows it (if any). Install statementHook() as the session's
// hook before the run.
class PlanRecorder final : public StepLog {
public:
    PlanRecorder(Session &session, QSet<QString> uncertainNames, StepLog *shown = nullptr);

    // The session's before-statement hook: records the text, then runs `also`.
    std::function<void()> statementHook(std::function<void()> also = {});

    int appendRow(const QString &caption) override;
    void setResult(int row, const QString &result) override;

    RunPlan &plan() { return m_plan; }

private:
    Session &m_session;
    QSet<QString> m_uncertain;
    StepLog *m_shown;
    RunPlan m_plan;
    qsizetype m_sinceLastStep = 0;
};

// Runs the phases on a copy of the snapshot in the stand-in, without a
// window: the snapshot file itself is never changed. A snapshot that does
// not load throws DbError.
RunPlan rehearse(const QString &snapshotPath, const SnapshotInfo &info, const SessionOpener &openStandIn,
                 const Phases &phases);

// The plan as a text file: a header naming the live database, the
// snapshot's time and what it could not hold, then every statement and
// step with its predicted result, the counts and the exit code.
QString planText(const SnapshotInfo &info, const RunPlan &plan);

} // namespace dbu::rehearsal
