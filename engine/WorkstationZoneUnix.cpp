#include "WorkstationZone.h"

#include <QDateTime>
#include <QTimeZone>

namespace dbu {

int workstationOffsetMinutes()
{
    return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
}

} // namespace dbu
