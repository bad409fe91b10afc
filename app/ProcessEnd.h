#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace dbu {

// Ends the process at once with code, once standard output and error are
// flushed: no destructors of objects still alive, no handlers at exit, no
// waiting for threads or windows. The program's last step, once its run
// record is complete.
[[noreturn]] void endProcessNow(int code);

// Makes sure that a process whose outcome is final ends: armed with the exit
// code, it waits; unless it is destroyed first (the process is ending by
// itself), it runs the last words (completing the run record) and ends the
// process with that code. Its own thread, not an event loop: what it guards
// against may be an event loop that never returns.
class EndWatchdog {
public:
    using Ender = std::function<void(int code)>;
    static constexpr std::chrono::milliseconds defaultGrace{10'000};

    explicit EndWatchdog(Ender end = endProcessNow, std::chrono::milliseconds grace = defaultGrace);
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog &) = delete;
    EndWatchdog &operator=(const EndWatchdog &) = delete;

    // The outcome is final: the first call counts, later ones are ignored.
    void arm(int code, std::function<void()> lastWords);
    // The last words have been said (or what they speak of is going away):
    // a forced end then only ends. Waits for last words being said.
    void forgetLastWords();
    bool armed() const;
    // What the grace's end would do, at once (a fault in the teardown once
    // the outcome is final). False, doing nothing, when not armed.
    bool endNow();

private:
    void watch();
    // With m_mutex held by lock; ends unless the end is under way already.
    void end(std::unique_lock<std::mutex> &lock);

    Ender m_end;
    std::chrono::milliseconds m_grace;
    mutable std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    bool m_armed = false;
    bool m_ending = false;
    int m_code = 0;
    std::function<void()> m_lastWords;
    std::thread m_thread;
};

} // namespace dbu
