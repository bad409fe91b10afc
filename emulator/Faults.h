#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

// Injected failures of the stand-in, counted per process over the statements
// (opens and executes) that reach it, a statement sent again counted again;
// connects are not counted. The variable EMULATOR_FAULT ("lost:K", "fail:K"
// or "busy:K[:N]") is read when the process first creates a stand-in
// session; tests set the same through this API.
namespace dbu::emulator::faults {

enum class Kind {
    None,
    Lost,  // the K-th and every later statement: ORA-03113
    Fail,  // only the K-th, once: ORA-01653, which no run retries
    Busy   // the K-th and the N-1 after it (the same one sent again): ORA-00054
};

// Arms a fault and restarts the count; `times` counts only for Busy.
void set(Kind kind, std::int64_t k, std::int64_t times = 1);
// Disarms every fault; the count goes on.
void clear();
std::int64_t statementsCounted();

// Reads EMULATOR_FAULT once per process unless the API has set a fault.
void readEnvironmentOnce();
// Counts one statement; throws DbError when a fault fires for it.
void countStatement();

// Slowness for tests of long work: each row a result moves to waits
// `perRow` when its query's text contains `rowText` (empty: every query);
// each statement whose text contains `statementText` (not empty) waits
// `perStatement` before it runs. Read once per process from EMULATOR_DELAY
// ("row:MS", "row:MS:TEXT" or "statement:MS:TEXT") unless set here.
struct Delays {
    std::chrono::milliseconds perRow{0};
    QString rowText;
    std::chrono::milliseconds perStatement{0};
    QString statementText;
};
void setDelays(Delays delays);  // Delays{}: none
// The wait of each row of the query `text`.
std::chrono::milliseconds rowDelay(const QString &text);
void delayStatement(const QString &text);

// Every creation, write, sync, rename and truncation of the storage's files
// passes the storage hook first. A test's hook may end the process there (a
// crash at that instant) or return a system error number (ENOSPC, EACCES…)
// for the step to fail with, as the system would; 0 lets the step go on.
enum class StorageStep { Create, Write, Sync, Rename, Truncate };
using StorageHook = std::function<int(StorageStep step, const QString &path)>;
void setStorageHook(StorageHook hook);  // an empty hook: none
int storageStep(StorageStep step, const QString &path);

} // namespace dbu::emulator::faults
