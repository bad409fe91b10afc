#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace dbu {

// "install", ASCII letters in any case, nothing more and nothing less.
bool isInstallSwitch(const QString &argument);

// The completion report: "Обновление завершено. " with the counts that are
// not zero.
QString completionText(std::int32_t good, std::int32_t bad);

} // namespace dbu
