#include "UpgradeRun.h"

#include "Dialogs.h"
#include "ErrorReport.h"
#include "RunRecord.h"
#include "engine/ConnectionString.h"
#include "engine/StepLog.h"
#include "engine/StepRunner.h"
#include "rehearsal/Rehearsal.h"
#include "upgrade/Upgrade.h"
#include "verify/Verify.h"

#include <cstdio>

#include <QHash>
#include <QSysInfo>

namespace dbu {

namespace {

// Statement texts span lines; the record keeps them readable, indented.
QString indented(const QString &text)
{
    QString t = text;
    return t.replace(u'\n', QStringLiteral("\n    "));
}

} // namespace

// The step log the upgrade writes to: the given one, and for every finished
// step a line of the record ("step N", caption, result, tab-separated).
class UpgradeRun::LoggedSteps : public StepLog {
public:
    LoggedSteps(StepLog &view, UpgradeRun &run) : m_view(view), m_run(run) {}

    int appendRow(const QString &caption) override
    {
        const int row = m_view.appendRow(caption);
        m_captions.insert(row, caption);
        m_run.m_statement.stepStarted(caption);
        return row;
    }

    void setResult(int row, const QString &result) override
    {
        m_run.m_statement.stepEnded();
        m_view.setResult(row, result);
        const QString caption = m_captions.take(row);
        m_run.record(QStringLiteral("step %1\t%2\t%3").arg(row + 1).arg(caption, result));
        if (m_run.m_setup.console && result.startsWith(failedStepPrefix))
            printError(QStringLiteral("dbupdate: step failed: %1: %2").arg(caption, result));
    }

    void stepUnderWay(const QString &caption) override { m_run.m_statement.stepStarted(caption); }

    // A row of the view alone, that no step made (the verify's).
    void show(const QString &caption, const QString &result)
    {
        m_view.setResult(m_view.appendRow(caption), result);
    }

    // A row whose step was cut short by an error keeps its caption alone.
    void recordUnfinished() const
    {
        for (auto it = m_captions.begin(); it != m_captions.end(); ++it)
            m_run.record(QStringLiteral("step %1\t%2\t(not finished: the run ended)").arg(it.key() + 1).arg(it.value()));
    }

private:
    StepLog &m_view;
    UpgradeRun &m_run;
    QHash<int, QString> m_captions;
};

namespace {

// The session of a run whose database another run holds, until run() has
// waited for it: nothing is ever sent through it.
class HeldDatabase final : public Session {
public:
    explicit HeldDatabase(DbError refusal) : m_refusal(std::move(refusal)) {}
    void connect(const QString &) override { throw m_refusal; }

protected:
    void doOpen(const QString &) override { throw m_refusal; }
    void doClose() override {}
    void doExecute(const QString &) override { throw m_refusal; }
    bool doEof() override { return true; }
    void doNext() override {}
    std::int64_t doRowCount() override { return 0; }
    Value doValue(int) override { return {}; }
    Value doValueByName(const QString &) override { return {}; }

private:
    DbError m_refusal;
};

// A rehearsal's steps pass through its plan recorder on their way to the view.
StepLog &stepsShownIn(StepLog &view, rehearsal::Rehearsal *rehearsal)
{
    if (!rehearsal)
        return view;
    rehearsal->recorder().showIn(&view);
    return rehearsal->recorder();
}

} // namespace

UpgradeRun::UpgradeRun(RunSetup setup, StepLog &log)
    : m_setup(std::move(setup)), m_waiter(m_setup.wait, systemWaitClock(), &m_wait), m_steps(std::make_unique<LoggedSteps>(stepsShownIn(log, m_setup.rehearsal), *this))
{
    if (m_setup.rehearsal)
        m_setup.rehearsal->recorder().setNote([this](const QString &line) { record(line); });
    if (!m_setup.phases)
        m_setup.phases = [](Upgrade &upgrade) { upgrade.run(); };
    if (m_setup.console)
        m_progress.setLines([this](const QString &line) { note(line); });
    m_wait.setLines([this](const QString &line) { note(line); });
}

UpgradeRun::~UpgradeRun() = default;

void UpgradeRun::record(const QString &line) const
{
    if (m_setup.record)
        m_setup.record->line(line);
}

void UpgradeRun::note(const QString &line) const
{
    record(line);
    if (m_setup.console)
        printError(QStringLiteral("dbupdate: ") + line);
}

bool UpgradeRun::login()
{
    if (m_setup.rehearsal && m_setup.rehearsal->onExistingSnapshot())
        return rehearse(nullptr);
    LoginOutcome login;
    try {
        const SessionOpener watchedOpen = [this](const QString &connectionString) {
            const WatchedWork work(m_progress);
            // Kept for the upgrade lock's own connections, in memory only.
            m_connectionString = connectionString;
            m_heldBy.reset();
            try {
                return m_setup.openSession(connectionString);
            } catch (const DatabaseHeld &held) {
                // Another run's session has the database: the run waits for
                // it (a rehearsal reads without waiting, and is never held).
                m_heldBy = held.holder();
                return std::unique_ptr<Session>(std::make_unique<HeldDatabase>(held));
            }
        };
        login = dbu::Login(*m_setup.dialogs, watchedOpen, [this](const QString &line) { note(line); });
    } catch (...) {
        record(QStringLiteral("no run: ") + errorText(std::current_exception()));
        throw;
    }
    m_user = login.user;
    m_cancelledRetry = std::move(login.cancelledRetry);
    record(QStringLiteral("user: %1").arg(login.user));
    record(QStringLiteral("data source: %1 (provider %2)").arg(maskedPasswords(login.dataSource), login.provider));
    if (login.cancelled()) {
        record(QStringLiteral("login cancelled: no run"));
        return false;
    }
    if (m_heldBy)
        record(QStringLiteral("database held by another run: the run waits for it"));
    else
        record(QStringLiteral("connected"));
    if (const QString way = login.session->connectionDescription(); !way.isEmpty())
        record(QStringLiteral("connection: ") + way);
    attach(std::move(login.session));
    return m_setup.rehearsal ? rehearse(&login) : true;
}

bool UpgradeRun::rehearse(const LoginOutcome *live)
{
    rehearsal::Rehearsal &r = *m_setup.rehearsal;
    try {
        const WatchedWork work(m_progress);
        if (live) {
            record(QStringLiteral("snapshot: reading the live schema, SELECTs only"));
            const bool heldBefore = upgradeUnderWay();
            // The copy's progress goes where the rest of the work's does: the
            // dialog, and unattended the lines on stderr and in the record.
            r.takeSnapshot(*m_session, live->user,
                           QStringLiteral("%1 (provider %2)").arg(maskedPasswords(live->dataSource), live->provider),
                           progress::report);
            if (upgradeUnderWay() || heldBefore)
                record(QStringLiteral("note: another run was upgrading the database during the snapshot, which may "
                                      "show its work half done; rehearse again once it has ended"));
            endSession();
        } else {
            r.useExistingSnapshot();
        }
        for (const QString &line : r.header())
            record(line);
        useSession(r.openRun(), r.info().user);
    } catch (const WorkCancelled &) {
        // Nothing stays of it: the partial snapshot goes, the live database
        // only ever received SELECTs.
        endSession();
        r.discardSnapshot();
        record(QStringLiteral("cancelled during the snapshot"));
        if (m_setup.console)
            printError(QStringLiteral("dbupdate: the rehearsal was cancelled during the snapshot"));
        return false;
    } catch (...) {
        record(QStringLiteral("no rehearsal: ") + errorText(std::current_exception()));
        throw;
    }
    return true;
}

void UpgradeRun::useSession(std::unique_ptr<Session> session, const QString &user)
{
    m_user = user;
    record(QStringLiteral("user: %1").arg(user));
    attach(std::move(session));
}

void UpgradeRun::attach(std::unique_ptr<Session> session)
{
    m_session = std::move(session);
    // A rehearsal only reads, from a copy of its own: it waits for nobody.
    if (!m_setup.rehearsal)
        m_session->setBusyWait(&m_waiter, [this] { return m_statement.caption(); });
    m_session->setStatementObserver([this](bool query, const QString &text, const QString *error) {
        m_statement.statementEnded();
        record(QStringLiteral("%1 %2: %3").arg(query ? u"open" : u"exec", error ? u"failed" : u"ok", indented(text)));
        if (m_setup.rehearsal)
            if (const QString kept = m_setup.rehearsal->recorder().keptNote(); !kept.isEmpty())
                record(QStringLiteral("    ") + indented(kept));
        if (error)
            record(QStringLiteral("    ") + indented(*error));
    });
    m_upgrade = std::make_unique<Upgrade>(*m_session, *m_steps);
}

void UpgradeRun::run()
{
    if (!m_upgrade || m_started)
        return;
    if (!takeLock()) {
        // A lock that could not be taken ends the run as an error; a wait
        // that ended is told by the window once it closes.
        if (m_abortError && m_setup.countsKnown)
            m_setup.countsKnown();
        return;
    }
    m_started = true;
    if (m_setup.verify) {
        verify();
        if (m_setup.countsKnown)
            m_setup.countsKnown();
        return;
    }
    record(QStringLiteral("run started"));
    m_statement.runStarted();
    try {
        m_setup.phases(*m_upgrade);
    } catch (...) {
        m_abortError = std::current_exception();
        m_steps->recordUnfinished();
        record(QStringLiteral("aborted: ") + errorText(m_abortError));
    }
    // A rehearsal's plan ends with the verify of what its run left.
    QStringList closing;
    if (m_setup.rehearsal) {
        m_session->setStatementObserver({});
        try {
            closing = m_setup.rehearsal->closingVerify(*m_session);
        } catch (...) {
            closing << QStringLiteral("the verify after the run could not read the database: ") +
                           errorText(std::current_exception());
        }
    }
    // The session's end can still fail to make the run's changes final (the
    // stand-in's last checkpoint): that ends the run as an error too.
    try {
        m_session->finish();
    } catch (...) {
        record(errorText(std::current_exception()));
        if (!m_abortError)
            m_abortError = std::current_exception();
    }
    m_statement.runEnded();
    releaseLock();
    record(QStringLiteral("counts: %1 succeeded, %2 failed").arg(good()).arg(bad()));
    if (m_setup.rehearsal)
        for (const QString &line : m_setup.rehearsal->summary(
                 good(), bad(), m_abortError ? std::optional<QString>(errorText(m_abortError)) : std::nullopt))
            record(line);
    for (const QString &line : closing)
        record(line);
    if (m_setup.countsKnown)
        m_setup.countsKnown();
}

void UpgradeRun::verify()
{
    record(QStringLiteral("verify started: the database held against version 7.5, SELECTs only"));
    try {
        const verify::Verdict verdict = verify::verifyDatabase(*m_session);
        for (const QString &line : verify::reportLines(verdict)) {
            record(line);
            std::fputs(qPrintable(line + u'\n'), stdout);
        }
        std::fflush(stdout);
        for (const verify::ShownRow &row : verify::shownRows(verdict))
            m_steps->show(row.caption, row.result);
        m_verifyCode = verify::exitCode(verdict);
        m_verifyVerdict = verify::shownVerdict(verdict);
    } catch (...) {
        m_abortError = std::current_exception();
        m_verifyCode = 2;
        record(QStringLiteral("verify failed: ") + errorText(m_abortError));
    }
}

std::int32_t UpgradeRun::good() const
{
    return m_upgrade ? m_upgrade->good : 0;
}

std::int32_t UpgradeRun::bad() const
{
    return m_upgrade ? m_upgrade->bad : 0;
}

bool UpgradeRun::upgradeUnderWay()
{
    if (!m_setup.openLock)
        return false;
    try {
        const std::unique_ptr<UpgradeLock> lock = m_setup.openLock(m_connectionString, {});
        std::optional<LockHolder> holder;
        if (!lock || !lock->heldElsewhere(holder))
            return false;
        record(QStringLiteral("snapshot: the upgrade lock is held by ") +
               (holder ? QStringLiteral("%1 (%2) since %3")
                             .arg(holder->workstation, holder->user, holder->since.toString(Qt::ISODate))
                       : QStringLiteral("another run")));
        return true;
    } catch (const DbError &error) {
        record(QStringLiteral("snapshot: whether another run holds the upgrade lock is not known: ") + error.message());
        return false;
    }
}

bool UpgradeRun::connectOnceFree()
{
    std::unique_ptr<Session> session;
    const bool free = m_waiter.until(WaitReason{WaitReason::Kind::AnotherRun, *m_heldBy, {}}, [&](WaitReason &reason) {
        try {
            const WatchedWork work(m_progress);
            session = m_setup.openSession(m_connectionString);
            return true;
        } catch (const DatabaseHeld &held) {
            reason.holder = held.holder();
            return false;
        }
    });
    if (!free)
        return false;
    m_heldBy.reset();
    record(QStringLiteral("connected"));
    attach(std::move(session));
    return true;
}

bool UpgradeRun::takeLock()
{
    // A rehearsal and a verify only read: they take no lock.
    if (m_setup.rehearsal || m_setup.verify || (!m_setup.openLock && !m_heldBy))
        return true;
    try {
        if (m_heldBy) {
            if (connectOnceFree())
                return true;
            endBusy();
            return false;
        }
        m_lock = m_setup.openLock(m_connectionString,
                                  LockHolder{QSysInfo::machineHostName(), m_user, QDateTime::currentDateTime()});
        if (!m_lock)
            return true;
        if (takeUpgradeLock(*m_lock, m_waiter)) {
            record(QStringLiteral("upgrade lock taken"));
            return true;
        }
        m_lock.reset();
        endBusy();
    } catch (const WorkCancelled &) {
        m_lock.reset();
        record(QStringLiteral("cancelled while waiting for another run: no run"));
    } catch (...) {
        // The lock's own connection failed: an error, not a wait.
        m_lock.reset();
        m_started = true;
        m_abortError = std::current_exception();
        record(QStringLiteral("aborted: ") + errorText(m_abortError));
    }
    return false;
}

void UpgradeRun::endBusy()
{
    m_databaseBusy = true;
    note(QStringLiteral("no run: the database is busy with another upgrade (waited %1 min, --wait)")
             .arg(m_setup.wait.count()));
}

void UpgradeRun::releaseLock()
{
    if (!m_lock)
        return;
    m_lock->release();
    m_lock.reset();
    record(QStringLiteral("upgrade lock released"));
}

UpgradeRun::Outcome UpgradeRun::outcome() const
{
    if (m_databaseBusy)
        return Outcome::DatabaseBusy;
    if (!m_started)
        return Outcome::NoRun;
    if (m_abortError)
        return Outcome::Aborted;
    return bad() > 0 ? Outcome::CompletedWithFailures : Outcome::Completed;
}

void UpgradeRun::endSession()
{
    m_upgrade.reset();
    m_session.reset();
}

} // namespace dbu
