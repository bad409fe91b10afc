#pragma once

#include "engine/DbError.h"
#include "engine/Session.h"

#include "support/QStringPrinter.h"

#include <QString>

namespace dbu::test {

// Executes a statement; "Ok" or the error's message.
inline QString exec(Session &s, const QString &statement)
{
    s.setParamCheck(false);
    s.setText(statement);
    try {
        s.execute();
        return QStringLiteral("Ok");
    } catch (const DbError &e) {
        return e.message();
    }
}

// Opens a query and reads its first field as text; the message on failure.
inline QString first(Session &s, const QString &query)
{
    s.setParamCheck(false);
    s.setText(query);
    try {
        s.open();
        const QString v = s.firstText();
        s.close();
        return v;
    } catch (const DbError &e) {
        return e.message();
    }
}

} // namespace dbu::test
