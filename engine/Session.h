#pragma once

#include <QString>
#include <QStringList>

#include "Waiting.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dbu {

// The database session: one connection and one statement object, used one
// probe or statement at a time. The public operations hold the statement text
// and do the parameter checking; a backend implements only the protected
// hooks. Every failure throws DbError with the database's message.
class Session {
public:
    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    virtual ~Session() = default;

    // Opens the connection and keeps it open until the session is destroyed.
    virtual void connect(const QString &connectionString) = 0;

    // After connect: which way the session took to the database, for the run
    // record (the password masked). Empty when there was nothing to choose.
    virtual QString connectionDescription() const { return {}; }

    // Ends the work on the database, where a backend defers making it final
    // (the stand-in's last checkpoint). Throws DbError when that failed; the
    // session is then disconnected all the same. Without it the destructor
    // ends the session, and can tell nobody of a failure.
    virtual void finish() {}

    // Replaces the held text and closes a result still open. While parameter
    // checking is on, the parameter markers of the text are noted here.
    void setText(const QString &text);
    const QString &text() const { return m_text; }

    void setParamCheck(bool on) { m_paramCheck = on; }
    bool paramCheck() const { return m_paramCheck; }

    // Runs the held text as a query and positions on its first row.
    void open();
    // Releases the result; harmless when none is open.
    void close();
    bool isOpen() const { return m_open; }

    // Reads from the current row; NULL or no row give 0 or the empty text.
    std::int64_t firstInt();
    QString firstText();
    std::int64_t intByName(const QString &column);
    QString textByName(const QString &column);

    // Exact number of rows of the open result.
    std::int64_t rowCount();
    // True when the open result has no (further) row.
    bool eof();
    // Moves to the next row of the open result; false when there is none.
    bool next();

    // Runs the held text without a result.
    void execute();

    // Called before every statement goes to the database; empty: nothing.
    void setBeforeStatement(std::function<void()> hook) { m_beforeStatement = std::move(hook); }

    // Told of every statement that went to the database, right after it:
    // whether it was a query, its text, and the database's message when it
    // failed (null when it succeeded). Empty: nobody is told.
    using StatementObserver = std::function<void(bool query, const QString &text, const QString *error)>;
    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

    // A statement the database refuses as busy (another session has the
    // object) is sent again within the waiter's bound; the observer hears
    // of its final result only. `caption` names what waits (the step under
    // way; empty: the statement's own text). Null: no statement is retried.
    void setBusyWait(Waiter *waiter, std::function<QString()> caption = {})
    {
        m_busyWait = waiter;
        m_busyCaption = std::move(caption);
    }

protected:
    // A value of the current row; column is 0-based, or found by name without
    // regard to case. Returns a null QVariant-like empty text for NULL.
    struct Value {
        bool isNull = true;
        QString text;
    };

    virtual void doOpen(const QString &text) = 0;
    virtual void doClose() = 0;
    virtual void doExecute(const QString &text) = 0;
    // Only called while a result is open.
    virtual bool doEof() = 0;
    virtual void doNext() = 0;
    virtual std::int64_t doRowCount() = 0;
    virtual Value doValue(int column) = 0;
    virtual Value doValueByName(const QString &column) = 0;

private:
    void checkParameters() const;
    static std::int64_t toInt(const Value &value);

    // Runs one statement on the backend and tells the observer.
    void send(bool query);
    // Sends it once, or until it is no longer refused as busy.
    void sendWaitingOutBusy(bool query);

    std::function<void()> m_beforeStatement;
    StatementObserver m_observer;
    Waiter *m_busyWait = nullptr;
    std::function<QString()> m_busyCaption;
    QString m_text;
    QStringList m_markers;
    bool m_paramCheck = true;
    bool m_open = false;
};

// Opens a connected session for a connection string, or throws DbError.
using SessionOpener = std::function<std::unique_ptr<Session>(const QString &connectionString)>;

// The parameter markers of a statement text: a colon followed by a name,
// outside quoted literals and quoted identifiers. Returns the names in order.
QStringList parameterMarkers(const QString &text);

} // namespace dbu
