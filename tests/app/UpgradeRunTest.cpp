#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/RunRecord.h"
#include "app/UpgradeRun.h"
#include "emulator/Faults.h"
#include "engine/StepLog.h"
#include "support/RecordingLog.h"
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

    // The window shows a verify as rows of its step log, in its language,
    // and no row of the record counts as a step.
    void aVerifyShowsOneRowADifferenceAndTheVerdict()
    {
        const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        QTemporaryDir dir;
        RunRecord record = RunRecord::open(dir.filePath(QStringLiteral("run.log")));
        UnattendedDialogs dialogs;
        RecordingLog rows;
        RunSetup setup{&dialogs, openStandIn, {}, &record, true, nullptr};
        setup.verify = true;
        UpgradeRun run(std::move(setup), rows);
        run.useSession(db.connect(), QStringLiteral("METER"));
        run.run();

        QCOMPARE(run.verifyExitCode(), std::optional<int>(6));
        QVERIFY(rows.rows.size() > 1);
        const RecordingLog::Row &power = *std::find_if(rows.rows.begin(), rows.rows.end(), [](const auto &r) {
            return r.caption.startsWith(QStringLiteral("UNIT_POWER: поле POWER, тип"));
        });
        QCOMPARE(power.caption, QStringLiteral("UNIT_POWER: поле POWER, тип: в 7.5: FLOAT(48), в базе: NUMBER(38)"));
        QCOMPARE(power.result, QStringLiteral("исправит обновление"));
        QVERIFY2(rows.rows.back().caption.startsWith(QStringLiteral("Различий с версией 7.5: ")),
                 qPrintable(rows.rows.back().caption));
        QCOMPARE(run.verifyVerdict(), rows.rows.back().caption);
        for (const QString &line : record.lines())
            QVERIFY2(!line.startsWith(QLatin1String("step ")), qPrintable(line));
    }
};

QTEST_MAIN(UpgradeRunTest)
#include "UpgradeRunTest.moc"
