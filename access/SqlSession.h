#pragma once

#include "Providers.h"
#include "SqlConnection.h"
#include "engine/Session.h"

#include <QSqlQuery>

#include <optional>

namespace dbu {

// The session over Qt SQL (QODBC or QOCI): one connection and one statement
// object. Statements go through QSqlQuery::exec(text), never prepare(), so
// the text reaches the driver unchanged (prepare() would turn ":NEW" into a
// placeholder); parameter checking stays in the common Session code.
class SqlSession final : public Session {
public:
    // backend: Backend::Odbc or Backend::Oci.
    explicit SqlSession(Backend backend);
    ~SqlSession() override;

    void connect(const QString &connectionString) override;
    QString connectionDescription() const override { return m_description; }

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
    QSqlQuery &statement();
    QSqlQuery newStatement() const;
    void disconnect();

    Backend m_backend;
    QString m_description;
    SqlConnection m_connection;
    std::optional<QSqlQuery> m_query;
    QString m_openText;
    bool m_onRow = false;
    std::optional<std::int64_t> m_rowCount;
};

} // namespace dbu
