#pragma once

#include <cstdint>

namespace dbu {

// A row of type_task as the upgrade writes it: the id, the name and the
// access level of a new row.
struct TaskType {
    std::int32_t id;
    const char16_t *name;
    std::int32_t access;
};

namespace task_types {

// Every task type the upgrade brings in, in step order, not sorted: 12 follows 40.
inline constexpr TaskType all[] = {
    {10, u"Контроль лимита мощности", 0},
    {11, u"Следующий стоп-кадр", 3},
    {20, u"Сброс флагов статуса", 1},
    {33, u"Чтение журнала ПКЭ", 1},
    {34, u"Чтение журнала событий по Tg(Ф)", 1},
    {35, u"Чтение журнала коррекций", 1},
    {36, u"Чтение журнала напряжений", 1},
    {37, u"Чтение суточного журнала", 1},
    {38, u"Чтение месячного журнала", 1},
    {39, u"Чтение журнала включений/отключений", 1},
    {40, u"Чтение профиля нагрузки", 1},
    {12, u"Контроль опций размыкателя", 0},
    {256, u"Запись общих параметров", 3},
    {257, u"Запись номера ЛК", 3},
    {258, u"Запись переносов", 3},
    {274, u"Запись пароля HLS", 3},
};

} // namespace task_types

} // namespace dbu
