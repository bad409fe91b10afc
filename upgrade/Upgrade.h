#pragma once

#include "engine/StepRunner.h"

namespace dbu {

// The upgrade object: one whole run over a session and a step log, with the
// counters good and bad. A run makes one for its session and calls run()
// once (the shell's run, in its thread; a rehearsal, on its copy).
class Upgrade : public StepRunner {
public:
    using StepRunner::StepRunner;

    // All phases, unconditionally, in order. An error that no step catches
    // leaves run() and ends the run there.
    void run();
};

} // namespace dbu
