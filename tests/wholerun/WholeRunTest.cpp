#include "engine/DbError.h"
#include "engine/Session.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

QString demoPath() { return QString(DBU_SOURCE_DIR) + "/demo/demo.sql"; }

// Every table the upgrade creates.
const QStringList createdTables = {
    "JOURNAL_CORRECT", "JOURNAL_COLLAPSE", "QUALITY_DAILY", "QUALITY_MONTHLY", "DISCRET_OUTPUT", "PROFILE_POWER",
    "JOURNAL_ONOFF", "POWER_LIMIT", "NO_COMPLETE", "PERMISSION", "PULT", "MOMENT_PARAM", "CTRL_INFO",
    "WHAT_QUERY_TYPE", "WHAT_QUERY_UNIT", "NOTIFICATION", "NOTIFICATION_EVENT", "SCHEDULE_TCP", "DEED_OF_COUNTER",
    "AUTO_PLM_NET", "AUTO_NODE", "AUTO_ROUTE", "AUTO_REPITOR", "AUTO_LIST_ROUTE", "STATUS_ELECTRO", "INFO_605",
    "DATABASE_INFO", "UNIT_RESISTANCE", "VECTOR", "UNIT_ATTENTION", "WHAT_QUERY_UNIT_071", "BREAKER_OPTIONS",
    "SMS_SCHEDULE", "SCHEDULE_058_03", "SCHEDULE_058_03_UNIT", "CTRL_COLLECT", "METERING_PETITION", "UNIT_TIME",
    "WORK_TIME", "TEMPERATURE", "DISCRET_742", "ALERT", "TASK_LOG", "SETTING_PARAM", "GEOPOINT", "GLOBAL_CONST",
    "OBIS_SCALER", "PHONE_PREFIX", "ADDITIONAL_PHONE", "MASK_TARIFF", "RMS_TASK_LOG", "TAMPER", "ACCOUNT_INFO",
    "COLLECT_083_INFO", "CTRL_JOURNAL", "UNIT_058_03", "OBIS_COLUMN", "CTRL_058_03",
};

// The catalogs are corrected by the run and the identity record is rewritten:
// every other table keeps its rows and values.
const QStringList changedByDesign = {"TYPE_UNIT", "TYPE_TASK", "DATABASE_INFO"};

const QString storageClause = "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING";

struct Outcome {
    std::vector<RecordingLog::Row> rows;
    std::int32_t good = 0;
    std::int32_t bad = 0;
    QStringList journal; // what the stand-in received during the run

    QStringList captions() const
    {
        QStringList out;
        for (const auto &row : rows)
            out << row.caption;
        return out;
    }
    std::optional<QString> resultOf(const QString &caption) const
    {
        for (const auto &row : rows) {
            if (row.caption == caption)
                return row.result;
        }
        return std::nullopt;
    }
};

Outcome runUpgrade(const StandInDb &db)
{
    const auto before = db.journal().size();
    const auto session = db.connect();
    RecordingLog log;
    Upgrade upgrade(*session, log);
    upgrade.run();
    return {log.rows, upgrade.good, upgrade.bad, db.journal().mid(before)};
}

void execute(const StandInDb &db, const QStringList &statements)
{
    const auto session = db.connect();
    for (const QString &statement : statements) {
        session->setText(statement);
        session->execute();
    }
}

qint64 count(const StandInDb &db, const QString &select) { return db.query(select).at(0).at(0).toLongLong(); }

bool tableExists(const StandInDb &db, const QString &table)
{
    return count(db, "SELECT COUNT(*) FROM user_tables WHERE table_name = '" + table + "'") == 1;
}

bool columnExists(const StandInDb &db, const QString &table, const QString &column)
{
    return !db.query("SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = '" + table + "' AND COLUMN_NAME = '" +
                     column + "'")
                .empty();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList keyColumns(const StandInDb &db, const QString &constraint)
{
    QStringList columns;
    for (const QStringList &row :
         db.query("SELECT column_name FROM user_cons_columns WHERE constraint_name = '" + constraint + "'"))
        columns << row.at(0).toUpper();
    return sorted(columns);
}

// Items of a parenthesised list, split at the commas of its own level.
QStringList topLevelItems(const QString &list)
{
    QStringList items;
    int depth = 0;
    QString item;
    for (const QChar c : list) {
        if (c == u',' && depth == 0) {
            items << item.trimmed();
            item.clear();
            continue;
        }
        depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        item += c;
    }
    items << item.trimmed();
    return items;
}

// What the run declared through the statements it sent: the columns of each
// table and the columns of each primary key, the latest declaration winning.
struct Declared {
    std::map<QString, QStringList> columns;
    std::map<QString, QStringList> primaryKeys;
};

Declared declaredBy(const QStringList &journal)
{
    static const QRegularExpression create(R"(^exec CREATE TABLE (\w+)\((.*)\) TABLESPACE )");
    static const QRegularExpression add(R"(^exec ALTER TABLE (\w+) ADD ?\(?(.*?)\)?$)");
    static const QRegularExpression key(R"(^(?:ADD )?CONSTRAINT (\w+) PRIMARY KEY \((.*)\)$)");
    static const QRegularExpression addKey(R"(^exec ALTER TABLE \w+ (ADD CONSTRAINT .*)$)");
    Declared d;
    for (const QString &line : journal) {
        QString table, items;
        if (const auto k = key.match(addKey.match(line).captured(1)); k.hasMatch()) {
            d.primaryKeys[k.captured(1)] = sorted(k.captured(2).toUpper().split(u','));
            continue;
        }
        if (const auto m = create.match(line); m.hasMatch()) {
            table = m.captured(1);
            items = m.captured(2);
        } else if (const auto a = add.match(line); a.hasMatch()) {
            table = a.captured(1).toUpper();
            items = a.captured(2);
        } else {
            continue;
        }
        for (const QString &item : topLevelItems(items)) {
            if (const auto k = key.match(item); k.hasMatch())
                d.primaryKeys[k.captured(1)] = sorted(k.captured(2).toUpper().split(u','));
            else if (!item.startsWith(QLatin1String("CONSTRAINT")))
                d.columns[table] << item.section(u' ', 0, 0).toUpper();
        }
    }
    d.columns["PROFILE_POWER"].removeAll("POWER_"); // the conversion's temporary column
    d.columns["UNIT_POWER"].removeAll("POWER_");
    return d;
}

// The demo's own data: every row of every table but those the run changes by design.
std::map<QString, QStringList> ownData(const StandInDb &db)
{
    std::map<QString, QStringList> data;
    for (const QStringList &table : db.query("SELECT table_name FROM user_tables")) {
        if (changedByDesign.contains(table.at(0)))
            continue;
        QStringList columns;
        for (const QStringList &c : db.query("SELECT column_name FROM USER_TAB_COLUMNS WHERE TABLE_NAME = '" +
                                             table.at(0) + "'"))
            columns << c.at(0);
        QStringList rows;
        for (const QStringList &row : db.query("SELECT " + columns.join(u',') + " FROM " + table.at(0)))
            rows << row.join(u'|');
        data[table.at(0) + "(" + columns.join(u',') + ")"] = sorted(rows);
    }
    return data;
}

// The same tables and columns read again after the run.
std::map<QString, QStringList> reread(const StandInDb &db, const std::map<QString, QStringList> &before)
{
    std::map<QString, QStringList> data;
    for (const auto &[key, rows] : before) {
        const QString table = key.section(u'(', 0, 0);
        const QString columns = key.section(u'(', 1).chopped(1);
        QStringList now;
        for (const QStringList &row : db.query("SELECT " + columns + " FROM " + table))
            now << row.join(u'|');
        data[key] = sorted(now);
    }
    return data;
}

} // namespace

TEST(WholeRun, DemoReachesTheFullLevelAndKeepsItsData)
{
    const StandInDb db = StandInDb::fromFile(demoPath());
    const auto dataBefore = ownData(db);
    const Outcome run = runUpgrade(db);

    EXPECT_GT(run.good, 0);
    EXPECT_EQ(run.bad, 0);
    for (const auto &row : run.rows)
        EXPECT_EQ(row.result, "Ok") << row.caption.toStdString();

    const QString dump = db.dumpText();
    for (const QString &table : createdTables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_TRUE(tableExists(db, table));
        const QRegularExpression created("^CREATE TABLE " + table + "\\(.*\\) " +
                                             QRegularExpression::escape(storageClause) + ";$",
                                         QRegularExpression::MultilineOption);
        EXPECT_TRUE(created.match(dump).hasMatch()) << "the storage clause is kept";
    }

    const Declared declared = declaredBy(run.journal);
    for (const auto &[table, columns] : declared.columns) {
        for (const QString &column : columns)
            EXPECT_TRUE(columnExists(db, table, column)) << (table + "." + column).toStdString();
    }
    for (const auto &[constraint, columns] : declared.primaryKeys)
        EXPECT_EQ(keyColumns(db, constraint), columns) << constraint.toStdString();
    EXPECT_EQ(keyColumns(db, "PK_JOURNAL_COLLAPSE"), sorted({"UNIT_ID", "ACCOUNT_ID", "DATE_TIME", "STATUS"}));
    EXPECT_EQ(keyColumns(db, "PK_JOURNAL_ONOFF"), sorted({"UNIT_ID", "ACCOUNT_ID", "DATE_TIME", "DESCRIPTION"}));

    EXPECT_EQ(db.query("SELECT version, secure_mode FROM DATABASE_INFO"), (std::vector<QStringList>{{"7.5", "0"}}));
    EXPECT_EQ(db.query("SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER"),
              (std::vector<QStringList>{{"100"}}));

    EXPECT_EQ(reread(db, dataBefore), dataBefore);

    // The trigger numbers new rows from the sequence, whatever the insert gives.
    const QString unit = db.query("SELECT unit_id FROM unit").at(0).at(0);
    execute(db, {"INSERT INTO UNIT_ATTENTION (ATTENTION_ID,UNIT_ID,DATE_TIME,MESSAGE) VALUES (77," + unit +
                     ",SYSDATE,'first')",
                 "INSERT INTO UNIT_ATTENTION (ATTENTION_ID,UNIT_ID,DATE_TIME,MESSAGE) VALUES (77," + unit +
                     ",SYSDATE,'second')"});
    EXPECT_EQ(db.query("SELECT attention_id, message FROM unit_attention WHERE message = 'first'"),
              (std::vector<QStringList>{{"1", "first"}}));
    EXPECT_EQ(db.query("SELECT attention_id, message FROM unit_attention WHERE message = 'second'"),
              (std::vector<QStringList>{{"2", "second"}}));
}

TEST(WholeRun, SecondRunOnlyProbesAndRenames)
{
    const StandInDb db = StandInDb::fromFile(demoPath());
    runUpgrade(db);
    const QString dumpAfterFirst = db.dumpText();

    const Outcome second = runUpgrade(db);
    EXPECT_TRUE(second.rows.empty()) << second.captions().join(u'\n').toStdString();
    EXPECT_EQ(second.good + second.bad, 0) << "a run without steps ends silently";

    const QStringList silent = {
        "exec UPDATE type_unit SET name = 'ЛКC 428.01' WHERE type_id = 56",
        "exec UPDATE type_unit SET name = 'ЛКC 428.02' WHERE type_id = 57",
        "exec UPDATE type_unit SET name = 'Удаленный Rs-485' WHERE type_id = 998",
        "exec UPDATE type_unit SET name = 'Модем для ЗеД 605(615)' WHERE type_id = 131",
    };
    QStringList executedLines;
    for (const QString &line : second.journal) {
        if (!line.startsWith(QLatin1String("open ")) && !line.startsWith(QLatin1String("connect ")))
            executedLines << line;
    }
    EXPECT_EQ(executedLines, silent);
    EXPECT_EQ(db.dumpText(), dumpAfterFirst);
}

// A second copy of the application's schema in the same database (a test or
// training copy whose FIO is already 100) does not answer for the user's own.
TEST(WholeRun, ASecondSchemaDoesNotKeepTheOwnFioFromWidening)
{
    const StandInDb demo = StandInDb::fromFile(demoPath());
    const StandInDb db{demo.dumpText() +
                       "CREATE USER ARCHIVE IDENTIFIED BY a;\n"
                       "CREATE TABLE ARCHIVE.TENANT(TENANT_ID NUMBER(38),FIO NVARCHAR2(100) NOT NULL,"
                       "CONSTRAINT PK_TENANT PRIMARY KEY (TENANT_ID));\n"
                       "INSERT INTO ARCHIVE.TENANT(TENANT_ID,FIO) VALUES(1,'Архив');\n"};
    const Outcome run = runUpgrade(db);
    EXPECT_EQ(run.bad, 0);
    EXPECT_EQ(run.resultOf("Увеличение поля fio  таблицы \"Tenant\""), "Ok");
    EXPECT_EQ(db.query("SELECT owner, char_length FROM all_tab_columns WHERE table_name = 'TENANT' AND "
                       "column_name = 'FIO'"),
              (std::vector<QStringList>{{"ARCHIVE", "100"}, {"METER", "100"}}));
    EXPECT_EQ(db.query("SELECT tenant_id, fio FROM ARCHIVE.TENANT"), (std::vector<QStringList>{{"1", "Архив"}}));
    EXPECT_TRUE(runUpgrade(db).rows.empty()) << "the second run finds nothing to do";
}

// Databases the demo does not cover: each is the demo with a few statements
// applied, then one run (and a second where the case says so).
TEST(WholeRun, EdgeCases)
{
    const QString sequenceCaption = "Создание последовательности \"Seq_Unit_Attention\"";
    const QString triggerCaption = "Создание триггера \"Trigger_Unit_Attention\"";
    const QString fioCaption = "Увеличение поля fio  таблицы \"Tenant\"";
    const QString onoffKeyCaption = "Изменение PK таблицы \"Journal_OnOff\"";
    const QString channelCaption = "Добавление поля \"n_channel\" в таблицу \"Unit_058_03\"";

    struct Expect {
        QString caption;
        QString resultPrefix; // "" : the row must not be there
    };
    struct Check {
        QString select;
        std::vector<QStringList> rows;
    };
    struct Case {
        const char *name;
        QStringList setup;
        std::vector<Expect> rows;
        std::vector<Check> checks;
        std::optional<std::vector<Expect>> secondRun; // the whole log of a second run
    };
    const Case cases[] = {
        {"attention table of an older layout",
         {"CREATE TABLE UNIT_ATTENTION(UNIT_ID NUMBER(38),DATE_TIME DATE,MESSAGE NVARCHAR2(100))",
          "INSERT INTO UNIT_ATTENTION (UNIT_ID,DATE_TIME,MESSAGE) VALUES (1,SYSDATE,'old')"},
         {{"Удаление таблицы \"Unit_Attention\"", "Ok"},
          {"Создание таблицы \"Unit_Attention\"", "Ok"},
          {sequenceCaption, "Ok"},
          {triggerCaption, "Ok"}},
         {{"SELECT COUNT(*) FROM unit_attention", {{"0"}}}},
         std::nullopt},
        {"attention sequence already there",
         {"CREATE SEQUENCE SEQ_UNIT_ATTENTION"},
         {{"Создание таблицы \"Unit_Attention\"", "Ok"},
          {sequenceCaption, "Ok"},
          {triggerCaption, "Ok"}},
         {{"SELECT COUNT(*) FROM user_triggers WHERE trigger_name = 'TRIGGER_UNIT_ATTENTION'", {{"1"}}}},
         std::vector<Expect>{}},
        {"FIO of 50 characters",
         {"ALTER TABLE tenant MODIFY fio NVARCHAR2(50)"},
         {{fioCaption, "Ok"}},
         {{"SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER", {{"100"}}}},
         std::vector<Expect>{}},
        {"FIO of 200 characters",
         {"ALTER TABLE tenant MODIFY fio NVARCHAR2(200)"},
         {{fioCaption, "Ok"}},
         {{"SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER", {{"100"}}}},
         std::nullopt},
        {"journal key under another name",
         {"CREATE TABLE JOURNAL_ONOFF(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,DESCRIPTION NUMBER(38) "
          "NOT NULL,CONSTRAINT PK_ONOFF_OLD PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME))"},
         {{onoffKeyCaption, "ошибка: ORA-02260: table can have only one primary key"}},
         {{"SELECT COUNT(*) FROM user_cons_columns WHERE constraint_name = 'PK_ONOFF_OLD'", {{"3"}}}},
         std::vector<Expect>{{onoffKeyCaption, "ошибка: ORA-02260: table can have only one primary key"}}},
        {"GRAPHIC with the first GPS column only",
         {"ALTER TABLE GRAPHIC ADD (GEOBOUNDNW_LAT FLOAT(48))"},
         {{"Добавление полей GPS в таблицу \"Graphic\"", ""}},
         {{"SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'GRAPHIC' AND COLUMN_NAME = 'ZOOM'", {{"0"}}}},
         std::nullopt},
        {"UNIT_058_03 cannot be created",
         {"CREATE SEQUENCE UNIT_058_03"},
         {{"Создание таблицы \"Unit_058_03\"", "ошибка: ORA-00955: name is already used by an existing object"},
          {channelCaption, "ошибка: "}},
         {},
         std::vector<Expect>{{"Создание таблицы \"Unit_058_03\"", "ошибка: ORA-00955"}, {channelCaption, "ошибка: "}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StandInDb db = StandInDb::fromFile(demoPath());
        execute(db, c.setup);
        const Outcome run = runUpgrade(db);
        const QStringList seen = run.captions();
        for (const Expect &e : c.rows) {
            const auto result = run.resultOf(e.caption);
            if (e.resultPrefix.isEmpty()) {
                EXPECT_FALSE(result.has_value()) << e.caption.toStdString();
                continue;
            }
            ASSERT_TRUE(result.has_value()) << e.caption.toStdString();
            EXPECT_TRUE(result->startsWith(e.resultPrefix)) << result->toStdString();
        }
        // Expected rows come in the order given.
        qsizetype at = -1;
        for (const Expect &e : c.rows) {
            if (e.resultPrefix.isEmpty())
                continue;
            const auto next = seen.indexOf(e.caption, at + 1);
            EXPECT_GT(next, at) << e.caption.toStdString();
            at = next;
        }
        for (const Check &check : c.checks)
            EXPECT_EQ(db.query(check.select), check.rows) << check.select.toStdString();

        if (c.secondRun) {
            const Outcome second = runUpgrade(db);
            const std::vector<Expect> &expected = *c.secondRun;
            ASSERT_EQ(second.rows.size(), expected.size()) << second.captions().join(u'\n').toStdString();
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(second.rows[i].caption, expected[i].caption);
                EXPECT_TRUE(second.rows[i].result.startsWith(expected[i].resultPrefix));
            }
        }
    }
}
