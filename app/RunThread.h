#pragma once

#include <QThread>

#include <functional>

namespace dbu {

// The thread a run works in, so that the window answers input all the time
// while statements go on. The session is made, used and closed in it.
class RunThread {
public:
    RunThread();
    ~RunThread();
    RunThread(const RunThread &) = delete;
    RunThread &operator=(const RunThread &) = delete;

    // Runs task in the thread and returns when it has ended; meanwhile the
    // calling thread goes on processing its events (paint, input, dialogs
    // the task asks for). An exception of the task is thrown here.
    void call(const std::function<void()> &task);
    // Whether call() is under way.
    bool busy() const { return m_busy; }

private:
    QThread m_thread;
    QObject *m_context;
    bool m_busy = false;
};

} // namespace dbu
