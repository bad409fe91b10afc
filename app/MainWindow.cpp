#include "MainWindow.h"

#include "Completion.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "ProgressWindow.h"
#include "RunThread.h"
#include "StepListView.h"
#include "rehearsal/Rehearsal.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dbu {

MainWindow::MainWindow(MainWindowSetup setup)
    : m_setup(std::move(setup)), m_dialogs(std::make_unique<GuiThreadDialogs>(*m_setup.dialogs))
{
    const QString caption = QStringLiteral("Обновление БД");
    setWindowTitle(m_setup.titleMark.isEmpty() ? caption : caption + QStringLiteral(" — ") + m_setup.titleMark);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(378, 312);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);

    stepList = new StepListView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a display nobody resizes the window: the layout need not
    // pass its minimum size to a platform that takes none.
    if (m_setup.unattended)
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(stepList);
    runningLabel = new QLabel(this);
    runningLabel->setContentsMargins(4, 2, 4, 2);
    runningLabel->setWordWrap(true);  // a long caption takes a second line, never cut
    runningLabel->hide();
    cancelWaitButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelWaitButton->hide();
    auto *below = new QHBoxLayout;
    below->setContentsMargins(0, 0, 0, 0);
    below->addWidget(runningLabel, 1);
    below->addWidget(cancelWaitButton, 0, Qt::AlignVCenter);
    layout->addLayout(below);
    outcomeLabel = new QLabel(this);
    outcomeLabel->setContentsMargins(4, 2, 4, 2);
    outcomeLabel->setWordWrap(true);
    outcomeLabel->hide();
    layout->addWidget(outcomeLabel);
    m_relay = new StepLogRelay(stepList);

    runTimer = new QTimer(this);
    runTimer->setInterval(10);
    connect(runTimer, &QTimer::timeout, this, &MainWindow::startRun);

    // The window's own thread may be what hangs after the last step: the
    // end is told from the run's thread.
    const auto countsKnown = [this] {
        if (m_setup.endsByItself && closesByItself())
            m_setup.endsByItself();
    };
    m_run = std::make_unique<UpgradeRun>(RunSetup{m_dialogs.get(), m_setup.openSession, m_setup.phases,
                                                  m_setup.record,
                                                  m_setup.unattended || m_setup.install,
                                                  m_setup.rehearsal, countsKnown, m_setup.verify, m_setup.openLock,
                                                  m_setup.wait},
                                         *m_relay);
    // Nothing has been sent on the run's session while it waits: it ends
    // as a run that never began.
    connect(cancelWaitButton, &QPushButton::clicked, this, [this] {
        cancelWaitButton->setEnabled(false);
        m_run->wait().requestCancel();
    });
    m_thread = std::make_unique<RunThread>();
    if (!m_setup.unattended)
        m_progress = std::make_unique<ProgressWindow>(m_run->progress(), windowTitle());
    m_runningTimer = new QTimer(this);
    m_runningTimer->setInterval(250);
    connect(m_runningTimer, &QTimer::timeout, this, &MainWindow::showRunningStatement);
    try {
        loginAndArm();
    } catch (...) {
        // The window opens all the same, with an empty log and no run.
        showErrorReport(*m_setup.dialogs, std::current_exception());
    }
}

MainWindow::~MainWindow()
{
    endSession();
}

void MainWindow::endSession()
{
    m_thread->call([this] { m_run->endSession(); });
}

std::int32_t MainWindow::good() const
{
    return m_run->good();
}

std::int32_t MainWindow::bad() const
{
    return m_run->bad();
}

void MainWindow::loginAndArm()
{
    bool connected = false;
    m_thread->call([&] { connected = m_run->login(); });
    user = m_run->user();
    if (!connected) {
        m_endRequested = true;
        return;
    }
    runTimer->start();
}

bool MainWindow::runArmed() const
{
    return runTimer->isActive() || m_run->started();
}

std::optional<LoginFields> MainWindow::cancelledRetry() const
{
    return m_run->cancelledRetry();
}

std::exception_ptr MainWindow::abortError() const
{
    return m_run->abortError();
}

void MainWindow::startRun()
{
    runTimer->stop();
    if (!m_run->connected() || m_run->started())
        return;
    m_running = true;
    m_runningTimer->start();
    m_thread->call([this] { m_run->run(); });
    m_runningTimer->stop();
    showRunningStatement();
    m_running = false;

    if (const std::exception_ptr error = m_run->abortError()) {
        showErrorReport(*m_setup.dialogs, error);
        if (closesByItself() || m_closePending)
            closeWindow();
        return;
    }
    if (!m_run->started()) {
        // The wait for another run ended it: bound passed, or cancelled.
        if (m_run->outcome() == Outcome::DatabaseBusy && !m_setup.install && !m_setup.unattended)
            m_setup.dialogs->messageBox(Dialogs::Icon::Stop, QStringLiteral("Обновление БД"),
                                        QStringLiteral("Обновление не выполнено: эту базу данных всё ещё обновляет "
                                                       "другой запуск. Запустите обновление позже."));
        closeWindow();
        return;
    }
    showCompletion();
    if (m_closePending && isVisible())
        closeWindow();
}

bool MainWindow::closesByItself() const
{
    if (m_run->abortError())
        return m_setup.unattended;
    if (m_setup.verify)
        return m_setup.install;  // the window shows the differences until it is closed
    // A rehearsal reports even when a run would have nothing to do.
    return (std::int64_t(good()) + bad() < 1 && !m_setup.rehearsal) || m_setup.install;
}

void MainWindow::showCompletion()
{
    // A rehearsal always says what it found, nothing to do included.
    if (m_setup.rehearsal && !m_setup.install) {
        const rehearsal::RunPlan &plan = m_setup.rehearsal->recorder().plan();
        const QString text = rehearsalCompletionText({good(), bad(), plan.uncertainSteps()});
        outcomeLabel->setText(text);
        outcomeLabel->show();
        m_setup.dialogs->messageBox(Dialogs::Icon::Information, windowTitle(), text);
        return;
    }
    if (closesByItself()) {
        closeWindow();
        return;
    }
    if (m_setup.verify) {
        m_setup.dialogs->messageBox(Dialogs::Icon::Information, QStringLiteral("Проверка БД"), m_run->verifyVerdict());
        return;
    }
    m_setup.dialogs->messageBox(Dialogs::Icon::Information, QStringLiteral("Обновление БД"),
                                completionText(good(), bad()));
}

void MainWindow::showRunningStatement()
{
    // Statements shorter than this leave the window as it is.
    constexpr qint64 longStatementMs = 2000;
    constexpr qint64 headlessEveryMs = 10000;
    // A wait has its own line (and its lines in the record, from the run).
    if (const std::optional<RunWait::Now> waiting = m_run->wait().now()) {
        runningLabel->setText(waitingText(*waiting));
        runningLabel->setVisible(true);
        cancelWaitButton->setVisible(waiting->reason.kind == WaitReason::Kind::AnotherRun);
        m_runningLinesShown = 0;
        return;
    }
    cancelWaitButton->setVisible(false);
    const std::optional<RunningStatement::Now> now = m_run->runningStatement().now();
    const bool long_ = now && now->ms >= longStatementMs;
    if (long_)
        runningLabel->setText(runningStatementText(*now));
    runningLabel->setVisible(long_);
    if (!now || now->ms < headlessEveryMs) {
        m_runningLinesShown = 0;
        return;
    }
    if (m_setup.unattended || m_setup.install) {
        if (const qint64 due = now->ms / headlessEveryMs; due > m_runningLinesShown) {
            m_runningLinesShown = due;
            printError(QStringLiteral("dbupdate: ") + runningStatementLine(*now));
        }
    }
}

MainWindow::Outcome MainWindow::outcome() const
{
    return m_run->outcome();
}

void MainWindow::closeWindow()
{
    m_closeEventSeen = false;
    close();
    // Qt sends no close event to a window the window system would not make
    // (windowless under Wine, CreateWindowEx fails): close() then does
    // nothing and says it did. The same decision is made here.
    if (!m_closeEventSeen && closeNow())
        hide();
}

std::optional<int> MainWindow::verifyExitCode() const
{
    return m_run->verifyExitCode();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_closeEventSeen = true;
    event->setAccepted(closeNow());
}

bool MainWindow::closeNow()
{
    // A close request never cuts a step short: it is honoured after the
    // run's report.
    if (m_running) {
        m_closePending = true;
        return false;
    }
    emit closed();
    return true;
}

} // namespace dbu
