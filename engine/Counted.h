#pragma once

#include <QString>

#include <cstdint>

namespace dbu {

// A count with its noun in the form the number takes: "1 row", "2 rows".
QString counted(std::int64_t n, const char *one, const char *many);

// The same for Russian, whose nouns take three forms after a number:
// 1, 21, 101 "шаг"; 2–4, 22–24 "шага"; 0, 5–20, 25–30 "шагов".
QString countedRu(std::int64_t n, const QString &one, const QString &few, const QString &many);

} // namespace dbu
