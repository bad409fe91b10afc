// The step executor: one log row a logged statement, "Ok" or the failure with
// the database's message, and the counts of both.

#include "StepRunner.h"

#include "DbError.h"
#include "Session.h"
#include "StepLog.h"

namespace dbu {

void StepRunner::Restructure(const QString &caption) { Restructure(caption, {}); }

void StepRunner::Restructure(const QString &caption, const std::function<bool(const DbError &)> &alreadyDone)
{
    const int row = m_log.appendRow(caption);
    try {
        m_session.execute();
    } catch (const DbError &error) {
        bool done = false;
        try {
            done = alreadyDone && alreadyDone(error);
        } catch (const DbError &) {
            // The question could not be answered: the step's own error stands.
        }
        if (!done) {
            m_log.setResult(row, failedStepPrefix + error.message());
            ++bad;
            return;
        }
    }
    m_log.setResult(row, QStringLiteral("Ok"));
    ++good;
}

} // namespace dbu
