#pragma once

#include "emulator/session/EmulatorSession.h"
#include "emulator/session/SqlConsole.h"
#include "engine/DbError.h"
#include "engine/Session.h"
#include "support/OkOrMessage.h"
#include "support/QStringPrinter.h"
#include "support/fixtures/StandInDb.h"

#include <QString>
#include <QTextStream>

namespace dbu::test {

// Executes a statement; "Ok" or the error's message.
inline QString exec(Session &s, const QString &statement)
{
    s.setParamCheck(false);
    s.setText(statement);
    return okOrMessage([&] { s.execute(); });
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

// Runs a script on the database as its owner, as the SQL console does: each
// statement's answer, one after another.
inline QString run(const StandInDb &db, const QString &statements)
{
    emulator::EmulatorSession session;
    session.connectAsOwner(db.path(), false);
    QString out;
    QTextStream stream(&out);
    emulator::runScript(session, statements, stream);
    return out;
}

} // namespace dbu::test
