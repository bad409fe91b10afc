// dbupdate-sql: an SQL console on a database file of the embedded stand-in.
#include "SqlConsole.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream in(stdin), out(stdout), err(stderr);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    const bool terminal = isatty(0) != 0;
    const int status = dbu::emulator::sqlConsole(app.arguments().mid(1), in, out, err, terminal);
    out.flush();
    err.flush();
    return status;
}
