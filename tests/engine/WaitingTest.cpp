// Statements refused as busy are sent again within the bound; the lock of
// an upgrade is waited for the same way.

#include "engine/DbError.h"
#include "engine/Progress.h"
#include "engine/StepRunner.h"
#include "engine/UpgradeLock.h"
#include "engine/Waiting.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dbu;
using namespace std::chrono_literals;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

// Time that passes only when the wait sleeps.
class FakeClock : public WaitClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    // Sleeping just moves the time forward, so waits of minutes take no real time and the elapsed
    // time is exactly the sum of the pauses.
    void sleep(std::chrono::milliseconds pause) override { m_now += pause; }

private:
    std::chrono::milliseconds m_now{0};
};

class Listener : public WaitListener {
public:
    // Keeps the caption of every call, so the tests can look at the first one, and asks for a
    // cancel once the wait has lasted long enough. A cancelAfter of zero means that it never asks.
    void waiting(const WaitReason &reason, std::chrono::milliseconds waited) override
    {
        captions << reason.caption;
        last = waited;
        if (cancelAfter.count() > 0 && waited >= cancelAfter)
            cancel = true;
    }
    void waitOver() override { ++over; }
    bool cancelRequested() const override { return cancel; }

    QStringList captions;
    std::chrono::milliseconds last{0};
    std::chrono::milliseconds cancelAfter{0};
    bool cancel = false;
    int over = 0;
};

// Two refusals that mean busy, one from each kind of database, and two errors that do not. In the
// PostgreSQL text the code stands in the middle of the driver's wording, so the search cannot rely
// on its position.
const QString busyOracle = QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
const QString busyPostgres = QStringLiteral("ERROR: could not obtain lock on row in relation \"t\" (55P03) QODBC: Unable to execute statement");
const QString extendFailed = QStringLiteral("ORA-01653: unable to extend table by 128 in tablespace USERS");
const QString lost = QStringLiteral("ORA-03113: end-of-file on communication channel");

} // namespace

TEST(BusyError, OnlyTheBusyCodesCount)
{
    // The last two messages contain a busy code as part of a longer run of characters: ORA-000540
    // begins with ORA-00054, and 155P03x encloses 55P03. A plain substring search would take both
    // for busy.
    const struct {
        QString message;
        bool busy;
    } cases[] = {
        {busyOracle, true},
        {busyPostgres, true},
        {extendFailed, false},
        {lost, false},
        {QStringLiteral("ORA-000540: not a code"), false},
        {QStringLiteral("value 155P03x"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isBusyError(DbError(c.message)), c.busy) << c.message.toStdString();
}

TEST(Waiter, PausesGrowFromOneToTenSeconds)
{
    // The pause doubles from one second and is capped at ten, where the next doubling would give
    // 16. Attempts are numbered from 1, hence the i + 1 below.
    const std::vector<std::chrono::milliseconds> expected{1s, 2s, 4s, 8s, 10s, 10s};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Waiter::pauseAfter(int(i) + 1), expected[i]) << i;
}

TEST(BusyStatement, IsSentAgainWithinTheBoundAndLoggedOnce)
{
    const QString drop = QStringLiteral("DROP TABLE UNIT_ATTENTION");
    // The number of sends is the refusals plus the one that succeeds: three refusals give four
    // sends. With a bound of zero the statement is still sent once, and an error that is not busy
    // ends the matter at the first send however much time is left.
    const struct Case {
        const char *what;
        QString message;
        int refusals;
        std::chrono::milliseconds bound;
        int sends;
        QString result;
    } cases[] = {
        {"refused once", busyOracle, 1, 60s, 2, "Ok"},
        {"refused by PostgreSQL", busyPostgres, 3, 60s, 4, "Ok"},
        // Pauses of 1+2+4+8+10 s, then 5 s to the last try at the bound.
        {"busy past the bound", busyOracle, 100, 30s, 7, "ошибка: " + busyOracle},
        {"no wait allowed", busyOracle, 1, 0s, 1, "ошибка: " + busyOracle},
        {"another error is not retried", extendFailed, 1, 60s, 1, "ошибка: " + extendFailed},
        {"a lost connection is not busy", lost, 1, 60s, 1, "ошибка: " + lost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSession s;
        FakeClock clock;
        Listener listener;
        Waiter waiter(c.bound, clock, &listener);
        // The second argument supplies the caption the listener is shown during a wait.
        s.setBusyWait(&waiter, [] { return QStringLiteral("Удаление таблицы"); });
        QStringList observed;
        // The error pointer is null when the statement succeeded.
        s.setStatementObserver([&](bool, const QString &text, const QString *error) {
            observed << text + (error ? QStringLiteral(" failed") : QStringLiteral(" ok"));
        });
        // The drop statement fails this many times with the message and succeeds after that.
        s.failTimes(drop, c.message, c.refusals);
        RecordingLog log;
        StepRunner run(s, log);
        s.setText(drop);
        // Sends the text set just before. A failure does not leave this call as an exception: it
        // ends up as the result of the one row logged under the caption.
        run.Restructure(QStringLiteral("Удаление таблицы"));
        ASSERT_EQ(log.rows.size(), 1u);
        EXPECT_EQ(log.rows[0].result, c.result);
        // The same statement is expected unchanged, once for each send.
        EXPECT_EQ(s.statements(), QStringList(QList<QString>(c.sends, QStringLiteral("exec ") + drop)));
        EXPECT_EQ(observed.size(), 1) << "the observer hears of the final result only";
        // The last pause is shortened to end at the bound, so the wait does not run past it.
        EXPECT_LE(clock.now(), c.bound);
        // More than one send means there was a wait. Its end is then told once, also when the wait
        // was given up, as in the case that passes its bound.
        if (c.sends > 1) {
            EXPECT_EQ(listener.captions.value(0), QStringLiteral("Удаление таблицы"));
            EXPECT_EQ(listener.over, 1);
        }
    }
}

TEST(BusyStatement, AProbeWaitsToo_NamedByItsText)
{
    ScriptedSession s;
    FakeClock clock;
    Listener listener;
    Waiter waiter(60s, clock, &listener);
    // No caption is supplied here, so the listener is given the statement's own text.
    s.setBusyWait(&waiter);
    const QString probe = QStringLiteral("SELECT COUNT(*) FROM user_tables WHERE table_name = 'X'");
    s.onCount(probe, 1);
    // Two refusals and then the count: three sends, and the caller sees nothing but the value.
    s.failTimes(probe, busyOracle, 2);
    s.setText(probe);
    s.open();
    EXPECT_EQ(s.firstInt(), 1);
    EXPECT_EQ(s.statements().size(), 3);
    EXPECT_EQ(listener.captions.value(0), probe);
}

// The waiter is optional; without one the first refusal goes straight to the caller.
TEST(BusyStatement, WithoutAWaiterNothingIsRetried)
{
    ScriptedSession s;
    s.failTimes(QStringLiteral("DROP INDEX I"), busyOracle, 1);
    s.setText(QStringLiteral("DROP INDEX I"));
    EXPECT_THROW(s.execute(), DbError);
    EXPECT_EQ(s.statements().size(), 1);
}

namespace {

// A lock another run holds for its first `busyTries` tries.
class ScriptedLock : public UpgradeLock {
public:
    explicit ScriptedLock(int busyTries, bool fails = false) : m_busy(busyTries), m_fails(fails) {}
    // A refusal fills in the holder and returns false, while a lost connection throws. The try is
    // counted before either, so failed tries are in the count as well.
    bool tryTake(std::optional<LockHolder> &holder) override
    {
        ++tries;
        if (m_fails)
            throw DbError(lost);
        if (tries <= m_busy) {
            holder = LockHolder{QStringLiteral("WS-07"), QStringLiteral("METER"), {}};
            return false;
        }
        return true;
    }
    void release() override {}
    int tries = 0;

private:
    int m_busy;
    bool m_fails;
};

} // namespace

TEST(UpgradeLockWait, TakenOnceFreeOrGivenUpAtTheBound)
{
    // Tries are one more than pauses when the lock is free in the end: three refusals, taken at
    // the fourth. A bound of zero still allows the first try.
    const struct Case {
        const char *what;
        int busyTries;
        std::chrono::milliseconds bound;
        bool taken;
        int tries;
    } cases[] = {
        {"free", 0, 120min, true, 1},
        {"freed while waiting", 3, 120min, true, 4},
        {"no wait", 1, 0s, false, 1},
        {"held past the bound", 1000, 60s, false, 10}, // pauses 1+2+4+8+10+10+10+10+5 s
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLock lock(c.busyTries);
        FakeClock clock;
        Listener listener;
        Waiter waiter(c.bound, clock, &listener);
        EXPECT_EQ(takeUpgradeLock(lock, waiter), c.taken);
        EXPECT_EQ(lock.tries, c.tries);
    }
}

TEST(UpgradeLockWait, ALostConnectionIsAnErrorAndCancelEndsTheWait)
{
    FakeClock clock;
    // The listener may be left out; the wait then has nobody to inform or to ask about a cancel.
    Waiter waiter(120min, clock);
    ScriptedLock failing(0, true);
    // An exception from the try must not be taken for a lock held elsewhere, or the wait would go
    // on for two hours over a dead connection.
    EXPECT_THROW(takeUpgradeLock(failing, waiter), DbError);

    Listener listener;
    // With pauses of 1, 2 and 4 seconds the tries fall at 0, 1, 3 and 7 seconds, so five seconds
    // are passed by the fourth try at the latest.
    listener.cancelAfter = 5s;
    Waiter cancellable(120min, clock, &listener);
    ScriptedLock held(1000);
    EXPECT_THROW(takeUpgradeLock(held, cancellable), WorkCancelled);
    // The end of the wait is told even when a cancel ends it by an exception.
    EXPECT_EQ(listener.over, 1);
    EXPECT_LT(held.tries, 5);
}
