#include "ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace dbu {

void endProcessNow(int code)
{
    std::fflush(nullptr);
#ifdef _WIN32
    // ExitProcess would still run every library's detach handler, and one of
    // those may wait for a thread that never ends.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    std::_Exit(code);
}

EndWatchdog::EndWatchdog(Ender end, std::chrono::milliseconds grace) : m_end(std::move(end)), m_grace(grace) {}

EndWatchdog::~EndWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EndWatchdog::arm(int code, std::function<void()> lastWords)
{
    std::lock_guard lock(m_mutex);
    if (m_armed || m_stopping)
        return;
    m_armed = true;
    m_code = code;
    m_lastWords = std::move(lastWords);
    m_thread = std::thread([this] { watch(); });
}

void EndWatchdog::forgetLastWords()
{
    std::lock_guard lock(m_mutex);
    m_lastWords = nullptr;
}

bool EndWatchdog::armed() const
{
    std::lock_guard lock(m_mutex);
    return m_armed;
}

bool EndWatchdog::endNow()
{
    std::unique_lock lock(m_mutex);
    if (!m_armed)
        return false;
    end(lock);
    return true;
}

void EndWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    if (m_stop.wait_for(lock, m_grace, [this] { return m_stopping; }))
        return;
    end(lock);
}

void EndWatchdog::end(std::unique_lock<std::mutex> &lock)
{
    if (m_ending)
        return;
    m_ending = true;
    // Said under the lock, so that what they write to cannot go meanwhile.
    if (m_lastWords)
        m_lastWords();
    const int code = m_code;
    lock.unlock();
    m_end(code);
}

} // namespace dbu
