#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/RunRecord.h"
#include "app/UpgradeRun.h"
#include "emulator/session/Faults.h"
#include "engine/StepLog.h"
#include "support/fixtures/StandInDb.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace dbu;
using namespace dbu::test;

namespace {

class NoRows : public StepLog {
public:
    int appendRow(const QString &) override { return 0; }
    void setResult(int, const QString &) override {}
};

} // namespace

// The end of a run's session is part of the run: a database file that could
// not be updated there is an error of the run, told in its record.
class UpgradeRunTest : public QObject {
    Q_OBJECT

private slots:
    void aFailedLastCheckpointEndsTheRunAsAnError()
    {
        const StandInDb db{smallDump(QStringLiteral("CREATE TABLE T(X NUMBER(38));\n"))};
        QTemporaryDir dir;
        RunRecord record = RunRecord::open(dir.filePath(QStringLiteral("run.log")));
        UnattendedDialogs dialogs;
        NoRows rows;
        UpgradeRun run(RunSetup{&dialogs, openStandIn, [](Upgrade &) {}, &record, true, nullptr}, rows);
        std::unique_ptr<Session> session = db.connect();
        session->setText(QStringLiteral("INSERT INTO T(X) VALUES(1)"));
        session->execute();
        run.useSession(std::move(session), QStringLiteral("U"));
        emulator::faults::setStorageHook([](emulator::faults::StorageStep step, const QString &path) {
            return step == emulator::faults::StorageStep::Write && path.endsWith(QLatin1String(".tmp")) ? ENOSPC : 0;
        });
        run.run();
        emulator::faults::setStorageHook({});

        QCOMPARE(exitCode(run.outcome()), exitcode::runAborted);
        const QString expected = QStringLiteral("the database file was not updated: ");
        const QString log = db.path() + QStringLiteral(".redo");
        bool recorded = false;
        for (const QString &line : record.lines())
            recorded = recorded || (line.startsWith(expected) && line.endsWith(QStringLiteral("No space left on "
                                                                                              "device; its changes "
                                                                                              "are safe in ") +
                                                                               log));
        QVERIFY2(recorded, qPrintable(record.lines().join(u'\n')));
        QVERIFY(QFile::exists(log));
        QCOMPARE(db.query(QStringLiteral("SELECT X FROM T")), (std::vector<QStringList>{{"1"}}));
    }
};

QTEST_MAIN(UpgradeRunTest)
#include "UpgradeRunTest.moc"
