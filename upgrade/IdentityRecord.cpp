// The database's identity record: DATABASE_INFO with its one-row index, its
// one row filled once (instance, time zone, version, date) and its version
// kept current.

#include "IdentityRecord.h"

#include "Sequence.h"
#include "WholeRun.h"

#include "engine/Query.h"
#include "engine/Recipes.h"
#include "engine/Session.h"
#include "engine/StepRunner.h"
#include "engine/TableDef.h"

#include "engine/WorkstationZone.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace dbu {

namespace {

const TableDef databaseInfo{
    "DATABASE_INFO", "Database_Info",
    {{"INSTANCE_ID", "NUMBER(38)", true},
     {"BIAS_TIME_ZONE", "NUMBER(38)", true},
     {"VERSION", "NVARCHAR2(10)", true},
     {"CREATE_DATE", "DATE", true}},
    {},
};

// The key is a constant, so the table holds one row at most. It is created
// together with the table, and by a later run that finds the table without
// it (a run cut off right after the creation).
const IndexDef oneRow{"DATABASE_INFO_ONE_ROW", "DATABASE_INFO", "'1'", true};
const LoggedStatement oneRowIndex{createIndexStatement(oneRow),
                                  "Уникальный индекс таблицы \"" + databaseInfo.displayName + u'"'};

const QString currentVersion = QStringLiteral("7.5");

const steps::Keeps identity{&databaseInfo, nullptr, nullptr, &oneRow, &currentVersion, {}};
constexpr std::int32_t maxInstanceId = 2147483646;

// Two decimal digits at position `from` (0-based); fewer when the text ends.
std::optional<int> decimalPiece(const QString &text, qsizetype from)
{
    const QString piece = text.mid(from, 2);
    if (piece.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

int sessionOffsetMinutes(Session &s)
{
    try {
        if (const auto offset = offsetFromSessionTimeZone(queryText(s, QStringLiteral("SELECT SESSIONTIMEZONE FROM DUAL"))))
            return *offset;
    } catch (...) {
        // The workstation's zone stands in for one the database cannot give.
    }
    return workstationOffsetMinutes();
}

void Fill(StepRunner &run)
{
    std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    Session &s = run.session();
    const int offset = sessionOffsetMinutes(s);
    const std::int32_t instanceId = std::uniform_int_distribution<std::int32_t>(0, maxInstanceId)(generator);
    s.setText(QStringLiteral("INSERT INTO DATABASE_INFO (INSTANCE_ID,BIAS_TIME_ZONE,VERSION,CREATE_DATE) VALUES (") +
              QString::number(instanceId) + u',' + QString::number(offset) + QStringLiteral(",'") + currentVersion +
              QStringLiteral("',(SELECT SYSDATE FROM DUAL))"));
    run.Restructure(QStringLiteral("Заполнение таблицы \"Database_Info\""));
}

// Fills an empty table, or sets the version when the first row differs.
void FillOrSetVersion(StepRunner &run)
{
    Session &s = run.session();
    // The first row's version; none when the table is empty.
    const std::optional<QString> version =
        readQuery(s, QStringLiteral("SELECT * FROM DATABASE_INFO"), [&]() -> std::optional<QString> {
            if (s.rowCount() == 0)
                return std::nullopt;
            return s.textByName(QStringLiteral("version"));
        });
    if (!version) {
        Fill(run);
        return;
    }
    if (*version == currentVersion)
        return;
    s.setText(QStringLiteral("UPDATE DATABASE_INFO SET VERSION = '") + currentVersion + u'\'');
    run.Restructure(QStringLiteral("Версия 7.5"));
}

} // namespace

std::optional<int> offsetFromSessionTimeZone(const QString &timeZone)
{
    const auto hours = decimalPiece(timeZone, 1);
    const auto minutes = decimalPiece(timeZone, 4);
    if (!hours || !minutes)
        return std::nullopt;
    const int offset = *hours * 60 + *minutes;
    return timeZone.startsWith(u'-') ? -offset : offset;
}

void IdentityRecord(StepRunner &run)
{
    if (!EnsureTable(run, databaseInfo, {oneRowIndex}) &&
        !ProbeCount(run, QStringLiteral("SELECT COUNT(*) FROM user_indexes WHERE index_name = '") + oneRow.name + u'\''))
        RunLogged(run, oneRowIndex);
    FillOrSetVersion(run);
}

std::span<const steps::Step> step_tables::identityRecord()
{
    static const steps::Step table[] = {steps::OneOff{IdentityRecord, &identity}};
    return table;
}

} // namespace dbu
