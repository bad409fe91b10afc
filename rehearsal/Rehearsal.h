#pragma once

#include "MemoryBudget.h"
#include "Plan.h"

#include <QString>

#include <memory>

namespace dbu::rehearsal {

class WorkFolder;

struct RehearsalOptions {
    QString snapshotFile;  // kept there; an existing file is rehearsed on without connecting. Empty: temporary
    std::int64_t rowLimit = defaultRowLimit;
    std::int64_t memoryBudget = defaultMemoryBudget();  // bytes
};

// One rehearsal as the program drives it: the snapshot (taken through the
// live session, or an existing file), the copy of it the run works on, and
// the plan recorded from the run's statements and steps. It starts by
// removing the work folders that killed rehearsals left behind.
class Rehearsal {
public:
    Rehearsal(RehearsalOptions options, SessionOpener openStandIn, Phases phases = {});
    ~Rehearsal();
    Rehearsal(const Rehearsal &) = delete;
    Rehearsal &operator=(const Rehearsal &) = delete;

    // An existing snapshot file was named: the live database is not needed.
    bool onExistingSnapshot() const;
    // Reads the existing file's record; throws DbError for a file that is no snapshot.
    void useExistingSnapshot();
    // Takes the snapshot through the live session, which only receives
    // SELECTs; `progress` is told how the copy of the rows goes.
    void takeSnapshot(Session &live, const QString &user, const QString &source, const ProgressSink &progress = {});

    // Removes the snapshot this rehearsal took (a kept one named with
    // --snapshot included); one it only read stays.
    void discardSnapshot();

    const SnapshotInfo &info() const { return m_info; }
    QString snapshotPath() const { return m_snapshot; }

    // A stand-in session on a fresh copy of the snapshot, watched for the plan.
    std::unique_ptr<Session> openRun();
    // The step log the run writes to: it records the plan and shows every
    // row where recorder().showIn() says.
    PlanRecorder &recorder() { return m_recorder; }

    // The record's opening lines, and its closing ones once the run is over.
    QStringList header() const;
    QStringList summary(std::int32_t good, std::int32_t bad, std::optional<QString> abortMessage);
    // The plan's last lines: the verify of the database the run left on the
    // copy, which costs the live database nothing. Its reads are not the plan's.
    QStringList closingVerify(Session &copy);
    // The code the rehearsal exits with once summary() has been made.
    int exitCode() const { return m_recorder.plan().exitCode(); }

private:
    RehearsalOptions m_options;
    SessionOpener m_openStandIn;
    Phases m_phases;
    int m_abandonedRemoved = 0;
    std::unique_ptr<WorkFolder> m_work;
    QString m_snapshot;
    SnapshotInfo m_info;
    PlanRecorder m_recorder;
    bool m_taken = false;
};

} // namespace dbu::rehearsal
