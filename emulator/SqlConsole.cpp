#include "SqlConsole.h"

#include "EmulatorSession.h"
#include "ScriptReader.h"
#include "engine/DbError.h"

#include <QTextStream>

namespace dbu::emulator {

namespace {

// One line of output, whatever the message holds.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

enum class Outcome { Rows, Count, Ok };

Outcome outcomeOf(const Token &first)
{
    if (first.isWord("SELECT") || first.isSymbol("("))
        return Outcome::Rows;
    if (first.isWord("INSERT") || first.isWord("UPDATE") || first.isWord("DELETE"))
        return Outcome::Count;
    return Outcome::Ok;
}

// Runs one statement and prints its outcome; false when it failed.
bool runStatement(EmulatorSession &session, const QString &text, Outcome outcome, QTextStream &out)
{
    session.setText(text);
    try {
        if (outcome == Outcome::Rows) {
            session.open();
            out << session.headings().join(u'\t') << '\n';
            std::int64_t rows = 0;
            for (; !session.eof(); session.next(), ++rows)
                out << session.rowText().join(u'\t') << '\n';
            session.close();
            out << "-- " << rows << " rows\n";
        } else {
            session.execute();
            if (outcome == Outcome::Count)
                out << "-- " << session.rowsAffected() << " rows\n";
            else
                out << "-- ok\n";
        }
        return true;
    } catch (const DbError &e) {
        session.close();
        out << oneLine(e.message()) << '\n';
        return false;
    }
}

} // namespace

ConsoleStatus runScript(EmulatorSession &session, const QString &script, QTextStream &out)
{
    session.setParamCheck(false);
    ScriptReader reader(script);
    std::vector<Token> tokens;
    bool failed = false;
    for (;;) {
        try {
            if (!reader.next(tokens))
                break;
        } catch (const DbError &e) {
            // An unclosed quote swallows the rest of the script: nothing after it can run.
            out << oneLine(e.message()) << '\n';
            out.flush();
            return SomeFailed;
        }
        if (tokens.size() == 1)
            continue;  // an empty statement
        // A last statement without its ';' runs too.
        failed = !runStatement(session, reader.text(tokens), outcomeOf(tokens.front()), out) || failed;
    }
    out.flush();
    return failed ? SomeFailed : AllSucceeded;
}

int sqlConsole(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral(
        "usage: dbupdate-sql [--read-only] DUMP\n"
        "Runs the SQL statements read from standard input on the stand-in's database file DUMP,\n"
        "as its owner. --read-only never writes anything; a change then fails.\n"
        "Exit status: 0 every statement succeeded, 1 some failed, 2 the database could not be opened.\n");
    bool readOnly = false;
    QString path;
    for (const QString &a : arguments) {
        if (a == QLatin1String("--read-only") && !readOnly) {
            readOnly = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << usage;
            return AllSucceeded;
        } else if (path.isEmpty() && !a.startsWith(u'-')) {
            path = a;
        } else {
            err << usage;
            return CannotOpen;
        }
    }
    if (path.isEmpty()) {
        err << usage;
        return CannotOpen;
    }
    EmulatorSession session;
    try {
        session.connectAsOwner(path, readOnly);
    } catch (const DbError &e) {
        err << "dbupdate-sql: " << oneLine(e.message()) << '\n';
        return CannotOpen;
    }
    return runScript(session, in.readAll(), out);
}

} // namespace dbu::emulator
