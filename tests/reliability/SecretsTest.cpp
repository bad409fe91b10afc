// The password of the database appears in no output of dbupdate: not on
// stdout or stderr, not in the stand-in's journal, not in an error report,
// not in any file left beside the dump or the settings.

#include "support/fixtures/BaseLevel.h"

#include "app/ConnectionSettings.h"
#include "app/Program.h"
#include "app/ShellTestSupport.h"
#include "support/Files.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

// Distinctive, and with the characters that have to be quoted in a
// connection string.
const QString secret = QStringLiteral("Qv7;Lz=Xt'9-пароль");

// The fixture with the secret as its password; `damage` spoils its first line.
QByteArray dumpWithSecret(bool damage)
{
    QString text = baseLevelDumpWithData(AttentionLayout::Current);
    const QString own = QStringLiteral("IDENTIFIED BY ") + baseLevelPassword() + u';';
    const QString replaced = QStringLiteral("IDENTIFIED BY \"") + secret + (damage ? QStringLiteral("\" DEFAULT;") : QStringLiteral("\";"));
    text.replace(own, replaced);
    return text.toUtf8();
}

// Every file under `folder` but those allowed to hold the secret, which
// hold it by their nature (the database itself, the remembered password).
QStringList filesHoldingTheSecret(const QString &folder, const QStringList &allowed)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!allowed.contains(path) && QString::fromUtf8(fileBytes(path)).contains(secret))
            found << path;
    }
    return found;
}

} // namespace

TEST(Secrets, ThePasswordAppearsInNoOutput)
{
    const struct {
        const char *what;
        const char *user;
        bool damagedDump;
        const char *fault;
        int exitCode;
    } runs[] = {
        {"a complete run", "METER", false, "", exitcode::completed},
        {"a connection refused for the user", "NOBODY", false, "", exitcode::noRun},
        {"a dump damaged on the line that holds the password", "METER", true, "", exitcode::noRun},
        {"a run ended by a lost connection", "METER", false, "lost:40", exitcode::runAborted},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("db.sql"));
        {
            QFile f(dump);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(dumpWithSecret(r.damagedDump));
        }
        const IsolatedSettings settings;
        settings.set({{setting::provider, QStringLiteral("Emulator")},
                      {setting::user, QString::fromUtf8(r.user)},
                      {setting::password, secret},
                      {setting::database, dump},
                      {setting::rememberFlag, QStringLiteral("1")}});
        QMap<QString, QString> environment;
        if (*r.fault)
            environment.insert(QStringLiteral("EMULATOR_FAULT"), QString::fromUtf8(r.fault));

        const ProgramRun run = runDbupdate({QStringLiteral("install")}, settings, true, environment);

        EXPECT_EQ(run.exitCode, r.exitCode) << run.output.left(800).toStdString();
        EXPECT_FALSE(run.output.contains(secret)) << "stdout or stderr";
        const QStringList journal = QString::fromUtf8(fileBytes(dump + QStringLiteral(".journal"))).split(u'\n');
        EXPECT_GT(journal.size(), 1) << "the stand-in journaled the run";
        EXPECT_EQ(filesHoldingTheSecret(dir.path(), {dump}), QStringList());
        EXPECT_EQ(filesHoldingTheSecret(settings.home(), {settings.file()}), QStringList());
    }
}

// A Data Source may hold a whole ODBC connection string with the password
// in it (PWD=…, braced when it holds a ';'): the run record, stdout and
// stderr name the data source with the password masked, whether the driver
// is there or not.
TEST(Secrets, APasswordInsideAnOdbcDataSourceAppearsInNoOutput)
{
    const QString plainSecret = QStringLiteral("Hx4Wq9Rt2пароль");
    const struct {
        const char *what;
        QString dataSource;
        QString hidden;
    } runs[] = {
        {"a braced password", QStringLiteral("DRIVER={No Such Driver};SERVER=meter;UID=METER;PWD={") + secret + u'}',
         secret},
        {"a plain password, the key in lower case",
         QStringLiteral("DRIVER={No Such Driver};SERVER=meter;UID=METER;pwd=") + plainSecret, plainSecret},
        {"a password in the middle", QStringLiteral("DSN=no-such-dsn;PWD=") + plainSecret + QStringLiteral(";UID=METER"),
         plainSecret},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        const IsolatedSettings settings;
        settings.set({{setting::provider, QStringLiteral("MSDASQL.1")},
                      {setting::user, QStringLiteral("METER")},
                      {setting::password, QStringLiteral("other")},
                      {setting::database, r.dataSource},
                      {setting::rememberFlag, QStringLiteral("1")}});

        const ProgramRun run = runDbupdate({QStringLiteral("install")}, settings, true);

        EXPECT_EQ(run.exitCode, exitcode::noRun) << run.output.left(800).toStdString();
        EXPECT_FALSE(run.output.contains(r.hidden)) << "stdout or stderr";
        const QString record = run.output.section(QStringLiteral("run record: "), 1).section(u'\n', 0, 0).trimmed();
        ASSERT_TRUE(record.startsWith(settings.home())) << run.output.toStdString();
        EXPECT_TRUE(fileText(record).contains(QLatin1String("data source: ")));
        EXPECT_TRUE(fileText(record).contains(QLatin1String("PWD=***"), Qt::CaseInsensitive)) << fileText(record).toStdString();
        QStringList records;
        QDirIterator it(settings.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path != settings.file() && fileText(path).contains(r.hidden))
                records << path;
        }
        EXPECT_EQ(records, QStringList()) << "the run record and every other file but the settings";
    }
}
