// Takes the README's pictures of the shell on a real display (run it under
// Xvfb through tools/screenshots): a run on the demo database with one failed
// step and its completion report, the tooltip of the failed row, and the
// login failure box with its details shown; the progress dialog of a
// rehearsal's copy, the line of a long statement below the step log, and
// the line of a run waiting for another one, with its Cancel. Not a test.
#include "ShellTestSupport.h"

#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "app/Dialogs.h"
#include "app/Login.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/StepListView.h"
#include "rehearsal/Rehearsal.h"
#include "emulator/Faults.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace dbu;
using namespace dbu::test;

namespace {

QString outputDir;

// The screen around every visible window, with a margin.
void shoot(const QString &name)
{
    QRect area;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            area = area.united(w->frameGeometry());
    area.adjust(-8, -8, 8, 8);
    QScreen *screen = QGuiApplication::primaryScreen();
    area = area.intersected(screen->geometry());
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(outputDir).filePath(name);
    if (!shot.save(path))
        qFatal("cannot write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Once a modal dialog is up: act on it, then let it go.
void whenModal(const std::function<void(QWidget &)> &act)
{
    QTimer::singleShot(300, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            whenModal(act);
            return;
        }
        act(*modal);
    });
}

void settle()
{
    QTest::qWait(400);
}

// The number of the statement that executes the n-th logged step of a fresh
// run of the demo database.
std::int64_t statementOfStep(int n)
{
    struct CountingLog : RecordingLog {
        std::int64_t *counted = nullptr;
        std::vector<std::int64_t> before;
        int appendRow(const QString &caption) override
        {
            before.push_back(*counted);
            return RecordingLog::appendRow(caption);
        }
    };
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const auto session = db.connect();
    std::int64_t counted = 0;
    session->setStatementObserver([&](bool, const QString &, const QString *) { ++counted; });
    CountingLog log;
    log.counted = &counted;
    Upgrade(*session, log).run();
    return log.before.at(std::size_t(n - 1)) + 1;
}

void failedStepRun()
{
    const std::int64_t k = statementOfStep(19);
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const ConnectionAttributes a = connectionAttributes(db.connectionString());
    const IsolatedSettings settings;
    settings.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                  {"Key", "1"}});
    emulator::faults::set(emulator::faults::Kind::Fail, k);

    WidgetDialogs dialogs;
    MainWindow window(MainWindowSetup{&dialogs, openSession, false, false, {}, nullptr, {}});
    window.move(40, 40);
    window.show();
    whenModal([](QWidget &report) {
        settle();
        shoot(QStringLiteral("run-with-failed-step.png"));
        static_cast<QDialog &>(report).accept();
    });
    window.startRun();
    emulator::faults::clear();

    // The failed row's result, in its tooltip.
    StepListView *list = window.stepList;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (!list->result(row).startsWith(QStringLiteral("ошибка")))
            continue;
        list->scrollToItem(list->item(row, 1));
        list->selectRow(row);
        const QPoint at = list->visualItemRect(list->item(row, 1)).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        settle();
        shoot(QStringLiteral("step-tooltip.png"));
        break;
    }
    window.hide();
}

void loginFailureWithDetails()
{
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const ConnectionAttributes a = connectionAttributes(db.connectionString());
    const IsolatedSettings settings;
    settings.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", "wrong"},
                  {"Key", "1"}});
    WidgetDialogs dialogs;
    whenModal([](QWidget &box) {
        for (QAbstractButton *b : box.findChildren<QAbstractButton *>())
            if (static_cast<QMessageBox &>(box).buttonRole(b) == QMessageBox::ActionRole)
                b->click();
        settle();
        shoot(QStringLiteral("login-failure-details.png"));
        static_cast<QDialog &>(box).accept();
        whenModal([](QWidget &retry) { static_cast<QDialog &>(retry).reject(); });
    });
    Login(dialogs, openSession);
}

// A rehearsal of the demo database with 1,000 more UNIT_POWER rows, read
// slowly: its dialog while it copies them, then "Отмена".
void rehearsalProgress()
{
    const StandInDb db(demoWithPowerRows(1000));
    const ConnectionAttributes a = connectionAttributes(db.connectionString());
    const IsolatedSettings settings;
    settings.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                  {"Key", "1"}});
    emulator::faults::setDelays({std::chrono::milliseconds(5), QStringLiteral("\"UNIT_POWER\""), {}, {}});
    rehearsal::Rehearsal rehearsal({{}, rehearsal::defaultRowLimit}, openSession);
    WidgetDialogs dialogs;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QProgressDialog *>(w);
            if (!dialog || !dialog->isVisible() || !dialog->labelText().contains(QLatin1String("UNIT_POWER")) ||
                dialog->value() < 400)
                continue;
            watch.stop();
            dialog->move(40, 40);
            settle();
            shoot(QStringLiteral("rehearsal-progress.png"));
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                b->click();
        }
    });
    watch.start();
    runProgram({&dialogs, openSession, {"--rehearse"}, false, {}, QDir(outputDir).filePath(".rehearsal.log"), "репетиция",
                &rehearsal});
    QFile::remove(QDir(outputDir).filePath(".rehearsal.log"));
    emulator::faults::setDelays({});
}

// A run whose copy of UNIT_POWER's values takes a few seconds: the line below
// the step log while it goes on.
void longStatement()
{
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const ConnectionAttributes a = connectionAttributes(db.connectionString());
    const IsolatedSettings settings;
    settings.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                  {"Key", "1"}});
    emulator::faults::setDelays(
        {{}, {}, std::chrono::milliseconds(4000), QStringLiteral("UPDATE UNIT_POWER SET power_ = power")});
    WidgetDialogs dialogs;
    MainWindow window(MainWindowSetup{&dialogs, openSession, false, false, {}, nullptr, {}});
    window.move(40, 40);
    window.show();
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!window.runningLabel->isVisible() || !window.runningLabel->text().contains(QStringLiteral(": 3\u00A0с")))
            return;
        watch.stop();
        settle();
        shoot(QStringLiteral("running-step.png"));
    });
    watch.start();
    whenModal([](QWidget &report) { static_cast<QDialog &>(report).accept(); });
    window.startRun();
    emulator::faults::setDelays({});
    window.hide();
}

// The database's upgrade lock, held by another workstation until the run's
// wait is cancelled.
class HeldElsewhere : public UpgradeLock {
public:
    bool tryTake(std::optional<LockHolder> &holder) override
    {
        holder = LockHolder{QStringLiteral("ENERGO07"), QStringLiteral("METER"),
                            QDateTime(QDate::currentDate(), QTime(9, 12))};
        return false;
    }
    void release() override {}
};

void waitingForAnotherRun()
{
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    const ConnectionAttributes a = connectionAttributes(db.connectionString());
    const IsolatedSettings settings;
    settings.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                  {"Key", "1"}});
    WidgetDialogs dialogs;
    MainWindowSetup setup{&dialogs, openSession, false, false, {}, nullptr, {}};
    setup.openLock = [](const QString &, const LockHolder &) { return std::make_unique<HeldElsewhere>(); };
    MainWindow window(setup);
    window.move(40, 40);
    window.show();
    QTimer watch;
    watch.setInterval(100);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!window.cancelWaitButton->isVisible())
            return;
        watch.stop();
        settle();
        shoot(QStringLiteral("waiting-for-another-run.png"));
        window.cancelWaitButton->click();
    });
    watch.start();
    window.startRun();
    window.hide();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);
    installRussianQtTexts();
    isolateConfigHome();
    failedStepRun();
    loginFailureWithDetails();
    rehearsalProgress();
    longStatement();
    waitingForAnotherRun();
    return 0;
}
