#include "Program.h"

#include "CloseRequests.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "InstanceLock.h"
#include "KeptFiles.h"
#include "ProcessEnd.h"
#include "RunEnd.h"
#include "RunRecord.h"
#include "StepListView.h"
#include "SystemTexts.h"
#include "rehearsal/Rehearsal.h"
#include "verify/Verify.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dbu {

namespace {

// The files the run reads, which nothing it writes may replace; the
// rehearsal's snapshot among them. Empty, with `refusal` said, when the
// snapshot is itself one of them.
QList<KeptFile> filesNotToReplace(const ProgramSetup &setup, QString &refusal)
{
    QList<KeptFile> kept = filesOfTheRun();
    if (setup.rehearsal) {
        const QString snapshot = setup.rehearsal->snapshotPath();
        if (const std::optional<KeptFile> k = sameFileAmong(snapshot, kept)) {
            refusal = QStringLiteral("--snapshot %1: it is %2 (%3); name a file of its own").arg(snapshot, k->what, k->path);
            return {};
        }
        kept.append({snapshot, QStringLiteral("the rehearsal's snapshot")});
    }
    return kept;
}

// The record's first lines: what runs, when, with what.
void recordStart(RunRecord &record, const ProgramSetup &setup)
{
    record.line(RunRecord::firstLine());
    record.line(QStringLiteral("started: ") + RunRecord::timestamp());
    if (!setup.arguments.isEmpty())
        record.line(QStringLiteral("arguments: ") + setup.arguments.join(u' '));
    record.line(QStringLiteral("settings: ") + SettingsKey::location());
}

// The program's exit code: the run's outcome, or, for a rehearsal that ran,
// its plan's, which also knows whether a step's outcome was uncertain.
int finalExitCode(const MainWindow &window, const rehearsal::Rehearsal *rehearsing)
{
    static_assert(exitcode::uncertain == rehearsal::uncertainExitCode);
    static_assert(exitcode::differences == verify::differencesExitCode);
    if (const std::optional<int> verified = window.verifyExitCode())
        return *verified;
    if (rehearsing && window.outcome() != UpgradeRun::Outcome::NoRun)
        return rehearsing->exitCode();
    return exitCode(window.outcome());
}

} // namespace

int exitCode(UpgradeRun::Outcome outcome)
{
    switch (outcome) {
    case UpgradeRun::Outcome::Completed:
        return exitcode::completed;
    case UpgradeRun::Outcome::CompletedWithFailures:
        return exitcode::completedWithFailures;
    case UpgradeRun::Outcome::Aborted:
        return exitcode::runAborted;
    case UpgradeRun::Outcome::DatabaseBusy:
        return exitcode::databaseBusy;
    case UpgradeRun::Outcome::NoRun:
        break;
    }
    return exitcode::noRun;
}

bool displayAvailable(const QByteArray &platform, const QByteArray &display, const QByteArray &waylandDisplay)
{
    if (!platform.isEmpty()) {
        // The first platform of a fallback list is the one tried first.
        const QByteArray first = platform.split(';').first().split(':').first().trimmed();
        if (first == "offscreen" || first == "minimal")
            return false;
        // These two abort at start without their display server.
        if (first == "xcb")
            return !display.isEmpty();
        if (first.startsWith("wayland"))
            return !waylandDisplay.isEmpty();
        return true;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !display.isEmpty() || !waylandDisplay.isEmpty();
#else
    Q_UNUSED(display);
    Q_UNUSED(waylandDisplay);
    return true;
#endif
}

namespace {
WindowQtTexts qtTexts;
bool qtTextsInstalled = false;
} // namespace

const WindowQtTexts *WindowQtTexts::installed()
{
    return qtTextsInstalled ? &qtTexts : nullptr;
}

void installRussianQtTexts()
{
    // Where Qt is installed (Linux), else the folder the Windows package
    // ships beside the program.
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString &folder : folders) {
        if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(&qtTexts);
            qtTextsInstalled = true;
            return;
        }
    }
}

int runProgram(ProgramSetup setup)
{
    const bool install = setup.install;
    const auto refuse = [&](const QString &problem, const QString &shown) {
        printError(QStringLiteral("dbupdate: ") + problem);
        if (!setup.unattended)
            setup.dialogs->messageBox(Dialogs::Icon::Stop, QCoreApplication::applicationName(), shown, problem);
        return exitcode::noRun;
    };

    // Nothing the run writes may replace what it reads: checked before
    // anything is written.
    QString snapshotRefusal;
    const QList<KeptFile> kept = filesNotToReplace(setup, snapshotRefusal);
    if (!snapshotRefusal.isEmpty())
        return refuse(snapshotRefusal,
                      QStringLiteral("Файл снимка (--snapshot) нельзя использовать: укажите другой файл."));
    RunRecord record = RunRecord::open(setup.logFile, kept);
    if (!record.refusal().isEmpty())
        return refuse(record.refusal(),
                      QStringLiteral("В файл журнала (--log) нельзя записать: укажите другой файл."));
    if (!record.error().isEmpty())
        printError(QStringLiteral("dbupdate: warning: no run record: ") + record.error());
    recordStart(record, setup);
    InstanceLock lock;
    RunEnd end(record, lock, setup.watchdog, install, setup.rehearsal != nullptr, setup.verify);

    // Settings read in part would be written back without the rest. The
    // reason is in the record and on stderr before the box; once it is
    // closed the program ends.
    if (const std::optional<UnreadableSettings> unreadable = unreadableSettings()) {
        record.line(QStringLiteral("no run: ") + unreadable->reason);
        refuse(unreadable->reason, unreadable->shown);
        return end.finish(exitcode::noRun);
    }

    // A verify only reads: it may run beside an upgrade, and leaves every file but its record.
    QString lockProblem;
    if (!setup.verify && !lock.acquire(lockProblem)) {
        record.line(lockProblem);
        refuse(lockProblem, QStringLiteral("Обновление БД уже выполняется с этими настройками "
                                           "подключения (другой процесс dbupdate)."));
        return end.finish(exitcode::noRun);
    }

    // The program ends when the main window closes, not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);

    // The outcome is final once the window has closed, or, when it closes by
    // itself, as soon as the run's counts are known (told from the run's
    // thread): from there on the process ends within the watchdog's grace
    // whatever the window system, the event loop, the settings' write-back,
    // the connection's close or the threads then do.
    std::unique_ptr<MainWindow> window;
    const auto outcomeFinal = [&] {
        if (end.code())
            return;
        const int code = finalExitCode(*window, setup.rehearsal);
        if (end.outcomeFinal(code, {window->good(), window->bad()}) && install)
            if (const std::exception_ptr error = window->abortError())
                printError(QStringLiteral("dbupdate: the run ended with an error: ") + errorText(error));
    };
    window = std::make_unique<MainWindow>(MainWindowSetup{setup.dialogs, std::move(setup.openSession), setup.install,
                                                           setup.unattended, std::move(setup.phases), &record,
                                                           setup.titleMark, setup.rehearsal, outcomeFinal,
                                                           setup.verify, std::move(setup.openLock), setup.wait});
    window->stepList->setLogText([&record] { return record.lines().join(u'\n') + u'\n'; });
    // What the settings hold now is written back at exit.
    const LoadedFields atExit = loadLoginFields();
    if (atExit.error)
        showErrorReport(*setup.dialogs, atExit.error);

    CloseRequests fromSystem;
    QObject::connect(&fromSystem, &CloseRequests::requested, window.get(), &MainWindow::closeWindow);

    // Unattended, a window without a run would wait for nobody.
    const bool waitForRun = !window->endRequested() && (window->runArmed() || !setup.unattended);
    if (waitForRun) {
        QObject::connect(window.get(), &MainWindow::closed, qApp, [&outcomeFinal] {
            outcomeFinal();
            QCoreApplication::exit(0);
        });
        window->show();
        QApplication::exec();
    }
    outcomeFinal();
    const int code = *end.code();

    // What was loaded in part is never written back; a verify writes nothing.
    if (!setup.verify) {
        if (!atExit.error)
            writeBack(*setup.dialogs, atExit.fields);
        if (const std::optional<LoginFields> retry = window->cancelledRetry())
            writeBack(*setup.dialogs, *retry);
    }
    // The connection closed last, then the record's last lines and the
    // summary: past them nothing is left to do, and the process may end
    // before the window and the run's thread go (ending that thread has
    // faulted under Wine).
    window->endSession();
    end.finish(code);
    lock.release();
    if (setup.endProcess)
        setup.endProcess(code);
    window.reset();
    return code;
}

} // namespace dbu
