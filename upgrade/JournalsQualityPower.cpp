// The first stretch of the base sequence: the journals, the quality tables,
// the power profiles and notifications, and the POWER columns made FLOAT(48).

#include "Sequence.h"
#include "WholeRun.h"

namespace dbu {

namespace {

const TableDef journalCorrect{
    "JOURNAL_CORRECT", "Journal_Correct",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"PARAM", "NUMBER(38)"},
     {"CORRECTION", "NUMBER(38)", true}},
    {foreignKey("FK_JOURNAL_CORRECT1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_JOURNAL_CORRECT2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_JOURNAL_CORRECT", "UNIT_ID,ACCOUNT_ID,DATE_TIME,PARAM")},
};

const TableDef journalCollapse{
    "JOURNAL_COLLAPSE", "Journal_Collapse",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"STATUS", "NUMBER(38)", true},
     {"DURATION", "NUMBER(38)", true},
     {"VOLTAGE", "NUMBER(38)", true}},
    {foreignKey("FK_JOURNAL_COLLAPSE1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_JOURNAL_COLLAPSE2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_JOURNAL_COLLAPSE", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef qualityDaily{
    "QUALITY_DAILY", "Quality_Daily",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"PARAM", "NUMBER(38)"},
     {"PARAM_VALUE", "NUMBER(38)", true}},
    {foreignKey("FK_QUALITY_DAILY1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_QUALITY_DAILY2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_QUALITY_DAILY", "UNIT_ID,ACCOUNT_ID,DATE_TIME,PARAM")},
};

const TableDef qualityMonthly{
    "QUALITY_MONTHLY", "Quality_Monthly",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"BAD_ENERGY", "NUMBER(38)", true},
     {"PARAM_ENERGY", "NUMBER(38)", true}},
    {foreignKey("FK_QUALITY_MONTHLY1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_QUALITY_MONTHLY2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_QUALITY_MONTHLY", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef discretOutput{
    "DISCRET_OUTPUT", "Discret_Output",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"IND", "NUMBER(38)"},
     {"W_", "NUMBER(38)", true}},
    {foreignKey("FK_DISCRET_OUTPUT1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_DISCRET_OUTPUT2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_DISCRET_OUTPUT", "UNIT_ID,ACCOUNT_ID,DATE_TIME,IND")},
};

// POWER is created as NUMBER(38) and converted to FLOAT(48) later in the
// same run, as older databases have it.
const TableDef profilePower{
    "PROFILE_POWER", "Profile_Power",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE", "NUMBER(38)"},
     {"POWER", "NUMBER(38)", true}},
    {foreignKey("FK_PROFILE_POWER1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_PROFILE_POWER2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_PROFILE_POWER", "UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE")},
};

const TableDef journalOnOff{
    "JOURNAL_ONOFF", "Journal_OnOff",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"DESCRIPTION", "NUMBER(38)", true}},
    {foreignKey("FK_JOURNAL_ONOFF1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_JOURNAL_ONOFF2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_JOURNAL_ONOFF", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef powerLimit{
    "POWER_LIMIT", "Power_Limit",
    {{"UNIT_ID", "NUMBER(38)"}, {"LIMIT", "NUMBER(38)", true}},
    {foreignKey("FK_POWER_LIMIT", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_POWER_LIMIT", "UNIT_ID")},
};

const TableDef noComplete{
    "NO_COMPLETE", "No_Complete",
    {{"UNIT_ID", "NUMBER(38)"}, {"JOURNAL", "NUMBER(38)"}, {"DATE_TIME", "DATE", true}},
    {foreignKey("FK_NO_COMPLETE", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_NO_COMPLETE", "UNIT_ID,JOURNAL")},
};

const TableDef permission{
    "PERMISSION", "Permission",
    {{"TRANSFORM_ID", "NUMBER(38)"}, {"LOGIN", "NVARCHAR2(20)"}, {"PERMISSION", "NUMBER(38)", true}},
    {foreignKey("FK_PERMISSION", "TRANSFORM_ID", "TRANSFORM_STATION", "TRANSFORM_ID"),
     primaryKey("PK_PERMISSION", "TRANSFORM_ID,LOGIN")},
};

const TableDef pult{
    "PULT", "Pult",
    {{"UNIT_ID", "NUMBER(38)"}, {"PULT", "NUMBER(38)", true}},
    {foreignKey("FK_PULT", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_PULT", "UNIT_ID")},
};

const TableDef momentParam{
    "MOMENT_PARAM", "Moment_Param",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE", "NUMBER(38)"},
     {"PHASE", "NUMBER(38)"},
     {"W_", "FLOAT(30)", true}},
    {foreignKey("FK_MOMENT_PARAM1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_MOMENT_PARAM2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_MOMENT_PARAM", "UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE,PHASE")},
};

const TableDef ctrlInfo{
    "CTRL_INFO", "CtrlInfo",
    {{"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"VERSION", "NVARCHAR2(6)"},
     {"RFPLC", "NUMBER(38)"},
     {"RADIO_CHANNEL", "NUMBER(38)"},
     {"RADIO_POWER", "NUMBER(38)"},
     {"DELTA", "NUMBER(38)"},
     {"TEMPERATURE", "NUMBER(38)"},
     {"WORK_TIME", "NVARCHAR2(32)"},
     {"FREE_PAGES", "NUMBER(38)"},
     {"GSM", "NUMBER(38)"},
     {"TEST", "NUMBER(38)"}},
    {foreignKey("FK_CTRL_INFO", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_CTRL_INFO", "UNIT_ID,DATE_TIME")},
};

const TableDef whatQueryType{
    "WHAT_QUERY_TYPE", "What_Query_Type",
    {{"TYPE_ID", "NUMBER(38)"}, {"WHAT_QUERY", "NUMBER(38)", true}},
    {foreignKey("FK_WHAT_QUERY_TYPE", "TYPE_ID", "TYPE_UNIT", "TYPE_ID"),
     primaryKey("PK_WHAT_QUERY_TYPE", "TYPE_ID")},
};

const TableDef whatQueryUnit{
    "WHAT_QUERY_UNIT", "What_Query_Unit",
    {{"UNIT_ID", "NUMBER(38)"}, {"WHAT_QUERY", "NUMBER(38)", true}},
    {foreignKey("FK_WHAT_QUERY_UNIT", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_WHAT_QUERY_UNIT", "UNIT_ID")},
};

const TableDef notification{
    "NOTIFICATION", "Notification",
    {{"UNIT_ID", "NUMBER(38)"},
     {"PHONE_1", "NVARCHAR2(25)"},
     {"PHONE_2", "NVARCHAR2(25)"},
     {"PHONE_3", "NVARCHAR2(25)"},
     {"PHONE_4", "NVARCHAR2(25)"}},
    {foreignKey("FK_NOTIFICATION", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_NOTIFICATION", "UNIT_ID")},
};

const TableDef notificationEvent{
    "NOTIFICATION_EVENT", "Notification_Event",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"DESCRIPTION", "NUMBER(38)", true}},
    {foreignKey("FK_NOTIFICATION_EVENT1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_NOTIFICATION_EVENT2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_NOTIFICATION_EVENT", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef scheduleTcp{
    "SCHEDULE_TCP", "Schedule_Tcp",
    {{"UNIT_ID", "NUMBER(38)"},
     {"SCHEDULE_TYPE", "NUMBER(38)", true},
     {"DAY", "NUMBER(38)", true},
     {"HOUR", "NUMBER(38)", true},
     {"MINUTE", "NUMBER(38)", true},
     {"IP_ADDRESS", "NVARCHAR2(25)", true},
     {"PORT", "NUMBER(38)", true},
     {"TABLES", "NUMBER(38)", true},
     {"ADDI", "NUMBER(38)", true}},
    {foreignKey("FK_SCHEDULE_TCP_UNIT", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_SCHEDULE_TCP", "UNIT_ID")},
};

const TableDef deedOfCounter{
    "DEED_OF_COUNTER", "Deed_of_counter",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE_OF_OPERATION", "NUMBER(38)", true},
     {"METERING1", "FLOAT(48)"},
     {"METERING2", "FLOAT(48)"},
     {"METERING3", "FLOAT(48)"},
     {"METERING4", "FLOAT(48)"},
     {"METERING5", "FLOAT(48)"},
     {"TARIFF1_METERING", "FLOAT(48)"},
     {"TARIFF2_METERING", "FLOAT(48)"},
     {"TARIFF3_METERING", "FLOAT(48)"},
     {"TARIFF4_METERING", "FLOAT(48)"},
     {"TARIFF5_METERING", "FLOAT(48)"},
     {"TARIFF6_METERING", "FLOAT(48)"},
     {"TARIFF7_METERING", "FLOAT(48)"},
     {"TARIFF8_METERING", "FLOAT(48)"},
     {"EXTRA", "NVARCHAR2(51)"},
     {"FN", "NVARCHAR2(51)", true}},
    {foreignKey("FK_DEED_OF_COUNTER_UNIT", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_DEED_OF_COUNTER_ACCOUNT", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_DEED_OF_COUNTER", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const steps::Step stepList[] = {
    steps::Table{&journalCorrect},
    steps::Table{&journalCollapse},
    steps::Table{&qualityDaily},
    steps::Table{&qualityMonthly},
    steps::Table{&discretOutput},
    steps::Table{&profilePower},
    steps::Table{&journalOnOff},
    steps::Table{&powerLimit},
    steps::Table{&noComplete},
    steps::Column{{"UNIT", {{"TYPE_REPORT", "NVARCHAR2(20)"}}},
           "Добавление поля \"type_report\" в таблицу \"Unit\""},
    steps::Table{&permission},
    steps::Table{&pult},
    steps::Table{&momentParam},
    steps::Table{&ctrlInfo},
    steps::Table{&whatQueryType},
    steps::Table{&whatQueryUnit},
    steps::Table{&notification},
    steps::Table{&notificationEvent},
    steps::PowerToFloat{"PROFILE_POWER", "Исправление типа в таблице \"Profile_Power\""},
    steps::Table{&scheduleTcp},
    steps::PowerToFloat{"UNIT_POWER", "Исправление типа в таблице \"Unit_Power\""},
    steps::Table{&deedOfCounter},
};

} // namespace

std::span<const steps::Step> step_tables::journalsQualityPower() { return stepList; }

void JournalsQualityPower(StepRunner &run) { steps::run(run, step_tables::journalsQualityPower()); }

} // namespace dbu
