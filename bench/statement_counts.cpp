// Statements sent by a fresh run of the demo dump and by the run after it,
// counted from the stand-in's statement journal.
//   statement_counts <demo dump> <user> <password>
#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"
#include "NoLog.h"
#include "upgrade/Upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qsizetype journalStatements(const QString &journal)
{
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qsizetype n = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.startsWith("open ") || line.startsWith("exec "))
            ++n;
    }
    return n;
}

qsizetype runOnce(const QString &dump, const QString &user, const QString &password)
{
    QFile::remove(dump + QStringLiteral(".journal"));
    auto session = dbu::openSession(dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, dump));
    NoLog log;
    dbu::Upgrade upgrade(*session, log);
    upgrade.run();
    session.reset();
    return journalStatements(dump + QStringLiteral(".journal"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: statement_counts <demo dump> <user> <password>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);

    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("demo.sql"));
    if (!QFile::copy(source, dump)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    QFile::setPermissions(dump, QFile::ReadOwner | QFile::WriteOwner);
    try {
        std::printf("statements_fresh = %lld\n", static_cast<long long>(runOnce(dump, user, password)));
        std::printf("statements_second = %lld\n", static_cast<long long>(runOnce(dump, user, password)));
    } catch (const dbu::DbError &e) {
        std::fprintf(stderr, "the run failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
