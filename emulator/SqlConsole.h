#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

namespace dbu::emulator {

class EmulatorSession;

// Exit statuses of the console.
enum ConsoleStatus { AllSucceeded = 0, SomeFailed = 1, CannotOpen = 2 };

// Runs every statement of `script` in one session, in order, and prints for
// each: a query's tab-separated heading line, its rows and "-- N rows"; "-- N
// rows" for INSERT, UPDATE and DELETE; "-- ok" for anything else; the error
// message for a failure, after which it goes on.
ConsoleStatus runScript(EmulatorSession &session, const QString &script, QTextStream &out);

// The whole program: `[--read-only] DUMP`, statements from `in`.
int sqlConsole(const QStringList &arguments, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace dbu::emulator
