#pragma once

#include <QElapsedTimer>
#include <QString>

#include <mutex>
#include <optional>

namespace dbu {

// The statement of the run that goes to the database now, and the step it
// belongs to, for a line that names a long one. Told from the run's thread,
// asked from the window's. A statement starts when the one before it ended
// (or its step began): the run does nothing but send statements meanwhile.
class RunningStatement {
public:
    struct Now {
        QString caption;  // the step's; empty: a statement outside any step (a probe)
        qint64 ms = 0;    // how long it has run
    };

    void runStarted();
    void runEnded();
    void stepStarted(const QString &caption);
    void stepEnded();
    void statementEnded();

    // While the run goes on: the statement under way.
    std::optional<Now> now() const;
    // The step under way; empty: none.
    QString caption() const;

private:
    mutable std::mutex m_mutex;
    bool m_running = false;
    QString m_caption;
    QElapsedTimer m_since;
};

// The line below the step log, in Russian, e.g. "Выполняется «…»: 12 с".
QString runningStatementText(const RunningStatement::Now &now);
// The same for a log without a window, English, without a program prefix.
QString runningStatementLine(const RunningStatement::Now &now);

} // namespace dbu
