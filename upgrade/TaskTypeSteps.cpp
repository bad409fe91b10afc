// The task type pass: each row of the catalog inserted when missing, renamed
// when its stored name differs; an existing row's access level stays.

#include "TaskTypeSteps.h"
#include "WholeRun.h"

#include "catalogs/TaskTypeCatalog.h"

#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/StepRunner.h"

#include <cstdint>
#include <optional>

namespace dbu {

namespace {

void ensureTaskType(StepRunner &run, const TaskType &type)
{
    Session &s = run.session();
    const QString id = QString::number(type.id);
    const QString name = QString::fromUtf16(type.name);
    // The stored name; none when the type is missing. NULL reads as "".
    const std::optional<QString> stored =
        readQuery(s, QStringLiteral("SELECT * FROM type_task WHERE type_id = ") + id, [&]() -> std::optional<QString> {
            if (s.eof())
                return std::nullopt;
            return s.textByName(QStringLiteral("NAME"));
        });
    if (!stored) {
        s.setText(QStringLiteral("INSERT INTO type_task(type_id,name,access_) VALUES(") + id + QStringLiteral(",'") +
                  name + QStringLiteral("',") + QString::number(type.access) + u')');
        run.Restructure(QStringLiteral("Новый тип заданий \"") + name + u'"');
        return;
    }
    // Exact comparison: letter case and blanks count.
    if (*stored == name)
        return;
    // The access level of an existing row is the application's and stays.
    s.setText(QStringLiteral("UPDATE type_task SET name = '") + name + QStringLiteral("' WHERE type_id = ") + id);
    run.Restructure(QStringLiteral("Изменение задания \"") + name + u'"');
}

} // namespace

void EnsureTaskTypes(StepRunner &run)
{
    for (const TaskType &type : task_types::all)
        ensureTaskType(run, type);
}

std::span<const steps::Step> step_tables::taskTypes()
{
    static const steps::Keeps catalog{nullptr, nullptr, nullptr, nullptr, nullptr, task_types::all};
    static const steps::Step table[] = {steps::OneOff{EnsureTaskTypes, &catalog}};
    return table;
}

} // namespace dbu
