#pragma once

#include <QString>

#include <optional>

namespace dbu {

// Minutes east of UTC from a session time zone of the form "+HH:MM" or
// "-HH:MM"; nothing when the hours or minutes are not decimal digits (a
// region name, an empty text). Only the sign, hours and minutes are read.
std::optional<int> offsetFromSessionTimeZone(const QString &timeZone);

} // namespace dbu
