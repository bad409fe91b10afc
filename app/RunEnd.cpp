#include "RunEnd.h"

#include "InstanceLock.h"
#include "ProcessEnd.h"
#include "RunRecord.h"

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

RunEnd::RunEnd(RunRecord &record, InstanceLock &lock, EndWatchdog *watchdog, bool install, bool rehearsal)
    : m_record(record), m_lock(lock), m_watchdog(watchdog), m_install(install), m_rehearsal(rehearsal)
{
}

void RunEnd::outcomeFinal(int code, StepCounts counts)
{
    if (m_code)
        return;
    m_code = code;
    m_counts = counts;
    if (m_watchdog)
        m_watchdog->arm(code, [this, code] {
            m_record.end(code, true);
            printSummary();
            m_lock.release();
        });
}

int RunEnd::finish(int code)
{
    m_record.end(code);
    // The record is complete; the watchdog, if it must still end the
    // process, has nothing more to write.
    if (m_watchdog)
        m_watchdog->forgetLastWords();
    if (m_code && !m_summaryPrinted)
        printSummary();
    return code;
}

// With install the counts, the exit code and the record; a rehearsal's plan.
void RunEnd::printSummary()
{
    m_summaryPrinted = true;
    if (m_install)
        printLine(QStringLiteral("dbupdate: %1 steps succeeded, %2 failed, exit code %3; %4")
                      .arg(m_counts.good)
                      .arg(m_counts.bad)
                      .arg(*m_code)
                      .arg(m_record.outcome()));
    if (m_rehearsal)
        printLine(QStringLiteral("dbupdate: the rehearsal's plan: ") +
                  (m_record.written() ? m_record.path() : m_record.outcome()));
}

} // namespace dbu
