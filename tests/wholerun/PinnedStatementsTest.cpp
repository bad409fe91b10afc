// The statements a fresh and a second upgrade run send to the demo database,
// held against files checked by hand line by line: a width, a keyword or a
// name changed in any step's statement fails here even where the database
// would accept it. The expected files change only with a reason in the commit.
#include "support/Files.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

// The identity record's instance id is drawn at random; the expected file
// holds a mark in its place, and the number is checked to be in range here.
const QString instanceIdMark = QStringLiteral("<random instance id>");

QString withInstanceIdMarked(const QString &line)
{
    static const QRegularExpression insert(
        QStringLiteral(R"(^(exec INSERT INTO DATABASE_INFO \(INSTANCE_ID,[A-Z_,]*\) VALUES \()(\d+)(,.*)$)"));
    const auto m = insert.match(line);
    if (!m.hasMatch())
        return line;
    bool ok = false;
    const qlonglong id = m.captured(2).toLongLong(&ok);
    EXPECT_TRUE(ok && id >= 0 && id <= 2147483646) << line.toStdString();
    return m.captured(1) + instanceIdMark + m.captured(3);
}

QStringList journalOfRun(const StandInDb &db)
{
    const auto before = db.journal().size();
    {
        const auto session = db.connect();
        RecordingLog log;
        Upgrade upgrade(*session, log);
        upgrade.run();
    }
    QStringList lines = db.journal().mid(before);
    for (QString &line : lines)
        line = withInstanceIdMarked(line);
    return lines;
}

QStringList expectedLines(const QString &name)
{
    QStringList lines = fileText(QStringLiteral(DBU_SOURCE_DIR "/tests/wholerun/expected/") + name)
                            .split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// On a difference the run's own lines are left beside the build for a diff.
void expectPinned(const QStringList &sent, const QString &name)
{
    const QStringList expected = expectedLines(name);
    if (sent == expected)
        return;
    const QString actual = QDir::current().filePath(name + QStringLiteral(".actual"));
    EXPECT_TRUE(writeWholeFile(actual, (sent.join(u'\n') + u'\n').toUtf8()));
    ADD_FAILURE() << "the statements differ from tests/wholerun/expected/" << name.toStdString()
                  << "; the run's own are in " << actual.toStdString();
    const auto common = std::min(sent.size(), expected.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (sent.at(i) != expected.at(i)) {
            ADD_FAILURE() << "first difference at line " << i + 1 << "\n  expected: "
                          << expected.at(i).toStdString() << "\n  sent:     " << sent.at(i).toStdString();
            return;
        }
    }
    ADD_FAILURE() << "expected " << expected.size() << " lines, sent " << sent.size();
}

} // namespace

TEST(PinnedStatements, FreshAndSecondRunOnTheDemoDatabase)
{
    const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    expectPinned(journalOfRun(db), QStringLiteral("demo-fresh-run.statements"));
    expectPinned(journalOfRun(db), QStringLiteral("demo-second-run.statements"));
}
