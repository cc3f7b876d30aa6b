// The demo course's scripted learner run once uninterrupted, typing as the page does: one key
// each time the course waits for one. At every step boundary the driver saves its progress;
// the course state there and the number of keys typed so far are what served runs must match.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"

namespace test_support {

struct StepBoundary {
    std::size_t keys = 0;  // keys typed before the step starts
    std::string state;     // the course state there, as JSON
    bool finished = false;
};

struct Reference {
    std::vector<pc::Key> keys;
    std::vector<StepBoundary> steps;  // by step; the last one is the finished course
    int print_jobs = 0;               // printouts the run made

    // The step a run has reached when it waits for a key after `typed` keys: the last one
    // that starts with at most that many keys typed.
    std::size_t step_at(std::size_t typed) const {
        std::size_t step = 0;
        for (std::size_t s = 0; s < steps.size(); ++s)
            if (steps[s].keys <= typed) step = s;
        return step;
    }
};

// Runs the demo course (built into the build tree) with its scripted learner; throws when the
// run does not finish the course with every key.
Reference reference_run();

}  // namespace test_support
