// The workstation's offset from UTC on Windows: the time zone's Bias, with
// its sign turned (Bias is UTC minus local time). CTest sets the zone and the
// offset its standard time has.
#include "engine/WorkstationZone.h"

#include <QByteArray>

#include <gtest/gtest.h>

TEST(WorkstationZone, OffsetIsTheStandardOffsetOfTheSystemZone)
{
    bool ok = false;
    const int expected = qEnvironmentVariableIntValue("DBU_EXPECTED_OFFSET_MINUTES", &ok);
    ASSERT_TRUE(ok) << "run by CTest, which sets TZ and DBU_EXPECTED_OFFSET_MINUTES";
    EXPECT_EQ(dbu::workstationOffsetMinutes(), expected) << "TZ=" << qgetenv("TZ").toStdString();
}
