/*
 * Repeats an attempt until it succeeds, the time bound passes or the listener asks to cancel. The
 * first attempt is made at once; after it, growing pauses alternate with further attempts, and
 * each pause sleeps in short slices to keep the listener informed. Time is read and spent through
 * the WaitClock alone, so another clock can stand in.
 */
#include "Waiting.h"

#include "DbError.h"
#include "Progress.h"

#include <QRegularExpression>

#include <algorithm>
#include <thread>

namespace dbu {

using std::chrono::milliseconds;

bool isBusyError(const DbError &error)
{
    // The code as a word of its own: a number that merely contains it is not it.
    static const QRegularExpression busy(QStringLiteral("\\b(ORA-00054|55P03)\\b"));
    return busy.match(error.message()).hasMatch();
}

namespace {

class SystemWaitClock : public WaitClock {
public:
    milliseconds now() const override
    {
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep(milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

} // namespace

WaitClock &systemWaitClock()
{
    static SystemWaitClock clock;
    return clock;
}

milliseconds Waiter::pauseAfter(int tried)
{
    // 1, 2, 4, 8, then 10 s.
    const int shift = std::clamp(tried - 1, 0, 4);
    // A fifth try gives 16000, cut to 10000.
    return std::min(milliseconds(1000 << shift), milliseconds(10000));
}

void Waiter::pause(const WaitReason &reason, milliseconds started, milliseconds length)
{
    constexpr milliseconds slice(200);
    const milliseconds end = m_clock.now() + length;
    for (milliseconds now = m_clock.now(); now < end; now = m_clock.now()) {
        if (m_listener) {
            if (m_listener->cancelRequested())
                throw WorkCancelled();
            m_listener->waiting(reason, now - started);
        }
        m_clock.sleep(std::min(slice, end - now));
    }
}

bool Waiter::until(WaitReason reason, const std::function<bool(WaitReason &)> &attempt)
{
    if (attempt(reason))
        return true;
    const milliseconds started = m_clock.now();
    // Its destructor tells the listener the wait is over on every way out, WorkCancelled included.
    // With a zero bound there is no waiting to end, so it holds null.
    struct Over {
        WaitListener *listener;
        ~Over()
        {
            if (listener)
                listener->waitOver();
        }
    } over{m_bound.count() > 0 ? m_listener : nullptr};
    for (int tried = 1;; ++tried) {
        const milliseconds waited = m_clock.now() - started;
        if (waited >= m_bound)
            return false;
        // The last pause is cut to what remains: a 5 s bound gives pauses of 1, 2 and 2 s, with a
        // final attempt at its end.
        pause(reason, started, std::min(pauseAfter(tried), m_bound - waited));
        if (m_listener && m_listener->cancelRequested())
            throw WorkCancelled();
        if (attempt(reason))
            return true;
    }
}

} // namespace dbu
