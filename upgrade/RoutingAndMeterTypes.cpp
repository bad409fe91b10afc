#include "Sequence.h"
#include "WholeRun.h"

namespace dbu {

namespace {

const TableDef autoPlmNet{
    "AUTO_PLM_NET", "Auto_plm_net",
    {{"UNIT_ID", "NUMBER(38)"},
     {"NUMBER_", "NUMBER(38)", true},
     {"L_GROUP", "NUMBER(38)", true},
     {"L_ADDRESS", "NUMBER(38)", true},
     {"USPD", "NUMBER(38)", true},
     {"ADDRESS_485", "NUMBER(38)", true},
     {"PHASE", "NUMBER(38)"}},
    {foreignKey("FK_AUTO_PLM_NET_UNIT", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_AUTO_PLM_NET_CTRL_DEVICE", "USPD", "CTRL_DEVICE", "UNIT_ID"),
     primaryKey("PK_AUTO_PLM_NET", "UNIT_ID")},
};

const TableDef autoNode{
    "AUTO_NODE", "Auto_node",
    {{"NODE_ID", "NUMBER(38)"},
     {"USPD", "NUMBER(38)"},
     {"REPEATOR1", "NUMBER(38)"},
     {"REPEATOR2", "NUMBER(38)"},
     {"REPEATOR3", "NUMBER(38)"},
     {"REPEATOR4", "NUMBER(38)"}},
    {foreignKey("FK_AUTO_NODE_CTRL_DEVICE", "USPD", "CTRL_DEVICE", "UNIT_ID"),
     primaryKey("PK_AUTO_NODE", "NODE_ID,USPD")},
};

// The references name AUTO_NODE's key as (USPD,NODE_ID), the key itself is
// (NODE_ID,USPD): the same set of columns.
const TableDef autoRoute{
    "AUTO_ROUTE", "Auto_route",
    {{"ROUTE_ID", "NUMBER(38)"},
     {"USPD", "NUMBER(38)"},
     {"INDEX_R", "NUMBER(38)"},
     {"NODE_ID", "NUMBER(38)", true},
     {"MASK", "NUMBER(38)", true}},
    {foreignKey("FK_AUTO_ROUTE_AUTO_NODE", "USPD,NODE_ID", "AUTO_NODE", "USPD,NODE_ID"),
     primaryKey("PK_AUTO_ROUTE", "ROUTE_ID,USPD,INDEX_R")},
};

const TableDef autoRepitor{
    "AUTO_REPITOR", "Auto_repitor",
    {{"UNIT_ID", "NUMBER(38)"}, {"NODE_ID", "NUMBER(38)"}, {"USPD", "NUMBER(38)"}},
    {foreignKey("FK_AUTO_REPITOR_AUTO_NODE", "USPD,NODE_ID", "AUTO_NODE", "USPD,NODE_ID"),
     foreignKey("FK_AUTO_REPITOR_AUTO_PLM_NET", "UNIT_ID", "AUTO_PLM_NET", "UNIT_ID"),
     primaryKey("PK_AUTO_REPITOR", "UNIT_ID,NODE_ID,USPD")},
};

const TableDef autoListRoute{
    "AUTO_LIST_ROUTE", "Auto_List_Route",
    {{"UNIT_ID", "NUMBER(38)"}, {"ROUTE", "NUMBER(38)"}, {"IND_RELAYING", "NUMBER(38)", true}},
    {foreignKey("FK_AUTOLISTROUTE_AUTOPLMNET", "UNIT_ID", "AUTO_PLM_NET", "UNIT_ID"),
     primaryKey("PK_AUTO_LIST_ROUTE", "UNIT_ID,ROUTE")},
};

const TableDef statusElectro{
    "STATUS_ELECTRO", "Status_electro",
    {{"ACCOUNT_ID", "NUMBER(38)"}, {"DATE_TIME", "DATE"}, {"UNIT_ID", "NUMBER(38)"}, {"STATUS", "NUMBER(38)", true}},
    {foreignKey("FK_STATUS_ELECTRO1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_STATUS_ELECTRO2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_STATUS_ELECTRO", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef info605{
    "INFO_605", "Info_605",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"VERSION", "NVARCHAR2(6)"},
     {"WORK_TIME", "NVARCHAR2(15)"},
     {"UTC", "NUMBER(38)"},
     {"STATUS", "NUMBER(38)"},
     {"TARIFF_CRC", "NUMBER(38)"},
     {"LATITUDE", "NVARCHAR2(15)"},
     {"LONGITUDE", "NVARCHAR2(15)"}},
    {foreignKey("FK_INFO_6051", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_INFO6052", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_INFO_605", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

using namespace device_types;

// The routing tables come in the order of their references. Type 15 gives up
// the name "ЗеД 216.02" before type 271 is inserted under it.
const steps::Step stepList[] = {
    steps::NewType{&type63},
    steps::NewType{&type64},
    steps::Column{{"CTRL_DEVICE", {{"IP_PORT", "NUMBER(38)"}}},
           "Добавление поля \"ip_port\" в таблицу \"Ctrl_device\""},
    steps::Table{&autoPlmNet},
    steps::Table{&autoNode},
    steps::Table{&autoRoute},
    steps::Table{&autoRepitor},
    steps::Table{&autoListRoute},
    steps::Column{{"SCHEDULE", {{"MINUTE", "NUMBER(38)"}}},
           "Добавление поля \"minute\" в таблицу \"Schedule\""},
    steps::Column{{"JURISTIC_SCHEDULE", {{"MINUTE", "NUMBER(38)"}}},
           "Добавление поля \"minute\" в таблицу \"Juristic_schedule\""},
    steps::RenameType{type15.id, type15ExpectedUpper, type15NewName, "Новое имя для ЛКС с размыкателем"},
    steps::NewType{&type271},
    steps::NewType{&type20},
    steps::NewType{&type60},
    steps::NewType{&type61},
    steps::NewType{&type62},
    steps::NewType{&type58},
    steps::NewType{&type59},
    steps::Table{&statusElectro},
    steps::NewType{&type127},
    steps::NewType{&type131},
    steps::Table{&info605},
    // One probe for both columns: QUALITY without EXTREMUM gets both.
    steps::Column{{"QUALITY", {{"EXTREMUM", "FLOAT(30)"}, {"TIME_EXTREMUM", "DATE"}}, ColumnAddition::Form::List},
           "Добавление полей для ЗеД 605 в таблицу \"Quality\""},
};

} // namespace

std::span<const steps::Step> step_tables::routingAndMeterTypes() { return stepList; }

void RoutingAndMeterTypes(StepRunner &run) { steps::run(run, step_tables::routingAndMeterTypes()); }

} // namespace dbu
