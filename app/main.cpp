#include "app/SessionFactory.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/ProcessEnd.h"
#include "app/Program.h"
#include "engine/DbError.h"
#include "engine/SystemMessages.h"
#include "rehearsal/Rehearsal.h"

#include <QApplication>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <clocale>
#include <cstring>
#include <langinfo.h>
#endif

namespace {

// ODBC drivers without wide functions receive every statement converted to
// the process's character set: under the C locale the Cyrillic names of the
// catalogs would reach the database as garbage.
void ensureUtf8CharacterSet()
{
#ifndef _WIN32
    const char *codeset = nl_langinfo(CODESET);
    if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::fputs("dbupdate: warning: no UTF-8 locale; texts outside ASCII may reach the database altered\n", stderr);
#endif
}

#ifdef _WIN32
dbu::EndWatchdog *faultWatchdog = nullptr;

LONG WINAPI onUnhandledFault(EXCEPTION_POINTERS *)
{
    // Once the outcome is final the run is over: a fault in the teardown
    // ends the process with the run's code, as the watchdog would. Said
    // without the C runtime, whose locks the faulting code may hold.
    if (!faultWatchdog || !faultWatchdog->armed())
        return EXCEPTION_CONTINUE_SEARCH;
    static const char said[] = "dbupdate: a fault after the end of the run; the process ends with the run's exit code\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written, nullptr);
    faultWatchdog->endNow();
    return EXCEPTION_EXECUTE_HANDLER;
}

// A fault must not leave the process waiting for a person: Wine starts its
// debugger, which with a display waits for an answer (and Windows may show
// its error report box). Under install, with nobody there, a fault before the
// outcome ends the process with the fault's code instead.
void endAfterFault(dbu::EndWatchdog &watchdog, bool install)
{
    faultWatchdog = &watchdog;
    SetUnhandledExceptionFilter(onUnhandledFault);
    if (install)
        SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}
#endif

// The process's end once its record is complete; a rehearsal's temporary
// copy of the database goes with it.
[[noreturn]] void endWith(std::unique_ptr<dbu::rehearsal::Rehearsal> &rehearsal, int code)
{
    rehearsal.reset();
    dbu::endProcessNow(code);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const dbu::CommandLine line = dbu::CommandLine::parse(arguments);
    switch (line.action) {
    case dbu::CommandLine::Action::Help:
    case dbu::CommandLine::Action::Version: {
        // No display and no connection for these.
        QCoreApplication core(argc, argv);
        const QString text = line.action == dbu::CommandLine::Action::Help ? dbu::usageText()
                                                                           : dbu::versionText() + u'\n';
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    case dbu::CommandLine::Action::Invalid:
        dbu::printError(QStringLiteral("dbupdate: %1 (dbupdate --help tells more)").arg(line.error));
        if (line.showUsage)
            std::fputs(qPrintable(dbu::usageLines()), stderr);
        return dbu::exitcode::noRun;
    case dbu::CommandLine::Action::Run:
        break;
    }
    for (const QString &warning : line.warnings)
        dbu::printError(QStringLiteral("dbupdate: warning: ") + warning);

    // Without a display Qt would abort at start: check first.
    const bool display = dbu::displayAvailable(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                                               qgetenv("WAYLAND_DISPLAY"));
    if (!display && !line.install) {
        std::fputs("dbupdate: needs a display to show its window (or the switch install to run unattended)\n",
                   stderr);
        return dbu::exitcode::noRun;
    }
    if (!display && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    ensureUtf8CharacterSet();
    dbu::useEnglishSystemMessages();
    dbu::installRussianQtTexts();
    dbu::WidgetDialogs onScreen;
    dbu::UnattendedDialogs unattended;
    dbu::ProgramSetup setup;
    setup.dialogs = display ? static_cast<dbu::Dialogs *>(&onScreen) : &unattended;
    // A rehearsal's login opens the live database, which it only reads.
    setup.openSession = line.rehearse || line.verify ? dbu::openReadOnlySession : dbu::openSession;
    setup.verify = line.verify;
    if (line.verify)
        setup.titleMark = QStringLiteral("проверка");
    setup.arguments = arguments;
    setup.install = line.install;
    setup.unattended = !display;
    setup.logFile = line.logFile;
    setup.openLock = dbu::openUpgradeLock;
    setup.wait = std::chrono::minutes(line.waitMinutes);
    std::unique_ptr<dbu::rehearsal::Rehearsal> rehearsal;
    if (line.rehearse) {
        try {
            dbu::rehearsal::RehearsalOptions options;
            options.snapshotFile = line.snapshotFile;
            if (line.rehearseRows > 0)
                options.rowLimit = line.rehearseRows;
            if (line.rehearseMemoryMb > 0)
                options.memoryBudget = line.rehearseMemoryMb * dbu::rehearsal::mebibyte;
            rehearsal = std::make_unique<dbu::rehearsal::Rehearsal>(std::move(options), dbu::openSession);
        } catch (const dbu::DbError &e) {
            dbu::printError(QStringLiteral("dbupdate: no rehearsal: ") + e.message());
            return dbu::exitcode::noRun;
        }
        setup.titleMark = QStringLiteral("репетиция");
        setup.rehearsal = rehearsal.get();
    }
    // An installer waits for this process: once the run's record is
    // complete it ends, with nothing left to wait for (windows, the run's
    // thread, the libraries' handlers at exit, which under Wine have been
    // seen to wait for ever); the watchdog ends it if that point is not
    // reached within its grace.
    dbu::EndWatchdog watchdog;
    setup.watchdog = &watchdog;
    setup.endProcess = [&rehearsal](int code) { endWith(rehearsal, code); };
#ifdef _WIN32
    endAfterFault(watchdog, line.install);
#endif
    // Here only when no run began (settings unreadable, the lock held by
    // another run, a record file refused).
    endWith(rehearsal, dbu::runProgram(std::move(setup)));
}
