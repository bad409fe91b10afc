#include "RunEnd.h"

#include "InstanceLock.h"
#include "ProcessEnd.h"
#include "Program.h"
#include "RunRecord.h"
#include "engine/Counted.h"

#include <QString>

#include <cstdio>

namespace dbu {

namespace {

void printLine(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

RunEnd::RunEnd(RunRecord &record, InstanceLock &lock, EndWatchdog *watchdog, bool install, bool rehearsal,
               bool verify)
    : m_record(record), m_lock(lock), m_watchdog(watchdog), m_install(install), m_rehearsal(rehearsal),
      m_verify(verify)
{
}

bool RunEnd::outcomeFinal(int code, StepCounts counts)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_code)
            return false;
        m_code = code;
        m_counts = counts;
    }
    if (m_watchdog)
        m_watchdog->arm(code, [this, code] {
            m_record.end(code, true);
            printSummary();
            m_lock.release();
        });
    return true;
}

std::optional<int> RunEnd::code() const
{
    std::lock_guard lock(m_mutex);
    return m_code;
}

int RunEnd::finish(int code)
{
    m_record.end(code);
    // The record is complete; the watchdog, if it must still end the
    // process, has nothing more to write.
    if (m_watchdog)
        m_watchdog->forgetLastWords();
    if (this->code() && !m_summaryPrinted)
        printSummary();
    return code;
}

// With install the counts, the exit code and the record; a rehearsal's plan.
void RunEnd::printSummary()
{
    m_summaryPrinted = true;
    const std::optional<int> code = this->code();
    StepCounts counts;
    {
        std::lock_guard lock(m_mutex);
        counts = m_counts;
    }
    if (m_verify) {
        // Its lines went out as they were found; here the outcome and the record.
        printLine(QStringLiteral("dbupdate: verify: exit code %1; %2").arg(*code).arg(m_record.outcome()));
        return;
    }
    if (m_install && m_rehearsal)
        printLine(QStringLiteral("dbupdate: rehearsal, nothing changed: a run would have %1 succeed and %2 fail, "
                                 "exit code %3; %4")
                      .arg(counted(counts.good, "step", "steps"))
                      .arg(counts.bad)
                      .arg(*code)
                      .arg(m_record.outcome()));
    else if (m_install && *code == exitcode::databaseBusy)
        printLine(QStringLiteral("dbupdate: the database is busy with another upgrade, exit code %1; %2")
                      .arg(*code)
                      .arg(m_record.outcome()));
    else if (m_install)
        printLine(QStringLiteral("dbupdate: %1 succeeded, %2 failed, exit code %3; %4")
                      .arg(counted(counts.good, "step", "steps"))
                      .arg(counts.bad)
                      .arg(*code)
                      .arg(m_record.outcome()));
    if (m_rehearsal)
        printLine(QStringLiteral("dbupdate: the rehearsal's plan: ") +
                  (m_record.written() ? m_record.path() : m_record.outcome()));
}

} // namespace dbu
