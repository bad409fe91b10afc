#pragma once

#include "engine/Progress.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace dbu {

// The watcher of the run thread's long work (opening a database, a
// snapshot): hands its state to the window through queued signals, a few
// times a second at most, and writes the lines of a log without a window.
// A cancel asked for from any thread stops the work at its next report.
class ProgressRelay : public QObject, public ProgressWatcher {
    Q_OBJECT
public:
    explicit ProgressRelay(QObject *parent = nullptr);

    // Where the lines go ("snapshot: …", without a program prefix); empty: nowhere.
    void setLines(std::function<void(const QString &line)> lines) { m_lines = std::move(lines); }

    // One piece of work begins or ends; from the work's thread. The clock of
    // its lines starts anew; a cancel asked for before begin() is forgotten.
    void begin();
    void end();

    void update(const ProgressState &state) override;
    bool cancelRequested() const override { return m_cancel.load(std::memory_order_relaxed); }
    void requestCancel() { m_cancel = true; }

signals:
    void changed(const dbu::ProgressState &state);
    void begun();
    void ended();

private:
    std::function<void(const QString &)> m_lines;
    std::mutex m_mutex;
    QElapsedTimer m_clock;
    ProgressLines m_throttle;
    qint64 m_shownAt = -1;
    ProgressState m_shown;
    std::atomic<bool> m_cancel{false};
};

// Makes `relay` watch this thread's work while the object lives.
class WatchedWork {
public:
    explicit WatchedWork(ProgressRelay &relay) : m_relay(relay), m_watch(&relay) { m_relay.begin(); }
    ~WatchedWork() { m_relay.end(); }
    WatchedWork(const WatchedWork &) = delete;
    WatchedWork &operator=(const WatchedWork &) = delete;

private:
    ProgressRelay &m_relay;
    progress::Watch m_watch;
};

} // namespace dbu
