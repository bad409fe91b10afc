#pragma once

#include "engine/Waiting.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace dbu {

// The wait of a run under way (for another run's lock, for a busy table),
// told from the run's thread and asked from the window's; the lines of a
// log without a window, at most every 10 s. Cancel is for the lock's wait.
class RunWait : public WaitListener {
public:
    struct Now {
        WaitReason reason;
        qint64 ms = 0; // how long it has waited
    };

    // Where the lines go ("waiting: …", without a program prefix); empty: nowhere.
    void setLines(std::function<void(const QString &line)> lines) { m_lines = std::move(lines); }

    void waiting(const WaitReason &reason, std::chrono::milliseconds waited) override;
    void waitOver() override;
    bool cancelRequested() const override { return m_cancel.load(); }
    void requestCancel() { m_cancel = true; }

    std::optional<Now> now() const;

private:
    std::function<void(const QString &)> m_lines;
    mutable std::mutex m_mutex;
    std::optional<Now> m_now;
    qint64 m_linesShown = 0;
    std::atomic<bool> m_cancel{false};
};

// The line below the step log, in Russian, e.g.
// "Ожидание: эту базу данных обновляет WS-07 (METER) с 09:12; прошло 3 мин".
QString waitingText(const RunWait::Now &now);
// The same for a log without a window, English, without a program prefix.
QString waitingLine(const RunWait::Now &now);

} // namespace dbu
