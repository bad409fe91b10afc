#pragma once

#include <QString>
#include <QStringList>

class QIODevice;
class QTextStream;

namespace dbu::emulator {

class EmulatorSession;

// Exit statuses of the console.
enum ConsoleStatus { AllSucceeded = 0, SomeFailed = 1, CannotOpen = 2 };

// Runs each statement read from `in` in one session as soon as it is
// complete, and prints for each: a query's tab-separated heading line, its
// rows and "-- N rows" (one: "-- 1 row"); "-- N rows" for INSERT, UPDATE and DELETE; "-- ok"
// for anything else; the error message for a failure (a character the
// lexer refuses included), after which it goes on. Input that ends inside a
// statement does not run it. `terminal`: a prompt before each line.
ConsoleStatus runInput(EmulatorSession &session, QIODevice &in, QTextStream &out, bool terminal);
// The same for a whole script.
ConsoleStatus runScript(EmulatorSession &session, const QString &script, QTextStream &out);

// The records of the redo log at `path` as a script, each with its number
// and what it drew, its damage and torn tail named; changes no file.
ConsoleStatus listRedoLog(const QString &path, QTextStream &out, QTextStream &err);

// The whole program: `[--read-only] DUMP`, statements from `in`; or
// `--redo-log FILE`.
int sqlConsole(const QStringList &arguments, QIODevice &in, QTextStream &out, QTextStream &err,
               bool terminal = false);

} // namespace dbu::emulator
