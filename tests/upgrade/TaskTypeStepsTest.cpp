#include "upgrade/TaskTypeSteps.h"
#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"
#include "support/fixtures/BaseLevel.h"

#include <gtest/gtest.h>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

struct TaskType {
    int id;
    const char *name;
    int access;
};
const TaskType taskTypes[] = {
    {10, "Контроль лимита мощности", 0},
    {11, "Следующий стоп-кадр", 3},
    {20, "Сброс флагов статуса", 1},
    {33, "Чтение журнала ПКЭ", 1},
    {34, "Чтение журнала событий по Tg(Ф)", 1},
    {35, "Чтение журнала коррекций", 1},
    {36, "Чтение журнала напряжений", 1},
    {37, "Чтение суточного журнала", 1},
    {38, "Чтение месячного журнала", 1},
    {39, "Чтение журнала включений/отключений", 1},
    {40, "Чтение профиля нагрузки", 1},
    {12, "Контроль опций размыкателя", 0},
    {256, "Запись общих параметров", 3},
    {257, "Запись номера ЛК", 3},
    {258, "Запись переносов", 3},
    {274, "Запись пароля HLS", 3},
};

QString probe(int id) { return QStringLiteral("SELECT * FROM type_task WHERE type_id = %1").arg(id); }

void storedName(ScriptedSession &session, int id, const QVariant &name, int access)
{
    session.onOpen(probe(id), {{"TYPE_ID", "NAME", "ACCESS_"}, {{id, name, access}}});
}

// Every task type present with its name, at the given access level.
void allPresent(ScriptedSession &session, int access)
{
    for (const TaskType &t : taskTypes)
        storedName(session, t.id, QString::fromUtf8(t.name), access);
}

struct TaskTypeSteps : dbu::test::StepTest {};

} // namespace

TEST_F(TaskTypeSteps, EmptyCatalogGetsSixteenInsertsInTableOrder)
{
    EnsureTaskTypes(run);
    QStringList expected;
    QStringList captions;
    for (const TaskType &t : taskTypes) {
        const QString name = QString::fromUtf8(t.name);
        expected << "open " + probe(t.id)
                 << QStringLiteral("exec INSERT INTO type_task(type_id,name,access_) VALUES(%1,'%2',%3)")
                        .arg(t.id)
                        .arg(name)
                        .arg(t.access);
        captions << "Новый тип заданий \"" + name + "\"";
    }
    EXPECT_EQ(session.statements(), expected);
    EXPECT_EQ(log.captions(), captions);
    EXPECT_TRUE(session.statements().contains(
        "exec INSERT INTO type_task(type_id,name,access_) VALUES(257,'Запись номера ЛК',3)"));
}

TEST_F(TaskTypeSteps, PresentNamesLogNothingWhateverTheAccessLevel)
{
    allPresent(session, 7);
    EnsureTaskTypes(run);
    EXPECT_TRUE(log.rows.empty());
    for (const QString &call : session.statements())
        EXPECT_TRUE(call.startsWith("open ")) << call.toStdString();
}

TEST_F(TaskTypeSteps, AnyDifferenceInTheNameRenamesAndKeepsTheAccessLevel)
{
    const struct {
        int id;
        QVariant storedName;
        const char *name;
    } cases[] = {
        {33, QString("чтение журнала ПКЭ"), "Чтение журнала ПКЭ"},
        {33, QString("Чтение журнала ПКЭ "), "Чтение журнала ПКЭ"},
        {274, QVariant(), "Запись пароля HLS"},
    };
    for (const auto &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r(s, l);
        allPresent(s, 1);
        storedName(s, c.id, c.storedName, 1);
        EnsureTaskTypes(r);
        const QString name = QString::fromUtf8(c.name);
        const QString update = QStringLiteral("exec UPDATE type_task SET name = '%1' WHERE type_id = %2").arg(name).arg(c.id);
        QStringList executed;
        for (const QString &call : s.statements())
            if (call.startsWith("exec"))
                executed << call;
        EXPECT_EQ(executed, QStringList{update}) << c.storedName.toString().toStdString();
        EXPECT_EQ(l.captions(), QStringList{"Изменение задания \"" + name + "\""});
    }
}

TEST_F(TaskTypeSteps, AFailedProbeEndsThePass)
{
    session.fail(probe(20), "ORA-00942: table or view does not exist");
    EXPECT_THROW(EnsureTaskTypes(run), DbError);
    EXPECT_EQ(log.rows.size(), 2u) << "types 10 and 11 were inserted before";
    EXPECT_FALSE(session.calls().contains("open " + probe(33)));
}

TEST(TaskTypesOnTheStandIn, RenamesKeepTheAccessLevelAndASecondPassDoesNothing)
{
    const dbu::test::StandInDb db(QStringLiteral(R"(CREATE USER owner IDENTIFIED BY secret;
ALTER SESSION SET TIME_ZONE = '+03:00';
CREATE TABLE TYPE_TASK(TYPE_ID NUMBER(38),NAME NVARCHAR2(50),ACCESS_ NUMBER(38),CONSTRAINT PK_TYPE_TASK PRIMARY KEY (TYPE_ID));
INSERT INTO TYPE_TASK(TYPE_ID,NAME,ACCESS_) VALUES(33,'Чтение журнала ПКЭ ',5);
INSERT INTO TYPE_TASK(TYPE_ID,NAME,ACCESS_) VALUES(11,'Следующий стоп-кадр',1);
INSERT INTO TYPE_TASK(TYPE_ID,NAME,ACCESS_) VALUES(274,NULL,3);
INSERT INTO TYPE_TASK(TYPE_ID,NAME,ACCESS_) VALUES(999,'Чужое задание',2);
)"));
    const auto first = dbu::test::runPhases(db, {EnsureTaskTypes});
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();
    EXPECT_EQ(first.rows.size(), 15u) << "thirteen inserts and two renames";
    EXPECT_EQ(first.captions().filter("Изменение задания"),
              (QStringList{"Изменение задания \"Чтение журнала ПКЭ\"", "Изменение задания \"Запись пароля HLS\""}));
    EXPECT_EQ(db.query("SELECT name, access_ FROM type_task WHERE type_id = 33"),
              (std::vector<QStringList>{{"Чтение журнала ПКЭ", "5"}}));
    EXPECT_EQ(db.query("SELECT access_ FROM type_task WHERE type_id = 11"), (std::vector<QStringList>{{"1"}}));
    EXPECT_EQ(db.query("SELECT name FROM type_task WHERE type_id = 999"), (std::vector<QStringList>{{"Чужое задание"}}));
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM type_task"), (std::vector<QStringList>{{"17"}}));

    EXPECT_TRUE(dbu::test::runPhases(db, {EnsureTaskTypes}).rows.empty());
}
