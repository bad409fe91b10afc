/*
 * Builds the single-value queries on readQuery: each passes a lambda that takes its value from the
 * open result, and readQuery does the opening and closing.
 */
#include "Query.h"

namespace dbu {

std::int64_t queryInt(Session &session, const QString &query)
{
    return readQuery(session, query, [&] { return session.firstInt(); });
}

std::int64_t queryInt(Session &session, const QString &query, const QString &column)
{
    return readQuery(session, query, [&] { return session.intByName(column); });
}

QString queryText(Session &session, const QString &query)
{
    return readQuery(session, query, [&] { return session.firstText(); });
}

QString queryText(Session &session, const QString &query, const QString &column)
{
    return readQuery(session, query, [&] { return session.textByName(column); });
}

void queryOpens(Session &session, const QString &query)
{
    // The empty lambda returns void, which selects readQuery's branch that closes without keeping
    // a value.
    readQuery(session, query, [] {});
}

} // namespace dbu
