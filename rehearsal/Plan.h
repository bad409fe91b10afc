#pragma once

#include "Snapshot.h"
#include "engine/StepLog.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace dbu {
class Session;
}

namespace dbu::emulator {
class CharacterSet;
}

namespace dbu::rehearsal {

// A rehearsal's own exit code: no step would fail, but the outcome of at
// least one depends on what the snapshot does not hold in full.
inline constexpr int uncertainExitCode = 4;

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
    // For each statement, the text the database keeps of it where its
    // character set changes it (replacement characters), else empty.
    QStringList keptAs;
    std::vector<PlannedStep> steps;
    std::int32_t good = 0;
    std::int32_t bad = 0;
    std::optional<QString> abortMessage;  // the error that ended the run early

    // As a run would exit: 0 nothing failed, 1 a step failed, 2 ended early;
    // uncertainExitCode when nothing would fail but some step is uncertain.
    int exitCode() const;
    int uncertainSteps() const;
};

// A step log that records the run for its plan and passes every row on to
// the log that shows it (if any). watch() the session before the run.
class PlanRecorder final : public StepLog {
public:
    explicit PlanRecorder(StepLog *shown = nullptr) : m_shown(shown) {}

    void showIn(StepLog *shown) { m_shown = shown; }
    void setUncertainNames(QSet<QString> names) { m_uncertain = std::move(names); }
    // Records every statement sent through `session` (its before-statement
    // hook), and what the database's character set keeps of it.
    void watch(Session &session);
    // Told of every uncertain step when its result is set: a line for a record.
    void setNote(std::function<void(const QString &)> note) { m_note = std::move(note); }
    // For the record, under the statement just sent: what the database
    // keeps of it where its character set changes it; else empty.
    QString keptNote() const;

    int appendRow(const QString &caption) override;
    void setResult(int row, const QString &result) override;

    RunPlan &plan() { return m_plan; }
    const RunPlan &plan() const { return m_plan; }

private:
    Session *m_session = nullptr;
    const emulator::CharacterSet *m_characterSet = nullptr;
    QSet<QString> m_uncertain;
    StepLog *m_shown;
    std::function<void(const QString &)> m_note;
    RunPlan m_plan;
    qsizetype m_sinceLastStep = 0;
};

// The lines that open a plan: the live database, the snapshot's time, what
// it could not hold.
QStringList planHeader(const SnapshotInfo &info);
// The lines that close it: the uncertain steps and the exit code of a run.
QStringList planSummary(const RunPlan &plan);

} // namespace dbu::rehearsal
