#include "ShellTestSupport.h"

#include "app/RunRecord.h"

#include <QDir>
#include <QTest>

using namespace dbu;
using namespace dbu::test;

class RunRecordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { isolateConfigHome(); }

    void passwordsInADataSourceAreMasked_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a DSN") << "orcl" << "orcl";
        QTest::newRow("PWD") << "DSN=x;UID=u;PWD=s3cret;Port=1" << "DSN=x;UID=u;PWD=***;Port=1";
        QTest::newRow("braced, any case") << "Driver={d};pwd = {a;b}}c};X=1" << "Driver={d};pwd = ***;X=1";
        QTest::newRow("Password last") << "Server=h;Password=s3cret" << "Server=h;Password=***";
    }
    void passwordsInADataSourceAreMasked()
    {
        QFETCH(QString, dataSource);
        QTEST(maskedDataSource(dataSource), "shown");
    }

    void theNewestRecordsAreKept()
    {
        QDir folder(RunRecord::defaultFolder());
        QVERIFY(folder.mkpath("."));
        for (int i = 0; i < RunRecord::keptRecords + 5; ++i) {
            QFile old(folder.filePath(QStringLiteral("dbupdate-20200101-0000%1-000.log").arg(i, 2, 10, QChar(u'0'))));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        QFile other(folder.filePath("notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));

        RunRecord record = RunRecord::open({});
        QVERIFY2(record.isOpen(), qPrintable(record.error()));
        record.line(QStringLiteral("строка"));
        const QStringList kept = folder.entryList({"dbupdate-*.log"}, QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), RunRecord::keptRecords);
        QCOMPARE(kept.first(), QStringLiteral("dbupdate-20200101-000006-000.log"));
        QCOMPARE(folder.filePath(kept.last()), record.path());
        QVERIFY(other.exists());
        QFile written(record.path());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()), QStringLiteral("строка\n"));
    }
};

QTEST_MAIN(RunRecordTest)
#include "RunRecordTest.moc"
