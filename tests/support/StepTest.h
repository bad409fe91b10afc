#pragma once

#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>

namespace dbu::test {

// The set-up of a step test: a runner over a scripted session and a recording
// log. Every step leaves no result open, on every path.
struct StepTest : ::testing::Test {
    ScriptedSession session;
    RecordingLog log;
    StepRunner run{session, log};

    void TearDown() override { EXPECT_FALSE(session.isOpen()); }
};

} // namespace dbu::test
