#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace dbu {

class EndWatchdog;
class InstanceLock;
class RunRecord;

// The steps a run counted, for the summary.
struct StepCounts {
    std::int32_t good = 0;
    std::int32_t bad = 0;
};

// The end of one program run, always in one order: the record's last lines,
// then the summary on stdout, which names the record only once it is on the
// disk whole. Once the outcome is final the watchdog is armed with its code;
// should the process not end by itself, its last words are the same lines
// and summary, and the lock let go. The outcome may be made final from any
// thread; the rest is called from one.
class RunEnd {
public:
    RunEnd(RunRecord &record, InstanceLock &lock, EndWatchdog *watchdog, bool install, bool rehearsal,
           bool verify = false);
    RunEnd(const RunEnd &) = delete;
    RunEnd &operator=(const RunEnd &) = delete;

    // The outcome is final: the first call counts (and returns true), later
    // ones are ignored.
    bool outcomeFinal(int code, StepCounts counts);
    std::optional<int> code() const;
    // The record's last lines with `code`, then the summary if the outcome
    // is final and it is not out yet. Returns `code`.
    int finish(int code);

private:
    void printSummary();

    RunRecord &m_record;
    InstanceLock &m_lock;
    EndWatchdog *m_watchdog;
    bool m_install;
    bool m_rehearsal;
    bool m_verify;
    mutable std::mutex m_mutex; // m_code and m_counts
    std::optional<int> m_code;
    StepCounts m_counts;
    bool m_summaryPrinted = false;
};

} // namespace dbu
