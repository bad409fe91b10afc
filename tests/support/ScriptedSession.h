#pragma once

#include "engine/Session.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "support/QStringPrinter.h"

#include <vector>

namespace dbu::test {

// A session for unit tests: answers from a script and records every
// statement it receives, so a test states the exact sequence it expects.
//   calls(): "open <text>", "exec <text>", "close"; an exec while parameter
//   checking is off is recorded as "exec(nocheck) <text>".
// Unknown queries give an empty result; unknown statements succeed.
class ScriptedSession : public Session {
public:
    struct Result {
        QStringList columns;
        std::vector<QVariantList> rows; // a null QVariant is NULL
    };

    void connect(const QString &connectionString) override;

    // Scripting.
    void onOpen(const QString &text, Result result) { m_results.insert(text, std::move(result)); }
    void onOpenValue(const QString &text, const QString &column, const QVariant &value)
    {
        onOpen(text, Result{{column}, {{value}}});
    }
    void onCount(const QString &text, qint64 count) { onOpenValue(text, QStringLiteral("COUNT(*)"), count); }
    void fail(const QString &text, const QString &message) { m_failures.insert(text, message); }
    // Fails the next `times` sends of the text, then lets it through.
    void failTimes(const QString &text, const QString &message, int times)
    {
        m_failures.insert(text, message);
        m_failuresLeft.insert(text, times);
    }
    // Throws something that is not a DbError.
    void throwForeign(const QString &text) { m_foreign << text; }

    const QStringList &calls() const { return m_calls; }
    QStringList statements() const; // calls() without "close"
    void clearCalls() { m_calls.clear(); }
    QString connectionString;

protected:
    void doOpen(const QString &text) override;
    void doClose() override;
    void doExecute(const QString &text) override;
    bool doEof() override;
    void doNext() override;
    std::int64_t doRowCount() override;
    Value doValue(int column) override;
    Value doValueByName(const QString &column) override;

private:
    void maybeFail(const QString &text);

    QHash<QString, Result> m_results;
    QHash<QString, QString> m_failures;
    QHash<QString, int> m_failuresLeft;
    QStringList m_foreign;
    QStringList m_calls;
    Result m_current;
    std::size_t m_row = 0;
};

} // namespace dbu::test
