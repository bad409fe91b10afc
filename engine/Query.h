#pragma once

// Asking the database for a value: the statement text set, the query opened,
// read and closed again on every path, a failed read included, so that no
// caller leaves a result open behind it or writes the sequence by hand.

#include "Session.h"

#include <QString>

#include <cstdint>
#include <type_traits>

namespace dbu {

// Opens `query`, returns what `read` makes of the open result, and closes
// the result whether `read` returns or throws. A failing open throws.
template <class Read>
auto readQuery(Session &session, const QString &query, Read &&read) -> std::invoke_result_t<Read &>
{
    session.setText(query);
    try {
        session.open();
        if constexpr (std::is_void_v<std::invoke_result_t<Read &>>) {
            read();
            session.close();
        } else {
            auto value = read();
            session.close();
            return value;
        }
    } catch (...) {
        session.close();
        throw;
    }
}

// The first row's first column, or the column named (without regard to
// case), as an integer or text; no row and NULL read as 0 or "".
std::int64_t queryInt(Session &session, const QString &query);
std::int64_t queryInt(Session &session, const QString &query, const QString &column);
QString queryText(Session &session, const QString &query);
QString queryText(Session &session, const QString &query, const QString &column);

// Opens `query` and closes it again without reading: whether it runs at
// all is the answer (a column or table that is there). Throws when it fails.
void queryOpens(Session &session, const QString &query);

// Calls `row` for every row of `query`, positioned on that row.
template <class Row>
void forEachRow(Session &session, const QString &query, Row &&row)
{
    readQuery(session, query, [&] {
        for (bool more = !session.eof(); more; more = session.next())
            row();
    });
}

} // namespace dbu
