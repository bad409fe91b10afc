#include "ShellTestSupport.h"

#include "app/RunRecord.h"
#include "engine/ConnectionString.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace dbu;
using namespace dbu::test;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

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
        QTEST(maskedPasswords(dataSource), "shown");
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

    // --log FILE: what may be written over, and what is left as it is.
    void aNamedFileIsReplacedOnlyWhenItIsARecord_data()
    {
        QTest::addColumn<QByteArray>("before"); // "(none)": no file; "(folder)": a folder
        QTest::addColumn<QString>("named");     // as the name is given: "file", "link", "dots"
        QTest::addColumn<bool>("kept");         // the file is one the run reads
        QTest::addColumn<QString>("refusal");   // empty: written

        const QByteArray record = "dbupdate 7.5, run record\nstarted: 2026-12-24T10:00:00.000\n";
        QTest::newRow("a new file") << QByteArray("(none)") << "file" << false << "";
        QTest::newRow("an empty file") << QByteArray() << "file" << false << "";
        QTest::newRow("an earlier record") << record << "file" << false << "";
        QTest::newRow("a record of another version") << QByteArray("dbupdate 7.4, run record\n") << "link" << false
                                                     << "";
        QTest::newRow("another program's file") << QByteArray("important\n") << "file" << false
                                                << "is not a run record of dbupdate";
        QTest::newRow("a file that only begins like a record")
            << QByteArray("dbupdate 7.5, run record of mine, with notes\n") << "file" << false
            << "is not a run record";
        QTest::newRow("a folder") << QByteArray("(folder)") << "file" << false << "it is a folder";
        QTest::newRow("the database, by a link") << QByteArray("CREATE USER METER IDENTIFIED BY x;\n") << "link"
                                                 << true << "it is the database file";
        QTest::newRow("the database, by a name with ..") << QByteArray("CREATE TABLE T (A NUMBER);\n") << "dots"
                                                         << true << "it is the database file";
        QTest::newRow("a kept file that is empty") << QByteArray() << "link" << true << "it is the database file";
        QTest::newRow("a kept file not there yet") << QByteArray("(none)") << "file" << true
                                                   << "it is the database file";
    }
    void aNamedFileIsReplacedOnlyWhenItIsARecord()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, named);
        QFETCH(bool, kept);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        if (before == "(folder)")
            QVERIFY(QDir().mkpath(target));
        else if (before != "(none)") {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        QString path = target;
        if (named == "link") {
            path = dir.filePath("other-name");
            QVERIFY(QFile::link(target, path));
        } else if (named == "dots") {
            QVERIFY(QDir().mkpath(dir.filePath("sub")));
            path = dir.filePath("sub/../target");
        }
        const QList<KeptFile> keptFiles{{dir.filePath("settings.conf"), "the connection settings file"}};
        RunRecord record = RunRecord::open(
            path, kept ? keptFiles + QList<KeptFile>{{target, "the database file"}} : keptFiles);
        if (refusal.isEmpty()) {
            QVERIFY2(record.refusal().isEmpty() && record.isOpen(), qPrintable(record.refusal() + record.error()));
            record.line(QStringLiteral("строка"));
            record.sync();
            QVERIFY(record.written());
            QCOMPARE(QString::fromUtf8(contentOf(target)), QStringLiteral("строка\n"));
        } else {
            QVERIFY2(record.refusal().startsWith("--log " + path + ": ") && record.refusal().contains(refusal),
                     qPrintable(record.refusal()));
            QVERIFY(!record.isOpen());
            record.line(QStringLiteral("строка"));
            if (before == "(folder)")
                QVERIFY(QFileInfo(target).isDir());
            else
                QCOMPARE(contentOf(target), before);
        }
    }

    // --log FILE that cannot be written is refused, with the system's own
    // reason, never taken for another one.
    void aNamedFileThatCannotBeWrittenIsRefusedWithItsReason_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name"); // in the test's folder
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a missing folder") << "" << "missing/run.log" << "cannot create it: No such file or directory";
        QTest::newRow("a file for a folder") << "file plain" << "plain/run.log" << "cannot create it: Not a directory";
        QTest::newRow("a folder not writable") << "folder 0555 closed" << "closed/run.log"
                                               << "cannot create it: Permission denied";
        QTest::newRow("a record not writable") << "record 0444 old.log" << "old.log" << "cannot write it: Permission denied";
        QTest::newRow("a link to nothing") << "link nowhere" << "nowhere" << "cannot write it: No such file or directory";
        QTest::newRow("a pipe nobody reads") << "pipe" << "pipe"
                                             << "cannot write it: it is a pipe that no process reads (No such device or address)";
    }
    void aNamedFileThatCannotBeWrittenIsRefusedWithItsReason()
    {
#ifndef Q_OS_UNIX
        QSKIP("file modes, pipes and links of the POSIX system");
#else
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        if (setup.contains("0") && geteuid() == 0)
            QSKIP("the superuser writes whatever the modes say");
        QTemporaryDir dir;
        const QStringList words = setup.split(u' ');
        const QString setupPath = dir.filePath(words.last());
        if (words[0] == "file" || words[0] == "record") {
            QFile f(setupPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(words[0] == "record" ? "dbupdate 7.5, run record\n" : "x\n");
        } else if (words[0] == "folder") {
            QVERIFY(QDir().mkpath(setupPath));
        } else if (words[0] == "link") {
            QVERIFY(QFile::link(dir.filePath("gone/run.log"), setupPath));
        } else if (words[0] == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(setupPath).constData(), 0600), 0);
        }
        if (words.size() == 3)
            QCOMPARE(::chmod(QFile::encodeName(setupPath).constData(), mode_t(words[1].toUInt(nullptr, 8))), 0);
        const QByteArray before = words[0] == "pipe" ? QByteArray() : contentOf(setupPath);

        const QString path = dir.filePath(name);
        RunRecord record = RunRecord::open(path);
        QCOMPARE(record.refusal(), "--log " + path + ": " + refusal);
        QVERIFY(!record.isOpen());
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
        if (words[0] != "pipe")
            QCOMPARE(contentOf(setupPath), before);
        ::chmod(QFile::encodeName(setupPath).constData(), 0700);
#endif
    }

    // A pipe that a process reads gets the record, and never makes the
    // writer wait at its opening.
    void aPipeThatIsReadGetsTheRecord()
    {
#ifndef Q_OS_UNIX
        QSKIP("a named pipe of the POSIX system");
#else
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        {
            RunRecord record = RunRecord::open(dir.filePath("pipe"));
            QVERIFY2(record.isOpen(), qPrintable(record.refusal()));
            record.line(QStringLiteral("строка"));
            record.sync();
            QVERIFY(record.written());
        }
        char bytes[64] = {};
        const ssize_t got = ::read(reader, bytes, sizeof bytes);
        ::close(reader);
        QCOMPARE(QByteArray(bytes, int(got)), QStringLiteral("строка\n").toUtf8());
#endif
    }

    // The summary names a record only when every line of it reached the
    // disk: not one cut by a full disk, or written into /dev/full.
    void aRecordNotWrittenInFullIsNotCalledWritten()
    {
#ifndef Q_OS_UNIX
        QSKIP("/dev/full and file size limits are the test's ways to fill a disk");
#else
        QTemporaryDir dir;
        const QString cut = dir.filePath("cut.log");
        RunRecord full = RunRecord::open(cut);
        QVERIFY(full.isOpen());
        full.line(QStringLiteral("the first line, which fits"));
        {
            // A disk that fills at byte 40, in the middle of a line.
            rlimit before{};
            QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = before;
            small.rlim_cur = 40;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
            full.line(QStringLiteral("a second line, longer than what is left"));
            full.line(QStringLiteral("a third"));
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
        }
        full.sync();
        QVERIFY(!full.written());
        QVERIFY2(full.outcome().contains("could not be written in full: ") && full.outcome().contains(cut),
                 qPrintable(full.outcome()));
        QCOMPARE(contentOf(cut).size(), 40);
        QCOMPARE(full.lines().size(), 3); // still all there for the window's "save"

        if (QFileInfo::exists("/dev/full")) {
            RunRecord device = RunRecord::open("/dev/full");
            QVERIFY(device.isOpen());
            device.line(QStringLiteral("строка"));
            device.sync();
            QVERIFY(!device.written());
            QVERIFY2(device.outcome().startsWith("the run record /dev/full could not be written in full: "),
                     qPrintable(device.outcome()));
        }

        RunRecord fine = RunRecord::open(dir.filePath("fine.log"));
        fine.line(QStringLiteral("строка"));
        fine.sync();
        QVERIFY(fine.written());
        QCOMPARE(fine.outcome(), "run record: " + dir.filePath("fine.log"));
        QVERIFY(RunRecord().outcome().startsWith("no run record"));
#endif
    }

    // Only names of exactly the records' pattern are counted and removed;
    // records made in one millisecond keep the pattern too.
    void pruningTouchesOnlyTheProgramsOwnRecords()
    {
        QDir folder(RunRecord::defaultFolder());
        QVERIFY(folder.removeRecursively() && folder.mkpath("."));
        for (int i = 0; i < RunRecord::keptRecords + 3; ++i) {
            QFile old(folder.filePath(QStringLiteral("dbupdate-20210101-0000%1-000.log").arg(i, 2, 10, QChar(u'0'))));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        const QStringList foreign{"dbupdate-0000-important.log", "dbupdate-20200101-000000-000-2.log",
                                  "dbupdate-20200101-000000-000.log.txt", "DBUPDATE-20200101-000000-000.LOG",
                                  "dbupdate-2020010-1000000-000.log"};
        for (const QString &name : foreign) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a user's own\n");
        }
        QVERIFY(folder.mkpath("dbupdate-20200101-000001-000.log")); // a folder of that name
        QFile target(folder.filePath("linked.txt"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(target.fileName(), folder.filePath("dbupdate-20200101-000002-000.log")));

        std::vector<RunRecord> records;
        for (int i = 0; i < 3; ++i)
            records.push_back(RunRecord::open({}));
        const QRegularExpression own(QStringLiteral("^dbupdate-[0-9]{8}-[0-9]{6}-[0-9]{3}\\.log$"));
        QStringList names;
        for (const RunRecord &r : records) {
            QVERIFY2(r.isOpen(), qPrintable(r.error()));
            names << QFileInfo(r.path()).fileName();
            QVERIFY2(own.match(names.last()).hasMatch(), qPrintable(names.last()));
        }
        names.removeDuplicates();
        QCOMPARE(names.size(), 3);

        for (const QString &name : foreign)
            QCOMPARE(contentOf(folder.filePath(name)), QByteArray("a user's own\n"));
        QVERIFY(QFileInfo(folder.filePath("dbupdate-20200101-000001-000.log")).isDir());
        QVERIFY(QFileInfo(folder.filePath("dbupdate-20200101-000002-000.log")).isSymLink());
        const QStringList ownRecords =
            folder.entryList({"dbupdate-2*.log"}, QDir::Files | QDir::NoSymLinks, QDir::Name).filter(own);
        QCOMPARE(ownRecords.size(), RunRecord::keptRecords);
        QCOMPARE(ownRecords.first(), QStringLiteral("dbupdate-20210101-000006-000.log"));
    }
};

QTEST_MAIN(RunRecordTest)
#include "RunRecordTest.moc"
