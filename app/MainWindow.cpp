#include "MainWindow.h"

#include "Completion.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "ProgressWindow.h"
#include "RunThread.h"
#include "StepListView.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace dbu {

TFormMain::TFormMain(MainWindowSetup setup)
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

    ListStep = new StepListView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListStep);
    LabelRunning = new QLabel(this);
    LabelRunning->setContentsMargins(4, 2, 4, 2);
    LabelRunning->setWordWrap(true);  // a long caption takes a second line, never cut
    LabelRunning->hide();
    layout->addWidget(LabelRunning);
    m_relay = new StepLogRelay(ListStep);

    TimerStart = new QTimer(this);
    TimerStart->setInterval(10);
    connect(TimerStart, &QTimer::timeout, this, &TFormMain::TimerStartTimer);

    m_run = std::make_unique<UpgradeRun>(RunSetup{m_dialogs.get(), m_setup.openSession, m_setup.phases,
                                                  m_setup.record,
                                                  m_setup.unattended || hasInstallSwitch(m_setup.arguments),
                                                  m_setup.rehearsal},
                                         *m_relay);
    m_thread = std::make_unique<RunThread>();
    if (!m_setup.unattended)
        m_progress = std::make_unique<ProgressWindow>(m_run->progress(), windowTitle());
    m_runningTimer = new QTimer(this);
    m_runningTimer->setInterval(250);
    connect(m_runningTimer, &QTimer::timeout, this, &TFormMain::showRunningStatement);
    try {
        FormCreate();
    } catch (...) {
        // The window opens all the same, with an empty log and no run.
        showErrorReport(*m_setup.dialogs, std::current_exception());
    }
}

TFormMain::~TFormMain()
{
    endSession();
}

void TFormMain::endSession()
{
    m_thread->call([this] { m_run->endSession(); });
}

std::int32_t TFormMain::good() const
{
    return m_run->good();
}

std::int32_t TFormMain::bad() const
{
    return m_run->bad();
}

void TFormMain::FormCreate()
{
    bool connected = false;
    m_thread->call([&] { connected = m_run->login(); });
    user = m_run->user();
    if (!connected) {
        m_endRequested = true;
        return;
    }
    TimerStart->start();
}

bool TFormMain::runArmed() const
{
    return TimerStart->isActive() || m_run->started();
}

std::optional<LoginFields> TFormMain::cancelledRetry() const
{
    return m_run->cancelledRetry();
}

std::exception_ptr TFormMain::abortError() const
{
    return m_run->abortError();
}

void TFormMain::TimerStartTimer()
{
    TimerStart->stop();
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
        if (m_setup.unattended || m_closePending)
            close();
        return;
    }
    Completion();
    if (m_closePending && isVisible())
        close();
}

void TFormMain::Completion()
{
    if (std::int64_t(good()) + bad() < 1 || hasInstallSwitch(m_setup.arguments)) {
        close();
        return;
    }
    m_setup.dialogs->messageBox(Dialogs::Icon::Information, QStringLiteral("Обновление БД"),
                                completionText(good(), bad()));
}

void TFormMain::showRunningStatement()
{
    // Statements shorter than this leave the window as it is.
    constexpr qint64 longStatementMs = 2000;
    constexpr qint64 headlessEveryMs = 10000;
    const std::optional<RunningStatement::Now> now = m_run->runningStatement().now();
    const bool long_ = now && now->ms >= longStatementMs;
    if (long_)
        LabelRunning->setText(runningStatementText(*now));
    LabelRunning->setVisible(long_);
    if (!now || now->ms < headlessEveryMs) {
        m_runningLinesShown = 0;
        return;
    }
    if (m_setup.unattended || hasInstallSwitch(m_setup.arguments)) {
        if (const qint64 due = now->ms / headlessEveryMs; due > m_runningLinesShown) {
            m_runningLinesShown = due;
            printError(QStringLiteral("dbupdate: ") + runningStatementLine(*now));
        }
    }
}

TFormMain::Outcome TFormMain::outcome() const
{
    return m_run->outcome();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // A close request never cuts a step short: it is honoured after the
    // run's report.
    if (m_running) {
        m_closePending = true;
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

} // namespace dbu
