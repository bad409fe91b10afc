#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace dbu {

class DbError;
class Session;
class StepLog;

// The result of a failed step begins with it, the database's message follows.
inline const QString failedStepPrefix = QStringLiteral("ошибка: ");

// Executes logged steps and counts them. Every logged action of the upgrade
// goes through Restructure; the recipes and the sequence units work on a
// StepRunner, which gives them the session, the log and the counters.
class StepRunner {
public:
    StepRunner(Session &session, StepLog &log) : m_session(session), m_log(log) {}
    virtual ~StepRunner() = default;

    Session &session() { return m_session; }
    StepLog &stepLog() { return m_log; }

    // Executes the statement held by the session as one step: a log row with
    // the caption, then "Ok" or failedStepPrefix + the message. Only DbError is
    // caught; anything else passes through, leaving the row with its caption.
    void Restructure(const QString &caption);
    // The same, but a failure that alreadyDone explains as the change found
    // already made (asked after the failure, so it may query the session)
    // is logged as "Ok". A failure of that question leaves the first error.
    void Restructure(const QString &caption, const std::function<bool(const DbError &)> &alreadyDone);

    std::int32_t good = 0;
    std::int32_t bad = 0;

private:
    Session &m_session;
    StepLog &m_log;
};

} // namespace dbu
