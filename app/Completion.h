#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace dbu {

// The completion report: "Обновление завершено. " with the counts that are
// not zero.
QString completionText(std::int32_t good, std::int32_t bad);

} // namespace dbu
