#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace dbu {

// What a long piece of work is doing.
enum class ProgressStage {
    OpeningDatabase,   // a stand-in database file being read
    ReadingSchema,     // a snapshot reading the live schema
    CopyingRows,       // a snapshot copying rows
    CheckingSnapshot   // the snapshot loaded back for the run
};

// How far the work is. `done` and `total` count the stage's own unit over
// the whole stage (rows weighted as copied, or bytes read); total 0: not known.
struct ProgressState {
    ProgressStage stage = ProgressStage::OpeningDatabase;
    QString table;                  // the table being copied; empty: none
    std::int64_t tableRows = 0;     // its rows copied so far
    std::int64_t tableExpected = -1; // its rows as the statistics have them; -1: no statistics
    bool tableEnded = false;        // the report of its last row
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// Watches the work of one thread. update() comes from that thread, as often
// as once a row: it must be cheap.
class ProgressWatcher {
public:
    virtual ~ProgressWatcher() = default;
    virtual void update(const ProgressState &state) = 0;
    virtual bool cancelRequested() const = 0;
};

// Thrown out of the work where it found that its watcher asked it to stop.
class WorkCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

namespace progress {

// Makes `sink` the watcher of this thread's work while the object lives; the
// one before comes back after. The work itself need not know who watches
// (a database file read deep inside a session's connect, say).
class Watch {
public:
    explicit Watch(ProgressWatcher *sink);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

private:
    ProgressWatcher *m_previous;
};

// Tells the watcher, if any; throws WorkCancelled when it asked to stop.
void report(const ProgressState &state);
// Only the question: throws WorkCancelled when the watcher asked to stop.
// Cheap enough for every row.
void checkCancel();
// The stage of work that reports only its bytes (a file read) while the
// object lives; OpeningDatabase where none was set. Its start is reported
// (and may throw WorkCancelled).
class StageScope {
public:
    explicit StageScope(ProgressStage stage);
    ~StageScope();
    StageScope(const StageScope &) = delete;
    StageScope &operator=(const StageScope &) = delete;

private:
    ProgressStage m_previous;
};
// A file read: `done` of `total` bytes, in the current stage.
void bytesRead(std::int64_t done, std::int64_t total);

} // namespace progress

// The lines that tell a log without a window how long work goes: nothing for
// work that ends within the first `quiet` seconds, then a line at most every
// `every` seconds, and one at the end of each table copied (none for a table
// that has only begun).
class ProgressLines {
public:
    explicit ProgressLines(double quietSeconds = 2, double everySeconds = 2)
        : m_quiet(quietSeconds), m_every(everySeconds)
    {
    }
    // The line due for this state at `seconds` since the work began, if one is.
    std::optional<QString> next(const ProgressState &state, double seconds);

private:
    double m_quiet;
    double m_every;
    double m_last = -1;
};

// One line, English, without a program prefix, e.g.
// "snapshot: UNIT_POWER 420000 of about 1000000 rows (12 s)".
QString progressLine(const ProgressState &state, double seconds);

} // namespace dbu
